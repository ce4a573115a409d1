vkr_test(test_comm_lists SOURCES VkrCommonListsTest.cpp LIBS CommScreens vkrbde QT)
