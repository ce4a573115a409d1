vkr_test(test_shell_schema SOURCES SchemaTest.cpp LIBS VkrShell vkrbde SQLite::SQLite3)
