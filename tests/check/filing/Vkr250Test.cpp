// The upload preparation of one taxpayer on a checked period: the package in
// its archive, the hand-over files, the registry values, the filing record,
// the start of the (stand-in) upload program, and each payment path against
// the scripted payment component and a local HTTPS service.

#include "Comm/VkrUploadSettings.h"
#include "FilingFixture.h"
#include "check/filing/FilingJobs.h"
#include "check/filing/VKRWD250.h"
#include "check/filing/WSCreditCard.h"
#include "components/kdb/Crc32calc.h"
#include "components/kdb/ZLIBArchive.h"
#include "platform/net/TestHttpServer.h"
#include "platform/paynode/Paynode.h"

#include <algorithm>
#include <sstream>

namespace {

using namespace filingtest;

// Runs the whole upload preparation for chosen taxpayers and reads its results from outside: the
// package archive, the hand-over files, registry values, the table row, the log and the arguments
// given to the upload program. Ready lays down what one taxpayer needs and adds the BAN to picked,
// which the file picker hands to the job; answers and asked carry the dialogue. Payment tests
// script the component and read its journal or the text it adds to the hand-over record.
// Vkr250Service adds a local HTTPS service for the card holder look-up and the deadline question.
// Script, deadline and replies must be set before RunVkr250.
class Vkr250 : public FilingPeriod {
protected:
    // How often the period log holds the preparation step n.
    long Steps(const std::string& n) const {
        const auto log = Lines(gLogFile);
        // The end of the line is compared, so step 1 does not also count steps 11 to 14.
        return std::count_if(log.begin(), log.end(),
                             [&](const std::string& l) { return l.ends_with("Upload Pre step-" + n); });
    }
    void SetUp() override {
        FilingPeriod::SetUp();
        chk::FilingDialogs().PickMediaFiles = [this](const std::string& mask, const std::string& caption) {
            EXPECT_EQ(mask, "*.TET");
            EXPECT_EQ(caption, B5("申報上傳"));
            std::vector<std::string> r{media};
            r.insert(r.end(), picked.begin(), picked.end());
            return r;
        };
        chk::FilingDialogs().AskCertType = [this](bool citizen) {
            EXPECT_FALSE(citizen);
            ++kindAsked;
            return std::string("1");
        };
        // Read at the time of the call, so a test can change deadline after SetUp.
        job.Deadline = [this] { return deadline; };
        script = tmp.Path() + "/pay.txt";
        setenv("VKR_PAYNODE_SCRIPT", script.c_str(), 1);
        vkr::paynode::Journal().clear();
    }
    void TearDown() override {
        unsetenv("VKR_PAYNODE_SCRIPT");
        FilingPeriod::TearDown();
    }
    // One taxpayer ready to file, paying by mode.
    void Ready(const std::string& ban, const std::string& mode, const std::string& tax = "000000120{") {
        Applyer(ban);
        // The amount is zoned decimal: the last character holds the last digit and the sign, and {
        // is a positive 0, so 000000120{ is 1200.
        Filing(ban, tax);
        PayRow(ban, mode);
        picked.push_back(ban);
    }
    std::string Row(const std::string& ban, const std::string& col) {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        // A column name cannot be a bound parameter, so it is joined into the text; the BAN is
        // bound.
        q.SQL.Add("SELECT " + col + " FROM VKRDB1_LAST_UPLOAD WHERE BAN = :b");
        q.ParamByName("b").SetAsString(ban);
        q.Open();
        std::string v = q.IsEmpty() ? "<none>" : q.FieldByName(col)->AsString();
        q.Close();
        return v;
    }
    bool Asked(const std::string& text) const {
        return std::find(asked.begin(), asked.end(), text) != asked.end();
    }
    std::string Pkt(const std::string& ban) const { return vkrtest::ReadAll(Temp(ban + ".PKT")); }
    // The Gregorian month of the period 11203.
    static std::string TaxMonth() { return "202303"; }

