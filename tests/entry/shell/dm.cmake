# Tests of the data module, the program constants and the installed code data.
vkr_test(test_dm_constants SOURCES uConstantTest.cpp LIBS VkrShell)
vkr_test(test_dm_module SOURCES vkrDMTest.cpp DmFixture.h LIBS VkrShellScreens QT)
vkr_test(test_dm_lookups SOURCES vkrDMLookupsTest.cpp DmFixture.h LIBS VkrShell)
vkr_test(test_dm_checks SOURCES vkrDMChecksTest.cpp DmFixture.h LIBS VkrShell)
vkr_test(test_dm_valid SOURCES vkrDMValidTest.cpp DmFixture.h LIBS VkrShell)
vkr_test(test_dm_data SOURCES vkrDMDataTest.cpp DmFixture.h LIBS VkrShell)
