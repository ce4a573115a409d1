// The taxpayer and agent screens offscreen on real code tables: field and
// save checks, head office and branches, what is shown for which code, key
// violations, query mode, deleting, the fingerprints after a saved change,
// and the agent's row.

#include "DatabaseFiles.h"
#include "entry/master/screens/VKRWS101B.h"
#include "entry/master/screens/VKRWS102.h"
#include "entry/master/screens/VKRWS171B.h"

#include "Comm/VkrCommonDates.h"
#include "QtTestMain.h"
#include "entry/shell/DmFixture.h"
#include "entry/shell/main/Workspace.h"
#include "platform/win/Registry.h"

#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using vkr::B5;

namespace {

using vkrtest::FileValue;

// Valid numbers that differ in their last two digits. The screens test the check digit, so a
// made-up number would be refused before the rule under test is reached. 10000008, one below kBan,
// is the failing example used further down.
constexpr const char* kBan = "10000009";
constexpr const char* kHead = "10000079";

// Owns whichever screen a test opens and gives each test its own registry folder and a fixed date.
// Tests read `asked`, the messages shown so far, and set `answer`, the reply that the next
// question gets.
class Screens : public dmtest::DataModule {
protected:
    // The folder and the date are set before the base class starts, so anything it starts already
    // sees them. The third argument of setenv replaces a value left by an earlier test. The date
    // is year 113, month 12, day 27, the text later expected in UPD_DATE.
    void SetUp() override {
        setenv("VKR_REGISTRY_DIR", root.Sub("registry").c_str(), 1);
        gSysDate = "1131227";
        dmtest::DataModule::SetUp();
    }
    // The screens hold open queries on the test database, so they are destroyed before the base
    // class takes its part down. Deleting a null pointer does nothing, which covers tests that
    // open one screen or none.
    void TearDown() override {
        delete taxpayer;
        delete agent;
        dmtest::DataModule::TearDown();
    }
    // The fixture keeps the pointer and deletes the screen, so a test calls this once and does not
    // delete the result. Add rows to the table before the call if the screen is to stand on them
    // when it opens.
    TFrmVKRWS101B* OpenTaxpayer() {
        taxpayer = new TFrmVKRWS101B;
        taxpayer->show();
        asked.clear(); // the help file is not installed here
        return taxpayer;
    }
    // A complete, valid new taxpayer on the cleared screen.
    void KeyValid(TFrmVKRWS101B* f, const std::string& ban = kBan) {
        // Clearing first removes what the previous case left, such as an agent number or a head
        // office, so a case that calls this again starts from the same values.
        f->KDBPanel1->DBClear();
        f->edBAN->SetText(ban);
        f->edBAN_NM->SetText(B5("測試公司"));
        f->edVAT_LOSN->SetText("010000000");
        f->cbVAT_FLG_MODE->SetCodeID("1");
        // Code 0 means no head office is involved, so the head office number may stay empty. Cases
        // about branches change this code afterwards.
        f->cbTOTAL_PAID_MK->SetCodeID("0");
        f->cbHSN_CD->SetCodeID("C");
        f->edAGENT_TEL_AREA->SetText("02");
        f->edAGENT_TEL->SetText("12345678");
        // Code 1 is filing on one's own, for which no certificate number is needed. Code 2 without
        // one is refused.
        f->cbDECL_MK->SetCodeID("1");
        f->edDECLNT->SetText("Lin");
        f->edDECLNT_TEL_AREA->SetText("02");
        f->edDECLNT_TEL->SetText("87654321");
    }
    // Reads one value back from the code database's files, not from the screen's own dataset, so
    // it shows what was really written. Text comes back as UTF-8 and a null column as "<null>".
    std::string Code(const std::string& sql) { return FileValue(codeFolder, sql); }
    // True while both keys exist. A test that expects false is therefore satisfied when one of
    // them is gone; the values below the keys are not looked at.
    bool FingerprintsThere() {
        vkr::Registry reg;
        return reg.KeyExists(std::string(vkr::kVkrKey) + "\\UploadCRC") &&
               reg.KeyExists(std::string(vkr::kVkrKey) + "\\CRC");
    }
    // Creates both keys with one value named after the taxpayer. The content is arbitrary, because
    // the tests ask whether the keys exist and never read the value.
    void MakeFingerprints() {
        vkr::Registry reg;
        for (const char* k : {"\\UploadCRC", "\\CRC"}) {
            reg.OpenKey(std::string(vkr::kVkrKey) + k, true);
            reg.WriteString("10000009", "1A2B3C4D");
            reg.CloseKey();
        }
    }

