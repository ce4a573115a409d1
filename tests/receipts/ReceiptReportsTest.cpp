/*
 * Builds each printed receipt report from fixed-width records, exports it to PDF and reads the
 * text back, so most checks run the whole path from record field to printed page. Others ask the
 * report for a label by name, which also shows its font, its position or its absence. The fixture
 * supplies one taxpayer row and a base set of receipt fields that tests override. Text going into
 * records and tables is Big5, while text read from a PDF is compared as UTF-8.
 */
#include "ReceiptFixture.h"
#include "ReportTestKit.h"
#include "entry/shell/DmFixture.h"

#include "components/services/Barcodes.h"
#include "platform/core/Big5.h"
#include "receipts/ReceiptReports.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vkr::B5;
using vkr::FixedRecord;

using rctest::Day;

using vkrtest::Squeeze;

bool Has(const std::string& text, const std::string& caption, const std::string& value) {
    return vkrtest::HasBeside(text, caption, value);
}

// The taxpayer row added here is what LoadTaxpayer and SetBan("12345678") refer to, so the number
// must stay the same here, in Base() and in the tests.
class Reports : public dmtest::DataModule {
protected:
    void SetUp() override {
        dmtest::DataModule::SetUp();
        vkrtest::EnsureGuiApp();
        AddApplyer("12345678", "451234567", "1", "0", "", "A", B5("測試商行"));
        // The UPDATE works on the row AddApplyer has just made, so it must come second. The phone
        // parts end up on the payment slip as 02-23456789.
        dmtest::Exec(
            "VKRCODE",
            "UPDATE VKRDB1_APPLYER SET RESP_NM_X30 = :p0, BAN_ADDR_X100 = :p1, AGENT_TEL_AREA_NO = '02', "
            "AGENT_TEL_NO = '23456789' WHERE BAN = '12345678'",
            {B5("王小明"), B5("中正路1號")});
    }
    // Numbers the files r1.pdf, r2.pdf and so on, so a test that exports several reports never
    // reads back an earlier one.
    std::string Pdf(TQuickRep& rep) {
        const std::string f = dir.Path() + "/r" + std::to_string(++n) + ".pdf";
        rep.ExportToPDF(f);
        return vkrtest::PdfText(f);
    }
    std::map<std::string, std::string> Base(const char* tp) {
        return {{"DATA_TP", tp},
                {"BAN", "12345678"},
                {"DATA_YYMM_X5", "10202"},
                {"VAT_FLG_MODE", "1"},
                {"VAT_LOSN_X9", "451234567"},
                {"HSN_CD", "A"},
                {"TOTAL_PAID_MK", "1"},
                {"CHECK_CODE", "ABCDEVWXYZ"},
                {"FLG_DATE_X7", "1020315"},
                {"FLG_DATE", "1020315093000"},
                {"FLG_TMS_X2", "002"},
                {"VEV3_TXL_S_AMT", "00000000123D"},
                {"FLG_TAX_S10", "000000500{"},
                {"P_S_ITEM_NUMS", "00001234"},
                {"DCRD_NUMS", "3"},
                {"ID_TP", "C"},
                {"DECL_MK", "1"},
                {"DECLNT", B5("王大明")}};
    }
    vkrtest::TempFolder dir;
    int n = 0;
};

TEST_F(Reports, ReceiptCopy401ShowsFiguresBesideTheirCaptions) {
    const FixedRecord r(&vkr::ReceiptLayout(), rctest::Receipt(Base("1")));
    TqrVKRWR300 rep(1, r, vkr::LoadTaxpayer("12345678"), Day(2013, 3, 20));
    const std::string t = Pdf(rep);
    EXPECT_EQ(vkrtest::PdfPages(t), 1);
    EXPECT_NE(t.find("營業人銷售額與稅額申報書(401)"), std::string::npos);
    EXPECT_EQ(vkr::Big5ToUtf8(rep.ReportTitle), "營業人銷售額與稅額申報書(401)");
    EXPECT_NE(t.find("第二聯：收執聯"), std::string::npos);
    EXPECT_TRUE(Has(t, "所屬年月份", "102 年 01 － 02 月"));
    EXPECT_TRUE(Has(t, "統 一 編 號", "12345678"));
    EXPECT_NE(t.find("測試商行"), std::string::npos);
    // With TOTAL_PAID_MK at 1 the receipt number ends in the last five characters of CHECK_CODE,
    // VWXYZ, not the first five.
    EXPECT_TRUE(Has(t, "收件編號", "A1234567810202VWXYZ"));
    EXPECT_TRUE(Has(t, "三 聯 式發票", "1,234"));
    EXPECT_TRUE(Has(t, "申報次數", "002")); // as stored on the 401 copy
    EXPECT_TRUE(Has(t, "進銷項筆數", "1,234"));
    EXPECT_TRUE(Has(t, "已納稅額", "依實際繳款金額為準"));
    EXPECT_TRUE(Has(t, "自行申報", "王大明"));
    // Value() gives three different answers here: a label with a mark, a label that exists but
    // holds a blank, and null for a label the report does not have. PAID_UNIT is null because
    // ID_TP C prints a sentence in place of an amount, which takes no unit.
    EXPECT_EQ(rep.Value("MK_TP1")->Value(), "V");
    EXPECT_EQ(rep.Value("MK_MONTH")->Value(), " ");
    EXPECT_EQ(rep.Value("PAID_UNIT"), nullptr);
}

