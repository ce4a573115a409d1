# Field texts of any bytes through the zoned-decimal reader, the wrapper and the splitter.
vkr_fuzz(fuzz_comm_text SOURCES text_fuzz.cpp LIBS Comm)
