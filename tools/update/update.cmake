# One run of the updater: list, comparison, downloads, installation, log.
target_sources(VkrUpdate PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UpdateRun.cpp)
target_link_libraries(VkrUpdate PUBLIC vkrnet Comm Levcom)
