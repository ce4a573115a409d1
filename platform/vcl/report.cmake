# The report viewer of the programs: the modal print preview and printing.
target_sources(vkrvcl PRIVATE QtReportViewer.cpp QtReportViewer.h)
target_link_libraries(vkrvcl PUBLIC vkrreport Qt6::PrintSupport)
