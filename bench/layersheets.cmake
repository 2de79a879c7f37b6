# Crop editor: one drag frame (rules, overlay, loupe) over a 3840 × 2160 preview.
add_executable(knt_layersheets_bench ${CMAKE_CURRENT_LIST_DIR}/layersheets_bench.cpp)
target_compile_options(knt_layersheets_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_layersheets_bench PRIVATE knt_sheets knt_commands knt_editor Qt6::Widgets)
