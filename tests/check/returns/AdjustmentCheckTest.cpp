/*
 * Exercises the check of a taxpayer's .T07 adjustment file: the codes given to a single record,
 * the fingerprints and error list of a whole file, the moving aside of a stale one, and the
 * comparison of boxes 105 and 109 with it. T07Line builds a record that passes, each test spoils
 * what it needs, and AdjustmentCheck either writes the records to the media folder or hands one
 * straight to CheckDataDetail. The record check keeps the year's ratio, tax, bounds and months
 * already seen in globals of chk, so a test that calls it directly has to reset them with
 * StartYear first.
 */
#include "ReturnFixture.h"

#include "check/returns/CrcRegister.h"
#include "check/returns/ReturnBoxMap.h"
#include "check/returns/VKRWD220.h"
#include "components/services/InfoCenter.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"

#include <algorithm>
#include <filesystem>

using namespace rtntest;

namespace {

// One adjustment record of a taxpayer paying alone on the ratio method; the
// fields are set by name on the export's layout.
struct T07Line {
    // The defaults form a record without any finding for a period that ends in 102/08. Amounts
    // carry digit and sign in their last character: "{" is a positive 0 and "D" a positive 4, so
    // "0000000000123D" is 1234.
    std::vector<std::pair<std::string, std::string>> fields = {{"DATA_BG_YR", "102"},
                                                               {"DATA_BG_MM", "01"},
                                                               {"DATA_ED_YR", "102"},
                                                               {"DATA_ED_MM", "08"},
                                                               {"DATA_YR", "102"},
                                                               {"DATA_MM", "01"},
                                                               {"BAN", kSingle},
                                                               {"HSN_CD", "C"},
                                                               {"VAT_LOSN_X9", kLosn},
                                                               {"DCRD_MK", "1"},
                                                               {"BEGIN_DATE", "0900101"},
                                                               {"NO_CREDIT_RATE", "020"},
                                                               {"ADJ_TAX", "0000000000000{"}};
    // Replaces the field if it is listed and appends it otherwise; returning the object lets calls
    // be chained, also on a temporary.
    T07Line& Set(const std::string& f, const std::string& v) {
        for (auto& e : fields)
            if (e.first == f) return e.second = v, *this;
        fields.emplace_back(f, v);
        return *this;
    }
    // Later steps overwrite earlier ones: zeros, then empty amounts, then the two sales amounts,
    // then `fields`. A value given through Set therefore wins over every default.
    std::string Text() const {
        auto rec = chk::NewReturnRecord(".T07");
        std::string blank(226, '0');
        rec->SetPlainText(blank + "\r\n");
        // The zero fill alone would not do for amounts: one that ends in a plain digit, without a
        // sign character, is marked as faulty.
        for (const char* a : {"TXL_S_AMT", "ZTX_S_AMT", "XMP_S_AMT", "SP_TAX_S_AMT", "RATIO_CRD_PURCHS",
                              "PT_CRD_PURCHS", "BUY_SERV_PRS_TAX", "MJTXL_PT_CRD", "SJXMP_FAX",
                              "SJXMP_BUY_SRV_TAX", "BUY_SRV_AMT", "BUY_SRV_PYBL_TAX"})
            rec->FieldByName(a)->SetPlainText("0000000000000{");
        // taxable 800, exempt 200: a ratio of 20
        rec->FieldByName("TXL_S_AMT")->SetPlainText("0000000000080{");
        rec->FieldByName("XMP_S_AMT")->SetPlainText("0000000000020{");
        // With these amounts the ratio is 200 / (800 + 200) = 20 percent, which is what the
        // default NO_CREDIT_RATE of "020" states.
        for (const auto& [f, v] : fields)
            rec->FieldByName(f)->SetPlainText(v);
        return rec->PlainText();
    }
};

class AdjustmentCheck : public Period {
protected:
    std::string T07() const { return media + kSingle + ".T07"; }
    // Records are joined with nothing between them, because each was given its CR LF in Text.
    void Write(const std::vector<T07Line>& lines) {
        std::string b;
        for (const auto& l : lines)
            b += l.Text();
        WriteBytes(T07(), b);
    }
    // Runs one record through the field tests without a file. The globals are deliberately not
    // reset here, so two calls in a row act like two rows of one file. The codes are sorted to
    // make the comparison independent of the order in which the tests run.
    std::vector<int> Codes(const T07Line& line) {
        auto rec = chk::NewReturnRecord(".T07");
        rec->SetPlainText(line.Text());
        auto m = GetBanRec(kSingle);
        std::vector<int> codes;
        dm220.CheckDataDetail(*rec, *m, codes);
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    // Sets the year's expected ratio and tax to those of the default record, and forgets the
    // bounds and months left by earlier records.
    void StartYear() {
        chk::GsNO_CREDIT_RATE = "20";
        chk::GsADJ_TAX = "0";
        chk::GsBGYYMM.clear();
        chk::GsEDYYMM.clear();
        chk::GsBeginDate.clear();
        chk::slDataYM.clear();
    }
    chk::TDMVKRWD220 dm220;
};

TEST_F(AdjustmentCheck, EachFieldTestMarksItsCodes) {
    using V = std::vector<int>;
    struct Case {
        const char* field;
        std::string value;
        V codes;
    } cases[] = {
        // the year-months compare as texts: a start after the row marks the row too
        {"DATA_BG_YR", "10A", {-6, -5, -3, -2, -1}},
        {"DATA_BG_MM", "13", {-6, -5, -2, -1}},
        {"DATA_ED_MM", "07", {-4, -3}}, // not the period
        {"DATA_MM", "13", {-6, -5, -4, -3}},
        {"BAN", kHead, {-7}},
        {"HSN_CD", "L", {-9, -8}}, // the tax number then fits no tax office either
        {"VAT_LOSN_X9", "01001234A", {-9}},
        {"DCRD_MK", "0", {-10}},          // master on the ratio method
        {"BEGIN_DATE", "0901301", {-11}}, // month 13
        {"NO_CREDIT_RATE", "20 ", {-12}}, // the ratio's digits followed by a blank
        {"ADJ_TAX", "0000000000001{", {-13}},
        {"TXL_S_AMT", "00000000000800", {-14}},
        {"BUY_SRV_PYBL_TAX", "              ", {-25}},
    };
    for (const Case& c : cases) {
        // Nearly all cases use the row month 102/01; without a fresh start the second one would
        // also be marked as a repeated month.
        StartYear();
        T07Line l;
        l.Set(c.field, c.value);
        V got = Codes(l);
        V want = c.codes;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.field << "=" << c.value;
    }
    // The unchanged record gives no code, which shows that the codes above come from the changed
    // field alone.
    StartYear();
    EXPECT_TRUE(Codes(T07Line{}).empty());
}

TEST_F(AdjustmentCheck, StartOfTheTableNoEarlierThanAprilOfTheYearBefore) {
    StartYear();
    EXPECT_EQ(Codes(T07Line{}.Set("DATA_BG_YR", "101").Set("DATA_BG_MM", "03")), (std::vector<int>{-2, -1}));
    // Both records are for the row month 102/01, which must not count as already seen in the
    // second half.
    StartYear();
    EXPECT_TRUE(Codes(T07Line{}.Set("DATA_BG_YR", "101").Set("DATA_BG_MM", "04")).empty());
}

TEST_F(AdjustmentCheck, SecondRowOfOneMonthIsMarked) {
    StartYear();
    EXPECT_TRUE(Codes(T07Line{}).empty());
    // No StartYear in between: the month of the first record is still remembered, and the same
    // month again gets -6 and -5.
    EXPECT_EQ(Codes(T07Line{}), (std::vector<int>{-6, -5}));
}

TEST_F(AdjustmentCheck, AcceptedFileStoresItsFingerprintAndAnEmptyList) {
    Write({T07Line{}});
    auto m = GetBanRec(kSingle);
    EXPECT_TRUE(dm220.CheckDataT07(media, kSingle, m.get())) << AllAsked();
    // The file's fingerprint is kept under the BAN with ".T07", apart from the one under the plain
    // BAN.
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle + ".T07"), chk::CrcOfFile(T07()));
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle + ".T07").size(), 8u);
    const std::string list = ReadBytes(gDefault + kSingle + ".ERR");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.size() % 354, 0u); // every line 352 + CR LF, the head's two lines too
    EXPECT_NE(vkr::Big5ToUtf8(list).find("【*****錯誤總筆數*****】：           0 筆"), std::string::npos);
    // the column headings sit in their fields as the values do: right-aligned
    // amounts, a heading longer than its field keeping its first characters
    ASSERT_GE(list.size(), 6 * 354u);
    const std::string h1 = list.substr(4 * 354, 352), h2 = list.substr(5 * 354, 352);
    // Four blanks and four Big5 characters make 12 bytes, so six more blanks fill the 18 of the
    // column. The heading in the next line is cut after seven characters: 4 + 14 = 18.
    EXPECT_EQ(h1.substr(99, 18), std::string(6, ' ') + vkr::B5("    調整稅額"));
    EXPECT_EQ(h1.substr(306, 18), vkr::B5("    供共同使用之購"));
    EXPECT_EQ(h2.substr(306, 18), vkr::B5("    國外勞務給付額"));
    EXPECT_EQ(h1.substr(0, 7), vkr::B5(" 所屬") + "  ");
    EXPECT_TRUE(viewed.empty()) << (viewed.empty() ? "" : vkr::Big5ToUtf8(ReadBytes(viewed[0])));
}

