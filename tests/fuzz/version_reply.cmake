# The version service's replies of any bytes through the reply reader and the decision.
vkr_fuzz(fuzz_version_reply SOURCES version_reply_fuzz.cpp LIBS VkrMainCore)
