# Tests of the record validators.
vkr_test(test_comm_valid SOURCES VKRWU201Test.cpp LIBS Comm)