    chk::TDMVKRWD250 job;
    std::vector<std::string> picked;
    // State, last date, and a day that some payments use in place of the date's own.
    chk::TDeadlineState deadline{"1", "1130415", "20"};
    std::string script;
    int kindAsked = 0;
};

TEST_F(Vkr250, PreparesThePackageRecordsAndStartsTheUpload) {
    const std::string ban = "12345675";
    // Mode W takes no online payment, so the hand-over record keeps its bare 345 bytes.
    Ready(ban, "W");
    WriteLines(ban + ".T03", {std::string(168, '3')});
    // Leftovers of an earlier run: a longer bank-debit record and a .UTET.
    vkrtest::WriteAll(Temp(ban + ".PAY"), std::string(90, 'X'));
    vkrtest::WriteAll(Temp(ban + ".UTET"), "old");
    job.RunVkr250();

    EXPECT_EQ(UploadStarts(), std::vector<std::string>{"[" + ban + "][1]"});
    // The archive holds the one package text: its sections in list order,
    // the bank-debit record written afresh, the taxpayer record last.
    TZLBArchive arc;
    ASSERT_TRUE(arc.OpenArchive(Temp(ban + ".arc")));
    ASSERT_EQ(arc.FileCount(), 1);
    EXPECT_EQ(arc.GetFileItem(0).name, ban + ".PZF");
    std::ostringstream pzf;
    arc.ExtractStreamByIndex(pzf, 0);
    arc.CloseArchive();
    const std::string pay = vkrtest::ReadAll(Temp(ban + ".PAY"));
    // The earlier file had 90 bytes; 74 shows that none of its tail was kept.
    ASSERT_EQ(pay.size(), 74u);
    // Fields are padded with blanks to their byte width: a three-character name is 6 bytes and 24
    // blanks, the six-character address 12 and 88.
    std::string ban240 = ban + "011100001" + "2" + "0" + B5("王大同") + std::string(24, ' ') + "C" +
                         std::string(8, ' ') + "N" + "N" + "0212345678" + std::string(10, ' ') +
                         B5("王小明") + std::string(24, ' ') + B5("甲公司") + std::string(24, ' ') +
                         B5("臺北市中正區") + std::string(88, ' ');
    ASSERT_EQ(ban240.size(), 240u);
    // A section is five stars and the file name, then the file's lines, with CR LF after each
    // line. Files that the cross-check lists but the folder lacks, such as .T02, leave no section.
    const std::string expected = "*****" + ban + ".TET\r\n" + TetLine(ban, '1', '0', "000000120{") + "\r\n" +
                                 "*****" + ban + ".TXT\r\n" + std::string(81, '1') + "\r\n" +
                                 std::string(81, '1') + "\r\n" + std::string(81, '1') + "\r\n" + "*****" +
                                 ban + ".T03\r\n" + std::string(168, '3') + "\r\n" + "*****" + ban +
                                 ".PAY\r\n" + pay + "\r\n" + "*****" + ban + ".BAN\r\n" + ban240 + "\r\n";
    EXPECT_EQ(pzf.str(), expected);
    // Work files gone, hand-over files in place.
    EXPECT_FALSE(fs::exists(Temp(ban + ".PZF")));
    EXPECT_FALSE(fs::exists(Temp(ban + ".BAN")));
    EXPECT_EQ(vkrtest::ReadAll(Temp(ban + ".UTET")), vkrtest::ReadAll(media + ban + ".TET"));
    EXPECT_EQ(Pkt(ban).size(), 345u);
    // Registry values for the upload program.
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr", "UploadPath"), media);
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr", "DataYM"), period);
    TCRC32Calc crc;
    // The checksum is of the finished record, so changing the record afterwards would make the two
    // disagree.
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr\\UpLoadCRC", ban + "sml"), crc.CalcFileByName(Temp(ban + ".PKT")));
    // The filing record.
    EXPECT_EQ(Row(ban, "QRY_SEN"), "0");
    // Three lines in the .TXT file and one in the .T03 file, stored with eight digits.
    EXPECT_EQ(Row(ban, "P_S_ITEM_NUMS"), "00000003");
    EXPECT_EQ(Row(ban, "MOTO_PS_NUMS"), "00000001");
    EXPECT_EQ(Row(ban, "TET_CRC"), crc.CalcFileByName(media + ban + ".TET"));
    EXPECT_EQ(Row(ban, "DATA_YYMM_X5"), period);
    EXPECT_EQ(Row(ban, "AUC_APLY_NUMS"), "00000000");
    // The steps in the period log.
    EXPECT_TRUE(
        InOrder(Lines(gLogFile), {"Upload Pre step-1", "Upload Pre step-2", "Upload Pre step-5",
                                  "Upload Pre step-9", "Upload Pre step-11", "Upload Pre step-12",
                                  "Upload Pre step-13", "Upload Pre step-14", "Upload Pre step-22_End"}));
    EXPECT_EQ(Steps("10"), 0); // a new row, not an update
}

TEST_F(Vkr250, UpdateKeepsAFailedReceiptMarkAnd404CountsStoreZero) {
    const std::string ban = "12345675";
    Ready(ban, "W");
    // Replaces the type 1 return that Ready wrote with one of type 4.
    WriteLines(ban + ".TET", {TetLine(ban, '4', '0', "000000120{")});
    WriteLines(ban + ".T08", {"x"});
    TSchemaUpgradeContext ctx;
    // The row is put in before the job has run, so the table has to be prepared here.
    CheckLAST_UPLOADTable(ctx);
    Exec("VKRWIN",
         "INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD, QRY_SEN, TXT_CRC) VALUES (:p0, 'C', '1', 'OLD')",
         {ban});
    // The earlier filing may be on record: asked first, pointing to the
    // re-issue; No (also the default) prepares nothing.
    const std::string question =
        B5("下列申報單位本期已申報上傳，但未取得收執聯，主機可能已收到其申報資料：\r") + ban +
        B5("\r\r請先執行「申報書收執聯補發」取得收執聯，以免重複申報。\r\r是否仍要重新申報上傳？");
    // An answer other than Yes declines, so OK is tried next to No; the first answer is for the
    // opening notice.
    for (int no : {mrNo, mrOk}) {
        asked.clear();
        answers = {mrOk, no};
        job.RunVkr250();
        EXPECT_TRUE(Asked(question)) << no;
        EXPECT_TRUE(UploadStarts().empty()) << no;
        EXPECT_EQ(Row(ban, "TXT_CRC"), "OLD") << no;
    }
    EXPECT_EQ(ui.Messages.back().Buttons, mbYesNo);
    // The second button, No, is the default, so pressing Enter does not file twice.
    EXPECT_TRUE(ui.Messages.back().DefaultSecond);
    answers = {mrOk, mrYes};
    job.RunVkr250();
    EXPECT_EQ(UploadStarts().size(), 1u);
    // The mark stays 1 through the update while the .TXT checksum is renewed; step 10 is the
    // update and step 11 the new row.
    EXPECT_EQ(Row(ban, "QRY_SEN"), "1");
    EXPECT_NE(Row(ban, "TXT_CRC"), "OLD");
    EXPECT_EQ(Steps("10"), 1);
    EXPECT_EQ(Steps("11"), 0);
    // For this type 4 return these counts are a plain 0, not eight digits as in the type 1 return.
    EXPECT_EQ(Row(ban, "ADJU_TAX_NUMS"), "0");
    EXPECT_EQ(Row(ban, "FAR_APLY_NUMS"), "0");
}

TEST_F(Vkr250, AFailingArchiveStopsBeforeTheUpload) {
    const std::string ban = "12345675";
    Ready(ban, "W");
    // The archive's name is taken by a folder that cannot be replaced.
    fs::create_directories(Temp(ban + ".arc/x"));
    job.RunVkr250();
    EXPECT_TRUE(Asked(B5("申報資料壓縮失敗。")));
    EXPECT_TRUE(Asked(B5("上傳資料壓縮失敗，找不到媒體檔；") + Temp(ban + ".PZF")));
    EXPECT_TRUE(UploadStarts().empty());
    // Neither checksum nor table row may be left behind, as both would describe a package that was
    // not made.
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr\\UpLoadCRC", ban + "sml"), "<none>");
    EXPECT_EQ(Row(ban, "QRY_SEN"), "<none>");
}

TEST_F(Vkr250, AnOldReturnCopyThatCannotBeRemovedEndsTheJob) {
    const std::string ban = "12345675";
    Ready(ban, "W");
    // A folder with something in it cannot be deleted like a file, which makes the removal fail.
    fs::create_directories(Temp(ban + ".UTET/x"));
    job.RunVkr250();
    EXPECT_TRUE(Asked(B5("上傳時發生錯誤，原因：無法清除舊檔案 (\r") + Temp(ban + ".UTET") + B5(")．") +
                      "\r" + B5("請手動刪除後，重新執行上傳，並確認申報書收執聯內容是否正確．")));
    EXPECT_TRUE(UploadStarts().empty());
}

TEST_F(Vkr250, TaxpayersThatCannotFileAreSkipped) {
    // Ban gives numbers that pass Verify_Ban, so these two are refused for the reason under test
    // and not for their digits.
    const std::string good = "12345675", noMaster = Ban(1), failing = Ban(2);
    picked = {noMaster, failing};
    Applyer(failing);
    Filing(failing);
    checks.failing.insert(failing);
    // Ready adds the good BAN last, so its upload shows that the job went on after both refusals.
    Ready(good, "W");
    job.RunVkr250();
    EXPECT_TRUE(Asked(B5("統編：") + noMaster +
                      B5("\r營業人基本資料檔找不到此營業人資料,請先設定好基本資料再行上傳")));
    EXPECT_TRUE(Asked(B5("媒體檔[") + failing + B5("]審核錯誤.")));
    EXPECT_EQ(UploadStarts(), std::vector<std::string>{"[" + good + "][1]"});
}

TEST_F(Vkr250, AChangedZeroRateListEndsTheJob) {
    const std::string first = "12345675", second = Ban(3);
    Ready(first, "W");
    Ready(second, "W");
    // Both sets are needed: needZtx makes the list count for this BAN, and ztxChanged makes
    // CheckZtxHasModify return false.
    checks.needZtx.insert(first);
    checks.ztxChanged.insert(first);
    job.RunVkr250();
    EXPECT_TRUE(Asked(B5("零稅率申報資料被異動，請重新審核；")));
    EXPECT_TRUE(UploadStarts().empty());
    // Unlike a failed cross-check this ends the whole job: the second taxpayer, which is in order,
    // gets no record.
    EXPECT_FALSE(fs::exists(Temp(second + ".PKT")));
}

TEST_F(Vkr250, CancelledNoticeOrNothingPickedEndsAtOnce) {
    answers = {mrCancel};
    job.RunVkr250();
    EXPECT_EQ(asked.size(), 1u);
    picked.clear();
    job.RunVkr250();
    EXPECT_TRUE(UploadStarts().empty());
}

TEST_F(Vkr250, OldSystemsCannotPayOnline) {
    const std::string ban = "12345675";
    Ready(ban, "N");
    Exec("VKRWIN",
         "INSERT INTO VKRDB1_TAX_RTN (BAN, TOTAL_PAID_MK, DATA_TP, DATA_YYMM_X5, FLG_TAX_S10) VALUES (:p0, "
         "'0', "
         "'1', :p1, 1200)",
         {ban, period});
    vkr::Services().OsVersionKey = [] { return std::string("1-4.10.2222"); };
    for (bool flow : {false, true}) {
        asked.clear();
        job.StartedByFlow = flow;
        job.RunVkr250();
        // One box is the notice, the other the refusal, whose step number is 12 when the flow
        // started the job and 5 otherwise.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_NE(asked[1].find(flow ? B5("步驟12") : B5("步驟 5")), std::string::npos);
    }
    vkr::Services().OsVersionKey = nullptr;
    EXPECT_TRUE(UploadStarts().empty());
    EXPECT_FALSE(fs::exists(Temp(ban + ".PKT")));
    // The flow starts the job with exactly "VKR250".
    using namespace std::string_literals;
    // The arguments are separated by NUL, so the s suffix is needed to keep what follows the first
    // one. The period is a literal of its own because \0 followed by 11 would be read as one octal
    // escape.
    EXPECT_TRUE(chk::StartedByFlowArgument("VKRCheck\0VKR250\0"s + "11203"s));
    EXPECT_FALSE(chk::StartedByFlowArgument("VKRCheck\0vkr250\0"s + "11203"s));
    EXPECT_FALSE(chk::StartedByFlowArgument("VKRCheck\0"s));
}

// ---- payments ---------------------------------------------------------------

TEST_F(Vkr250, ChipCardPaymentAppendsItsTransactionText) {
    const std::string ban = "12345675";
    Ready(ban, "N");
    // Stan is empty, so the appended text carries LastStan; the TxnAmount of -5 does not appear in
    // it.
    vkrtest::WriteAll(script, "[ICApi]\nCode=0\nTxnNo=TX01\nStan=\nLastStan=LS9\nPayedAmount=1200\n"
                              "TxnAmount=-5\nVersion=V1\n");
    job.RunVkr250();
    // The parts follow each other without separators, so their widths matter: the BAN takes 10
    // bytes, the amounts 14 each, the version 12. The tax month is the period 11203 with 1911
    // added to its year, 202303.
    const std::string text = "TX01"
                             "15252"
                             "LS9" +
                             TaxMonth() +
                             "011100001"
                             "C"
                             "01"
                             "  "
                             "  12345675" +
                             std::string(10, ' ') + "1200" + std::string(10, ' ') + "1200" +
                             std::string(13, ' ') +
                             "0"
                             "0"
                             "1130415" +
                             std::string(10, ' ') + "V1";
    EXPECT_EQ(Pkt(ban).substr(345), text);
    // The fingerprint is of the paid record, so the upload program accepts it.
    TCRC32Calc crc;
    EXPECT_EQ(Reg("Software\\Quvo\\Vkr\\UpLoadCRC", ban + "sml"), crc.CalcFileByName(Temp(ban + ".PKT")));
    EXPECT_EQ(UploadStarts().size(), 1u);
    // The properties in their order, the card locked around the payment.
    const std::vector<std::string> want = {"ICApi.Create",
                                           "ICApi.LockCard",
                                           "ICApi.PaymentType=15252",
                                           "ICApi.TaxMonth=" + TaxMonth(),
                                           "ICApi.PaymentDeadline=1130415",
                                           "ICApi.CityID=C",
                                           "ICApi.OrgID=01",
                                           "ICApi.TownID=",
                                           "ICApi.IdnBan=" + ban,
                                           "ICApi.TaxNo=011100001",
                                           "ICApi.TaxAmount=1200",
                                           "ICApi.TaxUrl=",
                                           "ICApi.PayTax",
                                           "ICApi.UnLockCard"};
    // The whole journal is compared, so an extra call or a changed order fails too. Unlocking
    // comes last, after the payment.
    EXPECT_EQ(vkr::paynode::Journal(), want);
    EXPECT_TRUE(Asked(B5("交易成功。")));
}

TEST_F(Vkr250, ChipCardCodesDecideTheFiling) {
    struct Case {
        const char* code;
        const char* desc;
        std::string message;
        bool uploads;
        const char* eleventh; // the step code in the appended text, "" none
    } cases[] = {
        {"-1", "", B5("本次無需繳納稅額。"), true, "1"},
        {"2", "", B5("使用者取消。"), false, ""},
        {"1", "no money", "no money", false, ""},
        {"3", "desc only", "desc only", false, ""},
        {"7", "", B5("非預期錯誤訊息。"), false, ""},
        // A component text that is an address but not one of our services
        // is only shown.
        {"1", "http://elsewhere.example/x", "http://elsewhere.example/x", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The position in the table gives each case a BAN of its own, so a file or table row of an
        // earlier case cannot decide the result.
        const std::string ban = Ban(10 + static_cast<int>(&c - cases));
        Ready(ban, "N");
        picked = {ban};
        vkrtest::WriteAll(script, std::string("[ICApi]\nCode=") + c.code + "\nRcodeDesc=" + c.desc + "\n");
        std::remove(uploadLog.c_str());
        asked.clear();
        job.RunVkr250();
        EXPECT_TRUE(Asked(c.message));
        EXPECT_EQ(UploadStarts().size(), c.uploads ? 1u : 0u);
        const std::string pkt = Pkt(ban);
        // The code is counted from the end; behind it stand the deadline of 7 bytes and the
        // version of 12. Code -1 is written as 1 and still files.
        if (*c.eleventh) {
            ASSERT_GT(pkt.size(), 345u);
            // parts 1-10 are empty or padded: 2 + 10 + 3 * 14 bytes after the tax month etc.
            EXPECT_EQ(pkt.substr(pkt.size() - 12 - 7 - 1, 1), c.eleventh);
        } else {
            EXPECT_EQ(pkt.size(), 345u);
            EXPECT_TRUE(Asked(B5("統編[") + ban + "]" + GetError("ERR2209")));
        }
    }
}

TEST_F(Vkr250, NothingToPayOrAnOfflineModeTakesNoPayment) {
    const std::string ban = "12345675";
    // The amount 000000000{ is zero, so mode N has nothing to pay and the component is not even
    // created.
    Ready(ban, "N", "000000000{");
    job.RunVkr250();
    EXPECT_EQ(Pkt(ban).size(), 345u);
    EXPECT_NE(Reg("Software\\Quvo\\Vkr\\UpLoadCRC", ban + "sml"), "<none>");
    EXPECT_EQ(UploadStarts().size(), 1u);
    EXPECT_TRUE(vkr::paynode::Journal().empty());
}

TEST_F(Vkr250, DeadlineStateStopsOnlineModes) {
    deadline = {"-1", "", ""};
    const std::string slip = "12345675", online = Ban(4);
    // The four modes go through one run: W uploads, while N, R and D are stopped, each with one
    // message.
    Ready(slip, "W");
    Ready(online, "N");
    Ready(Ban(5), "R"); // the credit card
    Ready(Ban(6), "D"); // the account debit
    job.RunVkr250();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), B5("本次申報期限已過，若需繳稅請赴財金公司網站進行自繳。")), 3);
    EXPECT_EQ(UploadStarts(), std::vector<std::string>{"[" + slip + "][1]"});
    // The deadline message takes the place of the usual one for a failed payment.
    EXPECT_FALSE(Asked(B5("統編[") + online + "]" + GetError("ERR2209")));
}

