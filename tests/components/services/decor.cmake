vkr_test(test_decor_controls SOURCES DecorControlsTest.cpp LIBS RmxOCtlScreens QT)