    // Null until a test opens the screen; TearDown deletes both.
    TFrmVKRWS101B* taxpayer = nullptr;
    TfrmVKRWS171B* agent = nullptr;
};

// Follows two appends from the keyed fields to the table, the record count, the status text and
// the grid.
TEST_F(Screens, ValidTaxpayerIsWrittenWithTodayAndUncheckedHeadOfficeBox) {
    auto* f = OpenTaxpayer();
    KeyValid(f);
    // The box is ticked although code 0 hides it. The row must still get N, so a tick the user
    // cannot see does not reach the table.
    f->chkPS_TO_HEAD_MK->setCheckState(Qt::Checked); // hidden under code 0
    f->KDBPanel1->DBAppend();
    EXPECT_EQ(Code("SELECT BAN_NM_X30 FROM VKRDB1_APPLYER WHERE BAN = '10000009'"), "測試公司");
    // The columns are joined so that one comparison covers them: 010000000, then C, 0, N and
    // 1131227. The N is the ticked box from above, and the date is gSysDate.
    EXPECT_EQ(
        Code(
            "SELECT VAT_LOSN_X9 || HSN_CD || TOTAL_PAID_MK || PS_TO_HEAD_MK || UPD_DATE FROM VKRDB1_APPLYER"),
        "010000000C0N1131227");
    EXPECT_EQ(f->edtRecordCount->text(), "1");
    EXPECT_EQ(f->StateText(2),
              B5("修正此檔後,若存在已登錄完竣之進銷項與申報書資料,需再執行營業人基本資料轉換作業"));
    // An append leaves the fingerprints alone.
    MakeFingerprints();
    // A second number is needed because kBan is already in the table and would end in a key
    // violation.
    KeyValid(f, "10000004");
    f->KDBPanel1->DBAppend();
    EXPECT_TRUE(FingerprintsThere());
    EXPECT_EQ(Code("SELECT COUNT(*) FROM VKRDB1_APPLYER"), "2");
    // The grid shows the county's name, and the declarant's area code once.
    ASSERT_EQ(f->grid->columnCount(), 23);
    EXPECT_EQ(f->grid->horizontalHeaderItem(4)->text(), QString::fromUtf8("縣市"));
    EXPECT_EQ(f->grid->item(0, 4)->text(), QString::fromUtf8("基隆市"));
    EXPECT_EQ(f->grid->horizontalHeaderItem(19)->text(), QString::fromUtf8("電話區碼"));
}

// Each case starts from a valid taxpayer and spoils one thing, so the first message shown must
// belong to that fault. The table must stay without a new row.
TEST_F(Screens, EachFieldErrorRefusesTheSave) {
    // The arguments that matter here are filing mode 2 and consolidated code 0. The code makes the
    // last case fail, and the mode is what the screen takes over all the same.
    AddApplyer(kHead, "010000000", "2", "0"); // a head office that is no consolidated filer
    struct Case {
        const char* what;
        std::function<void(TFrmVKRWS101B*)> change;
        std::string want;
    } cases[] = {
        {"check digit", [](auto* f) { f->edBAN->SetText("10000008"); }, GetError("ERR2102")},
        {"agent id", [](auto* f) { f->edAGENT_BAN_IDN->SetText("A12345678"); },
         B5("代理人") + GetError("ERR2116").substr(9)},
        {"declarant id", [](auto* f) { f->edDECLNT_IDN->SetText("A123456788"); }, GetError("ERR2115")},
        {"certificate",
         [](auto* f) {
             f->cbDECL_MK->SetCodeID("2");
             f->edDECLNT_CER->SetText("");
         },
         B5("非自行申報者，代理申報人證書(登錄)字號不得為空白！")},
        {"tax registration number", [](auto* f) { f->edVAT_LOSN->SetText("990000000"); },
         GetError("ERR2103")},
        // A county of which the code data holds no tax office: the code data
        // is named, not the number.
        {"county without tax offices",
         [](auto* f) {
             // The deletion lasts for the rest of the test. The later cases are not disturbed,
             // because they use county C, whose offices are still there.
             dmtest::Exec("VKRCODE", "DELETE FROM VKRDB1_CODE WHERE KIND = 'OR' AND ID LIKE 'G%'");
             f->cbHSN_CD->SetCodeID("G");
             f->edVAT_LOSN->SetText("360000000");
         },
         CodeDataLacksMessage(B5("此縣市（G）的稽徵機關"))},
        {"head office missing",
         [](auto* f) {
             // The code is set before the number, since choosing a code that has no head office
             // empties that field.
             f->cbTOTAL_PAID_MK->SetCodeID("2");
             f->edHEAD_BAN->SetText("");
         },
         B5("[總機構統編]") + GetError("ERR2107")},
        {"head office unknown",
         [](auto* f) {
             f->cbTOTAL_PAID_MK->SetCodeID("2");
             // This number passes the check digit but has no row in the table, so the lookup is
             // what fails and not the number itself.
             f->edHEAD_BAN->SetText("10000004");
         },
         B5("[總機構統編]") + GetError("ERR2100")},
        {"head office not consolidated",
         [](auto* f) {
             f->cbTOTAL_PAID_MK->SetCodeID("2");
             f->edHEAD_BAN->SetText(kHead);
         },
         GetError("ERR2005")},
    };
    auto* f = OpenTaxpayer();
    // The messages are cleared after the change and before the append, so asked[0] comes from
    // saving. Choosing a code can itself bring up a message.
    for (const Case& c : cases) {
        KeyValid(f);
        c.change(f);
        asked.clear();
        f->KDBPanel1->DBAppend();
        ASSERT_FALSE(asked.empty()) << c.what;
        EXPECT_EQ(asked[0], c.want) << c.what;
        // The head office row was put there by the test and is left out of the count.
        EXPECT_EQ(Code("SELECT COUNT(*) FROM VKRDB1_APPLYER WHERE BAN <> '10000079'"), "0") << c.what;
    }
    // The failing head office still lends its filing mode.
    EXPECT_EQ(f->cbVAT_FLG_MODE->CodeID(), "2");
    // The check passes for blanks, a national ID and a BAN.
    for (const char* ok : {"   ", "A123456789", "10000004"}) {
        KeyValid(f);
        f->edAGENT_BAN_IDN->SetText(ok);
        asked.clear();
        f->KDBPanel1->DBAppend();
        EXPECT_TRUE(asked.empty()) << ok << (asked.empty() ? "" : asked[0]);
        // The row is removed again because the next value is saved under the same kBan and would
        // otherwise be a duplicate. Deleting needs a Yes; afterwards the answer goes back to mrOk
        // for the next append.
        f->KDBPanel1->ResetData();
        answer = mrYes;
        f->KDBPanel1->DBDelete();
        answer = mrOk;
    }
}

// The branch is keyed with mode 1 and no marks, yet the saved row carries the head office's
// values. They are taken from the head office row and not from what the user typed.
TEST_F(Screens, BranchTakesTheHeadOfficesModeAndMarks) {
    AddApplyer(kHead, "010000000", "2", "1");
    // No WHERE is needed while the head office is the table's one row. Both marks are set to Y so
    // that a copied value can be told from the branch's own.
    dmtest::Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET DCRD_MK = 'Y', PS_TO_HEAD_MK = 'Y'");
    auto* f = OpenTaxpayer();
    KeyValid(f);
    f->cbTOTAL_PAID_MK->SetCodeID("2");
    f->edHEAD_BAN->SetText(kHead);
    f->KDBPanel1->DBAppend();
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : asked[0]);
    // Read as mode 2, marks Y and Y, then head office 10000079.
    EXPECT_EQ(Code("SELECT VAT_FLG_MODE || DCRD_MK || PS_TO_HEAD_MK || HEAD_BAN FROM VKRDB1_APPLYER "
                   "WHERE BAN = '10000009'"),
              "2YY10000079");
}