TEST_F(AdjustmentCheck, RefusedFileForgetsBothFingerprintsAndShowsTheList) {
    // Both fingerprints are planted so that their removal can be seen; a failed adjustment file
    // also takes away the one under the plain BAN.
    chk::AddCRCToReg(kSingle, "12345678");
    chk::AddCRCToReg(kSingle + ".T07", "12345678");
    // The second row brings the year's sales to 2434 with 400 exempt, a ratio of 16, while both
    // rows state 020.
    Write({T07Line{}, T07Line{}
                          .Set("DATA_MM", "02")
                          .Set("TXL_S_AMT", "0000000000123D")
                          .Set("BUY_SRV_PYBL_TAX", "         1234D")});
    auto m = GetBanRec(kSingle);
    EXPECT_FALSE(dm220.CheckDataT07(media, kSingle, m.get()));
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle), "");
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle + ".T07"), "");
    ASSERT_EQ(viewed.size(), 1u);
    const std::string list = ReadBytes(viewed[0]);
    // the second record's amount changes the year's ratio to 16: both rows
    // are listed with their ratio marked, an unmarked amount as its value
    ASSERT_EQ(list.size() % 354, 0u);
    std::string second;
    // The ten bytes at offset 342 hold the record's number, which identifies the line without
    // relying on how many lines precede it.
    for (size_t at = 0; at < list.size(); at += 354)
        if (list.substr(at + 342, 10) == "  2       ") second = list.substr(at, 354);
    ASSERT_FALSE(second.empty());
    // A marked value has an asterisk directly before it, and the whole is right-aligned in the 11
    // bytes of its field.
    EXPECT_EQ(second.substr(88, 11), std::string(5, ' ') + "  *020");
    EXPECT_EQ(second.substr(117, 18), std::string(14, ' ') + "1234"); // right-aligned in 18
    EXPECT_EQ(second.substr(352, 2), "\r\n");
    // an amount with blanks for its leading zeros is reported and counts 0
    EXPECT_EQ(second.substr(324, 18), std::string(14, ' ') + "  *0");
    bool logged = false;
    // The log is found by its extension and content, as its name is not relied on.
    for (const auto& e : std::filesystem::directory_iterator(gBHLogPath))
        if (e.path().extension() == ".err" &&
            vkr::Big5ToUtf8(ReadBytes(e.path())).find("年底調整表資料[" + kSingle + "]審核失敗") !=
                std::string::npos)
            logged = true;
    EXPECT_TRUE(logged);
}

