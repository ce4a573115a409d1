# The year-end adjustment tables: totals across years on plain values, and
# the reports rendered to PDF from a small period and read back; the dialog
# offscreen.
vkr_test(test_print_adjustment SOURCES AdjustmentPrintTest.cpp LIBS VkrReturns)
vkr_test(test_print_adjustment_dialog SOURCES PrintDialogsTest.cpp LIBS VkrReturnsScreens QT)
