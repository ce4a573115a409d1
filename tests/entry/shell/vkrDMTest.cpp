/*
 * Runs the data module through its life: creation with missing or outdated tables, service to the
 * return rules, upgrades, and release. The other tests cover what it offers to screens, such as
 * error messages and their log, remembered folders, forced-save questions, the paid amount on a
 * receipt and slip barcodes. Messages shown to the user are collected in asked and answered from
 * answer, so tests clear or count that list around each call. Several functions read globals such
 * as gLogFile, gDefault and gDATAYM, which must be set beforehand.
 */
#include "DmFixture.h"

#include "Comm/VKRU202.h"
#include "Comm/VkrCommon.h"
#include "entry/shell/vkrDMSlip.h"
#include "platform/vcl/Forms.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "QtTestMain.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <fstream>
#include <sstream>

using dmtest::DataModule;
using vkr::B5;

namespace {

class Module : public DataModule {};

TEST_F(Module, MissingCodeTableIsReportedPerFile) {
    // The fixture's module goes first, so that the table is deleted without a module holding it
    // and the new one meets the gap at its own creation.
    dm.reset();
    vkr::DeleteTableFile(codeFolder + "/VKRDB1_INVOWORD.DB");
    asked.clear();
    // Without data files to install from, the gap stays.
    setenv("VKR_DATA_DIR", (root.Path() + "/nodata").c_str(), 1);
    // A failing ASSERT returns from the test at once; the destructor still removes the variable,
    // so later tests do not look for their data in a missing folder.
    struct Unset {
        ~Unset() { unsetenv("VKR_DATA_DIR"); }
    } unset;
    auto again = std::make_unique<TdmVKR>();
    // The user is told, then building the invoice tracks fails on the table.
    EXPECT_THROW(again->dmVKRCreate(), EDatabaseError);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(B5("找不到資料檔:")), std::string::npos);
    EXPECT_NE(asked[0].find("VKRDB1_INVOWORD.DB"), std::string::npos);
}

TEST_F(Module, NewerShippedDataAreLoadedAtCreation) {
    dm.reset();
    dmtest::Exec("VKRCODE", "INSERT INTO VKRDB1_APPLYER (BAN) VALUES ('10000009')");
    dmtest::Exec("VKRCODE", "DELETE FROM VKRDB1_ERROR");
    // With version 0 the shipped data count as newer and are loaded. The emptied error table is
    // filled again, while the taxpayer added above must survive the load.
    dmtest::Exec("VKRCODE", "UPDATE VKRDB0_DATA_VERSION SET VERSION = 0");
    auto again = std::make_unique<TdmVKR>();
    again->dmVKRCreate();
    EXPECT_EQ(GetError("ERR2208"), B5("(ERR2208)查無資料！"));
    EXPECT_NE(GetBanRec("10000009"), nullptr);
}