// Covers both ends of the permitted count: 22 records are one too many, and an empty file has one
// too few.
TEST_F(AdjustmentCheck, RecordCountLimits) {
    std::vector<T07Line> lines(22);
    // Each record gets a different two-digit month text, "01" to "22", so none repeats another.
    for (int i = 0; i < 22; ++i)
        lines[i].Set("DATA_MM", i < 9 ? "0" + std::to_string(i + 1) : std::to_string(i + 1));
    Write(lines);
    // A list from an earlier check is planted; finding it empty afterwards proves that it was
    // opened anew and that nothing was written before the refusal.
    WriteBytes(gDefault + kSingle + ".ERR", "an earlier list");
    auto m = GetBanRec(kSingle);
    EXPECT_FALSE(dm220.CheckDataT07(media, kSingle, m.get()));
    EXPECT_TRUE(Asked("不可超過 21 筆"));
    // the list of this check was opened before the count was refused
    EXPECT_TRUE(std::filesystem::exists(gDefault + kSingle + ".ERR"));
    EXPECT_EQ(ReadBytes(gDefault + kSingle + ".ERR"), "");

    // an empty file is not moved aside as stale: it is reported
    WriteBytes(T07(), "");
    Return(kSingle, "3", "1", "0");
    Export(kSingle);
    // Clears the questions of the first half, so that only messages about the empty file can
    // satisfy the last test.
    asked.clear();
    EXPECT_TRUE(dm220.CheckData(media, kSingle, m.get()));
    EXPECT_TRUE(std::filesystem::exists(T07()));
    EXPECT_FALSE(dm220.CheckDataT07(media, kSingle, m.get()));
    EXPECT_TRUE(Asked("至少要有一筆申報資料"));
}

