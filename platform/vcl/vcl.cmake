target_sources(vkrvcl PRIVATE Forms.cpp Forms.h Dialogs.cpp Dialogs.h DialogScript.cpp DialogScript.h Menus.cpp Menus.h ScreenText.h)
