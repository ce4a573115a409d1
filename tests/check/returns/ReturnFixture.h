#pragma once
// A filing period for the return checks: taxpayers in the code database, the
// period tables, a media folder with files written by the data-entry
// program's own return export, the registry store and the log folder inside
// the test folder, every message box recorded and answered by the test, and
// every report preview written to a PDF.

#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "ReportTestKit.h"
#include "check/returns/ReturnJobHooks.h"
#include "check/shell/VKRWS003.h"
#include "entry/invoices/MediaFixture.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/VKRWS142B.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace rtntest {

using mediatest::Insert;
using mediatest::ReadBytes;
using mediatest::Row;
using mediatest::WriteBytes;
using vkr::B5;

// Valid identifiers of the tests (BAN check digits, a tax office of county C).
inline const std::string kSingle = "10000004"; // pays alone, 401 or 403
inline const std::string kHead = "10000047";   // head office paying for its units
inline const std::string kDirect = "10000063"; // direct-deduction method, 403
inline const std::string kLosn = "010012345";

class Period : public dmtest::DataModule {
protected:
    void SetUp() override {
        if (const char* t = getenv("TEMP")) oldTemp = t;
        setenv("VKR_REGISTRY_DIR", root.Sub("reg").c_str(), 1);
        setenv("TEMP", root.Sub("tmp").c_str(), 1);
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
        for (const auto& sql : chk::CreateTableStatements('S'))
            dmtest::Exec("VKRWIN", sql);
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            asked.push_back(r.Text);
            if (answers.empty()) return answer;
            int a = answers.front();
            answers.pop_front();
            return a;
        };
        media = root.Sub("media") + "/";
        gDefault = root.Sub("default") + "/";
        gBHLogPath = root.Sub("log") + "/";
        gLogFile = gBHLogPath + "vkr.log";
        gDebug = false;
        for (int i = 1; i <= 9; ++i)
            gTax[i] = 0.05;
        viewer = std::make_unique<vkrtest::RecordingViewer>(root.Sub("pdf"));
        chk::SetTextFileViewer([this](const std::string& f) { viewed.push_back(f); });
        chk::SetMediaPicker(
            [this](int, const std::vector<std::string>&, const std::string&) { return picked; });
    }
    void TearDown() override {
        chk::SetTextFileViewer({});
        chk::SetMediaPicker({});
        viewer.reset();
        DataModule::TearDown();
        if (oldTemp.empty())
            unsetenv("TEMP");
        else
            setenv("TEMP", oldTemp.c_str(), 1);
    }
    void BeforeCreate() override {
        Applyer(kSingle, "0", "N");
        Applyer(kHead, "1", "N");
        Applyer(kDirect, "0", "Y");
    }
    // A taxpayer with the declarant data the returns below carry.
    void Applyer(const std::string& ban, const std::string& paid, const std::string& dcrd,
                 const std::string& head = "", const std::string& toHead = "N") {
        dmtest::Exec(
            "VKRCODE",
            "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD,"
            " BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK, DECL_MK, DECLNT_IDN, DECLNT, DECLNT_TEL_AREA_NO,"
            " DECLNT_TEL_NO, DECLNT_CER) VALUES (:p0, :p1, '1', :p2, :p3, 'C', :p4, :p5, :p6, '1',"
            " 'A123456789', :p7, '02', '23456789', '')",
            {ban, kLosn, paid, head, B5("測試公司"), dcrd, toHead, B5("王小明")});
    }
    // A return row of the period; the values are column, UTF-8 value.
    void Return(const std::string& ban, const std::string& tp, const std::string& flg, const std::string& tpm,
                const Row& more = {}) {
        Row r = {{"BAN", ban},
                 {"DATA_TP", tp},
                 {"FLG_TMS", flg},
                 {"TOTAL_PAID_MK", tpm},
                 {"VAT_LOSN_X9", kLosn},
                 {"HSN_CD", "C"},
                 {"VAT_FLG_MODE", "1"},
                 {"NO_CREDIT_RATE", "0"},
                 {"DECL_MK", "1"},
                 {"DECLNT_IDN", "A123456789"},
                 {"DECLNT", "王小明"},
                 {"DECLNT_TEL", "02      23456789"},
                 {"USE_INVO_COPY_N10", "0"}};
        for (const auto& kv : more) {
            bool found = false;
            for (auto& e : r)
                if (e.first == kv.first) e.second = kv.second, found = true;
            if (!found) r.push_back(kv);
        }
        Insert("VKRDB1_TAX_RTN", r);
    }
    // Writes <BAN>.TET (and .T01, .T07) with the data-entry program's export.
    void Export(const std::string& ban) {
        vkr::TReturnExport ex;
        ex.Dir = media;
        ex.TranDataTAX_RTN(ban);
    }
    std::string Tet(const std::string& ban) const { return media + ban + ".TET"; }
    // Changes bytes of a file at a 1-based position.
    static void Patch(const std::string& file, size_t pos, const std::string& bytes) {
        std::string b = ReadBytes(file);
        b.replace(pos - 1, bytes.size(), bytes);
        WriteBytes(file, b);
    }
    bool Asked(const std::string& utf8) const {
        for (const auto& a : asked)
            if (a.find(B5(utf8)) != std::string::npos) return true;
        return false;
    }
    std::string AllAsked() const {
        std::string s;
        for (const auto& a : asked)
            s += vkr::Big5ToUtf8(a) + "\n";
        return s;
    }

    std::string media, oldTemp;
    std::deque<int> answers;
    TArrayString picked;
    std::vector<std::string> viewed;
    std::unique_ptr<vkrtest::RecordingViewer> viewer;
};

} // namespace rtntest
