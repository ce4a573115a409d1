# The threaded downloader; version information and the folder dialog.
vkr_test(test_services_httpget SOURCES HTTPGetsTest.cpp LIBS Levcom OpenSSL::SSL)
vkr_test(test_services_othctrls SOURCES OthCtrlsTest.cpp LIBS RmxOCtlScreens QT)
target_compile_definitions(test_services_othctrls PRIVATE
  VKR_FILE_VERSION_MAJOR=${VKR_FILE_VERSION_MAJOR}
  VKR_FILE_VERSION_MINOR=${VKR_FILE_VERSION_MINOR}
  VKR_FILE_VERSION_RELEASE=${VKR_FILE_VERSION_RELEASE}
  VKR_FILE_VERSION_BUILD=${VKR_FILE_VERSION_BUILD})
# The programs whose version records the test reads.
add_dependencies(test_services_othctrls VKRMain VKRCheck VKRUpLoad Update Prexon Datrel)
if(TARGET Run_Qorn_Dak)
  add_dependencies(test_services_othctrls Run_Qorn_Dak)
  target_compile_definitions(test_services_othctrls PRIVATE VKR_HAS_LAUNCHER=1)
endif()
