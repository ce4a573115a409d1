// The voucher entry screens driven by keys offscreen on a real period
// database: Return through the fields, F2 to add, F3 to change; the rows are
// read back from the file and written out through the media export.

#include "EntryFixture.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrSettings.h"
#include "components/kdb/KdbTestUtil.h"
#include "entry/invoices/VKRWS141.h"
#include "entry/invoices/screens/TFrmVKRWS141.h"
#include "entry/invoices/screens/VKRWS110.h"
#include "entry/invoices/screens/VKRWS120.h"
#include "entry/invoices/screens/VKRWS123.h"
#include "entry/invoices/screens/VKRWS194.h"
#include "entry/shell/vkrDMLookups.h"

#include <QApplication>
#include <QLabel>
#include <QHeaderView>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>

#include <map>

using entrytest::kBan;
using vkr::B5;

namespace {

// Drives the voucher screens with key events and checks what reaches the database. Activate gives
// a screen the focus, Key and Press send to the widget that has it, and Focused tells where the
// last Return led, so a change in the field order shows up as text in the wrong field. Message
// boxes are answered by the base class, and asked keeps their texts in the order shown.
class EntryScreens : public entrytest::Period {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is built.
        kdbtest::App();
        Period::SetUp();
        // Clears callbacks that an earlier test may have set; those of the prompt test refer to
        // its local variables.
        vkr::TheEntryHost() = {};
        // The screens load their help text while they are constructed, so the path has to be set
        // before a test builds one.
        gHelpPath = std::string(VKR_BUILT_HELP_DIR) + "/"; // the help folder of the installed layout
    }
    void TearDown() override {
        gHelpPath.clear();
        Period::TearDown();
    }
    void Activate(QWidget& w) {
        // The application has a focus widget only while one of its windows is active, so the
        // screen is shown and waited for before keys are sent. A failed ASSERT here leaves only
        // this helper; the test itself goes on.
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // Types into the focused field and goes on with Return.
    void Key(const char* text) {
        // The target is looked up on each call because Return moves the focus. A list of texts
        // therefore fills the fields in the order in which the screen leads through them.
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        kdbtest::TypeText(w, QString::fromUtf8(text));
        QTest::keyClick(w, Qt::Key_Return);
    }
    // Some widget must have the focus when this is called, so tests activate the screen or focus a
    // field first.
    void Press(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    // Stored purchases of format 21, track AB, numbered (and serialled) as given.
    void AddPurchases(std::initializer_list<const char*> numbers) {
        for (const char* no : numbers)
            mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                                 {"SERIAL_NO_N7", no},
                                                 {"FORMAT_CD", "21"},
                                                 {"DATA_YYMM_X5", "10207"},
                                                 {"INVO_TRACK", "AB"},
                                                 {"INVO_B_NO", no},
                                                 {"LEVY_TP", "1"}});
    }
    bool Focused(TVoucherForm& f, const char* field) { return QApplication::focusWidget() == f.Edit(field); }
    std::vector<std::string> ExportedLines() {
        vkr::TMediaExport exporter;
        exporter.Dir = media;
        exporter.TranData(kBan);
        std::string bytes = mediatest::ReadBytes(media + "/" + kBan + ".TXT");
        std::vector<std::string> lines;
        // Splits at CR LF and steps over both bytes. A last line without an ending is taken up to
        // the end of the data, after which p is past the size and the loop stops. A file that does
        // end in CR LF yields no empty last line.
        for (size_t p = 0; p < bytes.size();) {
            size_t q = bytes.find("\r\n", p);
            if (q == std::string::npos) q = bytes.size();
            lines.push_back(bytes.substr(p, q - p));
            p = q + 2;
        }
        return lines;
    }
};

