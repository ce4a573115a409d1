# The data module: look-ups, record checks, refund-list validation, the
# payment slip's barcodes, the program constants and the installed code data.
target_sources(VkrShell PRIVATE
  uConstant.cpp uConstant.h
  vkrDM.cpp vkrDM.h
  vkrDMLookups.cpp vkrDMLookups.h
  vkrDMChecks.cpp vkrDMChecks.h
  vkrDMSlip.cpp vkrDMSlip.h
  vkrDMValid.cpp vkrDMValid.h
  vkrDMData.cpp vkrDMData.h
  vkrDMHeadOffice.cpp)
target_link_libraries(VkrShell PUBLIC vkrbde Qt6::Gui)
# Where the installed code data lie in the source tree (the last fall-back of
# CodeDataFolder).
target_compile_definitions(VkrShell PRIVATE VKR_SOURCE_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
