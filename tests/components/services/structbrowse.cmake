vkr_test(test_struct_browsers SOURCES StructBrowserTest.cpp LIBS RmxOCtlScreens QT)
