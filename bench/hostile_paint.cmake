# Hostile scales on the canvas: one layer with a shadow or glow scaled by 1e3 and 1e9.
add_executable(knt_hostile_paint_bench ${CMAKE_CURRENT_LIST_DIR}/hostile_paint_bench.cpp)
target_compile_options(knt_hostile_paint_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_hostile_paint_bench PRIVATE knt_paint Qt6::Gui)