TEST_F(Reports, ReceiptCopies403And404) {
    auto v = Base("3");
    // The E is a signed final digit, +5, so 01E is the 15 expected in B50. In the same way
    // 00000000770{ becomes 7,700.
    v["NO_CREDIT_RATE"] = "01E";
    v["XMP_S_AMT_TOT"] = "00000000770{";
    FixedRecord r(&vkr::ReceiptLayout(), rctest::Receipt(v));
    TqrVKRWR300 r403(3, r, vkr::LoadTaxpayer("12345678"), Day(2013, 3, 20));
    std::string t = Pdf(r403);
    EXPECT_NE(t.find("營業人銷售額與稅額申報書(403)"), std::string::npos);
    // The preview and the PDF are titled as the receipt, not as the return list.
    EXPECT_EQ(vkr::Big5ToUtf8(r403.ReportTitle), "營業人銷售額與稅額申報書(403)");
    EXPECT_TRUE(Has(t, "申報次數", "2"));
    // Tells the number 2 from the stored text 002, which ends in the same digit. The 403 copy
    // converts the count, whereas the 401 copy prints it as stored.
    EXPECT_FALSE(Has(t, "申報次數", "002"));
    EXPECT_EQ(r403.Value("B50")->Value(), "15");
    EXPECT_EQ(r403.Value("B24")->Value(), "7,700");
    EXPECT_TRUE(Has(t, "兼營營業人採用直接扣抵法", "3"));

    v = Base("4");
    r = FixedRecord(&vkr::ReceiptLayout(), rctest::Receipt(v));
    TqrVKRWR300 r404(4, r, vkr::LoadTaxpayer("12345678"), Day(2013, 3, 20));
    t = Pdf(r404);
    EXPECT_NE(t.find("營業人銷售額與稅額申報書(404)"), std::string::npos);
    EXPECT_EQ(vkr::Big5ToUtf8(r404.ReportTitle), "營業人銷售額與稅額申報書(404)");
    EXPECT_TRUE(Has(t, "直接扣抵件數：3", "件"));
    EXPECT_EQ(r404.Value("MK_MONTH"), nullptr); // no mark box on the 404 form

    // A blank filing count cannot be printed on the 403 and 404 copies.
    v["FLG_TMS_X2"] = "";
    r = FixedRecord(&vkr::ReceiptLayout(), rctest::Receipt(v));
    // No export is needed to see the error: the constructor already converts the fields into label
    // texts.
    EXPECT_THROW(TqrVKRWR300(4, r, vkr::LoadTaxpayer("12345678"), Day(2013, 3, 20)), EConvertError);
}

TEST_F(Reports, OldestLayoutPrintsBlankBoxesForTheFieldsItLacks) {
    std::string line = rctest::Receipt(Base("3"));
    // Cuts a current line down to the oldest layout by leaving out the byte at offset 19 and the
    // 185 bytes from 1081 to 1265. The rest is 19 + 1061 + 156 = 1236 bytes. substr shortens
    // silently when the source is too short, so the size check also proves that the current line
    // reaches offset 1422.
    std::string old = line.substr(0, 19) + line.substr(20, 1061) + line.substr(1266, 156);
    ASSERT_EQ(old.size(), 1236u);
    ASSERT_TRUE(vkr::NormaliseReceiptLine(old));
    const FixedRecord r(&vkr::ReceiptLayout(), old);
    TqrVKRWR300 rep(3, r, vkr::LoadTaxpayer("12345678"), Day(2013, 3, 20));
    // A field that was cut out prints as empty text, not as 0, and its label still exists. B1
    // shows that data which was kept is still read correctly after the line is normalised.
    EXPECT_EQ(rep.Value("B84")->Value(), "");
    EXPECT_EQ(rep.Value("B1")->Value(), "1,234");
}

