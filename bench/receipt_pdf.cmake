# Speed and size of the protected receipt PDF files (copies, notices, slips):
# a plain program that prints pages per second and bytes a page.
add_executable(bench_receipt_pdf receipt_pdf_bench.cpp)
target_compile_options(bench_receipt_pdf PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_receipt_pdf PRIVATE VkrReceipts)
