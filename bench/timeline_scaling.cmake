# The timeline panel alone with the real track rows on 2,000 … 1,000,000 layers: select all, an edit
# of every layer and its undo, scrolling all sections, select one, a playhead move.
add_executable(knt_timeline_scaling_bench ${CMAKE_CURRENT_LIST_DIR}/timeline_scaling_bench.cpp)
target_compile_options(knt_timeline_scaling_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_timeline_scaling_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(knt_timeline_scaling_bench PRIVATE knt_timeline_tracks knt_timeline knt_editor knt_core Qt6::Widgets)