// Works on the fields alone and saves nothing. The screen has to be shown, because Qt reports a
// child of a hidden window as not visible.
TEST_F(Screens, ConsolidatedCodeDecidesTheHeadOfficeFields) {
    auto* f = OpenTaxpayer();
    KeyValid(f);
    struct Case {
        const char* code;
        bool box, number;
    } cases[] = {{"0", false, false}, {"1", true, false}, {"2", true, true}};
    for (const Case& c : cases) {
        // Every pass goes through code 2 and types a number first. Otherwise the field would
        // already be empty and hidden for code 0, and the test could not see the change taking
        // effect.
        f->cbTOTAL_PAID_MK->SetCodeID("2");
        f->edHEAD_BAN->SetText("10000079");
        f->cbTOTAL_PAID_MK->SetCodeID(c.code);
        EXPECT_EQ(f->chkPS_TO_HEAD_MK->isVisible(), c.box) << c.code;
        EXPECT_EQ(f->edHEAD_BAN->isVisible(), c.number) << c.code;
        EXPECT_EQ(f->CaptionOf(f->edHEAD_BAN)->isVisible(), c.number) << c.code;
        // The number survives under code 2 and is emptied under 0 and 1, so a hidden head office
        // cannot be saved by accident.
        EXPECT_EQ(f->edHEAD_BAN->Text().empty(), !c.number) << c.code;
    }
    // A head office whose branches file with it hears what that needs.
    f->cbTOTAL_PAID_MK->SetCodeID("1");
    asked.clear();
    // click() acts like the user and raises the notice. The list was cleared just before, since
    // changing the code may have added to it.
    f->chkPS_TO_HEAD_MK->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(B5("須向所在地國稅局申請核准")), std::string::npos);
    // Filing on one's own empties and disables the certificate number.
    f->cbDECL_MK->SetCodeID("2");
    // Code 2 opens the field so that it holds something; going back to code 1 must then both empty
    // and disable it.
    f->edDECLNT_CER->SetText("A1");
    EXPECT_TRUE(f->edDECLNT_CER->isEnabled());
    f->cbDECL_MK->SetCodeID("1");
    EXPECT_FALSE(f->edDECLNT_CER->isEnabled());
    EXPECT_EQ(f->edDECLNT_CER->Text(), "");
}

