# Whole media files of any bytes through the check program's file passes
# (invoices and returns), on a check installation with its code data.
vkr_fuzz(fuzz_check_media SOURCES check_media_fuzz.cpp LIBS VkrCheckInvoices VkrCheckReturns Qt6::Gui)
target_include_directories(fuzz_check_media PRIVATE ${PROJECT_SOURCE_DIR}/tests)
