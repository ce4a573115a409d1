#pragma once
// Shared conversions of the PKI client: Variant arguments to bytes, Base64 and
// hexadecimal in one fixed form, and the texts of the status codes.

#include "platform/com/Com.h"
#include "platform/core/Secret.h"

#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsc {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kConversionFailed = 0x8004F011;

// Variant to a one-dimensional byte array: 0 or kConversionFailed.
std::uint32_t CONVTARRAYUI1(const vkr::com::Variant& v, Bytes& out);

struct Base64 {
    // Standard alphabet with "=" padding; CR LF after every 80th character
    // of the full groups.
    static std::u16string Encode(const std::uint8_t* data, std::size_t len);
    static std::u16string Encode(const Bytes& b) { return Encode(b.data(), b.size()); }
    // Skips blanks and line breaks and dash lines; stops at "="; empty on
    // failure.
    static Bytes Decode(const std::uint8_t* text, std::size_t len);
    static Bytes Decode(const std::string& text) {
        return Decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
};

// Upper-case hexadecimal, two digits a byte.
std::string Hex(const std::uint8_t* data, std::size_t len);
inline std::string Hex(const Bytes& b) {
    return Hex(b.data(), b.size());
}

// The text of a status code: English for display language 0x409, Chinese
// (UTF-8) for any other; "" for a code without text.
std::string ErrorText(std::uint32_t code, std::uint16_t langId);

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
// A DER certificate; null when the bytes are none.
X509Ptr ParseCertificate(const Bytes& der);

// Overwrites a secret's bytes and empties it.
using vkr::Wipe;
// A PIN or password in the ANSI code page (code page 950); the caller wipes
// the result.
std::string AnsiPin(const vkr::com::BSTR& pin);

} // namespace vsc