TEST_F(EntryScreens, APurchaseAndASaleKeyedWithKeysAreStoredAndExported) {
    // The sale further down uses number 50 of this booklet, and 51, which the screen offers next,
    // lies in it too.
    AddBooklet("31", "CD", "00000050", "00000099");
    {
        TfrmVKRWS111B buy;
        buy.Open(kBan);
        Activate(buy);
        ASSERT_TRUE(Focused(buy, "DATA_YYMM_X5"));
        // The third text is the deduction code. The track is typed in small letters and must be
        // stored as AB. After the last Return the focus has to be on LEVY_TP.
        for (const char* t : {"10207", "21", "1", "ab", "12345678", entrytest::kSeller, "10000", "500"})
            Key(t);
        ASSERT_TRUE(Focused(buy, "LEVY_TP"));
        // Typed without Return, so the focus is still in this field when F2 is pressed.
        QTest::keyClicks(QApplication::focusWidget(), "1");
        Press(Qt::Key_F2);
        // The part after << is evaluated only if the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(asked.empty()) << vkr::Big5ToUtf8(asked.front());
        EXPECT_EQ(buy.edtRecordCount->text(), "1");
        // Ready for the next voucher: year-month, format and deduction code stay.
        EXPECT_TRUE(Focused(buy, "INVO_TRACK"));
        EXPECT_EQ(buy.Text("FORMAT_CD"), "21");
        EXPECT_EQ(buy.Text("SALE_AMT_N12"), "");
        // The grid shows the amounts with their separators and every title whole.
        for (int c = 0; c < buy.DBGrid1->columnCount(); ++c) {
            const QString title = buy.DBGrid1->horizontalHeaderItem(c)->text();
            const QFontMetrics fm(buy.DBGrid1->horizontalHeader()->font());
            EXPECT_GE(buy.DBGrid1->columnWidth(c), fm.horizontalAdvance(title)) << title.toStdString();
            if (title == QString::fromUtf8("銷售金額(營業稅稅基)")) {
                EXPECT_EQ(buy.DBGrid1->item(0, c)->text(), "10,000");
            }
        }
    }
    {
        TfrmVKRWS121B sale;
        sale.Open(kBan);
        Activate(sale);
        // The empty text stands for a field that is passed with Return alone.
        for (const char* t : {"10207", "31", "", "CD", "00000050", entrytest::kBuyer, "10000", "500"})
            Key(t);
        ASSERT_TRUE(Focused(sale, "LEVY_TP"));
        QTest::keyClicks(QApplication::focusWidget(), "1");
        Press(Qt::Key_F2);
        EXPECT_TRUE(asked.empty()) << vkr::Big5ToUtf8(asked.front());
        // the next number, the buyer BAN focused
        EXPECT_EQ(sale.Text("INVO_B_NO"), "00000051");
        EXPECT_TRUE(Focused(sale, "BUYER_BAN"));
    }
    // The serial number is the last part of the string: 0 for the purchase and 1 for the sale, so
    // both kinds share one sequence.
    EXPECT_EQ(FileValue("SELECT FORMAT_CD || INVO_TRACK || INVO_B_NO || CAST(SERIAL_NO_N7 AS INTEGER) FROM "
                        "VKRDB1_BUYSALE WHERE FORMAT_CD = '21'"),
              "21AB123456780");
    EXPECT_EQ(FileValue("SELECT FORMAT_CD || INVO_TRACK || INVO_B_NO || CAST(SERIAL_NO_N7 AS INTEGER) FROM "
                        "VKRDB1_BUYSALE WHERE FORMAT_CD = '31'"),
              "31CD000000501");
    // format, registration number, counter, year-month, buyer, seller,
    // invoice, amount, levy type, tax, deduction code, blanks and marks
    const std::vector<std::string> expected = {
        std::string("21") + "103456789" + "0000001" + "10207" + "12345675" + "04595257" + "AB12345678" +
            "000000010000" + "1" + "0000000500" + "1" + "        ",
        std::string("31") + "103456789" + "0000002" + "10207" + "22099131" + "12345675" + "CD00000050" +
            "000000010000" + "1" + "0000000500" + " " + "        ",
    };
    auto lines = ExportedLines();
    // The export numbers its lines from 1, while the serial numbers start at 0. The taxpayer
    // 12345675 is the buyer on the purchase line and the seller on the sale line. Amounts are
    // filled with zeros, to 12 digits for the sale amount and 10 for the tax, and the sale has a
    // space in place of the deduction code.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[1], expected[1]);
}

TEST_F(EntryScreens, AValidatorFindingNamesItsFieldAndKeepsTheRecordUntilForced) {
    TfrmVKRWS111B buy;
    buy.Open(kBan);
    Activate(buy);
    // The tax of 900 is the deliberate mistake; the test before stores the same amount of 10000
    // with 500 and gets no question.
    for (const char* t : {"10207", "21", "1", "AB", "12345678", entrytest::kSeller, "10000", "900"})
        Key(t);
    QTest::keyClicks(QApplication::focusWidget(), "1");
    Press(Qt::Key_F2);
    // No reply was queued, so the question whether to force the save is answered No. The screen
    // must then keep the typed values, store nothing and go to the field named in the brackets.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("[營業稅額]輸入資料有誤,是否強迫存檔?"));
    EXPECT_TRUE(Focused(buy, "BUSI_TAX_N10"));
    EXPECT_EQ(buy.Text("BUSI_TAX_N10"), "900");
    EXPECT_EQ(buy.Text("INVO_B_NO"), "12345678");
    EXPECT_EQ(Count("VKRDB1_BUYSALE"), "0");
    // The same input is now stored unchanged, although F2 comes from the tax field this time.
    answers = {mrYes};
    Press(Qt::Key_F2);
    EXPECT_EQ(Count("VKRDB1_BUYSALE"), "1");
    // F3 on the shown row changes it in place.
    buy.ShowRow(0);
    buy.SetText("BUSI_TAX_N10", "500");
    // An unqueued Yes/No box would be answered No, so a Yes is ready before F3 is pressed.
    answers = {mrYes};
    buy.FocusField("BUSI_TAX_N10");
    Press(Qt::Key_F3);
    EXPECT_EQ(FileValue("SELECT CAST(BUSI_TAX_N10 AS INTEGER) FROM VKRDB1_BUYSALE"), "500");
    EXPECT_EQ(Count("VKRDB1_BUYSALE"), "1");
}

