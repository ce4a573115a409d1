# Media files: record layouts, export, import and the transfer files.
target_sources(VkrInvoices PRIVATE
  MediaLayouts.cpp MediaLayouts.h
  VKRWS141.cpp VKRWS141.h
  PeriodRows.cpp PeriodRows.h
  VKRWD160.cpp VKRWD160.h
  RefundListImport.cpp RefundListImport.h
  VKRWD163.cpp VKRWD163.h
  VKRWS122.cpp VKRWS122.h
  VKRWD162.cpp VKRWD162.h
  VKRWS142B.cpp VKRWS142B.h
  VKRWS184.cpp VKRWS184.h
  VKRWS185.cpp VKRWS185.h
  VKRWS161.cpp VKRWS161.h
  FolderChoice.cpp FolderChoice.h)
target_link_libraries(VkrInvoices PUBLIC vkrbde vkrvcl RmxOCtlScreens Qt6::Widgets)
