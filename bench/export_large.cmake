# Exporting 20,000 … 200,000 layers: frames per second and peak memory, the layers shared by the
# frames' draw lists or copied per frame.
add_executable(knt_export_large_bench ${CMAKE_CURRENT_LIST_DIR}/export_large_bench.cpp)
target_compile_options(knt_export_large_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_export_large_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(knt_export_large_bench PRIVATE knt_export_core knt_export_cpu Qt6::Widgets)
