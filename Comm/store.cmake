# ROC dates, periods and folders; the file cipher and the version file.
target_sources(Comm PRIVATE VkrCommonDates.cpp VkrCommonDates.h Encrypts.cpp Encrypts.h)
