# A damaged registry-store file of any bytes under the store.
vkr_fuzz(fuzz_registry_file SOURCES registry_file_fuzz.cpp LIBS vkrwin)
