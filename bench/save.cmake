# Saving: coding, measuring, writing and committing a document of 2,000 and 20,000 layers.
add_executable(knt_save_bench ${CMAKE_CURRENT_LIST_DIR}/save_bench.cpp)
target_compile_options(knt_save_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_save_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(knt_save_bench PRIVATE knt_app Qt6::Widgets)
