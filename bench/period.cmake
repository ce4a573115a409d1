# An agent's period in one media folder: the purchase and sale check, the
# return check and the cross-check over 1,000 and 10,000 taxpayers, the cost
# per taxpayer at each size (a plain program that prints its figures).
add_executable(bench_period_checks ${CMAKE_CURRENT_LIST_DIR}/period_bench.cpp)
target_include_directories(bench_period_checks PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_period_checks PRIVATE VkrCheckReturns VkrInvoices)
target_compile_options(bench_period_checks PRIVATE ${VKR_WARNINGS})
