# The HTTP(S) client against local test servers.
vkr_test(test_net_http SOURCES HttpTest.cpp LIBS vkrnet OpenSSL::SSL)
