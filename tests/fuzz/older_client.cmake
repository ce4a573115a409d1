# The older filing client's service replies of any bytes: the hand-written
# HTTP client on loopback, the protocol's result tags and the status reply.
if(TARGET QornCrypto)
  vkr_fuzz(fuzz_older_client SOURCES older_client_fuzz.cpp LIBS QornClient vkrwin OpenSSL::Crypto)
  target_include_directories(fuzz_older_client PRIVATE ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/tests/native/older-client)
endif()
