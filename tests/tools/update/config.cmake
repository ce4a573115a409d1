vkr_test(test_update_config SOURCES ConfigTest.cpp LIBS VkrUpdate)
