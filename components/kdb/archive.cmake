# The upload archive and the file fingerprint.
target_sources(WexlanComp PRIVATE ZLIBArchive.cpp ZLIBArchive.h Crc32calc.cpp Crc32calc.h)
target_link_libraries(WexlanComp PUBLIC ZLIB::ZLIB vkrwin Threads::Threads)