TEST_F(EntryScreens, QueryModeListsTheMatchingRowsOrSaysThereAreNone) {
    AddPurchases({"00000001", "00000002"});
    TfrmVKRWS111B buy;
    buy.Open(kBan);
    Activate(buy);
    EXPECT_EQ(buy.edtRecordCount->text(), "2");
    // F5 searches by what stands in the fields, and a second F5 returns to the full list. A search
    // without a match reports ERR2208 and does not enter the query, so both rows stay listed.
    buy.SetText("INVO_B_NO", "00000002");
    Press(Qt::Key_F5);
    EXPECT_TRUE(buy.InQuery());
    EXPECT_EQ(buy.edtRecordCount->text(), "1");
    EXPECT_EQ(buy.CurrentRow().at("INVO_B_NO"), "00000002");
    Press(Qt::Key_F5); // leaves the query
    EXPECT_EQ(buy.edtRecordCount->text(), "2");
    buy.SetText("INVO_B_NO", "00000009");
    Press(Qt::Key_F5);
    EXPECT_EQ(asked.back(), GetError("ERR2208"));
    EXPECT_FALSE(buy.InQuery());
    EXPECT_EQ(buy.edtRecordCount->text(), "2");
}

TEST_F(EntryScreens, PurchaseFormatsShowTheirFields) {
    TfrmVKRWS111B buy;
    buy.Open(kBan);
    Activate(buy);
    // Format 25 shows this field from 10501 on but not yet for 10412, so the two months lie on
    // either side of the change.
    buy.SetText("DATA_YYMM_X5", "10412");
    buy.SetText("FORMAT_CD", "25");
    EXPECT_FALSE(buy.Edit("OTH_VOUCH_NO")->isVisible());
    buy.SetText("DATA_YYMM_X5", "10501");
    EXPECT_TRUE(buy.Edit("OTH_VOUCH_NO")->isVisible());
    EXPECT_EQ(buy.Text("OTH_VOUCH_NO"), "BB"); // the carrier prefix
    buy.SetText("INVO_TRACK", "A");
    EXPECT_EQ(buy.Text("OTH_VOUCH_NO"), ""); // a track empties it
    // summary then sharing leaves only sharing
    buy.cckbSUMY_MK->click();
    buy.cckbSUMY_MK_B->click();
    EXPECT_FALSE(buy.cckbSUMY_MK->isChecked());
    EXPECT_TRUE(buy.cckbSUMY_MK_B->isChecked());
    // Only the sharing mark was set just before. Format 26 has to set the summary mark by itself
    // and lock it, so that the user cannot clear it.
    buy.SetText("FORMAT_CD", "26");
    EXPECT_TRUE(buy.cckbSUMY_MK->isChecked());
    EXPECT_FALSE(buy.cckbSUMY_MK->isEnabled());
    EXPECT_FALSE(buy.Edit("SELLER_BAN")->isVisible());
    EXPECT_TRUE(buy.Edit("SUMY_COPY")->isVisible());
    buy.SetText("FORMAT_CD", "28");
    EXPECT_TRUE(buy.Edit("CS_COLL_VAT_NO")->isVisible());
    EXPECT_FALSE(buy.Edit("INVO_TRACK")->isVisible());
}

TEST_F(EntryScreens, VoidAndBlankSalesAndTheBlankInvoiceButton) {
    AddBooklet("31", "CD", "00000050", "00000099");
    TfrmVKRWS121B sale;
    sale.Open(kBan);
    Activate(sale);
    sale.SetText("DATA_YYMM_X5", "10207");
    sale.SetText("FORMAT_CD", "31");
    sale.SetText("INVO_TRACK", "CD");
    sale.SetText("INVO_B_NO", "00000050");
    sale.SetText("LEVY_TP", "F"); // void: amount and tax forced to 0
    EXPECT_EQ(sale.Text("SALE_AMT_N12"), "0");
    EXPECT_EQ(sale.Text("BUSI_TAX_N10"), "0");
    answers = {mrYes, mrYes, mrYes};
    sale.FocusField("LEVY_TP");
    Press(Qt::Key_F2);
    ASSERT_EQ(Count("VKRDB1_BUYSALE", "LEVY_TP = 'F'"), "1")
        << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.back()));
    // Emptied so that the first text in each list belongs to the steps that follow.
    asked.clear();
    ui_.ProgressTexts.clear();
    // The void invoice counts as used, so of the booklet 50 to 99 the numbers 51 to 99 become
    // blank. The list then shows two rows, the void one and the blank one.
    sale.BitBtn1->click();
    EXPECT_EQ(ui_.ProgressTexts, (std::vector<std::string>{"", B5("空白發票產製中...")})); // the wait window
    EXPECT_EQ(FileValue("SELECT INVO_B_NO || '~' || INVO_E_NO FROM VKRDB1_BUYSALE WHERE LEVY_TP = 'D'"),
              "00000051~00000099");
    EXPECT_EQ(sale.edtRecordCount->text(), "2");
    // a taxable invoice inside the blank range is refused
    sale.SetText("INVO_B_NO", "00000060");
    sale.SetText("BUYER_BAN", entrytest::kBuyer);
    sale.SetText("SALE_AMT_N12", "10000");
    sale.SetText("LEVY_TP", "1");
    sale.SetText("BUSI_TAX_N10", "500");
    // Number 60 lies within 51 to 99. The message has to name that range, and the number must stay
    // on the screen for correction.
    Press(Qt::Key_F2);
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].find(B5("CD00000051~00000099")), std::string::npos);
    EXPECT_EQ(sale.Text("INVO_B_NO"), "00000060");
}