TEST_F(Module, ExceptionTextsAndLogLines) {
    // A known phrase is found anywhere in the message, and a recognised input error loses its
    // original wording. Other errors keep it behind a general heading. The log line always holds
    // the class name and the untouched message.
    struct Case {
        std::string message;
        std::string shown;
    } cases[] = {
        {"Access violation at address 0",
         B5("系統錯誤：記憶體存取違規\r原錯誤訊息為：") + "Access violation at address 0"},
        {"read: Access violation", B5("系統錯誤：記憶體存取違規\r原錯誤訊息為：") + "read: Access violation"},
        {"Invalid input value.  Use escape key to abandon changes", B5("輸入格式有誤，請按Escape放棄改變")},
        {"Key violation.", B5("系統錯誤：不明原因之系統錯誤\r原錯誤訊息為：") + "Key violation."},
    };
    for (const auto& c : cases) {
        auto r = vkr::DescribeException(EDatabaseError(c.message));
        EXPECT_EQ(r.Shown, c.shown);
        EXPECT_EQ(r.LogLine, "EDatabaseError:" + c.message);
    }

    gLogFile = root.Path() + "/VKRLOG.TXT";
    // The file is created empty because the handler writes only to a log that exists.
    std::ofstream(gLogFile).close();
    asked.clear();
    // A cancel is the user's own choice, so it is neither shown nor logged; the search for "stop"
    // below confirms the second part.
    onVkrExcept(EVkrCancel("stop"));
    EXPECT_TRUE(asked.empty());
    onVkrExcept(EVkrErr("no data"));
    ASSERT_EQ(asked.size(), 1u);
    std::ifstream in(gLogFile);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("EVkrErr:no data"), std::string::npos);
    EXPECT_EQ(log.str().find("stop"), std::string::npos);
    // Searching backwards from position 0 can only match at the start, so this tests that the line
    // begins with the bracketed prefix.
    EXPECT_EQ(log.str().rfind("[", 0), 0u);
    EXPECT_NE(log.str().find(B5("]：EVkrErr:no data\r\n")), std::string::npos);

    // No log file: the message is shown, nothing is written.
    gLogFile = root.Path() + "/missing.log";
    onVkrExcept(EVkrErr("no log"));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(gLogFile));
    // A log that cannot be written does not raise from the handler.
    gLogFile = root.Sub("log-is-a-folder");
    EXPECT_NO_THROW(onVkrExcept(EVkrErr("unwritable log")));
    EXPECT_EQ(asked.size(), 3u);
    gLogFile.clear();
}

// A module created the normal way serves the return rules' statistics and
// tax rates; once it is gone the rules say so instead of reading through it.
TEST_F(Module, CreatedModuleServesTheReturnRules) {
    dmtest::Exec("VKRWIN", "CREATE TABLE VKRDB2_STAT (BAN Char(8), FORMAT_CD Char(2), LEVY_TP Char(1),"
                           " CREDIT_DED_CD Char(1), SP_TAX_RATE Char(1), PCTS_MODE Char(1),"
                           " P_S_ITEM_NUMS Char(8), TXL_S_AMT Numeric, TXL_TAX Numeric, ZTX_AMT Numeric,"
                           " XMP_AMT Numeric, REFUND_TOTAL Numeric)");
    dmtest::Exec("VKRWIN",
                 "INSERT INTO VKRDB2_STAT (BAN, FORMAT_CD, LEVY_TP, P_S_ITEM_NUMS, TXL_S_AMT, TXL_TAX)"
                 " VALUES ('12345675', '31', '1', '1', 1000, 50)");
    // Format AU is kept apart from the ordinary vouchers: its 300 and 15 must arrive in boxes 36
    // and 37, which are filled by a separate step.
    dmtest::Exec("VKRWIN",
                 "INSERT INTO VKRDB2_STAT (BAN, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, P_S_ITEM_NUMS, TXL_S_AMT,"
                 " TXL_TAX) VALUES ('12345675', 'AU', '1', '1', '1', 300, 15)");
    AddApplyer("12345675", "111111111", "1", "0");
    TRtn v = GetStat(1, {"12345675"}, false);
    ASSERT_GE(v.size(), 40u);
    EXPECT_EQ(v[1], 1000);
    EXPECT_EQ(v[2], 50);
    EXPECT_EQ(v[36], 300);
    EXPECT_EQ(v[37], 15);
    EXPECT_NO_THROW(VKRU202::Initax());
    EXPECT_NEAR(gTax[0], 0.05, 1e-9);

    // Releasing the module must also withdraw it as the source of the rules; a pointer left behind
    // would be read after its object is gone.
    dm.reset();
    EXPECT_THROW(GetStat(1, {"12345675"}, false), EVkrErr);
}

