# The document window: opening a 1,000-layer document to a painted canvas, a playback tick of the
# showcase; the menus: menu state and entry rules per edit on 1,000 layers.
add_executable(knt_window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_compile_options(knt_window_bench PRIVATE ${KNT_WARNINGS})
target_compile_definitions(knt_window_bench PRIVATE KNT_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(knt_window_bench PRIVATE knt_window Qt6::Widgets)
add_executable(knt_menus_bench ${CMAKE_CURRENT_LIST_DIR}/menus_bench.cpp)
target_compile_options(knt_menus_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_menus_bench PRIVATE knt_window Qt6::Widgets)
# The document window playing the showcase at device pixel ratio 2 on the X server when there is one:
# frames shown a second, what a window update costs.
add_executable(knt_window_ratio2_bench ${CMAKE_CURRENT_LIST_DIR}/window_ratio2_bench.cpp)
target_compile_options(knt_window_ratio2_bench PRIVATE ${KNT_WARNINGS})
target_compile_definitions(knt_window_ratio2_bench PRIVATE KNT_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(knt_window_ratio2_bench PRIVATE knt_window Qt6::Widgets)
