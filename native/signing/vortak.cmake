pkg_check_modules(VKR_P11KIT REQUIRED IMPORTED_TARGET p11-kit-1)
pkg_check_modules(VKR_PCSC REQUIRED IMPORTED_TARGET libpcsclite)
# The classes and the card layer, kept in a static library so that tests can
# reach them directly; the shared library adds the exports.
vkr_library(VortakSecurityClientCore STATIC
  SOURCES VortakSecurityClient.h ObjectBase.h Conversions.cpp Conversions.h icclibP11.cpp icclibP11.h
          CardChooser.cpp CardChooser.h SignedData.cpp SignedData.h CertTool.cpp CertTool.h Objects.cpp
          KeyStore.cpp KeyStore.h AuthUser.cpp AuthUser.h EnvelopedData.cpp EnvelopedData.h Utility.cpp Utility.h
  LIBS vkrwin vkrcore Qt6::Widgets ${CMAKE_DL_LIBS}
  PUBLIC_LIBS vkrcom OpenSSL::Crypto)
# Only the headers of the card libraries: both are loaded by file name.
target_include_directories(VortakSecurityClientCore PUBLIC ${VKR_P11KIT_INCLUDE_DIRS} ${VKR_PCSC_INCLUDE_DIRS})
set_target_properties(VortakSecurityClientCore PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
vkr_library(VortakSecurityClient SHARED SOURCES Server.cpp LIBS VortakSecurityClientCore vkrwin vkrcore)
set_target_properties(VortakSecurityClient PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
