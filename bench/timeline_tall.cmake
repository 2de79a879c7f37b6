# The timeline's rows past the tallest widget: a large selection scrolled to its last row.
add_executable(knt_timeline_tall_bench ${CMAKE_CURRENT_LIST_DIR}/timeline_tall_bench.cpp)
target_compile_options(knt_timeline_tall_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_timeline_tall_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(knt_timeline_tall_bench PRIVATE knt_timeline_tracks knt_timeline knt_editor knt_core Qt6::Widgets)