// The upgrades reach the module's own period folder, period and taxpayer
// table, at a start and at a period change.
TEST_F(Module, UpgradesRunOnTheModulesTables) {
    // The condition 1 = 2 returns no rows, yet opening the query still brings the column list that
    // FindField searches.
    auto hasColumn = [](const char* table, const char* column) {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add(std::string("SELECT * FROM ") + table + " WHERE 1 = 2");
        q.Open();
        return q.FindField(column) != nullptr;
    };
    CreateVKRDB1ATBANKPAYTable(); // made by the period choice
    // Puts the table back to a layout without the column, so that its return proves that the
    // upgrade ran.
    dmtest::Exec("VKRWIN", "ALTER TABLE VKRDB1_BUYSALE DROP PUB_INVO_MK");
    ASSERT_FALSE(hasColumn("VKRDB1_BUYSALE", "PUB_INVO_MK"));
    // This period triggers the renumbering of tax offices. It replaces the first four digits, 0501
    // by 0808, and keeps the rest: 050112345 becomes 080812345.
    gDATAYM = "10012";
    AddApplyer("11111111", "050112345", "1", "0", "", "E");
    dm->tbApplyer.Open();
    asked.clear();
    vkr::RunStartUpgrades(*dm);
    EXPECT_TRUE(hasColumn("VKRDB1_BUYSALE", "PUB_INVO_MK"));
    EXPECT_EQ(asked.size(), 1u); // the tax-office renumbering of 10012
    EXPECT_EQ(GetBanRec("11111111")->LOSN, "080812345");

    dmtest::Exec("VKRWIN", "ALTER TABLE VKRDB1_BUYSALE DROP PUB_INVO_MK");
    vkr::RunPeriodChangeUpgrades(*dm);
    EXPECT_TRUE(hasColumn("VKRDB1_BUYSALE", "PUB_INVO_MK"));
    gDATAYM = "10208";
}

TEST_F(Module, UploadGate) {
    std::string key, now;
    ctx.OsVersionKey = [&] { return key; };
    ctx.Clock = [&] { return now; };
    // A notice is expected both when the system is only warned and when it is blocked; the result
    // alone tells them apart. The limit is exclusive: 08:00 still passes and 08:01 does not.
    struct Case {
        const char* key;
        const char* now;
        bool blocked;
        size_t notices;
    } cases[] = {
        {"2-6.1.7600", "202401010000", false, 0}, // Windows 7 passes silently
        {"", "202401010000", false, 0},
        {"2-6.0.6002_Service_Pack_2", "201808200800", false, 1}, // still only warns at 08:00
        {"2-6.0.6002_Service_Pack_2", "201808200801", true, 1},
        {"1-4.10.2222", "203001010000", true, 1},
        {"1-4.10.1998", "203001010000", false, 0}, // Windows 98 first edition passes
    };
    for (const auto& c : cases) {
        key = c.key;
        now = c.now;
        asked.clear();
        EXPECT_EQ(dm->FnChkOSandIfOverDay20180820AM08(), c.blocked) << c.key << " " << c.now;
        EXPECT_EQ(asked.size(), c.notices) << c.key;
    }
}

