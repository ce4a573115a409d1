vkr_library(Vexcli SHARED SOURCES Vexcli.cpp Vexcli.h VexcliOnline.cpp VexcliOnline.h LIBS vkrcore vkrnet OpenSSL::Crypto)
set_target_properties(Vexcli PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
