vkr_test(test_vcl SOURCES VclTest.cpp LIBS vkrvcl QT)
