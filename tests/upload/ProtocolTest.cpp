// The service's language without the network: form bodies against
// hand-composed bytes, the reply cutters, the escaping of a large signature,
// the operating-system texts and the account password rules.
#include "Comm/VkrCommonCard.h"
#include "platform/core/Big5.h"
#include "upload/UploadCredentials.h"
#include "upload/UploadProtocol.h"

#include <gtest/gtest.h>

namespace {

using namespace upl;

// MakeBodyFields splits a body around the value of seal, so each case expects the bytes before it
// and those after it. Field order differs from post to post and is compared exactly, as are fields
// sent empty. All cases share one BodyValues, and only kind changes between them.
TEST(UploadBodies, EveryPostAndKindAsTheServiceReadsIt) {
    BodyValues v;
    v.ban = "12345678";
    // Holds the characters that would break a form body if sent raw. Escaped, they become %26,
    // %3D, %25 and %2B. Only the kind 1 cases that carry a password send it; the other kinds leave
    // passwd empty.
    v.password = "a&b=c%d+e";
    v.version = "1.0.0";
    v.successNo = "SN0001";
    v.count = "3";
    v.agent = "A123456789";
    v.batchSeq = "BQ77";
    // BatchArchive sends this number as seq_no, while Second sends successNo there, so the two
    // values must differ for a mix-up to show.
    v.taxpayerSeq = "0000000042";
    // Set to 1 to tell a passed-on value from a fixed one: First and Second still expect
    // debugMode=0 where they carry the field, while Reissue and the batch posts expect 1.
    v.debugMode = "1";
    struct Case {
        Post post;
        const char* kind;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {
        {Post::First, "0", "ban=12345678&certtp=0&passwd=&seal=", ""},
        {Post::First, "1",
         "ban=12345678&certtp=1&passwd=a%26b%3Dc%25d%2Be&debugMode=0&version=1.0.0&seal=", ""},
        {Post::First, "2", "ban=12345678&certtp=2&passwd=&debugMode=0&version=1.0.0&seal=", ""},
        {Post::Second, "0", "seal=", "&seq_no=SN0001&certtp=0"},
        {Post::Second, "1",
         "seq_no=SN0001&certtp=1&bhban=12345678&bhseq=&bhsnd=0&debugMode=0&version=1.0.0&seal=", ""},
        {Post::Second, "2",
         "seq_no=SN0001&certtp=2&bhban=&bhseq=&bhsnd=0&debugMode=0&ban=12345678&version=1.0.0&seal=", ""},
        {Post::Reissue, "1",
         "ban=12345678&certtp=1&passwd=a%26b%3Dc%25d%2Be&debugMode=1&version=1.0.0&seal=", ""},
        {Post::Reissue, "2", "ban=12345678&certtp=2&passwd=&debugMode=1&version=1.0.0&seal=", ""},
        {Post::BatchList, "1",
         "ban=12345678&passwd=a%26b%3Dc%25d%2Be&certtp=1&bhcnt=3&debugMode=1&version=1.0.0&seal=", ""},
        {Post::BatchList, "3", "ban=12345678&passwd=&certtp=3&bhcnt=3&debugMode=1&version=1.0.0&seal=", ""},
        {Post::BatchArchive, "1",
         "ban=&seq_no=0000000042&certtp=1&bhban=A123456789&bhseq=BQ77&bhsnd=1&debugMode=1&version=1.0.0&"
         "seal=",
         ""},
        {Post::BatchArchive, "2",
         "ban=A123456789&seq_no=0000000042&certtp=2&bhban=A123456789&bhseq=BQ77&bhsnd=1&debugMode=1&version="
         "1.0.0"
         "&seal=",
         ""},
    };
    for (const Case& c : cases) {
        v.kind = c.kind;
        BodyFields f = MakeBodyFields(c.post, v);
        EXPECT_TRUE(f.ok) << c.prefix;
        EXPECT_EQ(f.prefix, c.prefix);
        EXPECT_EQ(f.suffix, c.suffix);
    }
    // No body outside the combinations the service knows.
    v.kind = "3";
    // Each refusal depends on the pair, not on the kind alone: 3 is accepted for BatchList above,
    // and 0 for First and Second.
    EXPECT_FALSE(MakeBodyFields(Post::First, v).ok);
    EXPECT_FALSE(MakeBodyFields(Post::Reissue, v).ok);
    v.kind = "0";
    EXPECT_FALSE(MakeBodyFields(Post::BatchList, v).ok);
}

// A value runs from its key to the next key, with blanks and line ends trimmed. The last value has
// no key after it and stops one character short of the end, so the closing line feed is what gets
// lost here.
TEST(UploadReplies, KeysCutInOrderAndTheLastCharacterBelongsToNone) {
    Reply r =
        ParsingString("result_id=0  \r\nresult_data=SN1\r\ndate_time=11412101230\r\nurl=\r\ncheckcode=CK1 "
                      "\r\ndueday=1150115\n");
    EXPECT_EQ(r.id, "0");
    EXPECT_EQ(r.data, "SN1");
    EXPECT_EQ(r.dateTime, "11412101230");
    EXPECT_EQ(r.url, "");
    EXPECT_EQ(r.checkcode, "CK1");
    EXPECT_EQ(r.dueday, "1150115");
    // Ending right after the value loses its last character.
    EXPECT_EQ(ParsingString("result_id=1result_data=date_time=url=checkcode=dueday=1150115").dueday,
              "115011");
    EXPECT_EQ(ParsingString("").id, "");

    // This reply has no result_errdata, so result_data must end at date_time. Its 36 characters
    // are two entries of 18, an eight-digit number and a ten-digit one each, which agrees with
    // result_bhcnt=2.
    BatchReply b = ParsingBHString("result_id=0\nresult_data=12345678000000000187654321000000000"
                                   "2\ndate_time=1141210\nresult_seq=Q9\nresult_bhcnt=2\n");
    EXPECT_EQ(b.data, "123456780000000001876543210000000002");
    EXPECT_EQ(b.errData, "");
    EXPECT_EQ(b.seq, "Q9");
    EXPECT_EQ(b.bhcnt, "2");
    // With result_errdata present, an empty result_data must stop there and not swallow the error
    // entry.
    b = ParsingBHString("result_id=0\nresult_data=\nresult_errdata=11111111E001\ndate_time=1\nresult_seq=Q"
                        "\nresult_bhcnt=0\n");
    EXPECT_EQ(b.errData, "11111111E001");
    EXPECT_EQ(b.data, "");
}

TEST(UploadReplies, ResultNumbersAndNamesFromReplies) {
    EXPECT_EQ(ResultNumber("0"), 0);
    EXPECT_EQ(ResultNumber("-555"), -555);
    // Text that is not wholly a number gives -1. A lenient conversion such as atoi would turn ""
    // and "x1" into 0, the same as a real "0", and "1x" into 1.
    EXPECT_EQ(ResultNumber(""), -1);
    EXPECT_EQ(ResultNumber("x1"), -1);
    EXPECT_EQ(ResultNumber("1x"), -1);
    EXPECT_EQ(NameSafe("../Q1\\2 3"), "Q123");
}

TEST(UploadSigning, ALargeSignedRecordIsEscapedOncePieceByPiece) {
    constexpr std::size_t kPiece = 404996;
    // The text grows to 3 * 404996 + 1000 = 1215988 characters, three full pieces and a short
    // fourth, so three boundaries are crossed.
    std::string b64;
    for (std::size_t i = 0; b64.size() < 3 * kPiece + 1000; ++i)
        b64 += "Ab+/9z=="[i % 8];
    // characters that need escaping sit right at the piece boundaries
    b64[kPiece - 1] = '+';
    b64[kPiece] = '/';
    b64[2 * kPiece] = '=';
    const std::string out = EscapeSignedRecord(b64);
    // Escaping the whole text at once is the reference. A character escaped twice would show as
    // %252B in place of %2B, and one lost at a boundary would shift the rest.
    EXPECT_EQ(out, transB64Code(b64));
    EXPECT_EQ(out.find('+'), std::string::npos);
    // a piece's blanks and line ends at its edges are dropped
    EXPECT_EQ(EscapeSignedRecord(" QQ==\r\n"), "QQ%3D%3D");
}

TEST(UploadOsTexts, OlderSystemsAndProductKinds) {
    struct Case {
        int platform, major, minor;
        unsigned build;
        int product;
        vkr::OsFacts::Wow64 wow;
        const char* sp;
        const char* expected;
    };
    using W = vkr::OsFacts::Wow64;
    // For platform 1 the build is the low 16 bits of the field: 67766222 is 4 * 16777216 + 10 *
    // 65536 + 1998, hence 4.10.1998. Platform 2 uses the field as it is. Product 1 gives W1, 3
    // gives S0 and 2 adds nothing.
    const Case cases[] = {
        {1, 4, 0, 1, 0, W::No, "", "1-4.0.950_x86"},
        {1, 4, 10, 67766222u, 0, W::No, "", "1-4.10.1998_x86"},
        {1, 4, 10, 67766446u, 0, W::No, "", "1-4.10.2222_x86"},
        {1, 4, 90, 73010104u, 0, W::No, "", "1-4.90.3000_x86"},
        {2, 6, 1, 7601, 1, W::Yes, "Service Pack 1", "2-6.1.7601_W1_x64_SP1"},
        {2, 5, 2, 3790, 3, W::No, "Service Pack 2", "2-5.2.3790_S0_x86_SP2"},
        {2, 10, 0, 19045, 2, W::No, "Beta,1 build", "2-10.0.19045_x86Beta1"},
    };
    for (const Case& c : cases) {
        vkr::OsFacts f;
        f.callOk = true;
        f.platformId = c.platform;
        f.major = c.major;
        f.minor = c.minor;
        f.buildField = c.build;
        f.productType = c.product;
        f.wow64 = c.wow;
        f.csdVersion = c.sp;
        EXPECT_EQ(GetOSVersionShort(f), c.expected);
    }
    vkr::OsFacts none;
    EXPECT_EQ(GetOSVersionShort(none), "Unknow");
    vkr::OsFacts w;
    // buildField stays unset, so the 7601 in the V2 text can come only from svcVersion.
    w.callOk = w.serviceOk = true;
    w.platformId = 2;
    w.major = 6;
    w.minor = 1;
    w.svcVersion = "6.1.7601";
    w.wow64 = vkr::OsFacts::Wow64::No;
    EXPECT_EQ(GetOSVersionShortV2(w), "2-6.1.7601_x86");
}

TEST(UploadPassword, LengthAndCharacterKinds) {
    struct Case {
        const char* pw;
        bool len, chars;
    };
    // Lengths 3, 4, 10 and 11 pin both ends of the accepted range, 4 to 10. The two checks are
    // independent: "abc" is too short yet has valid characters, and "ab d" is the reverse.
    const Case cases[] = {{"abc", false, true},         {"abcd", true, true},  {"A1b2C3d4E5", true, true},
                          {"A1b2C3d4E5x", false, true}, {"ab d", true, false}, {"ab&=", true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ChkPasswdLen(c.pw), c.len) << c.pw;
        EXPECT_EQ(ChkPasswdChars(c.pw), c.chars) << c.pw;
    }
}

TEST(UploadAdvice, TheEmptyReplyAdviceNeverAsksToLowerTheConnectionSecurity) {
    const std::string advice = vkr::Big5ToUtf8(FnUploadErrMsg());
    EXPECT_EQ(advice.find("TLS1.0"), std::string::npos);
    EXPECT_EQ(advice.find("TLS1.1"), std::string::npos);
    // Without this check an empty advice would pass the two searches above.
    EXPECT_NE(advice.find("伺服器無回傳值"), std::string::npos);
}

} // namespace
