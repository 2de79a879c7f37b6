# Patch engine: batches of 1,000 and 16,000 add_layer operations, 1 and 500 set_property operations
# on a scene of 20,000 layers, and 2,000 and 16,000 deletes, id changes and keyframe edits on 20,000
# full layers.
add_executable(knt_patch_bench ${CMAKE_CURRENT_LIST_DIR}/patch_bench.cpp)
target_compile_options(knt_patch_bench PRIVATE ${KNT_WARNINGS})
target_link_libraries(knt_patch_bench PRIVATE knt_assistant_core)
target_include_directories(knt_patch_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools)
