# Voucher entry: the fixed rules, the save sequences on a real period
# database, and the screens driven by keys offscreen.
vkr_test(test_invoice_entry_rules SOURCES InvoiceEntryRulesTest.cpp LIBS VkrInvoiceEntry)
vkr_test(test_invoice_entry_save SOURCES InvoiceEntryTest.cpp EntryFixture.h MediaFixture.h LIBS VkrInvoiceEntry)
vkr_test(test_invoice_entry_screens SOURCES EntryScreensTest.cpp EntryFixture.h MediaFixture.h
  LIBS VkrInvoicesScreens Qt6::Test QT)
# The screens read the help texts the build writes.
target_compile_definitions(test_invoice_entry_screens PRIVATE VKR_BUILT_HELP_DIR="${PROJECT_BINARY_DIR}/Help")
add_dependencies(test_invoice_entry_screens VKRHelpTexts)
