# Processes and window classes; the helper program is what the tests start.
add_executable(procs_helper procs_helper.cpp)
target_include_directories(procs_helper PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(procs_helper PRIVATE ${VKR_WARNINGS})
target_link_libraries(procs_helper PRIVATE vkrwin)
vkr_test(test_win_procs SOURCES ProcessTest.cpp LocaleTest.cpp LIBS vkrwin)
target_compile_definitions(test_win_procs PRIVATE PROCS_HELPER="$<TARGET_FILE:procs_helper>")
add_dependencies(test_win_procs procs_helper)
