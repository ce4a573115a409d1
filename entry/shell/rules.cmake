# Statistics and year-end adjustment figures of the data module.
target_sources(VkrShell PRIVATE vkrDMStat.cpp vkrDMStat.h)
