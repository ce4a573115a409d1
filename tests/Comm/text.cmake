# Tests of the text, number and money helpers and the identifier checks.
vkr_test(test_comm_text SOURCES VkrCommonTextTest.cpp LIBS Comm)
vkr_test(test_comm_ids SOURCES VkrCommonIdsTest.cpp LIBS Comm)
