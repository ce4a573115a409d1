# The filing service's replies of any bytes through the upload program's
# reply cutters and the receipt data built from a decoded reply.
vkr_fuzz(fuzz_upload_reply SOURCES upload_reply_fuzz.cpp LIBS VkrUpload)
