# Speed of the record validators against reading the same media file.
add_executable(bench_valid valid_bench.cpp)
target_include_directories(bench_valid PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_valid PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_valid PRIVATE Comm VkrMediaLayouts)
