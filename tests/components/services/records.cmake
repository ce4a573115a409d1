vkr_test(test_records SOURCES InfoCenterTest.cpp LIBS RmxOCtl)
