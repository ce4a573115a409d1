# Speed of the purchase/sale media file export and import against the engine's
# own insert and read of the same rows (a plain program that prints figures
# and ratios).
add_executable(bench_media media_bench.cpp)
target_compile_options(bench_media PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_media PRIVATE VkrInvoices SQLite::SQLite3)
