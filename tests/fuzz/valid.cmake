# Arbitrary records through every record validator.
vkr_fuzz(fuzz_valid SOURCES fuzz_valid.cpp LIBS Comm vkrvcl)
