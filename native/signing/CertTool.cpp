/*
 * Parses an X.509 certificate and gives its fields as text. SetCertificate fills cert_, which the
 * object owns until the next load or its destruction. NothingLoaded guards the Variant getters
 * that read cert_; names pass through NameToX500 and subject directory attributes through
 * ReadSubDirAttr. GetSubjectDirectoryAttributeByOID stores its result in subDirAttr_, so it must
 * succeed before get_varSubDirAttr has that value to return.
 */
#include "native/signing/CertTool.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace vsc {

using namespace vkr::com;

namespace {

// A longer attribute value is treated as absent, not shortened: 100 characters pass, 101 do not.
constexpr std::size_t kMaxAttrChars = 100;

// OpenSSL reports a failed conversion with a negative length; the test turns that into empty text
// and keeps it from becoming a huge size_t.
std::u16string FromUtf8(const unsigned char* p, int n) {
    return n > 0
               ? Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)))
               : std::u16string();
}

// OpenSSL allocates the UTF-8 buffer, so it is freed here once copied. After a failure the pointer
// is still null, which OPENSSL_free accepts.
std::u16string StringValue(const ASN1_STRING* s) {
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, s);
    std::u16string out = FromUtf8(utf8, n);
    OPENSSL_free(utf8);
    return out;
}

// OpenSSL's own short names differ, for example "ST" where this table has "S", so they cannot
// replace it. Null tells NameToX500 to write the dotted OID.
const char* ShortName(int nid) {
    switch (nid) {
    case NID_commonName:
        return "CN";
    case NID_localityName:
        return "L";
    case NID_organizationName:
        return "O";
    case NID_organizationalUnitName:
        return "OU";
    case NID_countryName:
        return "C";
    case NID_stateOrProvinceName:
        return "S";
    case NID_streetAddress:
        return "STREET";
    case NID_pkcs9_emailAddress:
        return "E";
    case NID_serialNumber:
        return "SERIALNUMBER";
    case NID_title:
        return "T";
    case NID_givenName:
        return "G";
    case NID_initials:
        return "I";
    case NID_surname:
        return "SN";
    case NID_domainComponent:
        return "DC";
    case NID_postalCode:
        return "PostalCode";
    case NID_description:
        return "Description";
    default:
        return nullptr;
    }
}

// Quotes a value that starts or ends with a space or contains a character with meaning in the name
// syntax, and doubles the quotes inside. Thus Acme, Ltd becomes "Acme, Ltd" and A"B becomes
// "A""B". The empty test must come first because front and back need a character.
std::u16string QuoteValue(const std::u16string& v) {
    bool quote = v.empty() ? false : (v.front() == u' ' || v.back() == u' ');
    for (char16_t c : v)
        if (std::u16string_view(u",+=\"\n<>#;").find(c) != std::u16string_view::npos) quote = true;
    if (!quote) return v;
    std::u16string out = u"\"";
    for (char16_t c : v) {
        if (c == u'"') out += u'"';
        out += c;
    }
    return out + u"\"";
}

std::u16string Ascii(const std::string& s) {
    return Utf8ToUtf16(s);
}

std::u16string TimeText(const ASN1_TIME* t) {
    std::tm tm{};
    // The null test matters because ASN1_TIME_to_tm fills in the current time for a null pointer.
    if (!t || !ASN1_TIME_to_tm(t, &tm)) return {};
    char buf[64];
    // The year keeps two digits and tm_mon counts from 0: 5 January 2031, 08:00:00 gives
    // 310105080000Z. The century is not in the text.
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02dZ", (tm.tm_year + 1900) % 100, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return Ascii(buf);
}

} // namespace

