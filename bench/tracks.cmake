# Layer rows: span, keyframe and wait drag move events through the editor core; painting rows.
add_executable(tracks_bench ${CMAKE_CURRENT_LIST_DIR}/tracks_bench.cpp)
target_compile_options(tracks_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(tracks_bench PRIVATE knt_timeline_tracks knt_timeline knt_editor knt_core Qt6::Widgets)
