# The main window's status bar as every screen of the program reaches it.
target_sources(VkrShell PRIVATE StatusBar.cpp StatusBar.h)
