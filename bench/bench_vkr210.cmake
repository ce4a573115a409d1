# The purchase and sale check on one taxpayer's generated .TXT against
# reading the file through TFileParsing.
add_executable(bench_vkr210 ${CMAKE_CURRENT_LIST_DIR}/vkr210_bench.cpp)
target_include_directories(bench_vkr210 PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_vkr210 PRIVATE VkrCheckInvoices)
target_compile_options(bench_vkr210 PRIVATE ${VKR_WARNINGS})
