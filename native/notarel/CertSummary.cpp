/*
 * Turns a DER certificate into the values that the signature wrapper reports. CertSummary::Load
 * parses the certificate once and fills the public fields; InfoText formats those fields without
 * going back to the certificate, so Load has to run first. ReadSubjectId stands apart: it parses
 * the DER itself and descends into one extension with Element, the bounds-checked cursor that Load
 * also uses for the serial number.
 */
#include "native/notarel/CertSummary.h"

#include "native/signing/CertTool.h"
#include "native/signing/Conversions.h"
#include "platform/com/Com.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace notarel {

namespace {

bool ToUtc(const ASN1_TIME* t, UtcTime& out) {
    std::tm tm{};
    // A null time is turned away first because ASN1_TIME_to_tm would answer it with the current
    // time. struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return false;
    out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return true;
}

// year/month/day at hour:minute:second, eight hours after UTC, without
// leading zeros.
std::u16string LocalText(const UtcTime& t) {
    std::tm tm{};
    tm.tm_year = t.Year - 1900;
    tm.tm_mon = t.Month - 1;
    tm.tm_mday = t.Day;
    tm.tm_hour = t.Hour;
    tm.tm_min = t.Minute;
    tm.tm_sec = t.Second;
    // timegm reads the fields as UTC whatever the zone of the process, and splitting the shifted
    // count again carries into day, month and year: 2024/12/31 20:05:09 UTC becomes "2025/1/1 at
    // 4:5:9".
    std::time_t s = timegm(&tm) + 8 * 3600;
    std::tm l{};
    gmtime_r(&s, &l);
    std::string text = std::to_string(l.tm_year + 1900) + "/" + std::to_string(l.tm_mon + 1) + "/" +
                       std::to_string(l.tm_mday) + " at " + std::to_string(l.tm_hour) + ":" +
                       std::to_string(l.tm_min) + ":" + std::to_string(l.tm_sec);
    return vkr::com::Utf8ToUtf16(text);
}

// The content octets of one DER element at p (tag and length checked);
// false when the element does not fit.
bool Element(const unsigned char*& p, const unsigned char* end, int wantTag, const unsigned char*& content,
             long& len, int* gotTag = nullptr) {
    int tag = 0, cls = 0;
    const unsigned char* q = p;
    // Bit 0x80 of the result marks a header that cannot be read; otherwise q now stands on the
    // content.
    if (ASN1_get_object(&q, &len, &tag, &cls, end - p) & 0x80) return false;
    // A negative wantTag takes any tag. The class is compared too, since a context tag [16] has
    // the same number as a SEQUENCE.
    if (wantTag >= 0 && (tag != wantTag || cls != V_ASN1_UNIVERSAL)) return false;
    if (len > end - q) return false;
    if (gotTag) *gotTag = tag;
    content = q;
    // p moves only on success, past the whole element, so repeated calls walk along siblings.
    // content points into the caller's buffer and lives no longer than it.
    p = q + len;
    return true;
}

} // namespace

std::string HexUpper(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    s.reserve(b.size() * 2);
    for (std::uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

std::string Base64Encode(const Bytes& b) {
    // Four characters for each started group of three octets, and one more for the NUL that
    // EVP_EncodeBlock writes: 4 octets need 4 * 2 + 1 = 9.
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
    // n does not count the NUL, so this cuts it off: 8 characters stay for 4 octets, none for
    // empty input.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool CertSummary::Load(const Bytes& der) {
    *this = CertSummary{};
    vsc::X509Ptr cert = vsc::ParseCertificate(der);
    if (!cert) return false;
    unsigned char md[SHA_DIGEST_LENGTH];
    // The hash covers the bytes as handed in, not a new encoding of the parsed certificate.
    SHA1(der.data(), der.size(), md);
    Fingerprint = HexUpper(Bytes(md, md + sizeof md));
    // The serial's content octets as they stand in the certificate, a
    // leading zero octet included.
    unsigned char* enc = nullptr;
    // i2d_ASN1_INTEGER allocates enc and writes tag and length as well, which Element strips:
    // serial 128 is encoded as 02 02 00 80 and leaves 00 80.
    int n = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert.get()), &enc);
    if (n > 0) {
        const unsigned char* p = enc;
        const unsigned char* content = nullptr;
        long len = 0;
        if (Element(p, enc + n, V_ASN1_INTEGER, content, len)) Serial.assign(content, content + len);
    }
    OPENSSL_free(enc);
    Subject = vsc::NameToX500(X509_get_subject_name(cert.get()), true);
    Issuer = vsc::NameToX500(X509_get_issuer_name(cert.get()), true);
    bool ok =
        ToUtc(X509_get0_notBefore(cert.get()), NotBefore) && ToUtc(X509_get0_notAfter(cert.get()), NotAfter);
    // Every extension whose value is a bit string of one octet counts as
    // the key usage; the last one wins.
    for (int i = 0; i < X509_get_ext_count(cert.get()); ++i) {
        const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(X509_get_ext(cert.get(), i));
        const unsigned char* p = ASN1_STRING_get0_data(v);
        const unsigned char* end = p + ASN1_STRING_length(v);
        ASN1_BIT_STRING* bits = d2i_ASN1_BIT_STRING(nullptr, &p, end - p);
        // p == end demands that the bit string fills the whole extension value. A value of 03 02
        // 05 A0 gives A0, which is kDigitalSignature and kKeyEncipherment together.
        if (bits && p == end && ASN1_STRING_length(bits) == 1) KeyUsage = ASN1_STRING_get0_data(bits)[0];
        ASN1_BIT_STRING_free(bits);
    }
    // A self-signed certificate without key usage counts as an authority.
    if (KeyUsage == 0 && Subject == Issuer) KeyUsage = kKeyCertSign;
    // An unreadable validity also clears a usage set just above, while names, serial and
    // fingerprint stay filled.
    if (!ok) {
        KeyUsage = 0;
        return false;
    }
    return true;
}

