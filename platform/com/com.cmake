target_sources(vkrcom PRIVATE Com.cpp Com.h)
target_link_libraries(vkrcom PUBLIC vkrwin)
