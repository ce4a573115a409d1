# The purchase and sale print lists and the return and schedule lists.
target_sources(VkrInvoices PRIVATE PurchaseSaleLists.cpp PurchaseSaleLists.h ReturnLists.cpp ReturnLists.h
  ReturnSheetBoxes.cpp)
target_link_libraries(VkrInvoices PUBLIC vkrreport)
