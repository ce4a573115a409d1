# Speed of the per-field text and number helpers.
if(TARGET benchmark::benchmark)
  add_executable(bench_comm_text text_bench.cpp)
  target_compile_options(bench_comm_text PRIVATE ${VKR_WARNINGS})
  target_link_libraries(bench_comm_text PRIVATE Comm benchmark::benchmark)
endif()
