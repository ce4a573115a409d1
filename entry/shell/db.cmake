# Local table schema: period tables, code tables and their upgrades.
target_sources(VkrShell PRIVATE
  VKRWS003.cpp VKRWS003.h
  VkrCodeTables.cpp VkrCodeTables.h
  vkrDMUpgrades.cpp vkrDMUpgrades.h)
target_link_libraries(VkrShell PUBLIC vkrbde)
