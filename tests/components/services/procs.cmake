# The threaded downloader; version information and the folder dialog.
vkr_test(test_services_httpget SOURCES HTTPGetsTest.cpp LIBS Levcom OpenSSL::SSL)
vkr_test(test_services_othctrls SOURCES OthCtrlsTest.cpp LIBS RmxOCtlScreens QT)
target_compile_definitions(test_services_othctrls PRIVATE
  VKR_FILE_VERSION_MAJOR=${VKR_FILE_VERSION_MAJOR}
  VKR_FILE_VERSION_MINOR=${VKR_FILE_VERSION_MINOR}
  VKR_FILE_VERSION_RELEASE=${VKR_FILE_VERSION_RELEASE}
  VKR_FILE_VERSION_BUILD=${VKR_FILE_VERSION_BUILD})
