# Program start, logs, OS version keys, process checks and the exception
# notifier. The tests start the helper program of the platform tests.
vkr_test(test_comm_exec SOURCES VkrCommonExecTest.cpp LIBS Comm)
target_compile_definitions(test_comm_exec PRIVATE PROCS_HELPER="$<TARGET_FILE:procs_helper>")
add_dependencies(test_comm_exec procs_helper)
vkr_test(test_comm_taxfunsys SOURCES TAXFunSysTest.cpp LIBS Comm vkrvcl)
target_compile_definitions(test_comm_taxfunsys PRIVATE PROCS_HELPER="$<TARGET_FILE:procs_helper>")
add_dependencies(test_comm_taxfunsys procs_helper)
