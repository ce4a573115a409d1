vkr_test(test_comm_files SOURCES VkrCommonFilesTest.cpp LIBS Comm)
