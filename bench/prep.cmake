# The batch filing's preparation of 200 clients: package texts and their
# upload archives, one client after another (a plain program that prints its
# figures).
add_executable(bench_filing_prep ${CMAKE_CURRENT_LIST_DIR}/prep_bench.cpp)
target_include_directories(bench_filing_prep PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_filing_prep PRIVATE VkrFiling VkrCheckCore VkrInvoices)
target_compile_options(bench_filing_prep PRIVATE ${VKR_WARNINGS})
