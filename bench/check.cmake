# The check program's taxpayer picker on a batch folder of thousands of
# return files, and the cost of a wait-routine call in a record loop.
add_executable(bench_check_picker check_bench.cpp)
target_compile_options(bench_check_picker PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_check_picker PRIVATE VkrCheckCore)