std::u16string CertSummary::InfoText(const std::array<std::u16string, 7>& labels,
                                     const std::array<std::u16string, 3>& words) const {
    std::u16string usage;
    // The right to sign certificates outranks the other bits: 0x84 gives "CA", 0xA0 gives both
    // words joined by a comma.
    if (KeyUsage & kKeyCertSign)
        usage = u"CA";
    else if (KeyUsage & kDigitalSignature)
        usage = (KeyUsage & kKeyEncipherment) ? words[0] + u"," + words[1] : words[0];
    else if (KeyUsage & kKeyEncipherment)
        usage = words[1];
    else
        usage = words[2];
    // The order must match labels entry by entry; CSarvPki fills them from the string ids 117 to
    // 123.
    const std::u16string values[7] = {Subject,
                                      LocalText(NotBefore),
                                      LocalText(NotAfter),
                                      usage,
                                      Issuer,
                                      vkr::com::Utf8ToUtf16(HexUpper(Serial)),
                                      vkr::com::Utf8ToUtf16(Fingerprint)};
    std::u16string out;
    for (int i = 0; i < 7; ++i) {
        if (i > 0) out += u"\r\n\r\n";
        out += labels[static_cast<std::size_t>(i)] + u"  " + values[i];
    }
    return out;
}

bool ReadSubjectId(const Bytes& der, std::u16string& id) {
    vsc::X509Ptr cert = vsc::ParseCertificate(der);
    if (!cert) return false;
    int ext = X509_get_ext_by_NID(cert.get(), NID_subject_directory_attributes, -1);
    if (ext < 0) return false;
    const ASN1_OCTET_STRING* v = X509_EXTENSION_get_data(X509_get_ext(cert.get(), ext));
    const unsigned char* p = ASN1_STRING_get0_data(v);
    const unsigned char* end = p + ASN1_STRING_length(v);
    const unsigned char* seq = nullptr;
    long len = 0;
    if (!Element(p, end, V_ASN1_SEQUENCE, seq, len)) return false;
    // The last attribute of the sequence.
    const unsigned char* q = seq;
    const unsigned char* seqEnd = seq + len;
    const unsigned char* last = nullptr;
    long lastLen = 0;
    while (q < seqEnd) {
        const unsigned char* c = nullptr;
        long l = 0;
        // One malformed attribute rejects the whole extension, even when a good one came before
        // it.
        if (!Element(q, seqEnd, V_ASN1_SEQUENCE, c, l)) return false;
        last = c;
        lastLen = l;
    }
    if (!last) return false;
    const unsigned char* a = last;
    const unsigned char* aEnd = last + lastLen;
    const unsigned char* c = nullptr;
    long l = 0;
    // a passes the attribute type and then the set of values, so c and l end up describing the
    // set. The type only has to be present; its value is not compared.
    if (!Element(a, aEnd, V_ASN1_OBJECT, c, l) || !Element(a, aEnd, V_ASN1_SET, c, l)) return false;
    const unsigned char* s = c;
    int tag = 0;
    // The end c + l is computed before the call overwrites c and l with the first value. An empty
    // set has no header to read and fails here.
    if (!Element(s, c + l, -1, c, l, &tag) || tag != V_ASN1_UTF8STRING) return false;
    id = vkr::com::Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(c), static_cast<std::size_t>(l)));
    return true;
}

} // namespace notarel
