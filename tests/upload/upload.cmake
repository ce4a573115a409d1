# The upload program: its protocol without the network, its jobs against a
# local filing service over HTTPS, card signing on SoftHSM2 tokens, and the
# program started as a process.
vkr_test(test_upload_protocol SOURCES ProtocolTest.cpp LIBS VkrUpload)
vkr_test(test_upload_service SOURCES ServiceTest.cpp UploadFixture.h LIBS VkrUpload OpenSSL::SSL)
