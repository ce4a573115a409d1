/*
 * Runs the check of fixed-asset refund records (.T08) against the purchase records (.TXT) of the
 * same taxpayer, both directly and through its window. The fixture builds both files from
 * fixed-width records and fingerprints the purchase file, since a changed one ends the check
 * early. A passing run stores the refund file's checksum under the taxpayer number plus FAR; a
 * failing one removes it and shows an error list, which the tests read back as text. The cross
 * check of the returns relies on the same two kinds of record.
 */
#include "ReturnFixture.h"

#include "Comm/VkrCommonIds.h"
#include "QtTestMain.h"
#include "check/invoices/screens/InvoiceForms.h"
#include "check/returns/CrcRegister.h"
#include "check/returns/VKRWD292.h"
#include "check/returns/screens/ReturnJobWindows.h"
#include "check/returns/screens/VKRWD292Form.h"

#include <QListWidget>
#include <QPushButton>

#include <filesystem>

using namespace rtntest;

namespace {

class FixedAssetCheck : public Period {
protected:
    // A purchase of fixed assets (deduction code 2) of format 21.
    static std::string Purchase(const std::string& invoice, const std::string& amount12,
                                const std::string& tax10) {
        // Builds 81 characters: the amount stands at offset 49, the tax at 62 and the deduction
        // code at 72.
        std::string l = "21" + kLosn + "0000001" + "10208" + kSingle + "99999999" + invoice + amount12 + "1" +
                        tax10 + "2" + "     " + " " + " " + " ";
        return l;
    }
    // A refund record of 528 characters.
    static std::string Refund(const std::string& invoice, const std::string& amountZoned,
                              const std::string& taxZoned) {
        std::string r = "10208C" + kSingle + kLosn + "1020801";
        // The invoice field is 14 wide. A longer invoice would make the unsigned subtraction wrap
        // around and the string constructor throw.
        r += invoice + std::string(14 - invoice.size(), ' ');
        // The four Chinese characters take 8 bytes in Big5, so the padding is counted from 8 to
        // keep the record at 528 bytes.
        r += vkr::B5("機器設備") + std::string(150 - 8, ' ');
        r += "000000000001" + amountZoned + taxZoned;
        r += vkr::B5("生產使用") + std::string(300 - 8, ' ');
        return r;
    }
    // Writes two purchases of 10,000 with 500 tax each and the given refunds. Only the purchase
    // file gets a fingerprint, because the one of the refund file is the outcome under test.
    void Files(const std::vector<std::string>& refunds) {
        WriteBytes(media + kSingle + ".TXT", Purchase("AB12345678", "000000010000", "0000000500") + "\r\n" +
                                                 Purchase("AB12345679", "000000010000", "0000000500") +
                                                 "\r\n");
        chk::AddCRCToReg(kSingle, chk::CrcOfFile(media + kSingle + ".TXT"));
        std::string b;
        for (const auto& r : refunds)
            b += r + "\r\n";
        WriteBytes(media + kSingle + ".T08", b);
    }
};

TEST_F(FixedAssetCheck, RefundMatchingItsPurchasePassesAndIsFingerprinted) {
    Files({Refund("AB12345678", "00000001000{", "000000050{")});
    // One record of 528 bytes and its line end.
    ASSERT_EQ(ReadBytes(media + kSingle + ".T08").size(), 530u);
    EXPECT_TRUE(chk::RunFixedAssetRefundCheck(media, kSingle)) << AllAsked();
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle + "FAR"), chk::CrcOfFile(media + kSingle + ".T08"));
    EXPECT_TRUE(viewed.empty());
    EXPECT_TRUE(Asked("1.固定資產退稅資料審核件數有1家\r\n　成功件數1家\r\n　異常件數0家"));
}

TEST_F(FixedAssetCheck, FaultyRecordsAreListedInFileOrderAndTheFingerprintIsDropped) {
    // An old fingerprint is planted so that its removal by the failing run can be seen.
    chk::AddCRCToReg(kSingle + "FAR", "12345678");
    Files({Refund("AB12345678", "00000001100{", "000000050{"), // more than the purchase
           Refund("AB12345679", "00000001000{", "000000050{"),
           Refund("ZZ99999999", "00000001000{", "000000050{")}); // no purchase
    EXPECT_FALSE(chk::RunFixedAssetRefundCheck(media, kSingle));
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle + "FAR"), "");
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0], gDefault + kSingle + ".er2");
    const std::string list = vkr::Big5ToUtf8(ReadBytes(viewed[0]));
    // Rows follow the file, but their numbers run down: the first record is printed as 0003 and
    // the third as 0001. The valid second one, 0002, is left out.
    const size_t first = list.find("+ 0003"), third = list.find("+ 0001");
    ASSERT_NE(first, std::string::npos) << list;
    ASSERT_NE(third, std::string::npos) << list;
    EXPECT_LT(first, third);
    EXPECT_EQ(list.find("+ 0002"), std::string::npos);
    EXPECT_NE(list.find("所屬年月:102年08月"), std::string::npos);
    EXPECT_NE(list.find("頁次：1"), std::string::npos);
    // the first record's amount column carries the arrow, the third its number's
    const std::string row1 = list.substr(first, list.find('\n', first) - first);
    // The arrow marks the value at fault, here 11,000 against a purchase of 10,000.
    EXPECT_NE(row1.find("11,000<--"), std::string::npos) << row1;
    const std::string row3 = list.substr(third, list.find('\n', third) - third);
    EXPECT_NE(row3.find("ZZ99999999    <--"), std::string::npos) << row3;
}

