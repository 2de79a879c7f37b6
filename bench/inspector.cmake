# The inspector: a scrub change on 2,000 layers (50 animated selected); dispatch and refresh of the
# panel, and a Duration drag move, on 1,000 layers.
add_executable(knt_inspector_bench ${CMAKE_CURRENT_LIST_DIR}/inspector_bench.cpp)
target_compile_options(knt_inspector_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_inspector_bench PRIVATE knt_inspector Qt6::Widgets)

# A text layer of 1.1 million letters without a space: selected in the inspector, laid out in its box.
add_executable(knt_inspector_long_text_bench ${CMAKE_CURRENT_LIST_DIR}/inspector_long_text_bench.cpp)
target_compile_options(knt_inspector_long_text_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_inspector_long_text_bench PRIVATE knt_inspector knt_render Qt6::Widgets)