// ---- the credit card, with the holder look-up on a local service ----------

class Vkr250Service : public Vkr250 {
protected:
    void SetUp() override {
        Vkr250::SetUp();
        ASSERT_TRUE(vkrtest::MakeTestCa(tmp.Path() + "/", "filing"));
        setenv("VKR_CA_FILE", (tmp.Path() + "/filing-ca.pem").c_str(), 1);
        server = std::make_unique<vkrtest::TestHttpServer>(
            [this](const vkrtest::HttpSeen& s) {
                seen.push_back(s);
                // reply is called for each request, so a test can exchange it between runs.
                return vkrtest::HttpReply{200, "OK", {}, reply(s)};
            },
            tmp.Path() + "/filing-server.pem", tmp.Path() + "/filing-server.key");
        const std::string host = "127.0.0.1:" + std::to_string(server->Port());
        // The local server's address goes into two variables and the registry, so the job's
        // requests end up in seen.
        setenv("VKR_MAIN_SERVER", host.c_str(), 1);
        setenv("VKR_TAX_URL", host.c_str(), 1);
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.WriteString("ssl_ip", host);
    }
    void TearDown() override {
        server.reset();
        unsetenv("VKR_CA_FILE");
        unsetenv("VKR_TAX_URL");
        Vkr250::TearDown();
    }
    std::function<std::string(const vkrtest::HttpSeen&)> reply = [](const vkrtest::HttpSeen&) {
        // The parts of the answer follow each other without a separator. The holder ID is what
        // comes after the first eight characters of result_data, here A123456789.
        return std::string("result_id=0result_data=XXXXXXXXA123456789date_time=1130301120000");
    };
    std::vector<vkrtest::HttpSeen> seen;
    std::unique_ptr<vkrtest::TestHttpServer> server;
};

