# The filing preparation on a taxpayer with 100,000 invoices: counting and
# fingerprinting the media file, and packing the package text into the
# upload archive.
add_executable(bench_filing filing_bench.cpp)
target_compile_options(bench_filing PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_filing PRIVATE VkrFiling)