// Writes the entries in stored order, or from the last to the first with lastFirst: stored C=TW,
// O=Acme then gives O=Acme, C=TW.
std::u16string NameToX500(const X509_NAME* name, bool lastFirst) {
    std::u16string out;
    int lastSet = -1;
    const int count = X509_NAME_entry_count(name);
    for (int k = 0; k < count; ++k) {
        const int i = lastFirst ? count - 1 - k : k;
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        int set = X509_NAME_ENTRY_set(e);
        // Entries with the same set number belong to one multi-valued component and are joined by
        // a plus sign instead of a comma.
        if (k > 0) out += set == lastSet ? u" + " : u", ";
        lastSet = set;
        const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
        if (const char* sn = ShortName(OBJ_obj2nid(obj))) {
            out += Ascii(sn);
        } else {
            char oid[128];
            OBJ_obj2txt(oid, sizeof oid, obj, 1);
            out += Ascii(std::string("OID.") + oid);
        }
        out += u'=';
        out += QuoteValue(StringValue(X509_NAME_ENTRY_get_data(e)));
    }
    return out;
}

// Finds the attribute with this OID in the subject directory attributes extension and gives its
// first value as text. Only the six OIDs listed here are supported. Empty text stands for an
// unknown OID, a missing extension and an unusable value alike.
std::u16string ReadSubDirAttr(X509* cert, const std::string& oid) {
    static const char* kOidValued[] = {"2.16.886.1.100.2.1", "2.16.886.1.100.2.102"};
    static const char* kTextValued[] = {"2.16.886.1.100.2.51", "2.16.886.1.100.2.2", "2.16.886.1.100.2.101",
                                        "2.16.886.1.100.2.202"};
    // oidValued selects the value form accepted below: an object identifier for the first list, a
    // string for the second.
    bool oidValued = false, known = false;
    for (const char* k : kOidValued)
        if (oid == k) oidValued = known = true;
    for (const char* k : kTextValued)
        if (oid == k) known = true;
    if (!cert || !known) return {};
    int ext = X509_get_ext_by_NID(cert, NID_subject_directory_attributes, -1);
    if (ext < 0) return {};
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(cert, ext));
    const unsigned char* p = ASN1_STRING_get0_data(value);
    const unsigned char* end = p + ASN1_STRING_length(value);
    long len = 0;
    int tag = 0, cls = 0;
    // ASN1_get_object moves p past the header to the first attribute and sets bit 0x80 on an
    // error.
    if ((ASN1_get_object(&p, &len, &tag, &cls, end - p) & 0x80) || tag != V_ASN1_SEQUENCE) return {};
    // Bytes after the sequence's declared length are not read as attributes.
    if (p + len < end) end = p + len;
    std::u16string result;
    while (p < end) {
        // d2i_X509_ATTRIBUTE moves p past the attribute, which is what advances the loop. A
        // malformed one ends the walk but keeps a value already found.
        X509_ATTRIBUTE* a = d2i_X509_ATTRIBUTE(nullptr, &p, end - p);
        if (!a) break;
        char type[128];
        OBJ_obj2txt(type, sizeof type, X509_ATTRIBUTE_get0_object(a), 1);
        ASN1_TYPE* first = X509_ATTRIBUTE_get0_type(a, 0);
        if (oid == type && first) {
            std::u16string v;
            if (oidValued && first->type == V_ASN1_OBJECT) {
                char dotted[256];
                int n = OBJ_obj2txt(dotted, sizeof dotted, first->value.object, 1);
                // OBJ_obj2txt returns the full length even if the text did not fit, so this limit
                // also rejects a cut-off OID.
                if (n > 0 && static_cast<std::size_t>(n) <= kMaxAttrChars) v = Ascii(dotted);
            } else if (!oidValued && first->type != V_ASN1_OBJECT && first->type != V_ASN1_SEQUENCE &&
                       first->type != V_ASN1_SET && first->type != V_ASN1_BOOLEAN &&
                       first->type != V_ASN1_NULL) {
                // The types excluded above either do not keep an ASN1_STRING in the union or, for
                // a sequence or set, hold encoded bytes instead of text.
                v = StringValue(first->value.asn1_string);
                if (v.size() > kMaxAttrChars) v.clear();
            }
            // If the attribute occurs more than once, the last usable value wins; an empty or
            // overlong one does not erase an earlier one.
            if (!v.empty()) result = v;
        }
        X509_ATTRIBUTE_free(a);
    }
    return result;
}

