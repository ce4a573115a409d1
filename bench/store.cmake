# Speed of the digests (against OpenSSL and zlib) and of the settings store.
if(TARGET benchmark::benchmark)
  add_executable(bench_store store_bench.cpp)
  target_compile_options(bench_store PRIVATE ${VKR_WARNINGS})
  target_link_libraries(bench_store PRIVATE Levcom vkrwin OpenSSL::Crypto ZLIB::ZLIB benchmark::benchmark)
endif()
