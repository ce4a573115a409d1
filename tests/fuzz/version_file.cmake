# Version files of any deciphered text through the version reader, and the
# updater's version file read back.
vkr_fuzz(fuzz_version_file SOURCES version_file_fuzz.cpp LIBS Comm)
