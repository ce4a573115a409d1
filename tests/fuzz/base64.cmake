# Base64 texts of any bytes through the three decoders, and their round trips.
vkr_fuzz(fuzz_base64 SOURCES base64_fuzz.cpp LIBS Comm VortakSecurityClientCore Vexcli)
