#pragma once
// The facts of a card certificate that the signature wrapper reports: key
// usage, serial number, subject and issuer, SHA-1 fingerprint and validity,
// and the holder identifier of its subject directory attributes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace notarel {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kDigitalSignature = 0x80;
inline constexpr std::uint8_t kKeyEncipherment = 0x20;
inline constexpr std::uint8_t kKeyCertSign = 0x04;

// A point in time in UTC.
struct UtcTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class CertSummary {
public:
    // Reads the facts of a DER certificate. A certificate that cannot be
    // decoded leaves the summary empty (key usage 0, never a signing
    // certificate) and answers false, as does a failing fingerprint or
    // validity.
    bool Load(const Bytes& der);
    // Seven entries "label  value" separated by an empty line (CR LF CR LF):
    // subject, not before, not after, usage, issuer, serial, fingerprint;
    // the times are shown eight hours after UTC. labels holds seven texts,
    // words the usage words for signing, encryption and no special use.
    std::u16string InfoText(const std::array<std::u16string, 7>& labels,
                            const std::array<std::u16string, 3>& words) const;

    std::uint8_t KeyUsage = 0;
    Bytes Serial;           // as encoded, most significant octet first
    std::u16string Subject; // attribute=value pairs, last encoded first
    std::u16string Issuer;
    std::string Fingerprint; // 40 upper-case hexadecimal digits
    UtcTime NotBefore, NotAfter;
};

// The holder identifier: the first value of the last attribute of the
// subject directory attributes (2.5.29.9), when it is a UTF8String. false
// for anything else.
bool ReadSubjectId(const Bytes& der, std::u16string& id);

// Two upper-case hexadecimal digits a byte.
std::string HexUpper(const Bytes& b);
// Standard Base64 with "=" padding and no line breaks.
std::string Base64Encode(const Bytes& b);

} // namespace notarel