using Ids = std::vector<std::string>;

TEST_F(EntryScreens, TheCodeFieldsOfferTheirListsPerFormat) {
    TfrmVKRWS111B buy;
    buy.Open(kBan);
    EXPECT_EQ(buy.ckdbFORMAT_CD->CodeIDList(), (Ids{"21", "22", "23", "24", "25", "26", "27", "28", "29"}));
    EXPECT_EQ(buy.ckdbLEVY_TP->CodeIDList(), (Ids{"1", "2", "3"}));
    EXPECT_EQ(buy.ckdbCREDIT_DED_CD->CodeIDList(), (Ids{"1", "2", "3", "4"}));
    // Tracks are listed for a month and a format together. Of the five tracks the fixture stores
    // for 10207, only AB has format 21.
    buy.SetText("DATA_YYMM_X5", "10207");
    buy.SetText("FORMAT_CD", "21");
    EXPECT_EQ(buy.ckdbINVO_TRACK->CodeIDList(), Ids{"AB"});

    TfrmVKRWS121B sale;
    sale.Open(kBan);
    EXPECT_EQ(sale.ckdbLEVY_TP->CodeIDList(), (Ids{"1", "2", "3", "D", "F"}));
    sale.SetText("DATA_YYMM_X5", "10207");
    sale.SetText("FORMAT_CD", "31"); // the first variant: three-part invoices
    EXPECT_EQ(sale.ckdbINVO_TRACK->CodeIDList(), Ids{"CD"});
    // Two entries of the format list share code 31, so the code alone cannot tell them apart.
    // SetText takes the first, with track CD; choosing by name reaches the second, with track EF,
    // while the field still reads 31.
    sale.ckdbFORMAT_CD->SetCodeName(B5("銷項電子計算機統一發票"));
    EXPECT_EQ(sale.Text("FORMAT_CD"), "31");
    EXPECT_EQ(sale.ckdbINVO_TRACK->CodeIDList(), Ids{"EF"});
    sale.SetText("FORMAT_CD", "38");
    sale.SetText("LEVY_TP", "1");
    sale.SetText("SP_TAX_RATE", "7");
    // This screen is never shown, so isVisible would be false for its fields; isVisibleTo tells
    // whether they would appear with it.
    EXPECT_TRUE(sale.Edit("SP_TAX_RATE")->isVisibleTo(&sale));
    EXPECT_EQ(sale.ckdbSP_TAX_RATE->CodeIDList(), (Ids{"1", "2", "3", "4", "5", "6", "7"}));
    sale.SetText("FORMAT_CD", "37");
    sale.SetText("LEVY_TP", "1");
    // Rate 7 is offered for format 38 but not for 37.
    EXPECT_EQ(sale.ckdbSP_TAX_RATE->CodeIDList(), (Ids{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(sale.ckdbSP_TAX_RATE->CodeNameList()[5], B5("特種稅額稅率0.1%。"));
    for (const char* rate : {"1", "5"}) { // a listed rate stays through a reload, the first one too
        sale.SetText("SP_TAX_RATE", rate);
        // SetControls reloads the lists, and the rate chosen must survive that. Rate 1 stands at
        // index 0, the position most easily confused with no choice.
        sale.SetControls();
        EXPECT_EQ(sale.Text("SP_TAX_RATE"), rate);
    }
    EXPECT_TRUE(sale.lab_SpecDesc->isVisibleTo(&sale));

    TfrmVKRWS194 car;
    EXPECT_EQ(car.ckdbCAR_TYPE->CodeIDList(), (Ids{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(car.ckdbVOUCH_TP->CodeIDList(), (Ids{"1", "2", "3"}));
    TFrmVKRWS123 book;
    EXPECT_EQ(book.ckdbOVER_MONTH->CodeIDList(), (Ids{"0", "1", "2"}));
    // Codes 31, 32 and 35 stand twice in the list because each has two variants; 37 has one.
    EXPECT_EQ(book.ckdbFORMAT_CD->CodeIDList(), (Ids{"31", "31", "32", "32", "35", "35", "37"}));
}

TEST_F(EntryScreens, AFormat25EntryMarkedWithoutTracksEmptiesTheTrackList) {
    // This entry shares code 25 with the plain one and differs by the mark in Reference. The plain
    // entry lists the track XY inserted below, while the marked one, chosen by name, lists
    // nothing.
    dmtest::Exec("VKRCODE",
                 "INSERT INTO VKRDB1_CODE (KIND, ID, DESCRIPTION, Reference, SERIAL)"
                 " VALUES ('SI', '25', :p0, :p1, 9)",
                 {B5("進項公用事業載具流水號"), vkr::kNoTrackListMark});
    dmtest::Exec("VKRCODE",
                 "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD, INVO_TYPE)"
                 " VALUES ('10207', 'XY', 'B', '25', '6')");
    TfrmVKRWS111B buy;
    buy.Open(kBan);
    buy.SetText("DATA_YYMM_X5", "10207");
    buy.SetText("FORMAT_CD", "25");
    EXPECT_EQ(buy.ckdbINVO_TRACK->CodeIDList(), Ids{"XY"});
    buy.ckdbFORMAT_CD->SetCodeName(B5("進項公用事業載具流水號"));
    EXPECT_EQ(buy.Text("FORMAT_CD"), "25");
    EXPECT_TRUE(buy.ckdbINVO_TRACK->CodeIDList().empty());
    EXPECT_TRUE(buy.Edit("INVO_TRACK")->isVisibleTo(&buy)); // the track itself stays
}

TEST_F(EntryScreens, TheDebugBookletButtonOpensTheTaxpayersBooklets) {
    AddBooklet("31", "CD", "00000050", "00000099");
    // The screen decides about its debug buttons while it is constructed, so the flag is needed
    // only for that moment. Resetting it at once keeps it off for the booklet screen opened later.
    gDebug = true;
    TfrmVKRWS121B sale;
    gDebug = false;
    sale.Open(kBan);
    EXPECT_EQ(sale.BitBtn2->text(), vkr::Big5ToQString(B5("購買發票維護")));
    EXPECT_TRUE(sale.BitBtn2->isVisibleTo(&sale));
    std::string shownRows;
    answers = {mrYes}; // leaving the booklets
    // The click below returns only after the booklet screen has closed. The timer is therefore set
    // beforehand: its function runs in the event loop of that screen, notes the row count and BAN,
    // and closes it.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* book = qobject_cast<TFrmVKRWS123*>(w); book && book->isVisible()) {
                shownRows = book->edtRecordCount->text().toStdString() + book->ActiveBan;
                book->close();
            }
    });
    sale.BitBtn2->click();
    // Row count 1 followed by the BAN shows that the booklets were opened for this taxpayer.
    EXPECT_EQ(shownRows, std::string("1") + kBan);
}

TEST_F(EntryScreens, ARowOfTheSecondVariantShowsItAgain) {
    mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                         {"SERIAL_NO_N7", "0"},
                                         {"FORMAT_CD", "31"},
                                         {"DATA_YYMM_X5", "10207"},
                                         {"INVO_TRACK", "EF"},
                                         {"INVO_B_NO", "00000001"},
                                         {"LEVY_TP", "1"}});
    TfrmVKRWS121B sale;
    sale.Open(kBan);
    // The stored row has only the code 31, so the variant must be found through its track: EF
    // belongs to the computer invoices.
    sale.ShowRow(0);
    EXPECT_EQ(sale.ckdbFORMAT_CD->CodeName(), B5("銷項電子計算機統一發票"));
    // a booklet of computer invoices too, so that it can be changed
    AddBooklet("31", "EF", "00000000", "00000049");
    TFrmVKRWS123 book;
    book.Open(kBan, B5("測試商行"));
    Activate(book);
    book.ShowRow(0);
    EXPECT_EQ(book.ckdbFORMAT_CD->CodeName(), B5("銷項電子計算機統一發票"));
    answers = {mrYes};
    book.FocusField("PACK_NUM");
    Press(Qt::Key_F3);
    // Comparing the whole list also shows that no other box has appeared since the test began.
    EXPECT_EQ(asked, std::vector<std::string>{B5("您確定要修改資料嗎?")});
}

TEST_F(EntryScreens, AUsedCarVoucherTakesItsSaleAmounts) {
    mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                         {"SERIAL_NO_N7", "0"},
                                         {"FORMAT_CD", "31"},
                                         {"DATA_YYMM_X5", "10207"},
                                         {"INVO_TRACK", "CD"},
                                         {"INVO_B_NO", "00000050"},
                                         {"BUYER_BAN", entrytest::kBuyer},
                                         {"SALE_AMT_N12", "300000"},
                                         {"BUSI_TAX_N10", "15000"},
                                         {"LEVY_TP", "1"}});
    TfrmVKRWS194 car;
    car.Open(kBan);
    Activate(car);
    EXPECT_EQ(car.Text("DATA_YYMM_X5"), "10208");
    ASSERT_TRUE(Focused(car, "INVO_TRACK"));
    // The sale belongs to 10207 while the screen stands at 10208; track and number are enough to
    // find it.
    Key("cd");
    Key("00000050");
    EXPECT_EQ(car.Text("INVO_TRACK"), "CD");
    EXPECT_EQ(car.Text("SALE_AMT"), "300000");
    EXPECT_EQ(car.Text("S_ITEM_TAX"), "15000");
    // typed amounts stay when the number is passed again unchanged
    car.SetText("SALE_AMT", "299000");
    car.FocusField("INVO_NO");
    Key("");
    EXPECT_EQ(car.Text("SALE_AMT"), "299000");
    car.SetText("SALE_AMT", "300000");
    for (const char* t : {"abc-1234", "1020715"})
        Key(t);
    // Return alone passes the two amounts taken from the sale without changing them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // sale amount
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // output tax
    // The figures fit together: 238095 + 11905 = 250000, the purchase price. The small first
    // letter of the owner's number must be stored as a capital, like those of the car number.
    for (const char* t : {"王小明", "a123456789", "1020101", "250000", "238095", "11905", "11905", "1", "1"})
        Key(t);
    car.FocusField("CAR_TYPE");
    Press(Qt::Key_F2);
    EXPECT_EQ(Count("VKRDB1_MOTOPRS", "BAN = '12345675'"), "1")
        << (asked.empty() ? "" : vkr::Big5ToUtf8(asked.back()));
    EXPECT_EQ(FileValue("SELECT CAR_NO || O_C_OWNER_BAN FROM VKRDB1_MOTOPRS"), "ABC-1234A123456789");
    // The grid shows the amounts with their separators, right-aligned.
    std::map<QString, QString> shown;
    // Collecting the cells by column title keeps the checks below independent of the column order.
    for (int c = 0; c < car.DBGrid1->columnCount(); ++c)
        shown[car.DBGrid1->horizontalHeaderItem(c)->text()] = car.DBGrid1->item(0, c)->text();
    EXPECT_EQ(shown[QString::fromUtf8("銷售金額")], "300,000");
    EXPECT_EQ(shown[QString::fromUtf8("購入金額")], "250,000");
    EXPECT_EQ(shown[QString::fromUtf8("進項金額")], "238,095");
    EXPECT_EQ(shown[QString::fromUtf8("車牌號碼")], "ABC-1234");
    // voucher type 5 shows the voucher name
    car.SetText("VOUCH_TP", "5");
    EXPECT_TRUE(car.Edit("OTH_VOUCH_NM")->isVisible());
    car.SetText("VOUCH_TP", "3");
    EXPECT_FALSE(car.Edit("OTH_VOUCH_NM")->isVisible());
}

