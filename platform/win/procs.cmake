# Processes, windows found by class, OS facts, date and time formats.
target_sources(vkrwin PRIVATE
  Process.cpp Process.h
  WindowClass.cpp WindowClass.h
  OsInfo.cpp OsInfo.h
  Locale.cpp Locale.h)
target_link_libraries(vkrwin PUBLIC Qt6::Gui Qt6::Network)
