# Compressed downloads: whole streams and files through zlib.
target_sources(VkrUpdate PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZLibTool.cpp)
target_link_libraries(VkrUpdate PUBLIC ZLIB::ZLIB)
