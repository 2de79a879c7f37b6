# Timeline panel: full repaint, playhead tick, scrub event and wheel pan on 100 layers.
add_executable(timeline_bench ${CMAKE_CURRENT_LIST_DIR}/timeline_bench.cpp)
target_compile_options(timeline_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(timeline_bench PRIVATE knt_timeline knt_editor knt_core Qt6::Widgets)
