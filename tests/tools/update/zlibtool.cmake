vkr_test(test_update_zlibtool SOURCES ZLibToolTest.cpp LIBS VkrUpdate)
