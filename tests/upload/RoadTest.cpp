// The road of one filing on the program folder `cmake --install` lays out,
// in a fresh data root, the programs started as the user starts them (no
// program folder setting, nothing registered, no registry mark written by
// the test): the data-entry program keyed through its windows by the dialog
// script, the check program's jobs with their pickers answered by the
// dialog script, the upload by account and password, by card (the signature
// components registered by the program itself) and by diskette (its set-up
// wizard answered by the dialog script), and the receipt and slip the upload
// wrote read back by the receipt print and printed to a protected PDF.
// Stood in: the filing service (the local HTTPS service with its own CA,
// reached through the test-only connect-to setting), the card reader (the
// test PC/SC library), the card (a SoftHSM2 token) and the diskette drive (a
// folder named by the drive setting, holding the user's diskette files).
#include "SignedUploadTest.h"

#include "DatabaseFiles.h"
#include "QtTestMain.h"
#include "RoadKeying.h"

#include "check/invoices/VKRWD210.h"
#include "check/shell/VKRWS003.h"
#include "components/services/GCADll.h"
#include "entry/shell/vkrDM.h"
#include "native/notarel/SarvPki.h"
#include "native/signing/SoftToken.h"
#include "native/signing/VortakSecurityClient.h"
#include "platform/com/Com.h"
#include "platform/vexcli/Vexcli.h"
#include "receipts/ReceiptRecords.h"
#include "receipts/VKRPRINT.h"
#include "receipts/screens/VKRPRINTForm.h"
#include "platform/vcl/DialogScript.h"

#include <QProcess>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>


