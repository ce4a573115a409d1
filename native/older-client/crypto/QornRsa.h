// RSA in the PKCS#1 v1.5 block formats on DER keys, and key generation.
//
// A public key is SEQUENCE { modulus, public exponent }, a private key the
// RSAPrivateKey SEQUENCE { version, n, e, d, prime 1, prime 2, exponent 1,
// exponent 2, coefficient } whose coefficient is prime 1 inverse modulo
// prime 2; exponents 1 and 2 are not read but computed from d. INTEGER
// contents are read as unsigned magnitudes.
//
// An RSA result is k = (bits + 7) / 8 bytes, big-endian, written at the start
// of a buffer as long as the content of the key's modulus INTEGER (a modulus
// stored with a leading zero byte thus gives k + 1 bytes, the last one zero).
// Operations that take a block read its first k bytes. Keys of more than
// 4,159 bits, or with a public exponent longer than the modulus, are refused
// as unreadable.
#pragma once

#include "native/older-client/crypto/QornCodec.h"

#include <cstddef>
#include <cstdint>

namespace qorn {

// Block type 0 (padding 0x00) or 1 (padding 0xFF) with a private key, 2
// (random nonzero padding) with a public key. Returns the output length
// (written into *out, malloc'ed, null on entry); -1 null data, -2 *out
// already set, -10 data longer than k - 11, -11 another block type, -3 key
// unreadable, a failing exponentiation its code minus 30.
int RsaBlock(int blockType, const std::uint8_t* data, int len, const std::uint8_t* key, std::size_t keyAvail,
             std::uint8_t** out);

// Block type 1 with a public key (verification) or 2 with a private key
// (deciphering); `block` holds `blockLen` bytes, of which the first k are
// read. Returns the length of the data taken out (*out, malloc'ed, null on
// entry; may be 0). -1 null block or block type 2 shape wrong for the call,
// -2 *out already set, -3 key unreadable or block shorter than k, -10
// another block type, -41 no leading 00, -42 wrong type byte or padding,
// -43 padding shorter than 8 bytes. For block type 1 the padding must be
// 0xFF bytes up to a 00 separator, so the whole block is checked.
int RsaUnblock(int blockType, const std::uint8_t* block, std::size_t blockLen, const std::uint8_t* key,
               std::size_t keyAvail, std::uint8_t** out);

// SHA-1 of the data, then block type 1 with the private key over the raw
// 20-byte digest. Same results as RsaBlock.
int RsaSignDigest(const std::uint8_t* data, std::size_t len, const std::uint8_t* key, std::size_t keyAvail,
                  std::uint8_t** out);

// True when the public key turns the signature into a block type 1 whose
// data is the 20-byte digest, raw or inside a SHA-1 DigestInfo; every byte of
// the block is checked.
bool RsaVerifyDigest(const std::uint8_t* signature, std::size_t sigLen, const std::uint8_t* publicKey,
                     std::size_t keyAvail, const std::uint8_t digest[20]);

// Generates a key pair of `bits` bits (clamped to 64..4159). Returns the
// attempts used (1 to 3), -30 after three failed attempts, -20 when
// publicKey or privateKey is not empty on entry, or the code of a failed
// prime search. The seed bytes are mixed into the random source.
int RsaGenerateKey(int bits, const std::uint8_t* seed, std::size_t seedLen, Bytes& publicKey,
                   Bytes& privateKey);

} // namespace qorn
