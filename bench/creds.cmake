add_executable(creds_bench creds_bench.cpp)
target_link_libraries(creds_bench PRIVATE RmxOCtl VortakSecurityClientCore OpenSSL::Crypto)
target_compile_definitions(creds_bench PRIVATE VKR_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(creds_bench Vexcli)
