# Speed of the receipt files: decoding a receipt file of many records, and
# listing a receipts folder of many taxpayers; and one protected PDF page.
if(TARGET benchmark::benchmark)
  add_executable(bench_receipts receipts_bench.cpp)
  target_compile_options(bench_receipts PRIVATE ${VKR_WARNINGS})
  target_link_libraries(bench_receipts PRIVATE VkrReceipts benchmark::benchmark)
endif()
