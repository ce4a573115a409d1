# Receipt and payment-slip files of any bytes through their readers (built
# in on their own: the rest of the receipts library is the print run).
vkr_fuzz(fuzz_receipt_files SOURCES receipt_files_fuzz.cpp ${PROJECT_SOURCE_DIR}/receipts/ReceiptRecords.cpp
         LIBS vkrcore Qt6::Core)
