# Field-definition, data and change-log files of any bytes through the
# structured-file readers.
vkr_fuzz(fuzz_struct_files SOURCES struct_files_fuzz.cpp LIBS RmxOCtl)
