# Media files: export, import and the transfer files, on real period tables.
vkr_test(test_media_export SOURCES MediaExportTest.cpp MediaFixture.h LIBS VkrInvoices QT)
vkr_test(test_media_import SOURCES MediaImportTest.cpp MediaFixture.h LIBS VkrInvoices QT)
vkr_test(test_media_refund_lists SOURCES RefundListTest.cpp MediaFixture.h LIBS VkrInvoices QT)
vkr_test(test_media_blank_invoices SOURCES BlankInvoiceTest.cpp MediaFixture.h LIBS VkrInvoices QT)
vkr_test(test_media_basic_data SOURCES BasicDataTest.cpp MediaFixture.h LIBS VkrInvoices QT)
vkr_test(test_media_export_screen SOURCES ExportScreenTest.cpp MediaFixture.h LIBS VkrInvoices QT)
vkr_test(test_media_return_export SOURCES ReturnExportTest.cpp MediaFixture.h LIBS VkrInvoices QT)
vkr_test(test_media_return_import SOURCES ReturnImportTest.cpp MediaFixture.h LIBS VkrInvoices QT)
