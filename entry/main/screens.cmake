# The screens of the data-entry program over its cores.
vkr_library(VkrMainScreens QT
  SOURCES
    ScreenRegistry.cpp ScreenRegistry.h
    AskCertType.cpp AskCertType.h
    VKRMergeBuySale.cpp VKRMergeBuySale.h
    WaitForm.cpp WaitForm.h
    VKRLogo.cpp VKRLogo.h
    MsgForm3.cpp MsgForm3.h
    VKRWS003Dlg.cpp VKRWS003Dlg.h
    VKRWS005.cpp VKRWS005.h
    VKRSFILE.cpp VKRSFILE.h
    FlowPicture.cpp FlowPicture.h
    VKRFLOW.cpp VKRFLOW.h
    VKRMENUFM.cpp VKRMENUFM.h
  PUBLIC_LIBS VkrMainCore VkrInvoices Qt6::Widgets)
