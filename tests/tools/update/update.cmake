vkr_test(test_update_run SOURCES UpdateRunTest.cpp LIBS VkrUpdate OpenSSL::SSL OpenSSL::Crypto)
