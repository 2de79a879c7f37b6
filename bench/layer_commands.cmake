# Layer commands on 2,000 layers through a full edit step.
add_executable(knt_layer_commands_bench ${CMAKE_CURRENT_LIST_DIR}/layer_commands_bench.cpp)
target_compile_options(knt_layer_commands_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_layer_commands_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(knt_layer_commands_bench PRIVATE knt_commands knt_editor Qt6::Gui)
