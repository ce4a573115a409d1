# The online status service's answers of any bytes (the reader is built in:
# the certificate library exports only its entry points).
vkr_fuzz(fuzz_vexcli_online SOURCES vexcli_online_fuzz.cpp ${PROJECT_SOURCE_DIR}/platform/vexcli/VexcliOnline.cpp
         LIBS vkrnet OpenSSL::Crypto)