TEST_F(EntryScreens, BookletsAreKeyedAndAnOverlapIsRefused) {
    TFrmVKRWS123 book;
    book.Open(kBan, B5("測試商行"));
    Activate(book);
    ASSERT_TRUE(Focused(book, "FORMAT_CD"));
    // The short numbers must be stored with eight digits, 00000100 and 00000149. The range holds
    // 149 - 100 + 1 = 50 numbers, which is the pack size typed last.
    for (const char* t : {"31", "cd", "100", "149", "0"})
        Key(t);
    QTest::keyClicks(QApplication::focusWidget(), "50");
    Press(Qt::Key_F2);
    EXPECT_TRUE(asked.empty()) << vkr::Big5ToUtf8(asked.front());
    EXPECT_EQ(FileValue("SELECT INVO_TRACK || INVO_B_NO || INVO_E_NO FROM VKRDB1_BUY_INVO"),
              "CD0000010000000149");
    // a range that starts before the stored one and reaches into it
    book.SetText("INVO_B_NO", "00000050");
    book.SetText("INVO_E_NO", "00000149");
    book.SetText("OVER_MONTH", "0");
    Press(Qt::Key_F2);
    EXPECT_TRUE(Shown("發票號碼重覆輸入"));
    EXPECT_EQ(Count("VKRDB1_BUY_INVO"), "1");
}

