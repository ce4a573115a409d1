# Files of any bytes through the media and transfer imports, on real tables.
vkr_fuzz(fuzz_media_imports SOURCES fuzz_media_imports.cpp LIBS VkrInvoices)
target_compile_definitions(fuzz_media_imports PRIVATE VKR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
