# What the print lists share (rows read once, header texts, formats, band
# helpers), and the basic-data lists.
target_sources(VkrShell PRIVATE ListPrint.cpp ListPrint.h ReturnFormLayout.cpp ReturnFormLayout.h BasicDataLists.cpp BasicDataLists.h)
target_link_libraries(VkrShell PUBLIC vkrreport)
