# The update list document and its typed binding.
find_package(pugixml REQUIRED)
target_sources(VkrUpdate PRIVATE ${CMAKE_CURRENT_LIST_DIR}/config.cpp)
target_link_libraries(VkrUpdate PUBLIC pugixml::pugixml)
