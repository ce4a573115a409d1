vkr_test(test_vcl SOURCES VclTest.cpp LIBS vkrvcl Qt6::Test QT)
vkr_test(test_vcl_dialog_script SOURCES DialogScriptTest.cpp LIBS vkrvcl QT)
