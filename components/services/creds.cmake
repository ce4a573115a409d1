target_sources(RmxOCtl PRIVATE GCADll.cpp GCADll.h GCAInit.cpp GCAInit.h)
target_link_libraries(RmxOCtl PUBLIC vkrwin ${CMAKE_DL_LIBS})
