#pragma once
// A checked period for the filing preparation: the check program's
// workspace with its data module, a media folder, master data and payment
// rows made with SQL, return files composed byte by byte, a cross-check
// stand-in that answers per BAN, and a stand-in upload program in the
// program folder that records the arguments it was started with.

#include "Comm/VkrCommon.h"
#include "check/filing/FilingHooks.h"
#include "check/filing/FilingRecords.h"
#include "check/shell/CheckFixture.h"
#include "check/shell/VKRWS003.h"
#include "entry/shell/DmFixture.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/paynode/Paynode.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace filingtest {

namespace fs = std::filesystem;
using vkr::B5;

// A cross-check that passes the BANs it was told to, with the package list
// of the files present.
struct FakeChecks : chk::IFilingChecks {
    std::set<std::string> failing;
    std::set<std::string> needZtx;
    std::set<std::string> ztxChanged;
    std::vector<std::string> CheckData(const std::string& folder, const std::string& ban,
                                       const TBanRec&) override {
        if (failing.count(ban)) return {};
        std::vector<std::string> list;
        for (const char* ext : {"TET", "TXT", "T03", "T02", "T01"})
            list.push_back(folder + ban + "." + ext);
        list.push_back(gUpLoadPath + ban + ".PAY");
        for (const char* ext : {"T07", "T08", "T09"})
            list.push_back(folder + ban + "." + ext);
        return list;
    }
    bool CheckNeedT02(const std::string&, const std::string& ban, const TBanRec&) override {
        return needZtx.count(ban) > 0;
    }
    bool CheckZtxHasModify(const std::string&, const std::string& ban) override {
        return !ztxChanged.count(ban);
    }
};

class FilingPeriod : public chktest::CheckPeriod {
protected:
    void SetUp() override {
        chktest::CheckPeriod::SetUp();
        dm = std::make_unique<TdmVKR>();
        dm->dmVKRCreate();
        media = tmp.Sub("media") + "/";
        gVersion = "1.23.0";
        gDebug = false;
        chk::SetFilingChecks(&checks);
        chk::FilingDialogs() = {};
        // The stand-in upload program: each start appends its arguments.
        uploadLog = tmp.Path() + "/upload-args.txt";
        const std::string prog = tmp.Sub("home/Bin") + "/VKRUpLoad";
        vkrtest::WriteAll(prog, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" + uploadLog +
                                    "'; done\necho >> '" + uploadLog + "'\n");
        fs::permissions(prog, fs::perms::owner_all);
    }
    void TearDown() override {
        chk::SetFilingChecks(nullptr);
        chk::FilingDialogs() = {};
        dm.reset();
        // The next case's scratch folder must not be made in this one's.
        unsetenv("TEMP");
    }

    // A taxpayer row with its contact and declarant.
    void Applyer(const std::string& ban, const std::string& hsn = "C", const std::string& paid = "0",
                 const std::string& toHead = "N", const std::string& agent = "") {
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HSN_CD, DCRD_MK, "
             "PS_TO_HEAD_MK, AGENT_NM_X30, AGENT_TEL_AREA_NO, AGENT_TEL_NO, AGENT_TEL_EXT_NO, BAN_NM_X30, "
             "RESP_NM_X30, BAN_ADDR_X100, AGENT_BAN_IDN) VALUES (:p0, '011100001', '2', :p1, :p2, 'N', :p3, "
             ":p4, "
             "'02', '12345678', '', :p5, :p6, :p7, :p8)",
             {ban, paid, hsn, toHead, B5("王小明"), B5("甲公司"), B5("王大同"), B5("臺北市中正區"), agent});
    }
    void PayRow(const std::string& ban, const std::string& mode, const std::string& hsn = "C") {
        Exec("VKRWIN",
             "INSERT INTO VKRDB1_ATBANKPAY (DATA_YYMM, HSN_CD, BAN, PAY_MODE, PAY_DATE, BANK_HSN_CD, "
             "HEAD_BANK, "
             "BRANCH_BAN, BANK_KIND, BILL_MK) VALUES (:p0, :p1, :p2, :p3, '20240315', 'A', '004', '0012', "
             "'1', 'N')",
             {period, hsn, ban, mode});
    }

    // A return record of 1,266 bytes.
    std::string TetLine(const std::string& ban, char dataTp, char totalPaid, const std::string& taxZoned,
                        char hsn = 'C') const {
        std::string l(1266, '0');
        const auto put = [&l](size_t start, const std::string& v) { l.replace(start - 1, v.size(), v); };
        put(1, std::string(1, dataTp));
        put(12, ban);
        put(20, period);
        put(25, "1");
        put(26, "011100001");
        put(40, std::string(1, totalPaid));
        put(1000, taxZoned);
        put(1075, std::string(1, hsn));
        put(1082, "1");
        put(1083, "A123456789");
        put(1093, B5("李四") + std::string(8, ' '));
        put(1105, "02  12345678   123  ");
        put(1125, "CER-01" + std::string(44, ' '));
        return l;
    }
    void WriteLines(const std::string& name, const std::vector<std::string>& lines) const {
        std::string s;
        for (const auto& l : lines)
            s += l + "\r\n";
        vkrtest::WriteAll(media + name, s);
    }
    // A return of type 1 with the given tax and n purchase/sale records.
    void Filing(const std::string& ban, const std::string& taxZoned = "000000120{", int txt = 3) {
        WriteLines(ban + ".TET", {TetLine(ban, '1', '0', taxZoned)});
        std::vector<std::string> lines(static_cast<size_t>(txt), std::string(81, '1'));
        WriteLines(ban + ".TXT", lines);
    }
    std::string Temp(const std::string& name) const { return gUpLoadPath + name; }
    static std::string Reg(const std::string& key, const std::string& name) {
        vkr::Registry reg;
        if (!reg.OpenKey(key, false) || !reg.ValueExists(name)) return "<none>";
        return reg.ReadString(name);
    }
    std::vector<std::string> UploadStarts() const {
        std::vector<std::string> out;
        std::istringstream in(vkrtest::ReadAll(uploadLog));
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }
    // The n-th valid BAN after start.
    static std::string Ban(int n) {
        int seen = 0;
        for (int i = 10000000;; ++i) {
            const std::string b = std::to_string(i);
            if (Verify_Ban(b) && seen++ == n) return b;
        }
    }

    std::unique_ptr<TdmVKR> dm;
    std::string media, uploadLog;
    FakeChecks checks;
};

} // namespace filingtest