CCertTool::~CCertTool() {
    Free();
}

void CCertTool::Free() {
    X509_free(cert_);
    // A null pointer marks the object as unloaded and makes a second Free harmless.
    cert_ = nullptr;
}

// Takes DER or Base64, from an array or a string. The old certificate is released first, so after
// a failure nothing is loaded; rcode holds the error until parsing succeeds.
HRESULT CCertTool::SetCertificate(const Variant& v, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    Free();
    Bytes bytes;
    *rcode = static_cast<std::int32_t>(kNotCertificate);
    if (CONVTARRAYUI1(v, bytes) != 0 || bytes.empty()) return S_OK;
    const Variant& target = (v.vt & VT_BYREF) && v.ref ? *v.ref : v;
    // The array flag may be on the outer variant or on the one it refers to.
    const bool isArray = ((v.vt | target.vt) & VT_ARRAY) != 0;
    // 0x30 opens a DER sequence but is also the character "0", so it counts as DER only in an
    // array. An array holding Base64 text that starts with "MII" begins with 0x4D and is decoded.
    if (!(isArray && bytes[0] == 0x30)) bytes = Base64::Decode(bytes.data(), bytes.size());
    if (bytes.empty()) return S_OK;
    const unsigned char* p = bytes.data();
    cert_ = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    if (cert_) *rcode = 0;
    return S_OK;
}

// True when there is nothing to read: then a given VARIANT is made empty.
bool CCertTool::NothingLoaded(Variant* out) const {
    // Checked first because the last step writes through out. A false answer therefore promises
    // the caller both a certificate and a place for the result.
    if (!out) return true;
    if (cert_) return false;
    *out = Variant::Empty();
    return true;
}

HRESULT CCertTool::get_bstrCertSN(Variant* out) {
    if (NothingLoaded(out)) return S_OK;
    // The content octets of the serial number's encoding, leading zero
    // bytes included.
    unsigned char* der = nullptr;
    int n = i2d_ASN1_INTEGER(X509_get0_serialNumber(cert_), &der);
    std::string hex;
    if (n > 2) {
        // A separate pointer walks past the tag and length, because der must keep its start for
        // OPENSSL_free. The encoding 02 02 00 9A has n = 4 and leaves the two bytes 00 9A.
        const unsigned char* p = der;
        long len = 0;
        int tag = 0, cls = 0;
        if (!(ASN1_get_object(&p, &len, &tag, &cls, n) & 0x80)) hex = Hex(p, static_cast<std::size_t>(len));
    }
    OPENSSL_free(der);
    *out = Variant::Text(Utf8ToUtf16(hex));
    return S_OK;
}

HRESULT CCertTool::get_bstrIssuer(Variant* out) {
    if (!NothingLoaded(out)) *out = Variant::Text(NameToX500(X509_get_issuer_name(cert_)));
    return S_OK;
}

HRESULT CCertTool::get_bstrSubject(BSTR* out) {
    // Unlike the Variant getters, this leaves the caller's string unchanged when no certificate is
    // loaded.
    if (out && cert_) *out = NameToX500(X509_get_subject_name(cert_));
    return S_OK;
}

HRESULT CCertTool::get_bstrNotBefore(Variant* out) {
    if (!NothingLoaded(out)) *out = Variant::Text(TimeText(X509_get0_notBefore(cert_)));
    return S_OK;
}

HRESULT CCertTool::get_bstrNotAfter(Variant* out) {
    if (!NothingLoaded(out)) *out = Variant::Text(TimeText(X509_get0_notAfter(cert_)));
    return S_OK;
}

