# The upload archive and the file fingerprint: a library of their own
# without widgets, so that the cores that pack and fingerprint files can use
# them; the widget package carries them on.
vkr_library(WexlanArchive SOURCES ZLIBArchive.cpp ZLIBArchive.h Crc32calc.cpp Crc32calc.h
  PUBLIC_LIBS vkrcore Comm ZLIB::ZLIB vkrwin Threads::Threads)
target_link_libraries(WexlanComp PUBLIC WexlanArchive)
