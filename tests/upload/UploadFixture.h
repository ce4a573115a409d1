#pragma once
// What the upload tests share: a fresh data root, registry, temporary and
// program folder per test; the hand-over files composed byte by byte as the
// check program writes them; the period and code tables; and a local filing
// service on loopback with its own test CA, reached through the test-only
// connect-to setting with full verification.

#include "Comm/VkrCommonCard.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "Comm/VkrUploadSettings.h"
#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "components/kdb/Crc32calc.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/net/TestHttpServer.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "upload/UploadCredentials.h"
#include "upload/UploadJobs.h"
#include "upload/UploadRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace uptest {

using vkr::B5;
namespace fs = std::filesystem;

// Puts value at the 1-based start of a fixed-width record.
inline void Put(std::string& rec, int start, const std::string& value) {
    rec.replace(static_cast<std::size_t>(start - 1), value.size(), value);
}

// An apply record of 345 characters with the fields the upload reads.
inline std::string Packet(const std::string& ban, const std::string& ym = "11411",
                          const std::string& tax = "0000001500") {
    std::string r(345, ' ');
    Put(r, 1, "A");
    Put(r, 2, ym);
    Put(r, 7, ban);
    Put(r, 15, "123456789");
    Put(r, 28, "00000012");
    Put(r, 36, "1");
    Put(r, 44, tax);
    Put(r, 145, "00000003");
    Put(r, 171, "0000000 ");
    Put(r, 288, "00000004");
    Put(r, 296, "00000005");
    Put(r, 304, "00000006");
    Put(r, 312, "07");
    Put(r, 314, "00000008");
    Put(r, 322, "00000009");
    Put(r, 330, "  ABCDEF");
    Put(r, 338, "  0F1E2D");
    return r;
}

// A return line of 1,266 characters for the receipt text (BAN at 12, the tax
// registration number at 26, the tax payable at 1000).
inline std::string ReturnLine(const std::string& ban) {
    std::string r(1266, '0');
    Put(r, 1, "1  ");
    Put(r, 12, ban);
    Put(r, 20, "11411");
    Put(r, 26, "123456789");
    Put(r, 1000, "000000150{");
    return r;
}

// A decoded receipt reply of 111 characters.
inline std::string DecodedReply(const std::string& ban, char idTp = 'W') {
    std::string r = ban + "1141215" + "000000001500" + "1141210123000" + "001" + "1141210";
    r += std::string("Test Trading Co") + std::string(35, ' ');
    r += "0000001500";
    r += idTp;
    return r;
}

inline std::string B64(const std::string& bytes) {
    return B64EnDecode(bytes, "", 0, 1, false);
}

// A reply of the first or second post, each key on its own line.
inline std::string ReplyText(const std::string& id, const std::string& data,
                             const std::string& dateTime = "11412101230", const std::string& url = "",
                             const std::string& checkcode = "CK12345678",
                             const std::string& dueday = "1150115") {
    return "result_id=" + id + "\r\nresult_data=" + data + "\r\ndate_time=" + dateTime + "\r\nurl=" + url +
           "\r\ncheckcode=" + checkcode + "\r\ndueday=" + dueday + "\r\n";
}

// Splits a form body into its decoded fields.
inline std::map<std::string, std::string> Form(const std::string& body) {
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at <= body.size()) {
        std::size_t amp = body.find('&', at);
        std::string part = body.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        std::size_t eq = part.find('=');
        std::string key = part.substr(0, eq), raw = eq == std::string::npos ? "" : part.substr(eq + 1), val;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '%' && i + 2 < raw.size()) {
                val += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                val += raw[i];
            }
        }
        if (!key.empty()) out[key] = val;
        if (amp == std::string::npos) break;
        at = amp + 1;
    }
    return out;
}

// The local filing service: answers each path from a queue of replies (or a
// function), and keeps every request it got.
class FilingService {
public:
    using Handler = std::function<vkrtest::HttpReply(const vkrtest::HttpSeen&)>;

