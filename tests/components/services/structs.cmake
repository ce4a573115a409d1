vkr_test(test_struct_records SOURCES StructRecordTest.cpp LIBS RmxOCtl)