namespace {

using namespace uptest;

const std::string kBuild = VKR_BINARY_DIR;
const std::string kDiskBan = "22222222"; // the diskette holder's identity

int Tool(const QString& program, const QStringList& args, std::string* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return -1;
    if (out) *out = p.readAllStandardOutput().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class RoadTest : public SignedUploadTest {
protected:
    // The program folder, laid out once for the suite as a user installs it.
    static void SetUpTestSuite() {
        prefix = new vkrtest::TempFolder("vkr-road");
        bin = prefix->Path() + "/vkr/bin/";
        testtoken::MakeCard("road", pki, holder, token, reader);
        // The diskette holder's certificate, and the filing service's, laid
        // out beside the programs by the install as its setting names it.
        disk = pki->Issue("disk", "/C=TW/O=Disk Co/CN=Disk Holder", testpki::Attr(51, kDiskBan));
        filing = pki->Issue("filing", "/C=TW/O=Filing Service/CN=Filing", testpki::Attr(51, "99999999"));
        setenv("VKR_SERVER_CERTIFICATE", filing.CertDer.c_str(), 1);
        const std::string cmd = std::string(VKR_CMAKE_COMMAND) + " --install " + kBuild + " --prefix " +
                                prefix->Path() + " > " + prefix->Path() + "/install.log 2>&1";
        installed = std::system(cmd.c_str()) == 0;
        unsetenv("VKR_SERVER_CERTIFICATE");
        // The widget application the taxpayer screen needs (the print takes it too).
        vkrtest::SharedApp();
    }
    static void TearDownTestSuite() {
        testtoken::FreeCard(pki, token);
        delete prefix;
        prefix = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(installed) << vkrtest::ReadAll(prefix->Path() + "/install.log");
        UploadTest::SetUp();
        // A user's start: the program finds its own folder, and no
        // registration has been made or noted.
        unsetenv("VKR_PROGRAM_DIR");
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.DeleteValue("CheckTWCACom");
        // The filing service is named as an installation names it; the
        // check program notes it for the upload program at its start.
        reg.DeleteValue("ssl_ip");
        setenv("VKR_MAIN_SERVER", "127.0.0.1", 1);
        // The user's own session folder: the single-instance mark of the
        // data-entry and check programs lives there, apart from any other
        // user's programs on the machine.
        const char* run = std::getenv("XDG_RUNTIME_DIR");
        oldRuntime = run ? run : "";
        fs::create_directories(base + "run");
        fs::permissions(base + "run", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", (base + "run").c_str(), 1);
        testtoken::UseCard(reader, kBuild + "/tests/native/signing/libFakePcsc.so");
    }
    void TearDown() override {
        unsetenv("VKR_PKCS11_MODULES");
        unsetenv("VKR_PCSC_LIBRARY");
        unsetenv("FAKE_PCSC_READERS");
        unsetenv("VKR_MAIN_SERVER");
        if (oldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        UploadTest::TearDown();
    }

    // Starts an installed program; its boxes go to the file interaction,
    // its questions are answered from texts. Answers the exit code.
    int RunInstalled(const std::string& name, const std::vector<std::string>& args, const std::string& texts) {
        std::filesystem::remove(base + "boxes.txt");
        return RunProgram(bin + name, args, texts);
    }
    // Starts the installed data-entry program as the user starts it, its
    // windows keyed by the dialog script and its boxes answered by the
    // script's box blocks (else as closing them would). Answers the exit
    // code; a run that has not ended in three minutes is stopped (-1), so
    // that a window nobody keys fails the test instead of hanging it.
    int RunMain(const std::string& dialogs) {
        std::filesystem::remove(base + "boxes.txt");
        boxes = base + "boxes.txt";
        vkrtest::WriteAll(base + "main-dialogs.txt", dialogs);
        setenv("VKR_TEST_INTERACTION", boxes.c_str(), 1);
        setenv("VKR_TEST_DIALOGS", (base + "main-dialogs.txt").c_str(), 1);
        const std::string program = bin + "VKRMain";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        unsetenv("VKR_TEST_INTERACTION");
        unsetenv("VKR_TEST_DIALOGS");
        int status = 0;
        for (int i = 0; i < 1800; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ::usleep(100 * 1000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    // The dialog steps of a run that went wrong: a window without its block,
    // a step that found nothing or was refused, a window its block left open.
    static std::string DialogFaults(const std::string& shown) {
        std::string out;
        std::istringstream lines(shown);
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("[dialog]", 0) == 0 &&
                (l.find("no script") != std::string::npos || l.find(": not ") != std::string::npos ||
                 l.find("unknown") != std::string::npos || l.find("left open") != std::string::npos ||
                 l.find("closed before") != std::string::npos))
                out += l + "\n";
        return out;
    }
    // The upload program, started as the check program starts it.
    int RunInstalled(const std::vector<std::string>& args, const std::string& texts) {
        return RunInstalled("VKRUpLoad", args, texts);
    }

    std::string oldRuntime;
    static vkrtest::TempFolder* prefix;
    static bool installed;
    static std::string bin;
    const testpki::Pki& SigningPki() const override { return *pki; }

    static testpki::Pki* pki;
    static testpki::Holder holder, disk, filing;
    static testtoken::SoftToken* token;
    static std::string reader;
};
vkrtest::TempFolder* RoadTest::prefix = nullptr;
bool RoadTest::installed = false;
std::string RoadTest::bin;
testpki::Pki* RoadTest::pki = nullptr;
testpki::Holder RoadTest::holder, RoadTest::disk, RoadTest::filing;
testtoken::SoftToken* RoadTest::token = nullptr;
std::string RoadTest::reader;

// Every deliverable with the libraries it loads, each resolving what it
// links from the folder or the system; the diskette credential's library is
// found and loaded there under the name the upload program asks for.
TEST_F(RoadTest, InstalledFolderHoldsEveryDeliverableAndItsLibraries) {
    const std::vector<std::string> files = {
        "VKRMain",         "VKRCheck",     "VKRUpLoad",     "Update",           "Prexon",
        "Datrel",          "Run_Qorn_Dak", "libNotarel.so", "libVortakSecurityClient.so",
        "libKardo1.so",    "libQorn_Dak.so", "libNpvela1.so", "libVexcli.so",    "version",
        "data/VERSION"};
    for (const std::string& f : files) {
        ASSERT_TRUE(fs::is_regular_file(bin + f)) << f;
        if (f.find('/') != std::string::npos || f == "version") continue;
        std::string out;
        EXPECT_EQ(Tool("ldd", {QString::fromStdString(bin + f)}, &out), 0) << f;
        EXPECT_EQ(out.find("not found"), std::string::npos) << f << "\n" << out;
    }
    // The launcher takes the client library from its own folder.
    std::string launcher;
    Tool("ldd", {QString::fromStdString(bin + "Run_Qorn_Dak")}, &launcher);
    EXPECT_NE(launcher.find("libQorn_Dak.so => " + bin + "libQorn_Dak.so"), std::string::npos) << launcher;

    const std::string vexcli = vkr::FindSharedLibrary(bin, "Vexcli.dll");
    ASSERT_EQ(vexcli, bin + "libVexcli.so");
    void* h = dlopen(vexcli.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    auto version = reinterpret_cast<TQornGCACheckVersion>(dlsym(h, "QornGCACheckVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_GT(version(), 0);
    dlclose(h);
}

// The upload by account and password (with a slip asked for) and by card,
// each leaving its receipt, and the slip only where one was asked for.
TEST_F(RoadTest, FilingByAccountAndByCardLeavesTheReceiptsAndTheSlip) {
    // The check program's start notes the service for the upload program.
    RunInstalled("VKRCheck", {"VKR250", "11411"}, "");
    {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr", false);
        ASSERT_EQ(reg.ReadString("ssl_ip"), "127.0.0.1") << Boxes();
    }

    // By account and password, with tax due: receipt and slip.
    const std::string accountBan = "11111111";
    Taxpayer(accountBan, true);
    service->Reply(upl::kFirstUpload, ReplyText("0", "SN1"));
    service->Reply(upl::kSecondUpload, ReplyText("0", B64(DecodedReply(accountBan))));
    ASSERT_EQ(RunInstalled({accountBan, "1"}, "Pw12ab"), 0) << Boxes();
    EXPECT_NE(Boxes().find("申報成功，煩請列印並保留收執聯"), std::string::npos);
    EXPECT_EQ(Form(service->To(upl::kFirstUpload).at(0).body)["passwd"], "Pw12ab");

    // By card: the program registers the signature components found beside
    // it, notes that, and signs on the token.
    const std::string cardBan = "12345678"; // the holder identity on the token
    Taxpayer(cardBan);
    service->Answer(upl::kFirstUpload, Checked(Packet(cardBan), ReplyText("0", "SN2")));
    service->Answer(upl::kSecondUpload, Checked("ARCHIVE of " + cardBan + std::string("\x00\x01\xff", 3),
                                                ReplyText("0", B64(DecodedReply(cardBan)))));
    ASSERT_EQ(RunInstalled({cardBan, "2"}, "123456"), 0) << Boxes();
    EXPECT_EQ(Boxes().find("註冊元件錯誤"), std::string::npos) << Boxes();
    EXPECT_EQ(posts, 2);
    {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr", false);
        EXPECT_EQ(reg.ReadString("CheckTWCACom"), "Yes");
    }
    EXPECT_EQ(vkr::com::RegisteredServer(notarel::CLSID_SarvPki), bin + "libNotarel.so");
    EXPECT_EQ(vkr::com::RegisteredServer(vsc::CLSID_SignedData), bin + "libVortakSecurityClient.so");

    // What the upload wrote, read as the receipt print reads it: the
    // month's receipt folder, which nobody made beforehand.
    const std::string receipts = root + "UpLoad/ApplyTET/" + upl::PreviousMonth(vkr::SysDateROC()) + "/";
    for (const std::string& ban : {accountBan, cardBan}) {
        const auto records = vkr::ReadReceiptFile(receipts + ban + "11412.b64");
        ASSERT_EQ(records.size(), 1u) << ban;
        EXPECT_EQ(records[0].Str("BAN"), ban);
    }
    const vkr::FixedRecord slip = vkr::ReadSlipFile(receipts + accountBan + "11412b.b64");
    EXPECT_EQ(slip.Str("BAN"), accountBan);
    EXPECT_EQ(slip.Str("CHECK_CODE"), "CK12345678");
    EXPECT_FALSE(fs::exists(receipts + cardBan + "11412b.b64")); // no slip asked for
}

// The diskette credential: the installed upload loads the diskette library
// from its own folder, its set-up wizard is answered by the dialog script as
// a user answers it (drive, next, password, finish) on the user's diskette,
// and the service opens each sealed post with its own key.
TEST_F(RoadTest, FilingByDisketteThroughItsSetUpWizard) {
    // The check program's start notes the service for the upload program.
    RunInstalled("VKRCheck", {"VKR250", "11411"}, "");
    Taxpayer(kDiskBan);
    // The user's diskette, in the folder that stands for drive A here.
    const std::string drive = base + "floppy/";
    fs::create_directories(drive);
    fs::copy_file(disk.CertDer, drive + "holder.cer");
    fs::copy_file(disk.Pvk, drive + "holder.pvk");
    setenv("VKR_DRIVE_A", drive.c_str(), 1);
    // The service's side, with the library of the installed folder.
    TGCACtrl peer;
    setenv("VKR_SYSTEM_DIR", bin.c_str(), 1);
    peer.SetDLLFileName("Vexcli.dll");
    peer.SetActive(true);
    unsetenv("VKR_SYSTEM_DIR");
    const auto unsealed = [&](const std::string& seal) {
        peer.SetCertFileName(filing.CertDer.string());
        peer.SetPvkFileName(filing.Pvk.string());
        peer.SetPassword(pki->Password);
        vkrtest::WriteAll(base + "seal.env", B64EnDecode(seal, "", 1, 1, false));
        peer.SetSealedFileName(base + "seal.env");
        return peer.UnsealData() ? peer.Content().Bytes() : std::string("<not opened>");
    };
    const std::string archive = "ARCHIVE of " + kDiskBan + std::string("\x00\x01\xff", 3);
    service->Answer(upl::kFirstUpload, [&](const vkrtest::HttpSeen& s) {
        vkrtest::HttpReply r;
        r.body = unsealed(Form(s.body)["seal"]) == Packet(kDiskBan) ? ReplyText("0", "SN7") : ReplyText("-113", "x");
        return r;
    });
    service->Answer(upl::kSecondUpload, [&](const vkrtest::HttpSeen& s) {
        vkrtest::HttpReply r;
        r.body = unsealed(Form(s.body)["seal"]) == archive ? ReplyText("0", B64(DecodedReply(kDiskBan)))
                                                           : ReplyText("-113", "x");
        return r;
    });
    vkrtest::WriteAll(base + "dialogs.txt", "[TfrmGCACheckKey]\nchoose A 磁碟機\nclick 下一步\nclick 下一步\n"
                                            "type 1 " + pki->Password + "\nclick 下一步\nclick 完成\n");
    setenv("VKR_TEST_DIALOGS", (base + "dialogs.txt").c_str(), 1);
    const int code = RunInstalled({kDiskBan, "0"}, "");
    unsetenv("VKR_TEST_DIALOGS");
    unsetenv("VKR_DRIVE_A");
    const std::string shown = Boxes();
    ASSERT_EQ(code, 0) << shown;
    EXPECT_NE(shown.find("[dialog] TfrmGCACheckKey 請插入->" + kDiskBan + "憑證磁片: type 1 ***"),
              std::string::npos) << shown;
    EXPECT_NE(shown.find("TfrmGCACheckKey 請插入->" + kDiskBan + "憑證磁片: click 完成"), std::string::npos) << shown;
    // The password is in the user's script only: nothing the run wrote holds it.
    EXPECT_EQ(FilesHolding(pki->Password), std::vector<std::string>{base + "dialogs.txt"});
    ASSERT_EQ(service->To(upl::kFirstUpload).size(), 1u) << shown;
    EXPECT_EQ(Form(service->To(upl::kFirstUpload).at(0).body)["certtp"], "0");
    EXPECT_NE(shown.find("申報成功，煩請列印並保留收執聯"), std::string::npos) << shown;
    const std::string receipts = root + "UpLoad/ApplyTET/" + upl::PreviousMonth(vkr::SysDateROC()) + "/";
    const auto records = vkr::ReadReceiptFile(receipts + kDiskBan + "11412.b64");
    ASSERT_EQ(records.size(), 1u) << shown;
    EXPECT_EQ(records[0].Str("BAN"), kDiskBan);
}

// The whole road as a user walks it, each program started installed on a
// data root nobody has used: the data-entry program's first start, the
// published tracks and tax offices added to its code data as the README
// says, then, through its windows (menus, screens, keys and buttons keyed by
// the dialog script as a user keys them): the taxpayer, its booklet, two
// sales with the booklet's blank invoices, two purchases and the media
// export; the check program's purchase/sale check; again through the
// data-entry program's windows the 401 brought in from the statistics that
// check counted, the payment method on the flow guide and the return's
// export; then the installed check program's jobs, each a process started as
// the flow guide starts it, its pickers answered by the dialog script: the
// return check, the cross-check and the filing preparation, which starts the
// installed upload program; the upload sends the package and archive the
// preparation wrote against the fingerprint it noted; the receipt and slip it
// wrote are printed to protected PDF files through the receipt print's
// window. The test reads back what the processes wrote: their boxes and
// dialog steps, the tables, the statistics, the files handed over, the PDF
// pages' bar codes.
TEST_F(RoadTest, AFilingKeyedInTheInstalledDataEntryProgramIsCheckedPreparedAndSent) {
    // A data root nobody has used.
    setenv("ALLUSERSPROFILE", (base + "road").c_str(), 1);
    const std::string data = GetALLUSERSPROFILEPath();
    ASSERT_FALSE(fs::exists(data + "DB"));
    const roadtest::RoadFiling filing;
    const std::string ban = filing.Ban;
    const std::string media = base + "media/";
    fs::create_directories(media);

    // The start every run of the data-entry program begins with: the logo
    // passed with a key, the period typed, no version check now.
    const std::string start = "[TfrmVKRLogo]\nkey Return\n"
                              "[TWS003]\ntype 1 114/11\nclick 確認\n"
                              "[box 是否檢查新版本]\nanswer No\n"
                              "[box 是否確認離開]\nanswer Yes\n";

    // The first start makes the data root with the installed code data and
    // the period's tables; the user leaves by the menu.
    ASSERT_EQ(RunMain(start + "[TVKRMainForm]\nmenu 基本資料登錄/離開\n"), 0) << Boxes();
    std::string shown = Boxes();
    EXPECT_EQ(DialogFaults(shown), "") << shown;
    EXPECT_NE(shown.find("[dialog] TWS003 (VKRWS003)申報年期選擇: click 確認"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[dialog] TVKRMainForm Orvanto (Version "), std::string::npos) << shown;
    ASSERT_TRUE(fs::is_directory(data + "DB/11411")) << shown;
    ASSERT_TRUE(fs::is_directory(data + "DB/CODE")) << shown;
    EXPECT_EQ(vkrtest::FileValue(data + "DB/CODE/", "SELECT COUNT(*) FROM VKRDB1_INVOWORD"), "0");

    // The user adds the published tracks and tax offices to the program
    // folder's code data and raises its version, as the README says; the
    // next start loads them.
    roadtest::AddPublishedCodeData(bin);
    std::string sales, purchases;
    for (const roadtest::Invoice& s : filing.Sales)
        sales += "type after 開立年月份 " + s.Month + "\ntype after 格式代號 31\ntype after 發票字軌 " + s.Track +
                 "\ntype after 發票起號 " + s.Number + "\ntype after 買受人統編 " + s.Partner +
                 "\ntype after 銷售金額 " + s.Amount + "\ntype after 營業稅額 " + s.Tax +
                 "\ntype after 課稅別 1\nkey F2\n";
    for (const roadtest::Invoice& p : filing.Purchases)
        purchases += "type after 開立年月 " + p.Month + "\ntype after 格式代號 21\ntype after 扣抵代號 " +
                     p.DeductionCode + "\ntype after 發票字軌 " + p.Track + "\ntype after 發票號碼 " + p.Number +
                     "\ntype after 銷售人統編 " + p.Partner + "\ntype after 銷售金額 " + p.Amount +
                     "\ntype after 營業稅額 " + p.Tax + "\ntype after 課稅別 1\nkey F2\n";
    const int keyed = RunMain(
        start +
        "[TVKRMainForm]\n"
        "menu 基本資料登錄/營業人基本資料登錄\n"
        "menu 申報資料作業/進、銷項資料建檔/銷項資料登錄作業\n"
        "menu 申報資料作業/進、銷項資料建檔/進項資料登錄作業\n"
        "menu 申報資料作業/進、銷項資料建檔/進銷項資料轉檔作業\n"
        "menu 基本資料登錄/離開\n"
        // The taxpayer: a single unit of 臺北市 filing monthly, by itself.
        "[TFrmVKRWS101B]\n"
        "type after 營利事業統一編號 " + ban + "\ntype after 營業人名稱 測試公司\n"
        "type after 營利事業稅籍編號 " + filing.Losn + "\ntype after 申報種類 2\ntype after 總繳代號 0\n"
        "type after 營業地址 " + filing.County + "\n"
        "type after 聯絡人電話區域碼 02\ntype after 聯絡人電話 23456789\n"
        "type after 自行或委託辦理申報註記 1\ntype after 姓名 王小明\ntype after 身分證統一編號 A123456789\n"
        "type after 電話區碼 02\ntype after 電話 23456789\n"
        "key F2\nclose\n"
        // The sale prompt: the booklet bought first, then the sales and
        // the booklet's numbers left blank.
        "[TFrmVKRWS120]\ntype 1 " + ban + "\nclick 營業人購買發票登錄\nclick 繼續\n"
        "[TFrmVKRWS123]\ntype after 格式代號 31\ntype after 字軌 " + filing.BookletTrack +
        "\ntype after 發票起號 " + filing.BookletBegin + "\ntype after 發票訖號 " + filing.BookletEnd +
        "\ntype after 跨月使用 0\ntype after 裝訂數量 50\nkey F2\nclose\n"
        "[TfrmVKRWS121B]\n" + sales + "click 自動產出空白發票明細\nclose\n"
        "[TFrmVKRWS110]\ntype 1 " + ban + "\nclick 進 項 登 錄\n"
        "[TfrmVKRWS111B]\n" + purchases + "close\n"
        // The media export into the user's folder.
        "[TFrmVKRWS141]\ntype after 統一編號 " + ban + "\nchoose 自訂路徑\ntype 2 " + media +
        "\ncheck 進銷項資料轉檔\nclick 執行\n");
    shown = Boxes();
    ASSERT_EQ(keyed, 0) << shown;
    EXPECT_EQ(DialogFaults(shown), "") << shown;
    EXPECT_EQ(vkrtest::FileValue(data + "DB/CODE/",
                                 "SELECT group_concat(t, ' ') FROM (SELECT INVO_TRACK || FORMAT_CD AS t"
                                 " FROM VKRDB1_INVOWORD ORDER BY t)"),
              "QA31 QB21");
    EXPECT_EQ(vkrtest::FileValue(data + "DB/CODE/",
                                 "SELECT VAT_LOSN_X9 || HSN_CD FROM VKRDB1_APPLYER WHERE BAN = '" + ban + "'"),
              filing.Losn + filing.County)
        << shown;
    ASSERT_TRUE(fs::exists(media + ban + ".TXT")) << shown;

    // The installed check program's jobs, one process each as the flow
    // guide starts them, their pickers answered as a user answers them: the
    // folder of the media files and the taxpayer's row.
    const std::string picker =
        "[TfrmSelectFiles]\nchoose 自訂目錄\ntype 1 " + media + "\ncheck " + ban + "\nclick 確定\n";
    const auto job = [&](const std::string& code, const std::string& dialogs, const std::string& answers = "") {
        vkrtest::WriteAll(base + "dialogs.txt", dialogs);
        setenv("VKR_TEST_DIALOGS", (base + "dialogs.txt").c_str(), 1);
        setenv("VKR_TEST_ANSWERS", answers.c_str(), 1);
        RunInstalled("VKRCheck", {code, "11411"}, "Pw12ab");
        unsetenv("VKR_TEST_DIALOGS");
        unsetenv("VKR_TEST_ANSWERS");
        return Boxes();
    };
    // The file a box names after its label, up to the box's line end.
    const auto named = [](const std::string& box, const std::string& label) {
        const std::size_t at = box.find(label);
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + label.size();
        return box.substr(from, box.find_first_of("|\n", from) - from);
    };

    // The purchase and sale check: the keyed purchases and sales pass; the
    // check counts them into the period's statistics and notes the file's
    // fingerprint.
    shown = job("VKR210", picker + "[注意]\nclick 確定\n");
    EXPECT_NE(shown.find("[dialog] TfrmSelectFiles 進銷項資料審核: check " + ban), std::string::npos) << shown;
    EXPECT_NE(shown.find("成功件數 1 家||異常件數 0 家||空檔件數 0 家"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[dialog] chk::TfrmMsgForm2 注意: click 確定"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("no script"), std::string::npos) << shown;
    const std::string log210 = named(shown, "記錄檔位置：");
    ASSERT_TRUE(fs::is_regular_file(log210)) << shown;
    const std::string logText = vkr::Big5ToUtf8(vkrtest::ReadAll(log210));
    EXPECT_NE(logText.find(data + "UpLoad/Default/11411\r\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("本次進銷項資料檔審核均無誤"), std::string::npos) << logText;
    const std::string period = data + "DB/11411/";
    // Invoices, amount and tax of the taxpayer's rows of a format.
    const auto stat = [&](const std::string& format) {
        return vkrtest::FileValue(period, "SELECT CAST(SUM(INVO_NUMS) AS INTEGER) || ' ' ||"
                                          " CAST(SUM(TXL_S_AMT) AS INTEGER) || ' ' || CAST(SUM(TXL_TAX) AS INTEGER)"
                                          " FROM VKRDB2_STAT WHERE BAN = '" +
                                              ban + "' AND FORMAT_CD = '" + format + "'");
    };
    // The sales with the booklet's 48 numbers left blank; the purchases.
    EXPECT_EQ(stat("31"), "50 160000 8000");
    EXPECT_EQ(stat("21"), "2 70000 3500");
    {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        ASSERT_TRUE(reg.OpenKey(chk::kCrcKey, false));
        EXPECT_EQ(reg.ReadString(ban).size(), 8u);
    }

    // On the flow guide the first start opened and each start shows again:
    // the 401 brought in from those statistics with the copies used typed in
    // and added, the payment method (not yet paid: by the slip) and the
    // return exported beside the media file; then the user leaves.
    const int returned = RunMain(
        start +
        "[box 是否由進銷資料統計帶回]\nanswer Yes\n[box 您確定要]\nanswer Yes\n"
        "[box 繳稅方式登錄說明]\nanswer OK\n"
        "[TVKRMainForm]\nmenu 基本資料登錄/離開\n"
        "[TfrmFlow]\nclick 申報書\nclick 繳稅方式\nclick 申報轉出\nclose\n"
        "[TWS131]\nchoose 營業人銷售額與稅額申報書-401\n"
        "[TFrmVKRWS132_1B]\ntype after 統一編號 " + ban + "\ntype after 發票份數 " +
        std::to_string(filing.Sales.size()) + "\nclick 新增\nclick 離開\n"
        "[TfrmVKRWS310]\nchoose 多選\nclick 全選\nchoose 尚未繳納(應於繳款期限內繳納)\nclick 更 新\n"
        "click 離 開\n"
        "[TFrmVKRWS142B]\ntype 1 " + ban + "\nchoose 自訂路徑\ntype 2 " + media + "\nclick 執行\n");
    shown = Boxes();
    ASSERT_EQ(returned, 0) << shown;
    EXPECT_EQ(DialogFaults(shown), "") << shown;
    EXPECT_NE(shown.find("[dialog] box 是否由進銷資料統計帶回: answer Yes"), std::string::npos) << shown;
    EXPECT_NE(shown.find("存檔成功!!"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[dialog] TfrmVKRWS310 繳稅方式登錄: click 更 新"), std::string::npos) << shown;
    ASSERT_TRUE(fs::exists(media + ban + ".TET")) << shown;
    EXPECT_FALSE(vkrtest::ReadAll(media + ban + ".TET").empty());
    // Not yet paid: the slip the filing brings back pays it.
    EXPECT_EQ(vkrtest::FileValue(period, "SELECT PAY_MODE FROM VKRDB1_ATBANKPAY WHERE BAN = '" + ban + "'"), "W")
        << shown;

    // Leaving the data-entry program drops the check's fingerprints, so the
    // user checks the purchases and sales again, as the cross-check asks.
    shown = job("VKR210", picker + "[注意]\nclick 確定\n");
    EXPECT_NE(shown.find("成功件數 1 家||異常件數 0 家||空檔件數 0 家"), std::string::npos) << shown;

    // The receipt print below runs in this process, on this data root.
    ASSERT_TRUE(chk::IniCheck("11411"));
    TdmVKR dm;
    dm.dmVKRCreate();

    // The return check and the cross-check on the exported return.
    shown = job("VKR220", picker);
    EXPECT_NE(shown.find("[dialog] TfrmSelectFiles 申報書資料審核: click 確定"), std::string::npos) << shown;
    EXPECT_NE(shown.find("申報書資料審核件數有1家||成功件數1家||異常件數0家"), std::string::npos) << shown;
    shown = job("VKR230", picker);
    EXPECT_NE(shown.find("[dialog] TfrmSelectFiles 勾稽審核: click 確定"), std::string::npos) << shown;
    EXPECT_NE(shown.find("勾稽審核件數有1家||成功件數1家||異常件數0家"), std::string::npos) << shown;

    // The filing preparation: its notice confirmed, the file picked, the
    // credential asked; it starts the installed upload program from its own
    // folder, which the upload answers by account. The service tells the
    // deadline and takes only the package and archive the preparation wrote.
    for (int i = 0; i < 4; ++i)
        service->Reply("/vkr/vkrversion", "result_id=1&vkr_dueday=1141215&vkr_id_dueday=20&");
    setenv("VKR_VERSION_URL", ("https://127.0.0.1:" + std::to_string(service->Port()) + "/vkr/vkrversion").c_str(), 1);
    const std::string temp = vkr::PrivateTempFolder();
    // The package and the fingerprint the upload checked it against, kept
    // as they were when it was sent (the upload clears its files after).
    std::string sentPacket, notedPrint;
    service->Answer(upl::kFirstUpload, [&](const vkrtest::HttpSeen& s) {
        vkrtest::HttpReply r;
        sentPacket = vkrtest::ReadAll(temp + ban + ".PKT");
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        if (reg.OpenKey("Software\\Quvo\\Vkr\\UpLoadCRC", false)) notedPrint = reg.ReadString(ban + "sml");
        r.body = Form(s.body)["seal"] == B64(sentPacket) ? ReplyText("0", "SN9") : ReplyText("-113", "bad");
        return r;
    });
    service->Answer(upl::kSecondUpload, [&](const vkrtest::HttpSeen& s) {
        vkrtest::HttpReply r;
        r.body = Form(s.body)["seal"] == B64(vkrtest::ReadAll(temp + ban + ".arc"))
                     ? ReplyText("0", B64(DecodedReply(ban)))
                     : ReplyText("-113", "bad");
        return r;
    });
    shown = job("VKR250", picker + "[TfmAskCertType]\nchoose 帳號密碼\nclick 確認\n", std::to_string(mrOk));
    EXPECT_NE(shown.find("[dialog] TfrmSelectFiles 申報上傳: click 確定"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[dialog] TfmAskCertType 營業稅上傳作業: choose 帳號密碼"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("no script"), std::string::npos) << shown;
    unsetenv("VKR_VERSION_URL");
    EXPECT_EQ(service->To("/vkr/vkrversion").size(), 1u);

    ASSERT_EQ(service->To(upl::kFirstUpload).size(), 1u) << shown;
    ASSERT_EQ(service->To(upl::kSecondUpload).size(), 1u) << shown;
    EXPECT_NE(Boxes().find("申報成功，煩請列印並保留收執聯"), std::string::npos) << Boxes();
    // The return the upload took is the exported one, and the fingerprint
    // the upload checked is the one the preparation noted.
    EXPECT_EQ(vkrtest::ReadAll(temp + ban + ".UTET"), vkrtest::ReadAll(media + ban + ".TET"));
    ASSERT_EQ(sentPacket.size(), 345u);
    EXPECT_EQ(sentPacket.substr(6, 8), ban);
    vkrtest::WriteAll(base + "sent.PKT", sentPacket);
    TCRC32Calc crc;
    EXPECT_EQ(notedPrint, crc.CalcFileByName(base + "sent.PKT"));
    const std::string receipts = data + "UpLoad/ApplyTET/" + upl::PreviousMonth(vkr::SysDateROC()) + "/";
    const auto records = vkr::ReadReceiptFile(receipts + ban + "11412.b64");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Str("BAN"), ban);
    // Tax is due and paid by slip: the slip carries the keyed return's tax.
    const vkr::FixedRecord slip = vkr::ReadSlipFile(receipts + ban + "11412b.b64");
    EXPECT_EQ(slip.Str("BAN"), ban);
    EXPECT_EQ(slip.Str("VAT_LOSN_X9"), filing.Losn);
    const std::string due = std::to_string(filing.TaxDue());
    EXPECT_EQ(slip.Str("FLG_TAX_N10"), std::string(10 - due.size(), '0') + due);

    // The receipt print of the data-entry program, on this data root, through
    // its window as a user prints: the upload's receipt folder chosen, the
    // keyed taxpayer's row checked, saved as PDF under a password typed twice.
    const std::string pdfFolder = base + "pdf/";
    fs::create_directories(pdfFolder);
    const std::string password = "road1234";
    ui.Clear();
    ui.FolderAnswers.push_back(receipts);
    ui.FileAnswers.push_back(pdfFolder + "receipt.pdf");
    {
        const std::string record = base + "print-dialogs.txt";
        vkr::DialogScript script("[TfrmPrintFiles]\nchoose 自訂目錄\nclick ...\ncheck " + ban +
                                     "\nclick 另存PDF\n[營業稅產製PDF---密碼設定視窗]\ntype 1 " + password +
                                     "\ntype 2 " + password + "\nclick 確認\n",
                                 record);
        PrintFiles({"*.b64"}, vkr::B5("申報回執聯列印"), nullptr);
        const std::string steps = vkrtest::ReadAll(record);
        EXPECT_NE(steps.find(": check " + ban), std::string::npos) << steps;
        EXPECT_NE(steps.find("密碼設定視窗: click 確認"), std::string::npos) << steps;
        EXPECT_EQ(steps.find(password), std::string::npos) << steps;
    }
    std::vector<std::string> pdfs;
    std::string slipPdf;
    for (const auto& e : fs::directory_iterator(pdfFolder)) {
        pdfs.push_back(e.path().filename().string());
        if (pdfs.back().find("繳款書") != std::string::npos) slipPdf = e.path().string();
    }
    ASSERT_FALSE(slipPdf.empty()) << ::testing::PrintToString(pdfs) << "\n"
                                  << ::testing::PrintToString(ui.Texts());
    // The receipt copy too, for the keyed taxpayer.
    EXPECT_GE(pdfs.size(), 2u) << ::testing::PrintToString(pdfs);
    const QString pdf = QString::fromStdString(slipPdf);
    EXPECT_EQ(Tool("qpdf", {"--requires-password", pdf}), 0);
    // Opened only with the password; the pages are pictures, read below.
    EXPECT_NE(Tool("pdftotext", {pdf, "-"}), 0);
    EXPECT_EQ(Tool("pdftotext", {"-upw", QString::fromStdString(password), pdf, "-"}), 0);
    const QString plain = QString::fromStdString(base + "slip-plain.pdf");
    ASSERT_EQ(Tool("qpdf", {QString::fromStdString("--password=" + password), "--decrypt", pdf, plain}), 0);
    // The three bar codes of the slip, read from the page: the keyed
    // taxpayer, its tax due and the deadline the service gave.
    const QString png = QString::fromStdString(base + "slip");
    ASSERT_EQ(Tool("pdftoppm", {"-r", "300", "-png", "-singlefile", plain, png}), 0);
    std::string codes;
    Tool("zbarimg", {"--quiet", "-Sdisable", "-Scode39.enable", png + ".png"}, &codes);
    std::size_t found = 0;
    for (std::size_t at = codes.find("CODE-39:"); at != std::string::npos; at = codes.find("CODE-39:", at + 1))
        ++found;
    EXPECT_EQ(found, 3u) << codes;
    // Due day, taxpayer (county, office of the tax number, BAN, period) and
    // the 401's tax due, each as the slip's bar code lays it out.
    const std::string taxpayerCode = filing.County + filing.Losn.substr(0, 2) + "00" + ban + "141100";
    for (const std::string& part : {std::string("CODE-39:1501156AE"), "CODE-39:" + taxpayerCode,
                                    std::string("CODE-39:4011"), std::string(10 - due.size(), '0') + due})
        EXPECT_NE(codes.find(part), std::string::npos) << part << "\n" << codes;
}

} // namespace
