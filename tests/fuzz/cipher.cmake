# Enciphered files of any bytes through the file cipher, and its round trip.
vkr_fuzz(fuzz_cipher SOURCES cipher_fuzz.cpp LIBS Comm)
