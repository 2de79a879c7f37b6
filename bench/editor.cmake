# The editor's edit core and playback clock on a generated 1,000-layer document.
add_executable(knt_editor_bench ${CMAKE_CURRENT_LIST_DIR}/editor_bench.cpp)
target_compile_options(knt_editor_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_editor_bench PRIVATE knt_editor Qt6::Gui)
