#pragma once
// The DES block cipher (FIPS 46-3) with its key schedule held by the caller,
// so that every call works on its own state.

#include <cstdint>

namespace kardo1 {

struct DesKey {
    std::uint64_t Sub[16]; // the 48-bit round keys
};

void DesSchedule(const std::uint8_t key[8], DesKey& out);
// One block; in and out may be the same.
void DesBlock(const DesKey& key, const std::uint8_t in[8], std::uint8_t out[8], bool encipher);

// Three-key triple DES: E(K3, D(K2, E(K1, x))) and its inverse.
struct TdesKey {
    DesKey K1, K2, K3;
};
void TdesSchedule(const std::uint8_t key[24], TdesKey& out);
void TdesBlock(const TdesKey& key, const std::uint8_t in[8], std::uint8_t out[8], bool encipher);

} // namespace kardo1