TEST_F(Vkr250Service, CreditCardPaymentThroughItsWindow) {
    const std::string ban = "12345675";
    Ready(ban, "R");
    // A Stan of ten zeros counts like an empty one, so LastStan L2 goes into the text.
    vkrtest::WriteAll(script,
                      "[CardApi]\nCode=4\nTxnNo=C1\nStan=0000000000\nLastStan=L2\nLastTxnAmount=1200\n");
    chk::TCreditCardInit got;
    chk::FilingDialogs().CreditCardWindow = [&got](const chk::TCreditCardInit& init) {
        got = init;
        chk::TCreditCardPay pay;
        // Takes the window's place but runs the real payment steps: the component is created
        // first, then the amounts are given, then the card is charged.
        EXPECT_TRUE(pay.CreateCardApi());
        pay.InitCreditCard(init);
        pay.PayTaxCard("A123456789", "4111111111111111", "2703");
        return pay.Result;
    };
    job.RunVkr250();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/vkr/vkrorgntp?ban=" + ban);
    EXPECT_EQ(got.CardIdn, "A123456789");
    // The third field of the deadline replaces the day of the second: 1130415 and 20 give 1130420,
    // where the chip card sends 1130415.
    EXPECT_EQ(got.PaymentDeadline, "11304"
                                   "20");
    EXPECT_EQ(got.TaxUrl, "https://" + std::string(getenv("VKR_TAX_URL")) + "/CVTax.aspx");
    const std::string tail = Pkt(ban).substr(345);
    EXPECT_EQ(tail.substr(0, 9), "C1"
                                 "15252"
                                 "L2");
    // Code 4 also counts as paid, and it stands before the 7-byte deadline and the 12-byte
    // version.
    EXPECT_EQ(tail.substr(tail.size() - 12 - 7 - 1, 1), "4");
    EXPECT_EQ(UploadStarts().size(), 1u);
    // The card number reached the component only.
    for (const std::string& a : asked)
        EXPECT_EQ(a.find("4111111111111111"), std::string::npos);
}

