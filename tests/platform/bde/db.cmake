vkr_test(test_bde_tables SOURCES DBTablesTest.cpp DbTestUtil.h LIBS vkrbde SQLite::SQLite3)
vkr_test(test_bde_inmem SOURCES InmemTest.cpp DbTestUtil.h LIBS vkrbde)
vkr_test(test_bde_reliability SOURCES ReliabilityTest.cpp DbTestUtil.h LIBS vkrbde)
