/*
 * Checks how a fixed-width return record becomes the vector of 118 box elements, which layout
 * values the error lists use, and how file checksums are kept in the registry and compared. The
 * box tests fill a record of 1266 characters, by field name or by raw position, and read it back
 * through InitTAX_RTN. The fingerprint tests write a file into the media folder, store a checksum
 * under the taxpayer's number plus a suffix for the kind of file, and ask the matching check
 * function. What an empty file or a missing value means differs between kinds, so the expected
 * answers are tabulated.
 */
#include "ReturnFixture.h"

#include "check/returns/CrcRegister.h"
#include "check/returns/ReturnBoxMap.h"
#include "check/returns/ReturnReports.h"
#include "components/services/InfoCenter.h"
#include "entry/shell/ReturnFormLayout.h"
#include "platform/win/Registry.h"

#include <algorithm>

using namespace rtntest;

namespace {

TEST(ReturnBoxMap, FieldsLandOnTheirBoxes) {
    auto rec = chk::NewReturnRecord(".TET");
    rec->SetPlainText(std::string(1266, '0') + "\r\n");
    // every amount a zoned zero first
    for (int e = 1; e < 117; ++e)
        if (*chk::BoxField(e)) {
            TParsingField* f = rec->FieldByName(chk::BoxField(e));
            f->SetPlainText(std::string(f->Size() - 1, '0') + "{");
        }
    // Set after the loop because the ratio is read as plain digits: 020 gives 20 in element 50,
    // without the sign character the amounts end in.
    rec->FieldByName("NO_CREDIT_RATE")->SetPlainText("020");
    TRtn want(118, 0);
    want[50] = 20;
    EXPECT_EQ(chk::InitTAX_RTN(*rec), want);
    // The last character of an amount holds both its last digit and its sign: { is +0, A is +1, E
    // is +5 and } is -0. So 00000000012} reads as -120 and 00000000005E as 55.
    struct Case {
        const char* field;
        std::string value;
        int element;
        std::int64_t want;
    } cases[] = {
        {"RTN_PE_AMT", "00000000012}", 40, -120}, {"FIP_NISP_S_AMT", "00000000005E", 58, 55},
        {"SP_BK_5_AMT", "00000000000A", 84, 1},   {"TXL_TAX_TOT1", "000000001{", 101, 10},
        {"ZSP_SH_REF", "000000002{", 114, 20},
    };
    // The record is not reset between cases and earlier values stay in it, so just the case's own
    // element is compared.
    for (const Case& c : cases) {
        rec->FieldByName(c.field)->SetPlainText(c.value);
        EXPECT_EQ(chk::InitTAX_RTN(*rec)[c.element], c.want) << c.field;
    }
    rec->FieldByName("PE_PRS_T_AMT")->SetPlainText("00000000100{");
    rec->FieldByName("FA_PRS_T_AMT")->SetPlainText("00000000025}");
    TRtn v = chk::InitTAX_RTN(*rec);
    // Element 117 is not read from a place of its own but computed as the sum of the two amounts
    // set above, 1000 and -250, giving 750.
    EXPECT_EQ(v[117], 1000 - 250);
    // These elements have no place in the record, which is why the table of the next test leaves
    // them out; they must stay 0 whatever the fields hold.
    for (int e : {0, 3, 11, 77, 82, 83, 86, 100, 102})
        EXPECT_EQ(v[e], 0) << e;
}

// Every box read from its own place: the places of the return layout, each
// given a value of its own, come back as one whole vector.
TEST(ReturnBoxMap, EveryBoxReadsItsOwnPlace) {
    struct Place {
        int element;
        size_t start; // 1-based
        size_t width;
    } const places[] = {
        {1, 57, 12}, {2, 129, 10}, {4, 261, 12}, {5, 69, 12}, {6, 139, 10}, {7, 201, 12}, {8, 273, 12},
        {9, 81, 12}, {10, 149, 10}, {12, 285, 12}, {13, 93, 12}, {14, 159, 10}, {15, 225, 12}, {16, 297, 12},
        {17, 105, 12}, {18, 169, 10}, {19, 237, 12}, {20, 309, 12}, {21, 117, 12}, {22, 179, 10},
        {23, 249, 12}, {24, 321, 12}, {25, 499, 12}, {26, 511, 12}, {27, 523, 12}, {28, 535, 12},
        {29, 655, 10}, {30, 547, 12}, {31, 665, 10}, {32, 559, 12}, {33, 675, 10}, {34, 571, 12},
        {35, 685, 10}, {36, 583, 12}, {37, 695, 10}, {38, 595, 12}, {39, 705, 10}, {40, 607, 12},
        {41, 715, 10}, {42, 619, 12}, {43, 725, 10}, {44, 631, 12}, {45, 735, 10}, {46, 643, 12},
        {47, 745, 10}, {48, 755, 12}, {49, 767, 12}, {50, 779, 3}, {51, 782, 10}, {52, 333, 12}, {53, 345, 10},
        {54, 355, 12}, {55, 367, 10}, {56, 377, 12}, {57, 389, 10}, {58, 399, 12}, {59, 411, 10},
        {60, 421, 12}, {61, 433, 10}, {62, 443, 12}, {63, 455, 12}, {64, 467, 10}, {65, 477, 12},
        {66, 489, 10}, {67, 1175, 12}, {68, 1211, 10}, {69, 1187, 12}, {70, 1221, 10}, {71, 1199, 12},
        {72, 1231, 10}, {73, 816, 12}, {74, 828, 12}, {75, 860, 10}, {76, 890, 10}, {78, 792, 12},
        {79, 840, 10}, {80, 804, 12}, {81, 850, 10}, {84, 1241, 12}, {85, 1253, 10}, {101, 900, 10},
        {103, 920, 10}, {104, 930, 10}, {105, 940, 10}, {106, 950, 10}, {107, 960, 10}, {108, 970, 10},
        {109, 980, 10}, {110, 990, 10}, {111, 1000, 10}, {112, 1010, 10}, {113, 1020, 10}, {114, 1030, 10},
        {115, 1040, 10}, {116, 189, 12},
    };
    std::string text(1266, '0');
    TRtn want(118, 0);
    for (const Place& p : places) {
        std::string digits = std::to_string(p.element);
        if (p.element == 50) { // the ratio: plain digits
            // The replacement is exactly as wide as the place, so later offsets do not move. The
            // ratio 50 goes in as 050 at offset 778.
            text.replace(p.start - 1, p.width, std::string(p.width - digits.size(), '0') + digits);
            want[50] = 50;
            continue;
        }
        // element e carries 10 e + 1: its digits and the sign character "A"
        text.replace(p.start - 1, p.width, std::string(p.width - 1 - digits.size(), '0') + digits + "A");
        // Element 25, for example, is written as 00000000025A and expected as 251. Since no two
        // elements share a value, two swapped places would show up.
        want[static_cast<size_t>(p.element)] = 10 * p.element + 1;
    }
    // With the values above this is 481 + 491 = 972.
    want[117] = want[48] + want[49];
    auto rec = chk::NewReturnRecord(".TET");
    rec->SetPlainText(text + "\r\n");
    EXPECT_EQ(chk::InitTAX_RTN(*rec), want);
}

TEST(ReturnBoxMap, UnreadableAmountReachesTheCaller) {
    auto rec = chk::NewReturnRecord(".TET");
    rec->SetPlainText(std::string(1266, '0') + "\r\n");
    // The letters ABC stand where digits belong. The conversion error must leave InitTAX_RTN as an
    // exception and not turn into a 0 in the box.
    rec->FieldByName("VEV3_TXL_S_AMT")->SetPlainText("00000000ABC{");
    EXPECT_THROW(chk::InitTAX_RTN(*rec), ERtnIniErr);
}

// The length limit depends on the first argument: for 1 the size falls from 9 to 5 at 16
// characters, while for 4 it is still 9 at 18 and falls to 8 at 19.
TEST(ReturnReports, LongNamesPrintSmaller) {
    const std::string n16(16, 'x'), n11(11, 'x'), n19(19, 'x');
    EXPECT_EQ(chk::NameFontSize(1, std::string(15, 'x')), 9);
    EXPECT_EQ(chk::NameFontSize(1, n16), 5);
    EXPECT_EQ(chk::NameFontSize(3, n11), 5);
    EXPECT_EQ(chk::NameFontSize(4, std::string(18, 'x')), 9);
    EXPECT_EQ(chk::NameFontSize(4, n19), 8);
}

// The error lists tag each value label with its box's element: the forms
// they are laid from hold exactly the boxes the lists carry.
TEST(ReturnReports, TheFormsHoldTheBoxesOfTheLists) {
    for (int kind : {1, 3, 4}) {
        std::vector<int> elements;
        // The form cell numbered 82 is carried as element 116 in the lists, so it is translated
        // before the comparison.
        for (const vkr::FormCell* c : vkr::FormBoxCells(kind))
            elements.push_back(c->Box == 82 ? 116 : c->Box);
        // Order does not matter here, so both sides are sorted; a box that appears twice on one
        // side alone still fails.
        std::sort(elements.begin(), elements.end());
        std::vector<int> listed = chk::ReportBoxes(kind);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(elements, listed) << kind;
    }
}

class Fingerprints : public Period {
protected:
    std::string Put(const std::string& name, const std::string& bytes) {
        WriteBytes(media + name, bytes);
        return media + name;
    }
};

TEST_F(Fingerprints, FilesAreTestedAgainstTheirValues) {
    const std::string txt = Put(kSingle + ".txt", "abc\r\n");
    chk::AddCRCToReg(kSingle, chk::CrcOfFile(txt));
    EXPECT_TRUE(chk::CheckTxtHasModify(media, kSingle)); // found in any letter case
    Put(kSingle + ".txt", "abd\r\n");
    EXPECT_FALSE(chk::CheckTxtHasModify(media, kSingle)); // one byte changed

    struct Case {
        const char* ext;
        bool (*test)(const std::string&, const std::string&);
        std::string value; // "" none
        bool empty, want;
    } cases[] = {
        {"TXT", chk::CheckTxtHasModify, "", true, true}, // an empty file matches a missing value
        {"TXT", chk::CheckTxtHasModify, "XXXXXXXX", true, false},
        {"T03", chk::CheckT03HasModify, "XXXXXXXX", true, true},
        {"T09", chk::CheckT09HasModify, "", true, true},
        {"T02", chk::CheckZtxHasModify, "00000000", true, false},
        {"T07", chk::CheckT07HasModify, "00000000", true, true},
        {"T07", chk::CheckT07HasModify, "", true, false},
    };
    // Suffixes of the registry names, parallel to cases, so both lists must grow together. The
    // empty suffix belongs to the purchase/sale file.
    const char* names[] = {"", "", "m", "AUC", "ZTX", ".T07", ".T07"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        vkr::RemoveFile(media + kHead + "." + c.ext);
        Put(kHead + "." + c.ext, "");
        // Clears what an earlier case stored. Without it the last case, which expects no match
        // when no value exists, would still find the 00000000 of the case before it.
        chk::DelCRCReg(kHead + names[i]);
        if (!c.value.empty()) chk::AddCRCToReg(kHead + names[i], c.value);
        EXPECT_EQ(c.test(media, kHead), c.want) << c.ext << " " << c.value;
    }
    EXPECT_FALSE(chk::CheckT03HasModify(media, kDirect)); // no file
    // a missing file never matches, whatever value is stored
    struct Missing {
        const char* ext;
        bool (*test)(const std::string&, const std::string&);
        const char* name;
    } missing[] = {{"T02", chk::CheckZtxHasModify, "ZTX"},
                   {"T07", chk::CheckT07HasModify, ".T07"},
                   {"T09", chk::CheckT09HasModify, "AUC"}};
    for (const Missing& m : missing) {
        vkr::RemoveFile(media + kHead + "." + m.ext);
        // An empty T07 file matches 00000000 in the cases above, so this tells a missing file
        // apart from an empty one.
        for (const char* value : {"00000000", "XXXXXXXX"}) {
            chk::AddCRCToReg(kHead + m.name, value);
            EXPECT_FALSE(m.test(media, kHead)) << m.ext << " " << value;
        }
    }
}

// For the refund file true means changed: a matching value gives false and a missing value gives
// true, the reverse of the other check functions.
TEST_F(Fingerprints, RefundFileTestIsTheOtherWayRound) {
    const std::string t08 = Put(kSingle + ".T08", "x\r\n");
    chk::AddCRCToReg(kSingle + "FAR", chk::CrcOfFile(t08));
    EXPECT_FALSE(chk::CheckT08HasModify(media, kSingle));
    EXPECT_FALSE(chk::GetT08RegData(media, kSingle).empty());
    vkr::Registry().DeleteKey(chk::kCrcKey); // the menu window closed
    EXPECT_TRUE(chk::CheckT08HasModify(media, kSingle));
    EXPECT_TRUE(chk::GetT08RegData(media, kSingle).empty());
}

TEST_F(Fingerprints, TextFormHasLeadingBlanksAndOtherFormsNeverMatch) {
    // find a content whose checksum is below 0x10000000
    std::string file, fp;
    // About one checksum in sixteen starts with a zero hex digit, so a hit comes early. The loop
    // stops at the hit, which leaves exactly that content in the file for the checks below.
    for (int i = 0; i < 1000 && fp.empty(); ++i) {
        file = Put(kSingle + ".TXT", "line " + std::to_string(i) + "\r\n");
        std::string f = chk::CrcOfFile(file);
        if (f[0] == ' ') fp = f;
    }
    ASSERT_FALSE(fp.empty());
    EXPECT_EQ(fp.size(), 8u);
    // The same number written with zeros for blanks must not match, because the stored text is
    // compared and not its numeric value.
    std::string zeroPadded = fp;
    std::replace(zeroPadded.begin(), zeroPadded.end(), ' ', '0');
    chk::AddCRCToReg(kSingle, zeroPadded);
    EXPECT_FALSE(chk::CheckTxtHasModify(media, kSingle));
    chk::AddCRCToReg(kSingle, fp);
    EXPECT_TRUE(chk::CheckTxtHasModify(media, kSingle));
}

// Deleting must neither create the key when it is absent nor disturb other values when it exists.
TEST_F(Fingerprints, DeletingAMissingValueChangesNothing) {
    vkr::Registry().DeleteKey(chk::kCrcKey);
    EXPECT_NO_THROW(chk::DelCRCReg("nothing"));
    EXPECT_FALSE(vkr::Registry().KeyExists(chk::kCrcKey));
    chk::AddCRCToReg("a", "1");
    EXPECT_NO_THROW(chk::DelCRCReg("nothing"));
    EXPECT_EQ(chk::ReadCRCFromReg("a"), "1");
}

} // namespace
