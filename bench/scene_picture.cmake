# The canvas's still picture of 1,000,000 stacked minimal layers (or of full layers), without the
# window: in bands on the picture workers and whole on one thread.
add_executable(knt_scene_picture_bench ${CMAKE_CURRENT_LIST_DIR}/scene_picture_bench.cpp)
target_compile_options(knt_scene_picture_bench PRIVATE ${KNT_WARNINGS})
target_include_directories(knt_scene_picture_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(knt_scene_picture_bench PRIVATE knt_canvas Qt6::Widgets)
