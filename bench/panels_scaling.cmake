# The side panels' share of an edit (layer list, inspector, menu state) on 2,000 … 1,000,000 layers.
add_executable(knt_panels_scaling_bench ${CMAKE_CURRENT_LIST_DIR}/panels_scaling_bench.cpp)
target_compile_options(knt_panels_scaling_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_panels_scaling_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/src
                           ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(knt_panels_scaling_bench PRIVATE knt_app knt_window knt_panels knt_inspector knt_commands
                      Qt6::Widgets)
