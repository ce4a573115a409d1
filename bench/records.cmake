# Record files and the file fingerprint against bare baselines. The
# fingerprint unit is compiled in on its own, without the rest of its package.
add_executable(bench_records ${CMAKE_CURRENT_LIST_DIR}/records_bench.cpp
               ${PROJECT_SOURCE_DIR}/components/kdb/Crc32calc.cpp)
target_include_directories(bench_records PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_records PRIVATE VkrMediaLayouts ZLIB::ZLIB Threads::Threads)
target_compile_options(bench_records PRIVATE ${VKR_WARNINGS})
