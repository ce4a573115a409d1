# Media-file checks and file helpers.
target_sources(Comm PRIVATE VkrCommonFiles.cpp VkrCommonFiles.h)
# The fixed-width records the filing preparation writes and the upload program reads.
target_sources(Comm PRIVATE FilingLayouts.cpp FilingLayouts.h)
