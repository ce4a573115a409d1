# The return forms: the box arithmetic on plain values; the return session,
# schedules and adjustment tables on real period databases; the forms
# offscreen.
vkr_test(test_return_boxes SOURCES ReturnBoxesTest.cpp LIBS VkrReturns)
vkr_test(test_return_session SOURCES ReturnSessionTest.cpp LIBS VkrReturns)
vkr_test(test_return_adjustment SOURCES AdjustmentEntryTest.cpp LIBS VkrReturns)
vkr_test(test_return_forms SOURCES ReturnFormsTest.cpp LIBS VkrReturnsScreens Qt6::Test QT)
