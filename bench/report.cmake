# Speed of the report kit on the purchase list: laying out only, and laying
# out and writing the PDF.
if(TARGET benchmark::benchmark)
  add_executable(bench_report_lists report_bench.cpp)
  target_compile_options(bench_report_lists PRIVATE ${VKR_WARNINGS})
  target_link_libraries(bench_report_lists PRIVATE VkrInvoices benchmark::benchmark)
endif()