TEST_F(Module, RememberedFolders) {
    EXPECT_EQ(GetOwnerPath(2), "");
    std::string media = root.Sub("media");
    SetOwnerPath(media, 2);
    SetOwnerPath(root.Sub("db"), 1);
    // Only kinds 1 and 2 are remembered here; a path set for kind 3 is dropped and reads back as
    // empty.
    SetOwnerPath("/elsewhere", 3);
    EXPECT_EQ(GetOwnerPath(2), media);
    EXPECT_EQ(GetOwnerPath(1), root.Path() + "/db");
    EXPECT_EQ(GetOwnerPath(3), "");
    // A remembered folder is checked when it is asked for, so one that has since vanished reads as
    // empty.
    std::filesystem::remove_all(media);
    EXPECT_EQ(GetOwnerPath(2), "");

    // "Get" returns the fourth argument when the entry is missing, and "Set" returns its own name
    // after storing. A word that is neither comes back unchanged.
    EXPECT_EQ(SGINIFile("BIN\\TmpBAN.ini", "BAN", "Last", "none", "Get"), "none");
    EXPECT_EQ(SGINIFile("BIN\\TmpBAN.ini", "BAN", "Last", "12345675", "Set"), "Set");
    EXPECT_EQ(SGINIFile("BIN\\TmpBAN.ini", "BAN", "Last", "none", "Get"), "12345675");
    EXPECT_EQ(SGINIFile("BIN\\TmpBAN.ini", "BAN", "Last", "x", "Peek"), "Peek");

    // On a data root without its settings folder the first setting makes it
    // (the purchase/sale check notes each checked taxpayer there).
    std::filesystem::remove_all(GetALLUSERSPROFILEPath() + "BIN");
    EXPECT_EQ(SGINIFile("BIN\\TmpBAN.ini", "210BAN", "12345675", "N", "Set"), "Set");
    EXPECT_EQ(SGINIFile("BIN\\TmpBAN.ini", "210BAN", "12345675", "none", "Get"), "N");

    gDefault = "/media/default/";
    // A caption of blanks only gives way to the default folder; any other text is used as it
    // stands.
    EXPECT_EQ(DefaultPathCaption("   "), gDefault);
    EXPECT_EQ(DefaultPathCaption("/a/"), "/a/");
}

TEST_F(Module, FolderLabel) {
    // Qt needs an application object before a widget can be made, so this must come ahead of the
    // label.
    vkrtest::SharedApp();
    QLabel label;
    gDefault = "/media/default/";
    dm->PdShowDefaultPath(&label, true, "  ");
    EXPECT_EQ(label.text(), QString("/media/default/"));
    EXPECT_FALSE(label.isHidden());
    // The flag decides visibility alone: the text is replaced even while the label is being
    // hidden.
    dm->PdShowDefaultPath(&label, false, "/media/other/");
    EXPECT_EQ(label.text(), QString("/media/other/"));
    EXPECT_TRUE(label.isHidden());
}

TEST_F(Module, ForcedSaveQuestionsOfTheTaxRule) {
    // Yes is the standing answer, so a false below means that the code offers no forced save: -29
    // and -40 merely report, while -12, -39 and -36 ask and follow the answer.
    answer = mrYes;
    EXPECT_TRUE(Show_Error(-12));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("[營業稅額]輸入資料有誤,是否強迫存檔?"));
    EXPECT_TRUE(Show_Error(-39));
    EXPECT_EQ(asked[1], B5("[稅額誤差在10元以內]請檢視輸入資料,是否強迫存檔?"));
    EXPECT_FALSE(Show_Error(-29));
    EXPECT_EQ(asked[2], B5("[稅額]輸入資料有誤"));
    EXPECT_FALSE(Show_Error(-40));
    EXPECT_EQ(asked[3], B5("輸入資料有誤"));
    answer = mrNo;
    EXPECT_FALSE(Show_Error(-36));
}

TEST_F(Module, FloatFieldsOfQueriesGetWidth14) {
    dmtest::Exec("VKRWIN", "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, SALE_AMT_N12) VALUES ('1', 1, 5)");
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT BAN, SALE_AMT_N12 FROM VKRDB1_BUYSALE");
    q.Open();
    // Must follow Open, since the widths are set on the fields of the open query. Text fields keep
    // their own width, and a table instead of a query raises EInvalidCast.
    SetBigFieldWidth(q);
    EXPECT_EQ(q.FieldByName("SALE_AMT_N12")->DisplayWidth(), 14);
    EXPECT_NE(q.FieldByName("BAN")->DisplayWidth(), 14);
    TTable t;
    t.DatabaseName = "VKRWIN";
    t.TableName = "VKRDB1_BUYSALE";
    EXPECT_THROW(SetBigFieldWidth(t), EInvalidCast);
}

