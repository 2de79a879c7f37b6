# The inspector alone on a selection of every layer of a large document (2,000 and 20,000 layers).
add_executable(knt_inspector_selection_bench ${CMAKE_CURRENT_LIST_DIR}/inspector_selection_bench.cpp)
target_compile_options(knt_inspector_selection_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_inspector_selection_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(knt_inspector_selection_bench PRIVATE knt_app knt_inspector knt_commands Qt6::Widgets)
