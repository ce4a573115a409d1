# Run by `cmake --install`: lays out the filing service's two certificate
# files beside Prexon, which copies them on for the older client. They are
# the service's deployment data, not part of the sources: the settings
# VKR_GCA_CERTIFICATE and VKR_SERVER_CERTIFICATE name them, from the
# environment of the install or else as configured.
foreach(pair "GCA.cer|VKR_GCA_CERTIFICATE" "Server.cer|VKR_SERVER_CERTIFICATE")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 setting)
  set(source "$ENV{${setting}}")
  if(source STREQUAL "")
    set(source "${VKR_CONFIGURED_${setting}}")
  endif()
  if(source STREQUAL "")
    message(STATUS "Not installed: vkr/bin/${name} (the setting ${setting} names no file)")
  elseif(NOT EXISTS "${source}" OR IS_DIRECTORY "${source}")
    message(FATAL_ERROR "${setting}: no such file: ${source}")
  else()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/vkr/bin" TYPE FILE RENAME "${name}" FILES "${source}")
  endif()
endforeach()
