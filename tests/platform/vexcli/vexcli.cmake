vkr_test(test_vexcli SOURCES VexcliTest.cpp LIBS Vexcli)
target_compile_definitions(test_vexcli PRIVATE VEXCLI_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
