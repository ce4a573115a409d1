# Text, number and money helpers and the identifier checks.
target_sources(Comm PRIVATE VkrCommonText.cpp VkrCommonText.h VkrCommonIds.cpp VkrCommonIds.h)
