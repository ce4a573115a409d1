# The upload archive and the file fingerprint, in a library without widgets
# so that the cores that pack and check uploads can use them.
vkr_library(VkrArchive SOURCES ZLIBArchive.cpp ZLIBArchive.h Crc32calc.cpp Crc32calc.h
  PUBLIC_LIBS vkrcore vkrwin ZLIB::ZLIB Threads::Threads)
target_link_libraries(WexlanComp PUBLIC VkrArchive)