TEST_F(Module, PaidTaxOfTheReceipt) {
    TCustomInfoParsing fp;
    fp.FieldDefs()->Add("ID_TP", 1);
    fp.FieldDefs()->Add("PAID_TAX_N10", 10);
    std::string value, unit;
    fp.SetPlainText("w000000000{");
    SetMoney(value, unit, fp);
    EXPECT_EQ(value, "0");
    EXPECT_EQ(unit, B5("元"));
    // The leading type decides how zero is shown: "w" prints 0 with its unit, while "C" prints a
    // note that the amount actually paid applies and clears the unit left from the call before.
    fp.SetPlainText("C000000000{");
    SetMoney(value, unit, fp);
    EXPECT_EQ(value, B5("依實際繳款金額為準"));
    EXPECT_EQ(unit, "");
    // The closing "G" is a 7 with a plus sign, so 000123456G reads as 1234567 and is shown with
    // separators.
    fp.SetPlainText("A000123456G");
    SetMoney(value, unit, fp);
    EXPECT_EQ(value, "1,234,567");
    EXPECT_EQ(unit, B5("元"));
}

TEST_F(Module, SlipBarcodePictures) {
    QImage pic;
    DrawPSBarcode_1(pic, "1234");
    EXPECT_EQ(pic.size(), QSize(142, 142));
    DrawPSBarcode_2(pic, "1234");
    EXPECT_EQ(pic.size(), QSize(276, 272));
    DrawPSBarcode_3(pic, "1234");
    EXPECT_EQ(pic.size(), QSize(220, 220));
    EXPECT_EQ(dm->psBarcode.Text, "1234");
    // A slip text needs more modules than the first picture is wide: the
    // picture widens so that every bar, with a white margin, stays on it.
    DrawPSBarcode_1(pic, "0704156AE");
    EXPECT_GT(pic.width(), 142);
    EXPECT_EQ(pic.height(), 142);
    auto whiteColumn = [&pic](int x) {
        for (int y = 0; y < pic.height(); ++y)
            if (pic.pixel(x, y) != qRgb(255, 255, 255)) return false;
        return true;
    };
    // The outer ten columns on both sides must stay white, and the first bar begins exactly at
    // column 10; a wider margin would fail the check after the loop.
    for (int x : {0, 9, pic.width() - 10, pic.width() - 1})
        EXPECT_TRUE(whiteColumn(x)) << x;
    EXPECT_FALSE(whiteColumn(10));
    // A slip text carries the slip's own check code; the barcode adds the
    // symbology's check character after it.
    EXPECT_EQ(BillCheckCode({"A1"}), "B");
    EXPECT_EQ(BillCheckCode({"99", "99"}), "0");
    DrawPSBarcode_1(pic, "A1" + BillCheckCode({"A1"}));
    EXPECT_EQ(dm->psBarcode.EncodedText(), "A1BM"); // 10 + 1 + 11 = 22 is "M"
    // Painting again leaves only the second barcode.
    QImage first = pic;
    DrawPSBarcode_1(pic, "99");
    EXPECT_NE(pic, first);
    // A reference painted straight onto a fresh picture. Equality with it shows that no bars of
    // the longer text remain and that the width went back to 142.
    QImage direct(142, 142, QImage::Format_RGB32);
    {
        // The painter lives in its own block so that it has finished with the picture before the
        // comparison.
        QPainter p(&direct);
        vkr::TPsBarcode bc;
        bc.Text = "99";
        vkr::PaintBarCode(p, direct.rect(), bc);
    }
    EXPECT_EQ(pic, direct);
}

TEST_F(Module, HandlerOfTheEventLoop) {
    vkr::InstallExceptionHandler();
    asked.clear();
    Application.HandleException(nullptr, EVkrCancel("stop"));
    EXPECT_TRUE(asked.empty());
    // An exception from outside the program's own classes takes the same path and gets the same
    // wording.
    Application.HandleException(nullptr, std::runtime_error("Access violation at 0"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("系統錯誤：記憶體存取違規\r原錯誤訊息為：") + "Access violation at 0");
    // Application outlives the test, so the handler is removed to keep it from catching errors of
    // later ones.
    Application.OnException = nullptr;
}

} // namespace
