# INI files of any bytes through every reader, and a write read back.
vkr_fuzz(fuzz_ini SOURCES ini_fuzz.cpp LIBS vkrwin)
