# Media files: record layouts, export, import and the transfer files.
target_sources(VkrInvoices PRIVATE
  VKRWS141.cpp VKRWS141.h
  PeriodRows.cpp PeriodRows.h
  VKRWD160.cpp VKRWD160.h
  RefundListImport.cpp RefundListImport.h
  VKRWD163.cpp VKRWD163.h
  VKRWS122.cpp VKRWS122.h
  VKRWD162.cpp VKRWD162.h
  VKRWS142B.cpp VKRWS142B.h)
target_link_libraries(VkrInvoices PUBLIC VkrMediaLayouts vkrbde)