// The first alternative name when it is a mail address, a DNS name or an
// address of a resource.
HRESULT CCertTool::get_bstrSubjectAltName(Variant* out) {
    if (NothingLoaded(out)) return S_OK;
    *out = Variant::Empty();
    auto* names =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert_, NID_subject_alt_name, nullptr, nullptr));
    if (!names) return S_OK;
    if (sk_GENERAL_NAME_num(names) > 0) {
        const GENERAL_NAME* g = sk_GENERAL_NAME_value(names, 0);
        // These three kinds all keep their text in the same IA5 string member, which is read
        // below; the other kinds leave the result empty.
        if (g->type == GEN_EMAIL || g->type == GEN_DNS || g->type == GEN_URI) {
            const ASN1_IA5STRING* s = g->d.ia5;
            *out = Variant::Text(FromUtf8(ASN1_STRING_get0_data(s), ASN1_STRING_length(s)));
        }
    }
    GENERAL_NAMES_free(names);
    return S_OK;
}

namespace {
void AttrVariant(X509* cert, const char* oid, Variant* out) {
    std::u16string v = ReadSubDirAttr(cert, oid);
    *out = v.empty() ? Variant::Empty() : Variant::Text(v);
}
} // namespace

HRESULT CCertTool::get_bstrGPKICardType(Variant* out) {
    if (!NothingLoaded(out)) AttrVariant(cert_, "2.16.886.1.100.2.2", out);
    return S_OK;
}

HRESULT CCertTool::get_bstrGPKICertType(Variant* out) {
    if (!NothingLoaded(out)) AttrVariant(cert_, "2.16.886.1.100.2.1", out);
    return S_OK;
}

HRESULT CCertTool::get_bstrGPKICertHolderID(Variant* out) {
    if (NothingLoaded(out)) return S_OK;
    // The order is the priority: the first OID with a usable value wins. The last one holds an
    // object identifier, so its result is dotted text.
    for (const char* oid : {"2.16.886.1.100.2.51", "2.16.886.1.100.2.101", "2.16.886.1.100.2.102"}) {
        std::u16string v = ReadSubDirAttr(cert_, oid);
        if (!v.empty()) {
            *out = Variant::Text(v);
            return S_OK;
        }
    }
    *out = Variant::Empty();
    return S_OK;
}

HRESULT CCertTool::get_varSubDirAttr(Variant* out) {
    if (out) *out = subDirAttr_;
    return S_OK;
}

// A failed lookup leaves subDirAttr_ as it was, so check rcode before reading get_varSubDirAttr.
HRESULT CCertTool::GetSubjectDirectoryAttributeByOID(const BSTR& oid, std::int32_t* rcode) {
    std::int32_t dummy;
    if (!rcode) rcode = &dummy;
    if (!cert_) {
        *rcode = static_cast<std::int32_t>(kCertificateNotSet);
        return S_OK;
    }
    // The cut cannot create a false match, since every supported OID is far shorter than 200
    // characters.
    std::string ansi = Utf16ToUtf8(oid).substr(0, 200);
    std::u16string v = ReadSubDirAttr(cert_, ansi);
    if (v.empty()) {
        *rcode = static_cast<std::int32_t>(kUnsupportedAttribute);
        return S_OK;
    }
    subDirAttr_ = Variant::Text(v);
    *rcode = 0;
    return S_OK;
}

HRESULT CCertTool::get_varRSAPublicKey(Variant*) {
    return S_OK;
}

HRESULT CCertTool::get_bstrSubjectB64(Variant* out) {
    if (NothingLoaded(out)) return S_OK;
    // The Base64 covers the UTF-8 bytes of the same text that get_bstrSubject gives, not its
    // UTF-16 form.
    std::string utf8 = Utf16ToUtf8(NameToX500(X509_get_subject_name(cert_)));
    *out = Variant::Text(Base64::Encode(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()));
    return S_OK;
}

} // namespace vsc
