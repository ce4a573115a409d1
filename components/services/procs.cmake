# The threaded HTTP downloader (Levcom); version information and the folder
# dialog (RmxOCtl).
target_sources(Levcom PRIVATE HTTPGets.cpp HTTPGets.h)
target_link_libraries(Levcom PUBLIC vkrnet)
# The version record every program carries comes from the suite's version
# numbers of the root CMakeLists.txt.
target_sources(RmxOCtl PRIVATE OthCtrls.cpp OthCtrls.h)
target_compile_definitions(RmxOCtl PRIVATE
  VKR_FILE_VERSION_MAJOR=${VKR_FILE_VERSION_MAJOR}
  VKR_FILE_VERSION_MINOR=${VKR_FILE_VERSION_MINOR}
  VKR_FILE_VERSION_RELEASE=${VKR_FILE_VERSION_RELEASE}
  VKR_FILE_VERSION_BUILD=${VKR_FILE_VERSION_BUILD})
target_link_libraries(RmxOCtl PUBLIC Qt6::Core)
