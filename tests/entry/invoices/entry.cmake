# Voucher entry: the fixed rules, the save sequences on a real period
# database, and the screens driven by keys offscreen.
vkr_test(test_invoice_entry_rules SOURCES InvoiceEntryRulesTest.cpp LIBS VkrInvoiceEntry)
vkr_test(test_invoice_entry_save SOURCES InvoiceEntryTest.cpp EntryFixture.h MediaFixture.h LIBS VkrInvoiceEntry)
vkr_test(test_invoice_entry_screens SOURCES EntryScreensTest.cpp EntryFixture.h MediaFixture.h
  LIBS VkrInvoicesScreens Qt6::Test QT)