TEST_F(FixedAssetCheck, LongListsGetAHeadEveryFiftyLines) {
    std::vector<std::string> refunds;
    // None of these invoices has a purchase, so each record adds to the list, enough to pass fifty
    // lines.
    for (int i = 0; i < 45; ++i)
        refunds.push_back(Refund("ZZ" + std::to_string(10000000 + i), "00000001000{", "000000050{"));
    Files(refunds);
    EXPECT_FALSE(chk::RunFixedAssetRefundCheck(media, kSingle));
    ASSERT_EQ(viewed.size(), 1u);
    std::vector<std::string> lines;
    const std::string text = ReadBytes(viewed[0]);
    // Splits at line ends. The last line must end in one too, otherwise end + 2 would wrap around
    // and the loop would start over.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_GT(lines.size(), 50u);
    // The form feed opens the second page at the fifty-first line.
    EXPECT_EQ(lines[50].substr(0, 1), "\f");
    std::vector<std::string> heads;
    for (const auto& l : lines)
        if (l.rfind(vkr::B5("      統一編號："), 0) == 0) heads.push_back(vkr::Big5ToUtf8(l));
    ASSERT_EQ(heads.size(), 2u);
    const std::string page1 = "頁次：1", page2 = "頁次：2";
    EXPECT_EQ(heads[0].substr(heads[0].size() - page1.size()), page1);
    EXPECT_EQ(heads[1].substr(heads[1].size() - page2.size()), page2);
}

TEST_F(FixedAssetCheck, OldCountyCodesAreConvertedInTheFileOnce) {
    std::string a = Refund("AB12345678", "00000001000{", "000000050{"),
                b = Refund("AB12345679", "00000001000{", "000000050{");
    // The character after the period 10208 is the county code; L and S are codes that get
    // converted.
    a[5] = 'L';
    b[5] = 'S';
    Files({a, b});
    // A single yes is queued although two records need converting.
    answers = {mrYes};
    chk::RunFixedAssetRefundCheck(media, kSingle);
    a[5] = ChangeHSN_CD("L")[0];
    b[5] = ChangeHSN_CD("S")[0];
    EXPECT_EQ(ReadBytes(media + kSingle + ".T08"), a + "\r\n" + b + "\r\n");
}

TEST_F(FixedAssetCheck, ChangedPurchaseFileEndsTheRunWithoutEntry) {
    Files({Refund("AB12345678", "00000001000{", "000000050{")});
    Patch(media + kSingle + ".TXT", 30, "8");
    // The run refuses the file before examining a record, so the taxpayer appears in no count and
    // the summary says 0.
    EXPECT_FALSE(chk::RunFixedAssetRefundCheck(media, kSingle));
    EXPECT_TRUE(Asked("之進銷項檔執行「固定資產退稅資料審核」失敗"));
    EXPECT_TRUE(Asked("審核件數有0家"));
}

TEST_F(FixedAssetCheck, RefundCheckChooserReachesTheWindow) {
    EXPECT_FALSE(static_cast<bool>(chk::FixedAssetCheckRunner()));
    chk::InstallReturnJobWindows();
    EXPECT_TRUE(static_cast<bool>(chk::FixedAssetCheckRunner()));
    // The runner outlives the test, so it is emptied again for tests that expect none installed.
    chk::FixedAssetCheckRunner() = nullptr;
}

TEST_F(FixedAssetCheck, ListsTheTaxpayersOfAFolder) {
    WriteBytes(media + "12345678.t08", "");
    WriteBytes(media + "abc.T08", "");
    WriteBytes(media + kSingle + ".T08", "");
    // The extension matches in either letter case, abc is dropped as no taxpayer number, and the
    // result does not follow the order of writing.
    EXPECT_EQ(chk::TFixedAssetRefundCheck::T08Taxpayers(media), (TArrayString{kSingle, "12345678"}));
}

TEST_F(FixedAssetCheck, TaxIncludedPurchaseAcceptsAmountPlusTaxUpToIt) {
    const std::string line = "22" + std::string(47, '0') + "000000001050" + "1" + "0000000000" + "2";
    // Format 22 holds the tax within its amount, so amount and tax are tested together: 1000 + 50
    // reaches 1050 and gives a blank, 1000 + 51 exceeds it and gives a plus sign.
    EXPECT_EQ(chk::TFixedAssetRefundCheck::Check_BuySale(line, "AMT", "", 1000, 50), " ");
    EXPECT_EQ(chk::TFixedAssetRefundCheck::Check_BuySale(line, "TAX", "", 1000, 51), "+");
}

TEST_F(FixedAssetCheck, WindowChecksTheTickedTaxpayersOfTheDefaultFolder) {
    // Must be set before the window is created, because its list is already filled from this
    // folder when the constructor returns.
    gDefault = media;
    Files({Refund("AB12345678", "00000001000{", "000000050{")});
    WriteBytes(media + kHead + ".T08", "");
    chk::TVKRWD292_f w;
    ASSERT_EQ(w.clbSelectBAN->count(), 2);
    // Nothing is ticked yet, so the check cannot be started; ticking one entry enables the button.
    EXPECT_FALSE(w.btnOk->isEnabled());
    w.clbSelectBAN->item(0)->setCheckState(Qt::Checked); // the first BAN in name order
    EXPECT_TRUE(w.btnOk->isEnabled());
    w.btnOkClick();
    EXPECT_TRUE(Asked("審核件數有1家\r\n　成功件數1家")) << AllAsked();
    EXPECT_FALSE(chk::ReadCRCFromReg(kSingle + "FAR").empty());
}

} // namespace

// The tests create Qt widgets, which need an application object first, so the program starts
// through the widget test runner.
int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
