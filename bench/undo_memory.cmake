# The undo history's memory: every layer of 200,000 full layers nudged, step after step.
add_executable(knt_undo_memory_bench ${CMAKE_CURRENT_LIST_DIR}/undo_memory_bench.cpp)
target_compile_options(knt_undo_memory_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_undo_memory_bench PRIVATE knt_editor Qt6::Gui)
target_include_directories(knt_undo_memory_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools)
