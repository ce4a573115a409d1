# The code-data files and their one row check (the load and the updater).
target_sources(Comm PRIVATE CodeDataFiles.cpp CodeDataFiles.h)
