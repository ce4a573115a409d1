# The upload program: its protocol without the network, its jobs against a
# local filing service over HTTPS, card signing on SoftHSM2 tokens, and the
# program started as a process.
vkr_test(test_upload_protocol SOURCES ProtocolTest.cpp LIBS VkrUpload)
vkr_test(test_upload_service SOURCES ServiceTest.cpp UploadFixture.h LIBS VkrUpload VkrReceipts OpenSSL::SSL)
vkr_test(test_upload_card SOURCES CardTest.cpp UploadFixture.h LIBS VkrUpload OpenSSL::SSL)
pkg_check_modules(VKR_UPLOAD_TEST_P11KIT REQUIRED p11-kit-1)
target_include_directories(test_upload_card PRIVATE ${VKR_UPLOAD_TEST_P11KIT_INCLUDE_DIRS})
add_dependencies(test_upload_card VortakSecurityClient FakePcsc)
vkr_test(test_upload_process SOURCES ProcessTest.cpp UploadFixture.h LIBS VkrUpload OpenSSL::SSL)
add_dependencies(test_upload_process VKRUpLoad)
add_dependencies(test_upload_card VKRUpLoad)
vkr_test(test_upload_diskette SOURCES DisketteTest.cpp UploadFixture.h LIBS VkrUpload OpenSSL::SSL)
add_dependencies(test_upload_diskette Vexcli)
# The road of one filing on the installed program folder (installed by the
# test itself into a temporary folder).
vkr_test(test_upload_road SOURCES RoadTest.cpp RoadKeying.cpp RoadKeying.h UploadFixture.h
  LIBS VkrUpload VkrReceipts VkrReceiptsScreens VkrShell RmxOCtl VkrFiling VkrCheckReturns VkrCheckInvoices VkrInvoices
    VkrInvoiceEntry VkrMasterScreens VkrReturns OpenSSL::SSL LABELS road)
target_include_directories(test_upload_road PRIVATE ${VKR_UPLOAD_TEST_P11KIT_INCLUDE_DIRS})
target_compile_definitions(test_upload_road PRIVATE VKR_CMAKE_COMMAND="${CMAKE_COMMAND}")
add_dependencies(test_upload_road programs FakePcsc)
# Its own program: it replaces the allocation functions to search freed memory.
vkr_test(test_upload_secretwipe SOURCES SecretWipeTest.cpp UploadFixture.h LIBS VkrUpload OpenSSL::SSL)
