vkr_fuzz(fuzz_records SOURCES fuzz_records.cpp LIBS RmxOCtl)
# The archive unit on its own, without the rest of its package.
vkr_fuzz(fuzz_archive SOURCES fuzz_archive.cpp ${PROJECT_SOURCE_DIR}/components/kdb/ZLIBArchive.cpp
         LIBS vkrwin ZLIB::ZLIB)