// A credit-card taxpayer with nothing to pay files without a holder look-up
// or a card window.
TEST_F(Vkr250Service, CreditCardWithNoTaxTakesNoPayment) {
    const std::string ban = "12345675";
    Ready(ban, "R", "000000000{");
    int windows = 0;
    chk::FilingDialogs().CreditCardWindow = [&windows](const chk::TCreditCardInit&) {
        ++windows;
        return chk::TCreditCardResult{4, ""};
    };
    job.RunVkr250();
    // The failure text is evaluated only when the check fails, so seen[0] is not read from an
    // empty list.
    EXPECT_TRUE(seen.empty()) << seen[0].path;
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(UploadStarts().size(), 1u);
}

TEST_F(Vkr250Service, DeadlineStateAskedOfTheVersionService) {
    // Without the hook the job asks the version service itself.
    job.Deadline = nullptr;
    reply = [](const vkrtest::HttpSeen& s) {
        return s.path.rfind("/vkr/vkrversion", 0) == 0 ? std::string("result_id=-2\nvkr_dueday=1130415\n")
                                                       : std::string();
    };
    const std::string ban = "12345675";
    Ready(ban, "N");
    job.RunVkr250();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].path.substr(0, 15), "/vkr/vkrversion");
    // Result -2 stands for an implausible date and stops the filing as a passed deadline does,
    // with a message of its own.
    EXPECT_TRUE(Asked(B5("繳稅期限之年期月異常，請檢查系統時間後，再行申報繳稅。")));
    EXPECT_TRUE(UploadStarts().empty());
}

