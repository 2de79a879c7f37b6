# Retime table on 1,000 layers × (10 keyframes, 2 spans, 2 pulses): rows, a rippled commit with the
# table's update, and the sheet shown offscreen.
add_executable(knt_retime_bench ${CMAKE_CURRENT_LIST_DIR}/retime_bench.cpp)
target_compile_options(knt_retime_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_retime_bench PRIVATE knt_sheets knt_commands knt_editor Qt6::Widgets)
