# MD5, CRC-32 and CRC-8 digests.
target_sources(Levcom PRIVATE md5.cpp md5.h CRC32.cpp CRC32.h Crc8.cpp Crc8.h)
target_link_libraries(Levcom PRIVATE ZLIB::ZLIB)
