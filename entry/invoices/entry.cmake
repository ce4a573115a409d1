# Voucher entry: the fixed rules of the purchase, sale, used-car and booklet
# screens and their save sequences (no widgets; the forms are in screens/).
vkr_library(VkrInvoiceEntry STATIC
  SOURCES
    InvoiceEntryRules.cpp InvoiceEntryRules.h
    InvoiceEntry.cpp InvoiceEntry.h
  PUBLIC_LIBS VkrInvoices)
