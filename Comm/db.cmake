# Taxpayer and receipt lists read the local tables.
target_sources(Comm PRIVATE VkrCommonLists.cpp VkrCommonLists.h)
target_link_libraries(Comm PUBLIC vkrbde)
