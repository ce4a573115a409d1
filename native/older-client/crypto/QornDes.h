// DES in the modes the older filing client uses: ECB with 0x80 padding for
// envelope contents (two-key triple DES) and CBC under a password-derived key
// for the private-key file. Parity bits of keys are ignored.
#pragma once

#include "native/older-client/crypto/QornCodec.h"

#include <cstdint>

namespace qorn {

// One 8-byte block under one key.
void DesBlock(const std::uint8_t key[8], const std::uint8_t in[8], std::uint8_t out[8], bool encipher);

// ECB. Enciphering pads with 0x80 and zeros up to the next multiple of 8 (a
// whole block when the length already is one); deciphering does not unpad
// and handles len / 8 whole blocks.
Bytes DesEcbPad(const std::uint8_t key[8], const std::uint8_t* data, std::size_t len);
Bytes DesEcbNoPad(const std::uint8_t key[8], const std::uint8_t* data, std::size_t len, bool encipher);
// Plain length after skipping trailing zeros and the 0x80 before them, or -1
// when the byte before the zeros is not 0x80.
int DesUnpadLength(const std::uint8_t* data, std::size_t len);
// Deciphers and unpads: the plain length (out holds exactly it), or -1.
int DesEcbDecipherUnpad(const std::uint8_t key[8], const std::uint8_t* data, std::size_t len, Bytes& out);

// CBC, whole blocks only, no padding. Enciphering a length that is not a
// multiple of 8 fails with -1; deciphering handles len / 8 blocks.
int DesCbc(const std::uint8_t key[8], const std::uint8_t iv[8], const std::uint8_t* data, std::size_t len,
           bool encipher, Bytes& out);

// Key and IV of a password: key = SHA-1 bytes 1-8 made odd parity, IV =
// bytes 13-20. False when the password is longer than SHA-1 takes.
bool DesKeyFromPassword(const char* password, std::uint8_t key[8], std::uint8_t iv[8]);

// DES-CBC under the password's key and IV into a malloc'ed buffer that must
// be null on entry: the output length, -50 when *out is already set, -51
// (enciphering) or -52 (deciphering) when the cipher step fails.
int DesCbcPassword(const char* password, const std::uint8_t* data, int len, bool encipher,
                   std::uint8_t** out);

// Two-key triple DES of an envelope content (key bytes 1-8 and 9-16): the
// enciphered text has 8 * (len / 8 + 2) bytes, as the padding is applied
// twice. Opening gives the plain length (out holds it) or -1.
Bytes TripleDesSeal(const std::uint8_t key[16], const std::uint8_t* data, std::size_t len);
int TripleDesOpen(const std::uint8_t key[16], const std::uint8_t* data, std::size_t len, Bytes& out);

} // namespace qorn
