# Log writing and date formatting (a plain program printing its figures).
add_executable(bench_procs_log procs_log_bench.cpp)
target_include_directories(bench_procs_log PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(bench_procs_log PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_procs_log PRIVATE Comm)
