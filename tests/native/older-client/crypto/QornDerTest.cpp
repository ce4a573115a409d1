/*
 * Checks the DER reader and builders: lengths are written and read back, malformed elements are
 * refused, nested elements are built and walked, and a tree is dumped as text. Builders return
 * whole elements as bytes, which go into the next builder up; DerRead turns such bytes into an
 * element, and DerNth and DerCount walk down from there. A failed read or a missing child shows as
 * an element that tests false.
 */
#include "native/older-client/crypto/QornDer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using qorn::Bytes;

TEST(QornDer, LengthForms) {
    // Three length bytes still serve for 16776960, 0xFFFF00; the next value, 0xFFFF01, takes four
    // with a leading zero, though three could hold it.
    struct Case {
        std::size_t length;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x80}},
        {255, {0x81, 0xFF}},
        {256, {0x82, 0x01, 0x00}},
        {65535, {0x82, 0xFF, 0xFF}},
        {65536, {0x83, 0x01, 0x00, 0x00}},
        {16776960, {0x83, 0xFF, 0xFF, 0x00}},
        {16776961, {0x84, 0x00, 0xFF, 0xFF, 0x01}},
        {16777216, {0x84, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qorn::DerLengthBytes(c.length), c.bytes) << c.length;
        // Each form reads back, as header and content of a whole element.
        Bytes e = qorn::DerHeader(0x04, c.length);
        std::size_t header = e.size();
        // The size before the resize is the header alone: for 128 that is 3 bytes, and the element
        // grows to 131, which DerElementSize must return.
        e.resize(header + c.length, 0x5A);
        qorn::DerElement r = qorn::DerRead(e);
        ASSERT_TRUE(r) << c.length;
        EXPECT_EQ(r.headerLen, header);
        EXPECT_EQ(r.contentLen, c.length);
        EXPECT_EQ(qorn::DerElementSize(e.data(), e.size()), e.size());
    }
}

TEST(QornDer, ReadingRefusesOtherFormsAndElementsPastTheBuffer) {
    // The five-byte case states a length of 1 and has its one content byte, so it is refused for
    // its form alone.
    struct Case {
        const char* what;
        Bytes bytes;
        bool readable;
    } cases[] = {
        {"short", {0x04, 0x02, 1, 2}, true},
        {"indefinite form", {0x30, 0x80, 0, 0}, false},
        {"five length bytes", {0x04, 0x85, 0, 0, 0, 0, 1, 9}, false},
        {"content past the end", {0x04, 0x05, 1, 2}, false},
        {"length bytes past the end", {0x04, 0x82, 0x01}, false},
        {"one byte", {0x04}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bool(qorn::DerRead(c.bytes)), c.readable) << c.what;
    // An empty element has a size but no content pointer.
    Bytes empty{0x04, 0x00};
    EXPECT_EQ(qorn::DerContent(empty.data(), 2), nullptr);
    EXPECT_EQ(qorn::DerElementSize(empty.data(), 2), 2u);
}

TEST(QornDer, ConstructedElementsAndBuilders) {
    Bytes i = qorn::DerInteger({0x80, 0x01}); // the magnitude as given, no sign byte
    Bytes b = qorn::DerBitString({0xAB});
    Bytes o = qorn::DerOctetString({});
    Bytes inner = qorn::DerConstructed(qorn::kDerSequence, {&i, &b});
    Bytes ctx = qorn::DerContextTag(3, inner, true);
    // The SEQUENCE has 8 content bytes, the tag A3 wraps its 10, and with the empty OCTET STRING
    // the SET holds 12 + 2 = 14, 0x0E.
    Bytes outer = qorn::DerConstructed(qorn::kDerSet, {&ctx, &o});
    EXPECT_EQ(i, (Bytes{0x02, 0x02, 0x80, 0x01}));
    EXPECT_EQ(b, (Bytes{0x03, 0x02, 0x00, 0xAB}));
    EXPECT_EQ(qorn::DerContextTag(1, o, false), (Bytes{0x81, 0x02, 0x04, 0x00}));
    EXPECT_EQ(outer, (Bytes{0x31, 0x0E, 0xA3, 0x0A, 0x30, 0x08, 0x02, 0x02, 0x80, 0x01, 0x03, 0x02, 0x00,
                            0xAB, 0x04, 0x00}));
    qorn::DerElement e = qorn::DerRead(outer);
    EXPECT_EQ(qorn::DerCount(e), 2);
    qorn::DerElement seq = qorn::DerNth(qorn::DerNth(e, 0), 0);
    EXPECT_EQ(qorn::DerNth(seq, 1).bytes(), b);
    EXPECT_FALSE(qorn::DerNth(seq, 2));
    EXPECT_EQ(qorn::DerCount(qorn::DerNth(seq, 0)), -1);
    for (std::uint8_t tag : {0x30, 0x31, 0xA0, 0xAF})
        EXPECT_TRUE(qorn::DerIsConstructed(tag));
    // 0xB0 has the constructed bit 0x20 set as well, yet it counts as primitive here, so a test of
    // that bit alone would not do.
    for (std::uint8_t tag : {0x02, 0x04, 0x80, 0xB0})
        EXPECT_FALSE(qorn::DerIsConstructed(tag));
    // A child that claims more than its parent holds is absent.
    Bytes bad{0x30, 0x04, 0x04, 0x05, 0x01, 0x02};
    EXPECT_FALSE(qorn::DerNth(qorn::DerRead(bad), 0));
}

TEST(QornDer, DumpShowsTheTreeAndStopsAtUndecodableBytes) {
    // The first OID byte packs two numbers: 0x2B is 43 = 40 * 1 + 3, dumped as 1 3.
    Bytes oid{0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1D};
    Bytes name = qorn::DerWrap(qorn::kDerPrintableString, Bytes{'T', 'W'});
    Bytes empty{0x05, 0x00};
    Bytes seq = qorn::DerConstructed(qorn::kDerSequence, {&oid, &name, &empty});
    seq.push_back(0x04);
    seq.push_back(0x09); // claims more than is left
    seq.push_back(0x01);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&text, &size);
    qorn::DerDump(f, seq.data(), seq.size());
    // text and size are settled once the stream is closed; the buffer is then the caller's to
    // free.
    std::fclose(f);
    std::string dump(text, size);
    std::free(text);
    EXPECT_EQ(dump, "30 0d \n"
                    "   06 05 ( 1 3 14 3 2 29 )\n"
                    "   2b 0e 03 02 1d \n"
                    "   13 02 'TW'\n"
                    "   54 57 \n"
                    "   05 00\n"
                    "DECODE ERROR, DUMPING REST OF THE DER CODE\n"
                    "04 09 01\n"
                    "END OF DUMPING\n\n");
}
