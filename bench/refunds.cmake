# Speed of the refund list prints: the zero-rate list (grouped, with page
# subtotals) and the fixed-asset list (laid out twice for its page count).
if(TARGET benchmark::benchmark)
  add_executable(bench_refund_lists ${CMAKE_CURRENT_LIST_DIR}/refunds_bench.cpp)
  target_include_directories(bench_refund_lists PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(bench_refund_lists PRIVATE ${VKR_WARNINGS})
  target_link_libraries(bench_refund_lists PRIVATE VkrRefunds benchmark::benchmark)
endif()