    explicit FilingService(const std::string& folder) {
        vkrtest::MakeTestCa(folder, "filing");
        caFile = folder + "filing-ca.pem";
        server = std::make_unique<vkrtest::TestHttpServer>(
            [this](const vkrtest::HttpSeen& s) { return Handle(s); }, folder + "filing-server.pem",
            folder + "filing-server.key");
    }
    // Queues the answer of the next request to path.
    void Reply(const std::string& path, const std::string& text) {
        Answer(path, [text](const vkrtest::HttpSeen&) {
            vkrtest::HttpReply r;
            r.body = text;
            return r;
        });
    }
    void Answer(const std::string& path, Handler a) {
        std::lock_guard<std::mutex> l(m);
        answers[path].push_back(std::move(a));
    }
    // The requests to a path (its address without the query).
    std::vector<vkrtest::HttpSeen> To(const std::string& path) {
        std::vector<vkrtest::HttpSeen> out;
        for (const auto& s : server->Seen())
            if (s.path.substr(0, s.path.find('?')) == path) out.push_back(s);
        return out;
    }
    int Port() const { return server->Port(); }

    std::string caFile;
    std::unique_ptr<vkrtest::TestHttpServer> server;

private:
    vkrtest::HttpReply Handle(const vkrtest::HttpSeen& s) {
        const std::string path = s.path.substr(0, s.path.find('?'));
        std::function<vkrtest::HttpReply(const vkrtest::HttpSeen&)> a;
        {
            std::lock_guard<std::mutex> l(m);
            auto& q = answers[path];
            if (!q.empty()) {
                a = q.front();
                q.pop_front();
            }
        }
        if (a) return a(s);
        vkrtest::HttpReply r;
        r.status = 404;
        r.reason = "Not Found";
        return r;
    }
    std::mutex m;
    std::map<std::string, std::deque<std::function<vkrtest::HttpReply(const vkrtest::HttpSeen&)>>> answers;
};

