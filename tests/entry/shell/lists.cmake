# The basic-data lists, rendered to PDF from the code tables and read back;
# their dialog offscreen.
vkr_test(test_print_basic_lists SOURCES BasicDataListsTest.cpp DmFixture.h LIBS VkrShell)
vkr_test(test_print_basic_dialog SOURCES PrintDialogsTest.cpp LIBS VkrShellScreens QT)
