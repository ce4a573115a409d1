# The older filing client's envelope on an 8 MB payload: sealing and opening
# against OpenSSL's two-key triple DES and SHA-1 as the baseline.
add_executable(bench_qorn_crypto ${CMAKE_CURRENT_LIST_DIR}/qorn_crypto_bench.cpp)
target_include_directories(bench_qorn_crypto PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_options(bench_qorn_crypto PRIVATE ${VKR_WARNINGS})
target_link_libraries(bench_qorn_crypto PRIVATE QornCrypto OpenSSL::Crypto)
