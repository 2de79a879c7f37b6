# The canvas's draw list on 20,000 … 1,000,000 layers: evaluation time and the memory a list holds,
# with layers copied and shared, and the time to let a list go.
add_executable(knt_draw_list_bench ${CMAKE_CURRENT_LIST_DIR}/draw_list_bench.cpp)
target_compile_options(knt_draw_list_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_draw_list_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(knt_draw_list_bench PRIVATE knt_eval Qt6::Widgets)