// The row is already in the table, and the keyed values pass the field checks, so the insert
// itself fails on the key. The screen turns that into one message, and the table still holds one
// row.
TEST_F(Screens, ExistingBanSaysKeyViolation) {
    AddApplyer(kBan, "010000000", "1", "0", "", "C");
    auto* f = OpenTaxpayer();
    KeyValid(f);
    f->KDBPanel1->DBAppend();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("鍵值重複.\r此筆資料可能已經存在,\r請執行修改功能修改該筆資料"));
    EXPECT_EQ(Code("SELECT COUNT(*) FROM VKRDB1_APPLYER"), "1");
}

// Covers three updates in a row on the same record: one refused, one without any change and one
// with a new tax registration number. The keys must outlive the first and be gone after each of
// the other two.
TEST_F(Screens, SavedChangeClearsTheFingerprintsOnlyWhenWritten) {
    AddApplyer(kBan, "010000000", "1", "0", "", "C", B5("舊名"));
    // AddApplyer leaves these required fields empty. They are filled here so that an update is
    // stopped by the fault under test and not by a missing telephone number or declarant.
    dmtest::Exec("VKRCODE",
                 "UPDATE VKRDB1_APPLYER SET AGENT_TEL_NO = '1', DECLNT_TEL_NO = '2', DECL_MK = '1', "
                 "DECLNT = 'x', AGENT_TEL_AREA_NO = '02', DECLNT_TEL_AREA_NO = '02'");
    auto* f = OpenTaxpayer();
    // The updates below act on the row the screen stands on, so the test stops here if it opened
    // elsewhere.
    ASSERT_EQ(f->edBAN->Text(), kBan);
    // A refused update leaves them.
    MakeFingerprints();
    f->edVAT_LOSN->SetText("990000000");
    f->KDBPanel1->DBUpdate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], GetError("ERR2103"));
    EXPECT_TRUE(FingerprintsThere());
    // The refused update did not stamp the row either: the date is still null, as AddApplyer left
    // it.
    EXPECT_EQ(Code("SELECT UPD_DATE FROM VKRDB1_APPLYER"), "<null>");
    // An update that changes nothing still asks for new checks.
    asked.clear();
    // Puts the stored number back in place of 990000000, so the next update carries no change at
    // all. It still stamps the date and removes the keys.
    f->KDBPanel1->ResetData();
    f->KDBPanel1->DBUpdate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("注意:營業人基本資料已變更，已審核過的資料皆須重新審核才能上傳 !!"));
    EXPECT_FALSE(FingerprintsThere());
    EXPECT_EQ(Code("SELECT UPD_DATE FROM VKRDB1_APPLYER"), "1131227");
    // A new tax registration number points to the number change.
    MakeFingerprints();
    // The keys are made anew because the last update removed them. Without this step the final
    // check would pass even if this update cleared nothing.
    asked.clear();
    f->edVAT_LOSN->SetText("010000001");
    f->KDBPanel1->DBUpdate();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(B5("營業人基本資料轉換")), std::string::npos);
    EXPECT_FALSE(FingerprintsThere());
    // OldData has moved on to the number just saved, which is what a later change has to be
    // measured against.
    EXPECT_EQ(f->OldData, "010000001");
}

