# The year-end adjustment tables.
target_sources(VkrReturns PRIVATE AdjustmentPrint.cpp AdjustmentPrint.h)
