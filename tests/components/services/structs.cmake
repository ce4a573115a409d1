vkr_test(test_struct_records SOURCES StructRecordTest.cpp StructFileTest.cpp LIBS RmxOCtl)
