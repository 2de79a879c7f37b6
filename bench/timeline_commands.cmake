# Timeline commands on 1,000 layers through the editor state's edit step.
add_executable(knt_timeline_commands_bench ${CMAKE_CURRENT_LIST_DIR}/timeline_commands_bench.cpp)
target_compile_options(knt_timeline_commands_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_timeline_commands_bench PRIVATE knt_commands knt_editor Qt6::Gui)
