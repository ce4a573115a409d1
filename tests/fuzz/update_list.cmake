# Update lists of any bytes through the reader, the binding, the install
# paths and the stamp comparison; a saved list read back.
vkr_fuzz(fuzz_update_list SOURCES update_list_fuzz.cpp LIBS VkrUpdate)
