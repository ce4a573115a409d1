pkg_check_modules(VKR_COMM_TEST_P11KIT REQUIRED p11-kit-1)
vkr_test(test_card_signing SOURCES CardSigningTest.cpp LIBS Comm QT)
target_include_directories(test_card_signing PRIVATE ${VKR_COMM_TEST_P11KIT_INCLUDE_DIRS})
add_dependencies(test_card_signing VortakSecurityClient FakePcsc ShimPkcs11)