// The searched value contains a quote, which works only if the typed text reaches the database as
// a parameter and not as part of the SQL.
TEST_F(Screens, QueryBindsTypedValuesAndFallsBackToAllRows) {
    AddApplyer(kBan, "010000000", "1", "0", "", "C");
    AddApplyer("10000004", "010000001", "1", "0", "", "C");
    // The value is bound here as well, since its quote would end a literal written into the
    // statement.
    dmtest::Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET DECLNT_CER = :p0 WHERE BAN = :p1", {"No.1'A", kBan});
    auto* f = OpenTaxpayer();
    // Emptying the fields leaves the certificate number as the one condition. Left as they were,
    // the values of the displayed row would narrow the search too.
    f->KDBPanel1->DBClear();
    f->edDECLNT_CER->SetText("No.1'A");
    ASSERT_EQ(f->edDECLNT_CER->Text(), "No.1'A");
    f->KDBPanel1->DBQuery();
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : asked[0]);
    EXPECT_TRUE(f->KDBPanel1->InQuery());
    EXPECT_EQ(f->qry.RecordCount(), 1);
    EXPECT_EQ(f->edBAN->Text(), kBan);
    // Leaving query mode brings the other row back, so the count goes from 1 to 2.
    f->KDBPanel1->SetInQuery(false);
    EXPECT_EQ(f->qry.RecordCount(), 2);
    // Nothing found: the error text, and every row again.
    f->KDBPanel1->DBClear();
    // Pasted into the statement this text would be true for all rows. As a bound value it matches
    // none, so the screen reports nothing found and leaves query mode by itself.
    f->edDECLNT_CER->SetText("x' OR '1'='1");
    f->KDBPanel1->DBQuery();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], GetError("ERR2208"));
    EXPECT_FALSE(f->KDBPanel1->InQuery());
    EXPECT_EQ(f->qry.RecordCount(), 2);
}

// Two places can ask before a delete: the screen at the ends of the table and the panel in
// between. The test visits both positions and expects one question in each.
TEST_F(Screens, DeleteIsConfirmedOnce) {
    for (const char* ban : {"10000009", "10000004", "10000079"})
        AddApplyer(ban, "010000000", "1", "0", "", "C");
    auto* f = OpenTaxpayer();
    // At the first row the screen asks, and Cancel keeps the row.
    f->KDBPanel1->DBFirst();
    ASSERT_TRUE(f->qry.Bof());
    // The first attempt is cancelled, so the same row is still there for the confirmed delete that
    // follows.
    answer = mrCancel;
    f->KDBPanel1->DBDelete();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("是否刪除此筆資料？"));
    EXPECT_EQ(Code("SELECT COUNT(*) FROM VKRDB1_APPLYER"), "3");
    asked.clear();
    answer = mrYes;
    f->KDBPanel1->DBDelete();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Code("SELECT COUNT(*) FROM VKRDB1_APPLYER"), "2");
    // Between the ends the panel's own question is the only one.
    AddApplyer("10000470", "010000000", "1", "0", "", "C");
    // The new row was written past the open query, which has to be reopened to see it. With three
    // rows again, one step from the first lands on a row that is neither end.
    f->qry.Close();
    f->qry.Open();
    f->KDBPanel1->DBFirst();
    f->KDBPanel1->DBNext();
    ASSERT_FALSE(f->qry.Bof() || f->qry.Eof());
    asked.clear();
    answer = mrNo;
    f->KDBPanel1->DBDelete();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Code("SELECT COUNT(*) FROM VKRDB1_APPLYER"), "3");
}

