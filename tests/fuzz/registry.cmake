# The registry store's readers on values of any kind, from the store and from
# rows another program left in its file.
vkr_fuzz(fuzz_registry SOURCES registry_fuzz.cpp LIBS vkrwin SQLite::SQLite3)
