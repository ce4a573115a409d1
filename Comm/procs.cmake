# Program start and logs; OS version keys, process checks, the debug channel
# and the exception notifier.
target_sources(Comm PRIVATE
  VkrCommonExec.cpp VkrCommonExec.h
  VkrCommonOs.cpp VkrCommonOs.h
  TAXVar.cpp TAXVar.h
  TAXFunType.cpp TAXFunType.h
  TAXChk.cpp TAXChk.h
  TAXFunSys.cpp TAXFunSys.h
  TAXException.cpp TAXException.h)
target_link_libraries(Comm PUBLIC ${CMAKE_DL_LIBS})