// A fresh installation per test: data root, registry, temporary folder and
// program folder, the code and period tables and the receipt folder.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service may still write to a client that gave up waiting.
        std::signal(SIGPIPE, SIG_IGN);
        base = tmp.Path() + "/";
        fs::create_directories(base + "reg");
        fs::create_directories(base + "home/Bin");
        fs::create_directories(base + "temp");
        fs::create_directories(base + "all");
        fs::create_directories(base + "xdg");
        setenv("VKR_REGISTRY_DIR", (base + "reg").c_str(), 1);
        setenv("VKR_PROGRAM_DIR", (base + "home/Bin/").c_str(), 1);
        setenv("TEMP", (base + "temp").c_str(), 1);
        setenv("ALLUSERSPROFILE", (base + "all").c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "xdg").c_str(), 1);
        setenv("VKR_UPLOAD_TIMEOUT_MS", "3000", 1);
        setenv("VKR_UPLOAD_CONNECT_TIMEOUT_MS", "3000", 1);
        setenv("VKR_TAX_PORTAL_URL", "https://portal.test/home", 1);
        unsetenv("VKR_TEST_CONNECT_TO");
        service = std::make_unique<FilingService>(base);
        setenv("VKR_CA_FILE", service->caFile.c_str(), 1);
        UseService("127.0.0.1");
        root = GetALLUSERSPROFILEPath();
        fs::create_directories(root + "DB/CODE");
        fs::create_directories(root + "DB/11411");
        Exec(root + "DB/CODE/", "CREATE TABLE VKRDB1_APPLYER (BAN TEXT, HSN_CD TEXT, PRIMARY KEY(BAN))");
        Exec(root + "DB/CODE/",
             "CREATE TABLE VKRDB1_ERROR (ERR_CODE TEXT, ERR_DESC TEXT, PRIMARY KEY(ERR_CODE))");
        Exec(root + "DB/CODE/", "INSERT INTO VKRDB1_ERROR VALUES ('ERR0101', 'bad sales count')");
        Exec(root + "DB/CODE/", "INSERT INTO VKRDB1_ERROR VALUES ('ERR0202', 'bad purchase count')");
        Exec(root + "DB/11411/", "CREATE TABLE VKRDB1_LAST_UPLOAD (BAN TEXT, HSN_CD TEXT, DATA_YYMM_X5 TEXT, "
                                 "UPD_SUCCESS_NO TEXT, QRY_SEN "
                                 "TEXT, P_S_ITEM_NUMS TEXT, DCRD_NUMS TEXT, ZTX_S_ITEM_NUM TEXT, "
                                 "MOTO_PS_NUMS TEXT, REFUND_NUMS TEXT, "
                                 "REFUND_DEBIT_NUMS TEXT, REFUND_PAY_NUMS TEXT, ADJU_TAX_NUMS TEXT, "
                                 "FAR_APLY_NUMS TEXT, AUC_APLY_NUMS "
                                 "TEXT, T02_CRC TEXT, T08_CRC TEXT, PRIMARY KEY(BAN, HSN_CD))");
        Exec(root + "DB/11411/", "CREATE TABLE VKRDB1_ATBANKPAY (BAN TEXT, BILL_MK TEXT, PRIMARY KEY(BAN))");
        {
            vkr::Registry reg(vkr::RegRoot::CurrentUser);
            reg.OpenKey("Software\\Quvo\\Vkr", true);
            reg.WriteString("DataYM", "11411");
            reg.WriteString("CheckTWCACom", "Yes");
        }
        // The browser: a script that notes each address it is given.
        opened = base + "opened.txt";
        vkrtest::WriteAll(base + "browser.sh", "#!/bin/sh\necho \"$1\" >> " + opened + "\n");
        fs::permissions(base + "browser.sh", fs::perms::owner_all);
        {
            vkr::Registry cr(vkr::RegRoot::ClassesRoot);
            cr.OpenKey("\\Applications\\iexplore.exe\\shell\\open\\command", true);
            cr.WriteString("", "\"" + base + "browser.sh\" %1");
        }
        gDebug = false;
        gStopProcess = false;
    }
    // The addresses the browser was given (waits a little for the script).
    std::string Opened() {
        for (int i = 0; i < 100 && !fs::exists(opened); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return vkrtest::ReadAll(opened);
    }
    void TearDown() override {
        upl::gAskAccountPassword = upl::AskAccountPasswordDefault;
        service.reset();
        unsetenv("TEMP");
    }

    // The service host as the registry names it, reached on the local port.
    void UseService(const std::string& host) {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.WriteString("ssl_ip", host);
        gSSLUploadIPAddr = host;
        setenv("VKR_TEST_CONNECT_TO", (host + ":443:127.0.0.1:" + std::to_string(service->Port())).c_str(),
               1);
    }

    static void Exec(const std::string& folder, const std::string& sql) {
        TQuery q;
        q.DatabaseName = folder;
        q.SQL.Add(sql);
        q.ExecSQL();
    }
    static std::string One(const std::string& folder, const std::string& sql) {
        TQuery q;
        q.DatabaseName = folder;
        q.SQL.Add(sql);
        q.Open();
        std::string v = q.Eof() ? "<none>" : q.Fields()[0]->AsString();
        q.Close();
        return v;
    }

    // A taxpayer ready for upload: applicant row, stored row, hand-over files
    // and the packet's fingerprint.
    void Taxpayer(const std::string& ban, bool slip = false) {
        Exec(root + "DB/CODE/", "INSERT INTO VKRDB1_APPLYER VALUES ('" + ban + "', 'A')");
        Exec(root + "DB/11411/",
             "INSERT INTO VKRDB1_LAST_UPLOAD (BAN, HSN_CD, DATA_YYMM_X5, QRY_SEN, P_S_ITEM_NUMS, "
             "DCRD_NUMS, ZTX_S_ITEM_NUM, MOTO_PS_NUMS, REFUND_NUMS, REFUND_DEBIT_NUMS, "
             "REFUND_PAY_NUMS, ADJU_TAX_NUMS, FAR_APLY_NUMS, AUC_APLY_NUMS, T02_CRC, T08_CRC) "
             "VALUES ('" +
                 ban +
                 "', 'A', '11411', '0', '00000012', '1', '00000003', '0000000 ', '00000004', "
                 "'00000005', '00000006', '7', '8', '9', '  ABCDEF', '  0F1E2D')");
        if (slip) Exec(root + "DB/11411/", "INSERT INTO VKRDB1_ATBANKPAY VALUES ('" + ban + "', 'Y')");
        const std::string t = Temp();
        vkrtest::WriteAll(t + ban + ".PKT", Packet(ban));
        vkrtest::WriteAll(t + ban + ".arc", "ARCHIVE of " + ban + std::string("\x00\x01\xff", 3));
        vkrtest::WriteAll(t + ban + ".UTET", ReturnLine(ban) + "\r\n");
        vkrtest::WriteAll(t + ban + ".PAY", std::string(74, ' '));
        TCRC32Calc crc;
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr\\UploadCRC", true);
        reg.WriteString(ban + "sml", crc.CalcFileByName(t + ban + ".PKT"));
    }

    // An agent's batch of taxpayers: their files, the batch list (whose text
    // list gets) and the batch check's result_data with their sequences.
    std::string Batch(const std::string& agent, const std::vector<std::string>& clients, std::string& list) {
        list = "AGENT LINE\r\n";
        std::string data;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Taxpayer(clients[i]);
            list += Packet(clients[i]);
            data += clients[i] + "000000000" + std::to_string(i + 1);
        }
        vkrtest::WriteAll(Temp() + agent + ".lst", list);
        return data;
    }

    std::string Temp() { return vkr::PrivateTempFolder(); }
    // The receipt folder of the previous month (the data-entry program makes it).
    std::string ReceiptFolder() {
        std::string f = root + "UpLoad/ApplyTET/" + upl::PreviousMonth(vkr::SysDateROC()) + "/";
        fs::create_directories(f);
        return f;
    }
    std::string BackupFolder() {
        return root + "UpLoad/BackUp/" + upl::PreviousMonth(vkr::SysDateROC()) + "/";
    }

    // The files of the run that hold text (for secrets left behind).
    std::vector<std::string> FilesHolding(const std::string& needle) {
        std::vector<std::string> hits;
        for (const std::string& top : {base, Temp()})
            for (auto it =
                     fs::recursive_directory_iterator(top, fs::directory_options::skip_permission_denied);
                 it != fs::recursive_directory_iterator(); ++it)
                if (it->is_regular_file() && vkrtest::ReadAll(it->path()).find(needle) != std::string::npos)
                    hits.push_back(it->path().string());
        return hits;
    }

    // Starts the program VKRUpLoad as the check program does and waits for
    // it: its boxes go to the file interaction (answered as closed), its text
    // questions are answered from texts. Answers the exit code.
    int RunProcess(const std::vector<std::string>& args, const std::string& texts) {
        return RunProgram(std::string(VKR_BINARY_DIR) + "/bin/VKRUpLoad", args, texts);
    }
    // The same for any program file.
    int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& texts) {
        boxes = base + "boxes.txt";
        setenv("VKR_TEST_INTERACTION", boxes.c_str(), 1);
        setenv("VKR_TEST_TEXTS", texts.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        unsetenv("VKR_TEST_INTERACTION");
        unsetenv("VKR_TEST_TEXTS");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Boxes() { return vkrtest::ReadAll(boxes); }

    // Runs the program as the check program would start it.
    int Run(const std::vector<std::string>& args) {
        return upl::RunUploadProgram(args, base + "home/Bin/VKRUpLoad");
    }

    vkrtest::TempFolder tmp{"vkr-upl"};
    std::string base, root, opened, boxes;
    std::unique_ptr<FilingService> service;
    vkrtest::ScriptedInteraction ui;
};

} // namespace uptest
