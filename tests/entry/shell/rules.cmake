# Tests of the statistics and year-end adjustment figures, and of the return
# rules on a period's statistics.
vkr_test(test_dm_stat SOURCES vkrDMStatTest.cpp DmFixture.h LIBS VkrShell)
