// DER elements as byte buffers that start with their tag, and the fields of
// an X.509 certificate addressed by position.
//
// Every reader takes the number of bytes available from its start and never
// reads past them; an element that claims more than is there reads as absent.
#pragma once

#include "native/older-client/crypto/QornCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace qorn {

enum : std::uint8_t {
    kDerInteger = 0x02,
    kDerBitString = 0x03,
    kDerOctetString = 0x04,
    kDerNull = 0x05,
    kDerOid = 0x06,
    kDerPrintableString = 0x13,
    kDerTeletexString = 0x14,
    kDerUtcTime = 0x17,
    kDerSequence = 0x30,
    kDerSet = 0x31,
};

// One element read from a buffer.
struct DerElement {
    const std::uint8_t* start = nullptr; // the tag byte
    std::size_t headerLen = 0;           // tag and length bytes
    std::size_t contentLen = 0;
    std::uint8_t tag() const { return start ? start[0] : 0; }
    const std::uint8_t* content() const { return start + headerLen; }
    std::size_t size() const { return headerLen + contentLen; }
    explicit operator bool() const { return start != nullptr; }
    Bytes bytes() const { return start ? Bytes(start, start + size()) : Bytes(); }
    Bytes contentBytes() const { return start ? Bytes(content(), content() + contentLen) : Bytes(); }
};

// Length bytes of a content length: short form to 127, then 0x81, 0x82,
// 0x83 up to 16,776,960 and 0x84 from 16,776,961 (0xFFFF01) on.
Bytes DerLengthBytes(std::size_t contentLen);
Bytes DerHeader(std::uint8_t tag, std::size_t contentLen);

// Reads the element at p (short length form or 0x81 to 0x84). Absent when
// the length form is another, or header or content pass `avail`.
DerElement DerRead(const std::uint8_t* p, std::size_t avail);
inline DerElement DerRead(const Bytes& b) {
    return DerRead(b.data(), b.size());
}
// Content pointer (null for an empty or unreadable element), content length
// and element size (0 when unreadable).
const std::uint8_t* DerContent(const std::uint8_t* p, std::size_t avail);
std::size_t DerContentLength(const std::uint8_t* p, std::size_t avail);
std::size_t DerElementSize(const std::uint8_t* p, std::size_t avail);

// Tags 0x30, 0x31 and 0xA0 to 0xAF.
bool DerIsConstructed(std::uint8_t tag);
// The n-th element (from 0) inside a constructed element; absent past its end.
DerElement DerNth(const DerElement& parent, int n);
// Number of elements inside a constructed element; -1 when not constructed.
int DerCount(const DerElement& parent);

// Builders of whole elements.
Bytes DerWrap(std::uint8_t tag, const std::uint8_t* content, std::size_t len);
inline Bytes DerWrap(std::uint8_t tag, const Bytes& content) {
    return DerWrap(tag, content.data(), content.size());
}
Bytes DerConstructed(std::uint8_t tag, std::initializer_list<const Bytes*> elements);
Bytes DerOctetString(const Bytes& content);
Bytes DerInteger(const Bytes& content);
// BIT STRING with the zero unused-bits byte before the content.
Bytes DerBitString(const Bytes& content);
// [n] around one element: primitive 0x80 | n or constructed 0xA0 | n.
Bytes DerContextTag(int n, const Bytes& element, bool constructed);

// Diagnostic dump of the elements at p, one line per element, three blanks of
// indent per level, to an open text stream.
void DerDump(std::FILE* out, const std::uint8_t* p, std::size_t len);

// Certificate fields. Element numbers count inside the to-be-signed part.
DerElement CertTbs(const std::uint8_t* cert, std::size_t avail);
// RSAPublicKey DER from the subject public key info (element 6); empty when unreadable.
Bytes CertPublicKey(const std::uint8_t* cert, std::size_t avail);
// "%010d" of the serial INTEGER (element 1) folded into a signed 32-bit
// number; false when unreadable.
bool CertSerialText(const std::uint8_t* cert, std::size_t avail, std::string& text);
// Holder name: the string element 9 bytes into the fifth relative name of
// the subject (element 5); holder ID: the string element 16 bytes into the
// extensions (element 7).
bool CertHolderName(const std::uint8_t* cert, std::size_t avail, std::string& text);
bool CertHolderId(const std::uint8_t* cert, std::size_t avail, std::string& text);
DerElement CertIssuer(const std::uint8_t* cert, std::size_t avail);
DerElement CertValidity(const std::uint8_t* cert, std::size_t avail);
// The certificate's signature (element 2 of the certificate) checked with an
// RSAPublicKey against SHA-1 of the whole to-be-signed part.
bool CertVerifySignature(const std::uint8_t* cert, std::size_t avail, const std::uint8_t* publicKey,
                         std::size_t keyAvail);

} // namespace qorn