// Goes through a refused save, a good one and a duplicate on the agent screen, whose rows live in
// a table of their own.
TEST_F(Screens, AgentRowAndItsChecks) {
    agent = new TfrmVKRWS171B;
    agent->show();
    asked.clear();
    // Clears the screen and fills in a complete agent, so that the identifier decides the outcome.
    // The lambda reads `agent`, which must be set before it is called.
    auto key = [&](const std::string& id, const std::string& tel) {
        agent->KDBPanel1->DBClear();
        agent->edAgent_Ban_Idn->SetText(id);
        agent->edAgent_Ban_NM->SetText(B5("代理記帳"));
        agent->edAgent_BanTel_Area_No->SetText("02");
        agent->edAgent_BanTel_No->SetText(tel);
        agent->cbAGENT_HSNCD->SetCodeID("A");
        agent->edAgent_ContactTel_Area_No->SetText("02");
        agent->edAgent_ContactTel_No->SetText("22223333");
    };
    // One digit short: a letter and eight digits, where A123456789 below has nine.
    key("A12345678", "22221111");
    agent->KDBPanel1->DBAppend();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], GetError("ERR2116"));
    EXPECT_EQ(agent->edUpd_Date->Text(), ""); // a refused save changes no date
    EXPECT_FALSE(agent->CaptionOf(agent->edUpd_Date)->isVisible());
    EXPECT_EQ(agent->StateText(2), "");
    asked.clear();
    key("A123456789", "22221111");
    agent->KDBPanel1->DBAppend();
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : asked[0]);
    // The date is taken from GetSysDateStr instead of a literal and converted to UTF-8 to match
    // what FileValue returns.
    EXPECT_EQ(
        FileValue(codeFolder, "SELECT Agent_Ban_NM || AGENT_HSNCD || Upd_Date FROM VKRDB1_AgentContact"),
        "代理記帳A" + vkr::Big5ToUtf8(GetSysDateStr()));
    EXPECT_EQ(agent->StateText(2), B5("資料已儲存"));
    EXPECT_EQ(agent->grid->item(0, 2)->text(), QString::fromUtf8("臺北市"));
    // A BAN passes too; a second row for the same agent does not.
    key("10000004", "22221111");
    agent->KDBPanel1->DBAppend();
    // The same agent is keyed again in full so that the key is the one thing wrong. The table
    // keeps two rows, A123456789 and the first 10000004.
    key("10000004", "22221111");
    asked.clear();
    agent->KDBPanel1->DBAppend();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("鍵值重複.\r此筆資料可能已經存在,\r請執行修改功能修改該筆資料"));
    EXPECT_EQ(FileValue(codeFolder, "SELECT COUNT(*) FROM VKRDB1_AgentContact"), "2");
}

// Each function blocks until its window is closed, so the test has to act from a timer that runs
// inside the window's own event loop.
TEST_F(Screens, CheckProgramShowsTheScreensMaximizedAndModal) {
    for (auto show : {&ShowVKRWS101BModal, &ShowVKRWS171BModal}) {
        std::string shown;
        bool maximized = false;
        int tries = 0;
        // Looks every 10 ms for a modal window, at most 500 times, so about five seconds. It
        // captures the loop's variables by reference and sets no new timer once it has closed the
        // window, so nothing refers to them after show() returns.
        std::function<void()> poll = [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                shown = w->metaObject()->className();
                maximized = w->isMaximized();
                // Closing is tried twice. Cancel must keep the window open; Yes then lets it go,
                // which is what allows show() to return.
                answer = mrCancel; // the question before closing keeps it open
                w->close();
                EXPECT_TRUE(w->isVisible());
                answer = mrYes;
                w->close();
                return;
            }
            if (++tries < 500) QTimer::singleShot(10, poll);
        };
        QTimer::singleShot(0, poll);
        show();
        EXPECT_TRUE(shown == "TFrmVKRWS101B" || shown == "TfrmVKRWS171B") << shown;
        EXPECT_TRUE(maximized);
        EXPECT_EQ(asked.back(), B5("是否確認離開？\r若有資料尚未存檔請先按新增或修改鍵存檔後再離開!"));
    }
}

// Moves one row from kBan to 10000004. The new number has a taxpayer row and the old one has none,
// and the change still succeeds.
TEST_F(Screens, NumberChangeDialogReadsThePeriodWithoutTheMask) {
    AddApplyer("10000004", "010000000", "2", "0", "", "C");
    dmtest::Exec("VKRWIN", "INSERT INTO VKRDB1_DEDUCT (BAN, FLG_TMS) VALUES (:p0, 1)", {kBan});
    TFrmVKRWS102 dlg;
    dlg.edOldBAN->setText(kBan);
    dlg.edNewBAN->setText("10000004");
    // The period is year 102, month 08, set as five plain digits. The row is written through the
    // database alias and read back from the period folder, so the change is checked in the files.
    dlg.meDataYM->setText("10208");
    EXPECT_TRUE(dlg.BitBtn1Click());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], B5("處理成功"));
    EXPECT_EQ(FileValue(periodFolder, "SELECT BAN FROM VKRDB1_DEDUCT"), "10000004");
    EXPECT_TRUE(dlg.lbMsg->text().isEmpty());
}

} // namespace

// Qt needs its application object before the first widget is built, so the tests start through
// this helper and not through gtest's own main.
int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
