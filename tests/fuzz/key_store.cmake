# PKCS#12 and certificate files of any bytes in the personal certificate store.
if(TARGET VortakSecurityClientCore)
  vkr_fuzz(fuzz_key_store SOURCES key_store_fuzz.cpp LIBS VortakSecurityClientCore OpenSSL::Crypto)
endif()
