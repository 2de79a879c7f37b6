# The inspector's item editors: a keyframe Time drag move with both ripple pushes on 1,000 layers,
# and an effect-duration drag move across 200 selected spans on 100 layers.
add_executable(knt_inspector_items_bench ${CMAKE_CURRENT_LIST_DIR}/inspector_items_bench.cpp)
target_compile_options(knt_inspector_items_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_inspector_items_bench PRIVATE knt_inspector Qt6::Widgets)
