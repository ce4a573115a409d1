# The media-file picker's 全選 on 10,000 rows, offscreen (a plain program
# that prints its figures).
add_executable(bench_picker_all ${CMAKE_CURRENT_LIST_DIR}/picker_bench.cpp)
target_include_directories(bench_picker_all PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_picker_all PRIVATE VkrMainScreens)
target_compile_options(bench_picker_all PRIVATE ${VKR_WARNINGS})
