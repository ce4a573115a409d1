// The refund lists end to end: rows put in through the list cores (copies
// from the period's invoices and auction evidence, completed as the screens
// save them after their save checks), written by the media export (.TXT,
// .T09, .T02, .T08) and the zero-rate transfer file (.D02), and passed by the
// check program's zero-rate and fixed-asset checks.

#include "check/returns/ReturnFixture.h"

#include "Comm/VkrCommonDates.h"
#include "DatabaseFiles.h"

#include "check/invoices/VKRWD210.h"
#include "check/invoices/VKRWD290.h"
#include "check/returns/CrcRegister.h"
#include "check/returns/VKRWD292.h"
#include "entry/invoices/VKRWD163.h"
#include "entry/invoices/VKRWS141.h"
#include "entry/refunds/AuctionEvidence.h"
#include "entry/refunds/FixedAssetList.h"
#include "entry/refunds/ZeroRateList.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace rtntest;

namespace {

// Follows one taxpayer's refund lists from the list cores through the media files to the check
// program, so that what one side writes the other has to accept. Rows are copied from invoices and
// auction evidence, completed by UPDATE once the save checks find nothing, then exported, checked
// and, for the zero-rate list, read back from the transfer file. The order matters: the copies
// need their source rows, the export needs completed rows, and the checks read the files the
// export has just written.
constexpr const char* kBuyer = "04595257";

class ListExportCheck : public Period {
protected:
    void BeforeCreate() override {
        Period::BeforeCreate();
        // AuctionRow fills CREDIT_DED_CD, so the column has to exist before its insert.
        dmtest::Exec("VKRWIN", "ALTER TABLE VKRDB1_AUC_EVIDENCE ADD COLUMN CREDIT_DED_CD Char(1)");
        // One track row for each format that Invoices uses, 31 for the sale and 21 for the
        // purchase, both for month 10208 and track AB.
        for (const char* fmt : {"31", "21"})
            dmtest::Exec(
                "VKRCODE",
                "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE) "
                "VALUES ('10208', 'AB', '1', :p0, '1')",
                {fmt});
    }
    void SetUp() override {
        Period::SetUp();
        // The hooks are shared by the whole program, so they are reset before this fixture sets
        // its own. ShowText keeps the lists a check would show, for the test to inspect; the other
        // two do nothing, so no notice or log interrupts the run.
        chk::InvoiceCheckHooks() = {};
        chk::InvoiceCheckHooks().ShowText = [this](const std::string& t) { lists.push_back(t); };
        chk::InvoiceCheckHooks().Notice = [](const std::string&, const std::string&, int) {};
        chk::InvoiceCheckHooks().OpenLog = [](const std::string&) {};
        // The purchase and sale check marks its taxpayers in BIN of the data root.
        std::filesystem::create_directories(GetALLUSERSPROFILEPath() + "BIN");
    }
    void TearDown() override {
        // ShowText holds a pointer to this fixture, so the hooks must be emptied before the
        // fixture is gone.
        chk::InvoiceCheckHooks() = {};
        Period::TearDown();
    }
    // The period's invoices: a zero-rate export sale and a purchase of a
    // fixed asset.
    void Invoices() {
        // The number 12345678 and the amount 50000 with no tax return in the zero-rate entry of
        // the test; a change here has to be made there as well.
        Insert("VKRDB1_BUYSALE", {{"BAN", kSingle},
                                  {"SERIAL_NO_N7", "1"},
                                  {"VAT_LOSN_X9", kLosn},
                                  {"FORMAT_CD", "31"},
                                  {"DATA_YYMM_X5", "10208"},
                                  {"INVO_TRACK", "AB"},
                                  {"INVO_B_NO", "12345678"},
                                  {"BUYER_BAN", ""}, // a buyer abroad
                                  {"SELLER_BAN", kSingle},
                                  {"SALE_AMT_N12", "50000"},
                                  {"BUSI_TAX_N10", "0"},
                                  {"LEVY_TP", "2"},
                                  {"PCTS_MODE", "1"},
                                  {"OTH_VOUCH_NO", ""}});
        // The roles are turned round: the taxpayer is the buyer and the number in kBuyer is the
        // seller. The tax of 500 is 5% of 10000. This row and the auction row both carry
        // CREDIT_DED_CD 2, and both end up in the fixed-asset list.
        Insert("VKRDB1_BUYSALE", {{"BAN", kSingle},
                                  {"SERIAL_NO_N7", "2"},
                                  {"VAT_LOSN_X9", kLosn},
                                  {"FORMAT_CD", "21"},
                                  {"DATA_YYMM_X5", "10208"},
                                  {"INVO_TRACK", "AB"},
                                  {"INVO_B_NO", "22345678"},
                                  {"BUYER_BAN", kSingle},
                                  {"SELLER_BAN", kBuyer},
                                  {"SALE_AMT_N12", "10000"},
                                  {"BUSI_TAX_N10", "500"},
                                  {"LEVY_TP", "1"},
                                  {"CREDIT_DED_CD", "2"}});
    }
    // A row as the auction screen saves it, after its save checks.
    void AuctionRow() {
        // The tax is worked out from the price by the list core instead of being typed in, and
        // PRS_AMT below is derived from the same price and tax, so the three figures belong
        // together.
        const vkr::AuctionEntry e{"102", kBuyer, "1020801", "1020805", "2100", vkr::AuctionInputTax("2100")};
        // A failed ASSERT leaves only this helper, not the test that called it; the test would go
        // on without an auction row and fail later at the count of two.
        ASSERT_EQ(vkr::AuctionSaveMessage(e, kSingle), "");
        vkr::AuctionTaxpayer t;
        ASSERT_TRUE(vkr::FindAuctionTaxpayer(kSingle, t));
        // The county and VAT_LOSN_X9 come from the taxpayer's record and the month from gDATAYM,
        // so the row agrees with the master data and period the checks work with.
        Insert("VKRDB1_AUC_EVIDENCE", {{"ITEM_NO", std::to_string(vkr::NextAuctionItemNo(0))},
                                       {"HSN_CD", t.County},
                                       {"BL_YM", gDATAYM},
                                       {"BAN", kSingle},
                                       {"VAT_LOSN_X9", t.Losn},
                                       {"CB_NO_1", "臺灣臺北地方法院"},
                                       {"CB_NO_2", e.CB_NO_2},
                                       {"CB_NO_3", "司執"},
                                       {"CB_NO_4", "123"},
                                       {"GOODS_NAME", "廠房"},
                                       {"OWNER_BAN", e.OWNER_BAN},
                                       {"OWNER_NAME", "ABC"},
                                       {"AUC_DATE", e.AUC_DATE},
                                       {"AUC_AMT", e.AUC_AMT},
                                       {"CERT_DATE", e.CERT_DATE},
                                       {"PRS_AMT", vkr::AuctionInputAmount(e.AUC_AMT, e.PRS_TAX)},
                                       {"PRS_TAX", e.PRS_TAX},
                                       {"CREATE_DATE", "1020805"},
                                       {"CREDIT_DED_CD", "2"}});
    }
    // Texts the checks wanted to show; a clean zero-rate run leaves this empty.
    std::vector<std::string> lists;
};

TEST_F(ListExportCheck, KeyedListsAreExportedAndPassTheChecks) {
    Invoices();
    AuctionRow();

    // The zero-rate list: the copy, then the fields the user completes.
    ASSERT_EQ(vkr::CopyZeroRateFromSales(kSingle), 1);
    // The save check looks at this entry, not at the table. The entry therefore repeats the copied
    // values and those the UPDATE below writes, and the two must be kept in step or the check says
    // nothing about the stored row.
    vkr::ZeroRateEntry z;
    z.INVO_YM = "10208";
    z.FORMAT_CD = "31";
    z.EXPORT_MODE = "1";
    z.PCTS_MODE = "1";
    z.INVO_TRACK = "AB";
    z.INVO_NO = "12345678";
    z.CERT_DOCU_NM = B5("出口證明");
    z.CERT_DOCU_NO = "CE12345";
    z.FGN_EXCH_DATE = "1020810";
    z.ZTX_S_AMT = "50000";
    const vkr::ZeroRateMessages zm = vkr::ZeroRateSaveMessages(z, kSingle, false);
    EXPECT_EQ(zm.Blocking + zm.Warning, "") << vkr::Big5ToUtf8(zm.Blocking + zm.Warning);
    // BAN alone is enough to pick the row, because the copy returned exactly one.
    dmtest::Exec(
        "VKRWIN",
        "UPDATE VKRDB1_ZTX_S_AMT SET EXPORT_MODE = '1', VAT_LOSN_X9 = :p0, CERT_DOCU_NM = :p1, "
        "CERT_DOCU_NO = :p2, FGN_EXCH_DATE = :p3, BUYER_NM = :p4, GDSV_NM = :p5, GDSV_QTY = '1' "
        "WHERE BAN = :p6",
        {kLosn, z.CERT_DOCU_NM, z.CERT_DOCU_NO, z.FGN_EXCH_DATE, B5("海外買主"), B5("機械"), kSingle});

    // The fixed-asset list: both copies, then the day of the purchase.
    answer = mrYes;
    // The offers are accepted with mrYes, which gives one row from the purchase and one from the
    // auction. The updates below tell them apart by FORMAT_CD, 21 for the purchase and 22 for the
    // auction.
    vkr::OfferFixedAssetCopies(kSingle);
    ASSERT_EQ(vkr::CountFixedAssetRows(kSingle), 2);
    vkr::FixedAssetEntry f;
    // The invoice knows only its month, 10208, so the day is the user's to add and has to fall in
    // that month.
    f.INVO_YMD = "1020815";
    f.FORMAT_CD = "21";
    f.INVO_TRACK = "AB";
    f.INVO_NO = "22345678";
    f.FIXED_ASSETS_NM = B5("車床");
    f.FIXED_ASSETS_QTY = "1";
    f.FIXED_ASSETS_AMT = "10000";
    f.FIXED_ASSETS_TAX = "500";
    f.FIXED_ASSETS_USE = B5("生產");
    const vkr::FixedAssetMessages fm = vkr::FixedAssetSaveMessages(f, kSingle);
    EXPECT_EQ(fm.Blocking, "") << vkr::Big5ToUtf8(fm.Blocking);
    // Tax errors are counted apart from the blocking messages, so both need checking; 500 on 10000
    // raises neither.
    EXPECT_EQ(fm.TaxErrors, 0);
    dmtest::Exec(
        "VKRWIN",
        "UPDATE VKRDB1_FIXED_ASSETS_REFUND SET INVO_YMD = :p0, VAT_LOSN_X9 = :p1, FIXED_ASSETS_NM = :p2, "
        "FIXED_ASSETS_QTY = 1, FIXED_ASSETS_USE = :p3 WHERE BAN = :p4 AND FORMAT_CD = '21'",
        {f.INVO_YMD, kLosn, f.FIXED_ASSETS_NM, f.FIXED_ASSETS_USE, kSingle});
    // The auction row keeps the day and name it was copied with; only the fields set here are
    // completed.
    dmtest::Exec("VKRWIN",
                 "UPDATE VKRDB1_FIXED_ASSETS_REFUND SET VAT_LOSN_X9 = :p0, FIXED_ASSETS_QTY = 1, "
                 "FIXED_ASSETS_USE = :p1 WHERE BAN = :p2 AND FORMAT_CD = '22'",
                 {kLosn, B5("倉儲"), kSingle});

    // The media files and the transfer file.
    vkr::TMediaExport ex;
    ex.Dir = media;
    asked.clear();
    // The four calls write the files that the checks below read from the same folder, so all of
    // them run before the first check.
    ex.TranData(kSingle);
    ex.TranAUCData(kSingle);
    ex.TranZtxData(kSingle);
    ex.TranFixedAssetsData(kSingle);
    TDMVKRWD163 transfer;
    ASSERT_TRUE(transfer.SaveZTX(media, kSingle));
    // The sizes pin the record lengths and row counts: one zero-rate row of 85 bytes, two
    // fixed-asset rows of 530 each, 1060 together, and one transfer row of 226. A missing row
    // shows here before a check reports it less directly.
    EXPECT_EQ(ReadBytes(media + kSingle + ".T02").size(), 85u);
    EXPECT_EQ(ReadBytes(media + kSingle + ".T08").size(), 2 * 530u);
    EXPECT_EQ(ReadBytes(media + kSingle + ".D02").size(), 226u);

    // The purchase and sale check (with the auction vouchers), then the
    // zero-rate and fixed-asset checks.
    asked.clear();
    chk::TDMVKRWD210 purchaseSale;
    purchaseSale.RunChosen(media, {kSingle}, false);
    EXPECT_EQ(purchaseSale.slCheckOK.size(), 1u) << AllAsked();
    // The run stores a checksum under the taxpayer number with AUC added. That it equals the
    // checksum of the .T09 file shows that the auction vouchers were part of the run.
    EXPECT_EQ(chk::ReadCRCFromReg(kSingle + "AUC"), chk::CrcOfFile(media + kSingle + ".T09"));
    // Emptied before each check, so that the text printed on a failure holds only the messages of
    // that check.
    asked.clear();
    chk::TVKRWD290 zeroRate;
    zeroRate.Run(media, {kSingle});
    EXPECT_EQ(zeroRate.Passed, std::vector<std::string>{kSingle}) << AllAsked();
    EXPECT_TRUE(lists.empty()) << (lists.empty() ? "" : vkr::Big5ToUtf8(lists[0]));
    asked.clear();
    EXPECT_TRUE(chk::RunFixedAssetRefundCheck(media, kSingle)) << AllAsked();
    EXPECT_TRUE(viewed.empty()) << (viewed.empty() ? "" : vkr::Big5ToUtf8(ReadBytes(viewed[0])));

    // The transfer file brings the same list back.
    const std::string before = vkrtest::FileValue(
        periodFolder, "SELECT group_concat(INVO_TRACK || INVO_NO || EXPORT_MODE || PCTS_MODE || "
                      "CERT_DOCU_NO || FGN_EXCH_DATE || ZTX_S_AMT) FROM VKRDB1_ZTX_S_AMT");
    // With the table empty, whatever the next step brings back can only come from the .D02 file.
    dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_ZTX_S_AMT");
    ASSERT_TRUE(transfer.InsertDbZTX(media, kSingle));
    // In SQLite a null in a joined expression makes the whole expression null, and group_concat
    // skips it. The columns compared are therefore ones that this row fills, and with a single row
    // the order of joining does not matter.
    EXPECT_EQ(vkrtest::FileValue(periodFolder,
                                 "SELECT group_concat(INVO_TRACK || INVO_NO || EXPORT_MODE || PCTS_MODE || "
                                 "CERT_DOCU_NO || FGN_EXCH_DATE || ZTX_S_AMT) FROM VKRDB1_ZTX_S_AMT"),
              before);
}

} // namespace
