vkr_test(test_comm_lists SOURCES VkrCommonListsTest.cpp LIBS Comm vkrbde Qt6::Widgets QT)
