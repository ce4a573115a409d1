vkr_test(test_layout_editor SOURCES FieldDualListTest.cpp LIBS RmxOCtlScreens vkrbde QT)