// Without a filing service set, the preparation says that nothing was sent
// and names the setting, and asks nobody.
TEST_F(Vkr250Service, NoServiceHostSetSaysSoAndNamesTheSetting) {
    job.Deadline = nullptr;
    // The host can come from the variable or the registry, so both are taken away; the server
    // itself keeps running.
    unsetenv("VKR_MAIN_SERVER");
    {
        vkr::Registry reg;
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.DeleteValue("ssl_ip");
    }
    // State 1 lets the other tests pay and file, so a job that did ask the service would not stop
    // here.
    reply = [](const vkrtest::HttpSeen&) { return std::string("result_id=1\n"); };
    const std::string ban = "12345675";
    Ready(ban, "N");
    job.RunVkr250();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(Asked(NoServiceHostMessage()));
    EXPECT_NE(NoServiceHostMessage().find("MAIN_SERVER"), std::string::npos);
    EXPECT_FALSE(Asked(B5("本次申報期限已過，若需繳稅請赴財金公司網站進行自繳。若確定尚未過申報期則請檢查網路連線。")));
    EXPECT_TRUE(UploadStarts().empty());
}

TEST_F(Vkr250Service, CreditCardHolderNotFoundOrCodesThatStop) {
    // A result_id of -1 is the answer for a holder that was not found.
    reply = [](const vkrtest::HttpSeen&) { return std::string("result_id=-1result_data=date_time=x"); };
    const std::string ban = "12345675";
    Ready(ban, "R");
    job.RunVkr250();
    EXPECT_TRUE(Asked(B5("查無資料。請向稽徵機關確認組織別為獨資或合夥，且負責人身分證字號不為空白。")));
    EXPECT_TRUE(Asked(B5("統編[") + ban + "]" + GetError("ERR2209")));
    EXPECT_TRUE(UploadStarts().empty());

    // Code 5 skips silently; a code nobody knows stops with its number.
    reply = [](const vkrtest::HttpSeen&) {
        return std::string("result_id=0result_data=XXXXXXXXA123456789date_time=x");
    };
    for (int code : {5, 99}) {
        asked.clear();
        chk::FilingDialogs().CreditCardWindow = [code](const chk::TCreditCardInit&) {
            return chk::TCreditCardResult{code, ""};
        };
        job.RunVkr250();
        EXPECT_TRUE(UploadStarts().empty()) << code;
        // The message with the number must appear for 99 and must be absent for 5.
        EXPECT_EQ(Asked(B5("統編[") + ban + "]" + GetError("ERR2209") + B5("(代碼:99)")), code == 99);
    }
}

} // namespace
