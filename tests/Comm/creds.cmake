pkg_check_modules(VKR_COMM_TEST_P11KIT REQUIRED p11-kit-1)
vkr_test(test_card_signing SOURCES CardSigningTest.cpp LIBS CommScreens QT)
target_include_directories(test_card_signing PRIVATE ${VKR_COMM_TEST_P11KIT_INCLUDE_DIRS})
add_dependencies(test_card_signing VortakSecurityClient Notarel FakePcsc ShimPkcs11)
# The same cases in one process, as a developer runs the program: no case
# may leave anything running that a later one trips over.
add_test(NAME test_card_signing_one_process COMMAND test_card_signing)
set_tests_properties(test_card_signing_one_process PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
vkr_test(test_comm_pin_form SOURCES PinFormTest.cpp LIBS CommScreens QT)
