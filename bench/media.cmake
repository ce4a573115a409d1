# Speed of the purchase/sale media file export and import against the dataset
# layer's own insert and read (a plain program that prints figures and ratios).
add_executable(bench_media media_bench.cpp)
target_compile_options(bench_media PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_media PRIVATE VkrInvoices)
