# The HTTP(S) client against local test servers.
vkr_test(test_net_http SOURCES HttpTest.cpp LIBS vkrnet OpenSSL::SSL)
vkr_test(test_net_tls_floor SOURCES TlsFloorTest.cpp LIBS vkrnet OpenSSL::SSL)