TEST_F(AdjustmentCheck, WithoutFileNothingIsWrittenOrForgotten) {
    chk::AddCRCToReg(kSingle, "12345678");
    auto m = GetBanRec(kSingle);
    EXPECT_TRUE(dm220.CheckDataT07(media, kSingle, m.get()));
    // A missing file is no failure: the check returns true and leaves the fingerprint under the
    // plain BAN alone, unlike a refused file.
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle), "12345678");
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle + ".T07"), "");
}

TEST_F(AdjustmentCheck, StaleFileOfAnotherYearIsMovedAside) {
    // The table ends in 102/07 instead of 102/08, so the file does not belong to the period.
    // CheckData renames it and still succeeds; the new name has no dot before "T07".
    Write({T07Line{}.Set("DATA_ED_MM", "07")});
    Return(kSingle, "3", "1", "0");
    Export(kSingle);
    auto m = GetBanRec(kSingle);
    EXPECT_TRUE(dm220.CheckData(media, kSingle, m.get()));
    EXPECT_FALSE(std::filesystem::exists(T07()));
    EXPECT_TRUE(std::filesystem::exists(media + kSingle + "T07.old"));
}

TEST_F(AdjustmentCheck, StaleFileStaysWhenItCannotBeMovedAside) {
    Write({T07Line{}.Set("DATA_ED_MM", "07")});
    // A folder with something in it already bears the target name, so the file cannot be renamed
    // to it. The test asks only that the file is kept and leaves the return value open.
    std::filesystem::create_directories(media + kSingle + "T07.old/in-the-way");
    Return(kSingle, "3", "1", "0");
    Export(kSingle);
    auto m = GetBanRec(kSingle);
    dm220.CheckData(media, kSingle, m.get());
    EXPECT_TRUE(std::filesystem::exists(T07()));
}

