# Tests of the return rules and the computed boxes of the return forms.
vkr_test(test_comm_rules SOURCES VKRU202Test.cpp ReturnFieldsTest.cpp LIBS Comm)
