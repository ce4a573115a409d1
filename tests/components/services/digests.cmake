vkr_test(test_digests SOURCES DigestsTest.cpp LIBS Levcom OpenSSL::Crypto ZLIB::ZLIB)
