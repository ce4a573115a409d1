# The return forms' work: box arithmetic, the return session, the
# direct-deduction schedules and the year-end adjustment tables.
target_sources(VkrReturns PRIVATE ReturnBoxes.cpp ReturnBoxes.h ReturnEntry.cpp ReturnEntry.h
  DeductionSchedule.cpp DeductionSchedule.h AdjustmentEntry.cpp AdjustmentEntry.h)
target_link_libraries(VkrReturns PUBLIC VkrInvoices)
