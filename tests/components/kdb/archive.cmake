vkr_test(test_archive SOURCES ZLIBArchiveTest.cpp Crc32calcTest.cpp LIBS WexlanComp ZLIB::ZLIB)
