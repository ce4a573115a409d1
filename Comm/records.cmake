# Media-file checks and file helpers.
target_sources(Comm PRIVATE VkrCommonFiles.cpp VkrCommonFiles.h)
