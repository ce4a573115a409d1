# The cross-check's fixed-asset refund rule and the fixed-asset check's
# purchase look-up on a purchase/sale file of many invoices.
add_executable(bench_return_checks returns_bench.cpp)
target_compile_options(bench_return_checks PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_return_checks PRIVATE VkrCheckReturns)
