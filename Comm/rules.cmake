# Return rules and the computed boxes of the return forms.
target_sources(Comm PRIVATE VKRU202.cpp VKRU202.h VkrCommonReturnFields.cpp VkrCommonReturnFields.h)
