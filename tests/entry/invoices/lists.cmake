# The purchase and sale lists and the return and schedule lists: page
# arithmetic and totals on plain values, and each list rendered to PDF from a
# small period and read back (no widgets); their dialogs offscreen.
vkr_test(test_print_buysale_lists SOURCES PurchaseSaleListsTest.cpp MediaFixture.h LIBS VkrInvoices)
vkr_test(test_print_return_lists SOURCES ReturnListsTest.cpp MediaFixture.h LIBS VkrInvoices)
vkr_test(test_print_schedule_lists SOURCES ScheduleListsTest.cpp MediaFixture.h LIBS VkrInvoices)
vkr_test(test_print_invoice_dialogs SOURCES PrintDialogsTest.cpp LIBS VkrInvoicesScreens QT)
vkr_test(test_print_return_lists_long_data SOURCES ReturnListsLongDataTest.cpp LIBS VkrInvoices)
