# Speed of the data module's invoice-track check (a plain program that prints
# its figures and the ratio to the stored-table baseline).
add_executable(bench_dm_invoword dm_bench.cpp)
target_compile_options(bench_dm_invoword PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_dm_invoword PRIVATE VkrShell)
