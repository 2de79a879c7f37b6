# The editor's edit core and playback clock on a generated 1,000-layer document.
add_executable(knt_editor_bench ${CMAKE_CURRENT_LIST_DIR}/editor_bench.cpp)
target_compile_options(knt_editor_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_editor_bench PRIVATE knt_editor Qt6::Gui)

# One nudge beside a text layer of 1.1 million letters (the text refit after each edit).
add_executable(knt_text_nudge_bench ${CMAKE_CURRENT_LIST_DIR}/text_nudge_bench.cpp)
target_compile_options(knt_text_nudge_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_text_nudge_bench PRIVATE knt_editor Qt6::Gui)
