# Browser hand-off files of any bytes through the upload program's reader.
vkr_fuzz(fuzz_bexo_handoff SOURCES bexo_handoff_fuzz.cpp LIBS VkrUpload)