TEST_F(AdjustmentCheck, DebugRunWithoutMasterDataSaysSo) {
    gDebug = true;
    Return(kSingle, "1", "1", "0");
    Export(kSingle);
    EXPECT_FALSE(dm220.CheckData(media, kSingle, nullptr));
    EXPECT_TRUE(Asked("營業人基本資料檔找不到此營業人資料"));
    // gDebug is global and would carry over into later tests. The expectations above do not end
    // the test when they fail, so this line is still reached.
    gDebug = false;
}

TEST_F(AdjustmentCheck, AdjustmentTaxAndRatioOfTheFile) {
    Write({T07Line{}.Set("RATIO_CRD_PURCHS", "0000000000100{")});
    // ratio (0 + 200) / 1000 = 20; tax NewRound(0 - 80 / 100 x 1000 + 0 - 0) = -800
    EXPECT_EQ(chk::FnGetAdjuTaxValueFromT07Applyer(media, kSingle, "0"), 20);
    EXPECT_EQ(chk::FnGetAdjuTaxValueFromT07Applyer(media, kSingle, "1"), -800);
    EXPECT_EQ(chk::FnGetAdjuTaxValueFromT07Applyer(media, kHead, "1"), 0); // no file
}

TEST_F(AdjustmentCheck, Boxes105And109AgainstFileAndRefundRow) {
    auto m = GetBanRec(kSingle);
    vbTotPaidMK = false;
    // A negative adjustment belongs in box 109 as a positive amount, a positive one in box 105.
    // The refund row adds its 70 to box 109, so with both present 300 + 70 = 370 is expected.
    struct Case {
        bool file, refundRow;
        double f105, f109, adj;
        const char* expect; // UTF-8 fragment, "" for consistent
    } cases[] = {
        {true, false, 0, 300, -300, ""},
        {true, false, 0, 0, -300,
         "[109欄]金額(0)有誤。因為109欄的金額需等於\"稅額調整表\"檔之調整稅額值( 300 )"},
        {true, false, 500, 0, 400, "[105欄]金額(500) 應等於\"稅額調整表\"之調整稅額值( 400 )"},
        {false, false, 500, 0, 0, "[105欄]金額(500)大於 0, 但\"稅額調整表\"資料檔不存在"},
        {false, true, 0, 70, 0, ""},
        {false, true, 0, 60, 0, "需等於\"外籍旅客小額退稅稅資料彙總表\"檔之合計值( 70 )"},
        {true, true, 0, 370, -300, ""},
        {false, false, 0, 5, 0, "則[109欄]的金額( 5 )需等於 0"},
    };
    for (const Case& c : cases) {
        // File and refund row are removed and made anew for each case, so that nothing left by the
        // one before can decide the result.
        vkr::RemoveFile(T07());
        if (c.file) Write({T07Line{}});
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB2_STAT");
        if (c.refundRow)
            dmtest::Exec(
                "VKRWIN",
                "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE,"
                " INCLUDE_TAX, PCTS_MODE, REFUND_TOTAL) VALUES ('10208', :p0, '98', '1', ' ', ' ', ' ', ' ', "
                "70)",
                {kSingle});
        std::string s;
        // The adjustment is passed in as a number; the file written above has a tax of 0, so for
        // these cases only its presence counts. An empty `s` means that the boxes agree.
        chk::Chk109And105WithT07_T04(*m, media, c.f105, c.f109, c.adj, s);
        if (std::string(c.expect).empty())
            EXPECT_EQ(vkr::Big5ToUtf8(s), "") << c.f105 << "/" << c.f109;
        else
            EXPECT_NE(vkr::Big5ToUtf8(s).find(c.expect), std::string::npos) << vkr::Big5ToUtf8(s);
    }
}

} // namespace