TEST_F(EntryScreens, EveryDeleteIsConfirmedOnceWhereverTheRowStands) {
    AddPurchases({"00000001", "00000002", "00000003"});
    TfrmVKRWS111B buy;
    buy.Open(kBan);
    Activate(buy);
    for (int row : {1, 2, 0}) { // a middle row, the last and the first
        SCOPED_TRACE(row);
        buy.ShowRow(row);
        // Read before the deletion, since the same row index may belong to another invoice
        // afterwards.
        const std::string no = buy.CurrentRow().at("INVO_B_NO");
        asked.clear();
        Press(Qt::Key_F4); // answered No
        // Comparing with a list of one text checks the wording and that the box came just once.
        // After No the row remains selected, so the next F4 asks about the same invoice.
        ASSERT_EQ(asked, std::vector<std::string>{B5("您確定要刪除資料嗎?")});
        EXPECT_EQ(Count("VKRDB1_BUYSALE", "INVO_B_NO = '" + no + "'"), "1");
        asked.clear();
        answers = {mrYes};
        Press(Qt::Key_F4);
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(Count("VKRDB1_BUYSALE", "INVO_B_NO = '" + no + "'"), "0");
    }
}

TEST_F(EntryScreens, DebugToolsAskFirstAndTouchOnlyTheTaxpayersRowsOfTheirKind) {
    // The serial number is the first digit of the format put before the format itself: 221, 222
    // and 331. The rows thus have different serials.
    for (const char* row : {"21", "22", "31"})
        mediatest::Insert("VKRDB1_BUYSALE", {{"BAN", kBan},
                                             {"SERIAL_NO_N7", std::string(row, 1) + row},
                                             {"FORMAT_CD", row},
                                             {"SALE_AMT_N12", "1000"},
                                             {"BUSI_TAX_N10", "50"}});
    mediatest::Insert("VKRDB1_BUYSALE",
                      {{"BAN", entrytest::kSeller}, {"SERIAL_NO_N7", "0"}, {"FORMAT_CD", "21"}});
    {
        TfrmVKRWS111B buy; // not in debug mode: no tools
        EXPECT_FALSE(buy.plOther->isVisibleTo(&buy));
    }
    gDebug = true;
    TfrmVKRWS111B buy;
    gDebug = false;
    buy.Open(kBan);
    EXPECT_TRUE(buy.plOther->isVisibleTo(&buy));
    // Two purchases of 1000 with 50 tax each give 2,000.00 and 100.00. The sale of format 31 has
    // the same amounts and must not be added.
    buy.BtnCount->click();
    EXPECT_EQ(asked.back(), B5("銷售額->      2,000.00 稅額->        100.00"));
    buy.SetText("CREDIT_DED_CD", "3");
    buy.BiBnUpdAll->click(); // answered No
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "CREDIT_DED_CD = '3'"), "0");
    answers = {mrYes};
    buy.SetText("CREDIT_DED_CD", "3");
    buy.BiBnUpdAll->click();
    EXPECT_EQ(asked.back(), B5("異動成功!!"));
    // The two rows are the purchases of formats 21 and 22; the sale and the other taxpayer's
    // purchase stay as they were.
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "CREDIT_DED_CD = '3'"), "2");
    answers = {mrYes};
    buy.BiBnDelAll->click();
    EXPECT_EQ(asked.back(), B5("刪除成功!!"));
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "FORMAT_CD LIKE '2%'"), "1"); // another taxpayer's row stays
    EXPECT_EQ(Count("VKRDB1_BUYSALE", "FORMAT_CD = '31'"), "1");
    EXPECT_EQ(buy.edtRecordCount->text(), "0");
}

