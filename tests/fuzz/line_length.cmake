# Media files of any bytes through the line-length check, against the rule.
vkr_fuzz(fuzz_line_length SOURCES line_length_fuzz.cpp LIBS Comm)
