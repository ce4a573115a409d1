# Any bytes as the older filing client's replies: DER walks, certificate
# fields, sealed envelopes, signed messages, RSA blocks and Base64.
vkr_fuzz(fuzz_qorn_envelope SOURCES qorn_envelope_fuzz.cpp LIBS QornCrypto OpenSSL::Crypto)
target_include_directories(fuzz_qorn_envelope PRIVATE ${PROJECT_SOURCE_DIR}/tests)