// The reminder to save comes with the exit question only while something
// typed is unsaved.
TEST_F(EntryScreens, LeavingAsksForTheSaveOnlyWhileSomethingIsUnsaved) {
    const std::string bare = B5("是否確認離開？");
    const std::string remind = bare + "\r" + B5("若有資料尚未存檔請先按新增或修改鍵存檔後再離開!");
    TfrmVKRWS111B buy;
    buy.Open(kBan);
    Activate(buy);
    // Cancel keeps the screen open, so the question can be raised again on the same screen after
    // typing and after saving.
    answers = {mrCancel};
    Press(Qt::Key_F12);
    EXPECT_EQ(asked.back(), bare);
    for (const char* t : {"10207", "21", "1", "ab", "12345678", entrytest::kSeller, "10000", "500"})
        Key(t);
    QTest::keyClicks(QApplication::focusWidget(), "1");
    answers = {mrCancel};
    Press(Qt::Key_F12);
    EXPECT_EQ(asked.back(), remind);
    EXPECT_TRUE(buy.isVisible());
    asked.clear();
    // Saving leaves year-month, format and deduction code in the fields for the next voucher.
    // These must not count as unsaved, so the short question is expected again.
    Press(Qt::Key_F2);
    ASSERT_TRUE(asked.empty()) << vkr::Big5ToUtf8(asked.front());
    ASSERT_EQ(buy.edtRecordCount->text(), "1");
    answers = {mrCancel};
    Press(Qt::Key_F12);
    EXPECT_EQ(asked.back(), bare);
}

