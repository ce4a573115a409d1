# Server replies of any bytes through the HTTP client, on loopback.
vkr_fuzz(fuzz_http_reply SOURCES http_reply_fuzz.cpp LIBS vkrnet)
