vkr_test(test_win_store SOURCES RegistryTest.cpp IniFileTest.cpp PathsTest.cpp LIBS vkrwin SQLite::SQLite3)