// Typing a format code leaves every field where the mouse expects it: the
// marks a format has not are disabled, not taken away.
TEST_F(EntryScreens, ThePurchaseMarksKeepTheirPlaceAcrossFormats) {
    TfrmVKRWS111B buy;
    buy.Open(kBan);
    Activate(buy);
    buy.SetText("FORMAT_CD", "21");
    // Lets pending layout and show events run before the marks are examined.
    QApplication::processEvents();
    EXPECT_TRUE(buy.cckbSUMY_MK->isVisible());
    EXPECT_FALSE(buy.cckbSUMY_MK->isEnabled());
    EXPECT_TRUE(buy.cckbSUMY_MK_B->isVisible());
    EXPECT_FALSE(buy.cckbSUMY_MK_B->isEnabled());
    buy.SetText("FORMAT_CD", "25");
    QApplication::processEvents();
    EXPECT_TRUE(buy.cckbSUMY_MK->isEnabled());
    EXPECT_TRUE(buy.cckbSUMY_MK_B->isEnabled());
}

// The BAN fields of the prompts carry their caption.
TEST_F(EntryScreens, ThePromptsCaptionTheirBanField) {
    TFrmVKRWS110 buy;
    TFrmVKRWS120 sale;
    TFrmVKRWS141 exporter;
    const std::pair<QDialog*, QLineEdit*> prompts[] = {
        {&buy, buy.MaskEdit1}, {&sale, sale.MaskEdit1}, {&exporter, exporter.EdtBAN}};
    for (const auto& [dlg, edit] : prompts) {
        bool captioned = false;
        // A label counts as the caption only if the field is its buddy; the right text beside some
        // other field is not enough.
        for (QLabel* l : dlg->findChildren<QLabel*>())
            captioned = captioned || (l->buddy() == edit && l->text() == QString::fromUtf8("統一編號"));
        EXPECT_TRUE(captioned) << dlg->metaObject()->className();
    }
}

TEST_F(EntryScreens, EachScreenShowsItsHelpTextOrSaysItIsMissing) {
    TfrmVKRWS111B buy;
    TfrmVKRWS121B sale;
    EXPECT_TRUE(asked.empty());
    EXPECT_NE(buy.mmHelp->toPlainText().indexOf(QString::fromUtf8("進項")), -1);
    EXPECT_NE(sale.mmHelp->toPlainText().indexOf(QString::fromUtf8("銷項")), -1);
    // The keys that save, change and leave are shown as the other panels show theirs.
    for (TVoucherForm* f : {static_cast<TVoucherForm*>(&buy), static_cast<TVoucherForm*>(&sale)})
        for (const char* key : {"F2", "F3", "F12"})
            EXPECT_TRUE(f->lbKeys->text().contains(QString::fromLatin1(key))) << key;
    // The two screens above have already loaded their texts, so only the next one meets the bad
    // path. It must report this in one box and leave its help area empty.
    gHelpPath = "/nonexistent-help-folder/";
    TfrmVKRWS111B bare;
    EXPECT_EQ(asked, std::vector<std::string>{B5("無法載入進項資料檔填寫說明檔:\"HELP_Buy.TXT\"")});
    EXPECT_TRUE(bare.mmHelp->toPlainText().isEmpty());
}

TEST_F(EntryScreens, ThePromptsOpenTheScreensOncePerTaxpayer) {
    std::vector<QWidget*> opened;
    // These callbacks play the part of the main window. OpenMdi collects the screens, and
    // BanFormExist searches them by class name and BAN together, so an open purchase screen does
    // not block a sale screen for the same taxpayer.
    vkr::TheEntryHost().OpenMdi = [&](QWidget* w) { opened.push_back(w); };
    vkr::TheEntryHost().BanFormExist = [&](const std::string& cls, const std::string& ban) {
        for (QWidget* w : opened)
            if (cls == w->metaObject()->className() &&
                vkr::QStringToBig5(w->findChild<QLineEdit*>("edBAN")->text()) == ban)
                return true;
        return false;
    };
    {
        TFrmVKRWS110 prompt;
        prompt.MaskEdit1->setText("12345678"); // fails the check digit
        prompt.BitBtn1->click();
        EXPECT_EQ(asked.back(), GetError("ERR2102"));
        prompt.MaskEdit1->setText(kBan);
        prompt.BitBtn1->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_STREQ(opened[0]->metaObject()->className(), "TfrmVKRWS111B");
    }
    {
        TFrmVKRWS110 prompt;
        prompt.MaskEdit1->setText(kBan);
        prompt.Button2->click(); // the purchase screen of this BAN is open: nothing more
        EXPECT_EQ(opened.size(), 1u);
    }
    {
        TFrmVKRWS120 prompt;
        prompt.MaskEdit1->setText(entrytest::kSeller);
        prompt.BitBtn1->click();
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_STREQ(opened[1]->metaObject()->className(), "TfrmVKRWS121B");
    }
    // The screens outlive the prompts that opened them, and the test, which took them over through
    // OpenMdi, has to delete them.
    for (QWidget* w : opened)
        delete w;
}

} // namespace
