vkr_test(test_comm_dates SOURCES VkrCommonDatesTest.cpp LIBS Comm)
vkr_test(test_comm_encrypts SOURCES EncryptsTest.cpp LIBS Comm OpenSSL::Crypto ZLIB::ZLIB)
