# Settings store, INI files and folders.
target_sources(vkrwin PRIVATE
  Registry.cpp Registry.h
  IniFile.cpp IniFile.h
  Paths.cpp Paths.h)
target_link_libraries(vkrwin PUBLIC SQLite::SQLite3)
