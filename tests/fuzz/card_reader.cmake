# The card reader's replies of any bytes through the reader protocol and the
# serial layer, on a pseudo-terminal.
if(TARGET Kardo1Core)
  vkr_fuzz(fuzz_card_reader SOURCES card_reader_fuzz.cpp LIBS Kardo1Core)
endif()