TEST_F(Reports, ReducedPrintScalesAndMoves) {
    // These pairs pin down truncation. Rounding to nearest cannot fit them with one factor, since
    // 20 to 18 needs at most 0.925 and 100 to 94 at least 0.935. Dropping the fraction fits them
    // all with a factor from about 0.942 to just under 0.95.
    struct C {
        double in, out;
    } coords[] = {{100, 94}, {101, 95}, {20, 18}, {0, 0}, {120, 113}, {45, 42}};
    for (const C& c : coords)
        EXPECT_EQ(vkr::ReducedCoord(c.in), c.out) << c.in;

    const FixedRecord r(&vkr::ReceiptLayout(), rctest::Receipt(Base("1")));
    for (int form : {1, 3, 4}) {
        TqrVKRWR300 rep(form, r, vkr::LoadTaxpayer("12345678"), Day(2013, 3, 20));
        TQRCustomLabel* head = rep.Value("PERIOD");
        TQRCustomLabel* detail = rep.Value("B52") ? rep.Value("B52") : rep.Value("B1");
        // Resize() changes the labels in place, so their old positions have to be copied before
        // the call.
        const double ht = head->Top, hl = head->Left, dt = detail->Top, dl = detail->Left, dw = detail->Width;
        rep.Resize();
        if (form == 4) {
            EXPECT_EQ(head->Top, ht);
            EXPECT_EQ(detail->Left, dl);
            continue;
        }
        // The offset is added after scaling: a heading at Left 100 lands on 94 + 10 = 104. Only
        // the 401 also moves its heading down by 10, and only the 403 lifts its detail rows by 8,
        // so a detail Top of 100 becomes 86 there. The 404 is left as it was.
        EXPECT_EQ(head->Left, vkr::ReducedCoord(hl) + 10) << form;
        EXPECT_EQ(head->Top, vkr::ReducedCoord(ht) + (form == 1 ? 10 : 0)) << form;
        EXPECT_EQ(detail->Top, vkr::ReducedCoord(dt) - (form == 3 ? 8 : 0)) << form;
        EXPECT_EQ(detail->Width, vkr::ReducedCoord(dw)) << form;
    }
}

TEST_F(Reports, LongNamesAndAddressesGetSmallerFonts) {
    const FixedRecord r(&vkr::ReceiptLayout(), rctest::Receipt(Base("1")));
    // Fills the taxpayer directly instead of loading it, so the length of each text is exact. A
    // report used within one expectation lives until that statement ends; r404 is kept in a
    // variable because several labels are read from it.
    auto with = [&](int form, const std::string& name, const std::string& addr) {
        vkr::TaxpayerInfo tp;
        tp.Name = name;
        tp.Addr = addr;
        return std::make_unique<TqrVKRWR300>(form, r, tp, Day(2013, 3, 20));
    };
    // The 401 name drops from 9 to 7 points between 24 and 25 characters.
    EXPECT_EQ(with(1, std::string(25, 'N'), "")->Value("NAME")->Font.Size, 7);
    EXPECT_EQ(with(1, std::string(24, 'N'), "")->Value("NAME")->Font.Size, 9);
    EXPECT_EQ(with(3, std::string(21, 'N'), "")->Value("NAME")->Font.Size, 5);
    auto r404 = with(4, std::string(60, 'N'), std::string(40, 'a'));
    EXPECT_EQ(r404->Value("NAME")->Font.Size, 12);
    // The 404 name wraps after 38 characters: 60 become 38 and 22, each followed by a carriage
    // return.
    EXPECT_EQ(r404->Value("NAME")->Value(), std::string(38, 'N') + "\r" + std::string(22, 'N') + "\r");
    EXPECT_EQ(r404->Value("ADDR")->Font.Size, 10);
    EXPECT_EQ(with(4, "", std::string(41, 'a'))->Value("ADDR")->Font.Size, 8);
}

