# Any bytes as a compressed download through the decompressor.
vkr_fuzz(fuzz_zcv SOURCES zcv_fuzz.cpp LIBS VkrUpdate)
