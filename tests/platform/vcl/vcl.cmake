vkr_test(test_vcl SOURCES VclTest.cpp LIBS vkrvcl Qt6::Test QT)