TEST_F(Reports, TaxNotice) {
    auto v = Base("1");
    // December in monthly mode makes the deadline cross the year: 10712 is due on 15 January 108,
    // the fifteenth of the next month.
    v["DATA_YYMM_X5"] = "10712";
    v["VAT_FLG_MODE"] = "2";
    v["FLG_DATE_X7"] = "1080215";
    v["FLG_TAX_S10"] = "000001234{";
    const FixedRecord r(&vkr::ReceiptLayout(), rctest::Receipt(v));
    TqrVKRWR401 notice;
    notice.SetBan("12345678");
    notice.Build(r, Day(2019, 2, 20));
    const std::string t = Pdf(notice);
    EXPECT_NE(Squeeze(t).find("營業稅電子申報繳稅通知"), std::string::npos);
    EXPECT_NE(t.find("Velmora"), std::string::npos);
    EXPECT_TRUE(Has(t, "繳  納  期  限", "108 年 01 月 15 日"));
    EXPECT_TRUE(Has(t, "應 納 稅 額", "12,340"));
    EXPECT_TRUE(Has(t, "收  件  編  號", "A1234567810712VWXYZ"));
    EXPECT_TRUE(Has(t, "申  報  日  期", "108年02月15日"));
    EXPECT_TRUE(Has(t, "製  表  日  期", "108 年 02 月 20 日"));
    EXPECT_TRUE(Has(t, "所屬年月份", "107 年 12 月"));
    EXPECT_EQ(notice.NameLabel()->Font.Size, 14);

    // The 21-character name goes to the table, not to the report, so a new notice has to be built
    // to pick it up. The first name takes eight bytes in Big5 and keeps size 14.
    dmtest::Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET BAN_NM_X30 = :p0", {std::string(21, 'N')});
    TqrVKRWR401 longName;
    longName.SetBan("12345678");
    longName.Build(r, Day(2019, 2, 20));
    EXPECT_EQ(longName.NameLabel()->Font.Size, 8);
}

TEST_F(Reports, PaymentSlipBarcodesReadBackFromThePage) {
    const FixedRecord receipt(&vkr::ReceiptLayout(), rctest::Receipt(Base("1")));
    // The slip's period, 10704, differs from the receipt's 10202 on purpose: finding 03－04 on the
    // page proves that the slip record supplies it.
    const FixedRecord slip(&vkr::SlipLayout(), rctest::Slip({{"DATA_YYMM_X5", "10704"},
                                                             {"BAN", "12345678"},
                                                             {"VAT_LOSN_X9", "451234567"},
                                                             {"FLG_TAX_N10", "0000012345"},
                                                             {"DUEDATE", "1070515 "}}));
    const vkr::SlipTexts s = vkr::BuildSlip(receipt, slip, Day(2018, 5, 2));
    TqrVKRWR302 rep(s, vkr::LoadTaxpayer("12345678"));
    const std::string t = Pdf(rep);
    EXPECT_NE(t.find("營業稅繳款書"), std::string::npos);
    EXPECT_NE(t.find("收據聯"), std::string::npos);
    EXPECT_NE(t.find("收款機構留存聯"), std::string::npos);
    EXPECT_NE(t.find("12,345"), std::string::npos);
    EXPECT_NE(t.find("03－04"), std::string::npos); // bimonthly period
    EXPECT_NE(t.find("107年05月15日"), std::string::npos);
    EXPECT_NE(t.find("營業人電話：02-23456789"), std::string::npos);

    const std::vector<QImage> pages = rep.PageImages(300);
    ASSERT_EQ(pages.size(), 1u);
    const QString png = QString::fromStdString(dir.Path() + "/slip.png");
    ASSERT_TRUE(pages[0].save(png));
    QProcess z;
    // Turns every symbology off and then Code 39 back on, so no other kind of code can be
    // reported. The zbarimg program must be on the path.
    z.start(QStringLiteral("zbarimg"),
            {QStringLiteral("--quiet"), QStringLiteral("-Sdisable"), QStringLiteral("-Scode39.enable"), png});
    // The limit is in milliseconds, so one minute. The wait also returns false when the program
    // could not be started, which stops the test before its empty output is searched.
    ASSERT_TRUE(z.waitForFinished(60000));
    const std::string out = z.readAllStandardOutput().toStdString();
    // The bars carry the symbology's check character after the slip's text;
    // the label under them shows the text alone.
    ASSERT_EQ(rep.Barcodes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string encoded = s.Barcode[i] + vkr::Code39CheckChar(s.Barcode[i]);
        EXPECT_NE(out.find("CODE-39:" + encoded + "\n"), std::string::npos) << encoded << "\n" << out;
        EXPECT_NE(t.find(s.Barcode[i]), std::string::npos);
        // Needed beside the check above, because the encoded text begins with the slip's text: a
        // label that printed the check character too would still pass that one.
        EXPECT_EQ(t.find(encoded), std::string::npos);
    }
}

} // namespace
