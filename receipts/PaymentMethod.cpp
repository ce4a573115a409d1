/*
 * Reads, checks and stores how each BAN pays. LoadPaymentRows joins VKRDB1_APPLYER with
 * VKRDB1_ATBANKPAY and turns stored codes into texts, ModeOfRow turns such a text back into a mode
 * number, and SavePaymentMethod writes one entry for a list of BANs. CheckPayDate and
 * CheckBankData return an error text, or an empty one when the input passes; saving does not call
 * them, so that is left to the caller. Loading and saving both first create the table of the
 * period in gDATAYM when its file is missing.
 */
#include "receipts/PaymentMethod.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <QDate>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace vkr {

namespace {

// Number, text, stored letter and BILL_MK value of each mode. PayMode indexes by number - 1, so
// the entries must stay in number order.
const PayModeDef kModes[5] = {{1, "網際網路繳稅", 'N', 'N'},
                              {2, "已赴代收稅款機構繳納", 'C', 'Y'},
                              {3, "尚未繳納(應於繳款期限內繳納)", 'W', 'Y'},
                              {4, "信用卡繳稅", 'R', 'N'},
                              {5, "活期(儲蓄)帳戶繳稅", 'D', 'N'}};

bool Digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [](char c) { return IsAsciiDigit(static_cast<unsigned char>(c)); });
}

std::string T(const std::string& s) {
    return std::string(TrimSpaces(s));
}

// Looks up the text for a code of the given kind. An empty id gives an empty text without a
// lookup, and the answer "null" is treated as no text, so callers need to test for emptiness
// alone.
std::string Desc(const char* kind, const std::string& id) {
    if (id.empty()) return {};
    const std::string d = GetDESCByID(kind, id);
    return d == "null" ? std::string() : d;
}

bool NamesWrongFormat(const std::exception& e) {
    return std::string(e.what()).find("BILL_MK") != std::string::npos;
}

void EnsureTable() {
    if (!TableFileExists(gDBPath + gDATAYM + "/VKRDB1_ATBANKPAY.DB")) CreateVKRDB1ATBANKPAYTable("VKRWIN");
}

} // namespace

const PayModeDef& PayMode(int no) {
    return kModes[(no >= 1 && no <= 5 ? no : 1) - 1];
}

// Takes a three-digit year and a two-digit month: "10509" gives "10510", while "10512" reaches
// month 13, which becomes month 1 of the next year, "10601". Text that is not five digits comes
// back unchanged.
std::string NextMonthYm(const std::string& ym) {
    if (ym.size() != 5 || !Digits(ym)) return ym;
    int y = std::stoi(ym.substr(0, 3)), m = std::stoi(ym.substr(3, 2)) + 1;
    if (m > 12) {
        m = 1;
        ++y;
    }
    char b[16];
    std::snprintf(b, sizeof b, "%03d%02d", y, m);
    return b;
}

int LastPayDay(const std::string& payMonth) {
    // Months whose deadline was moved by a holiday.
    if (payMonth == "10509") return 21;
    if (payMonth == "10702") return 23;
    return 17;
}

std::string CheckPayDate(const std::string& d, const std::string& payMonth) {
    if (TrimSpaces(d).empty()) return B5("請輸入日期");
    if (d.size() != 7 || d.find(' ') != std::string::npos || !Digits(d))
        return B5("日期格式錯誤，請重新輸入！");
    const int y = std::stoi(d.substr(0, 3)), m = std::stoi(d.substr(3, 2)), day = std::stoi(d.substr(5, 2));
    // The year counts from 1911, so "1050921" is 2016-09-21; QDate refuses days that do not exist,
    // such as "1060230". The digit check above must come first, since std::stoi throws on text
    // without digits.
    if (!QDate(y + 1911, m, day).isValid()) return B5("日期輸入錯誤，請重新輸入！");
    // The date must lie in payMonth, up to its last day: for "10509", 1050921 passes and 1050922
    // does not; for "10510" the last is 1051017.
    if (d.substr(0, 5) != payMonth || day > LastPayDay(payMonth))
        return B5("繳款日期有誤，繳款日期須在申報期限內，請檢查！！");
    return {};
}

// Checks the fields in order and stops at the first that fails, naming it in failed. For head and
// branch, failed is set ahead of their checks and put back to None at the end. Kind S needs none
// of the other fields.
std::string CheckBankData(const std::string& kind, const std::string& county, const std::string& head,
                          const std::string& branch, BankField& failed) {
    failed = BankField::None;
    if (T(kind).empty()) {
        failed = BankField::Kind;
        return B5("請先選擇金融機構類別");
    }
    if (T(kind) == "S") return {};
    if (T(county).empty()) {
        failed = BankField::County;
        return B5("請先選擇金融機構之所在縣市");
    }
    failed = BankField::Head;
    if (head.size() != 3) return B5("總行代號長度為三位數");
    if (!Digits(head)) return B5("請輸入數字");
    if (SelectRows("VKRCODE", "SELECT HEAD_BANK FROM VKRDB1_HEAD_BANK WHERE HEAD_BANK = :p0", {head}).empty())
        return B5("該總行代號未存在");
    failed = BankField::Branch;
    // The branch may be left out; when given, its form is checked but not whether it exists,
    // unlike the head number.
    if (!branch.empty()) {
        if (branch.size() != 4) return B5("分行代號長度為四位數");
        if (!Digits(branch)) return B5("請輸入數字");
    }
    failed = BankField::None;
    return {};
}

std::vector<PaymentRow> LoadPaymentRows(bool byMode) {
    EnsureTable();
    std::vector<PaymentRow> rows;
    PrintRows tps = SelectRows("VKRCODE",
                               "SELECT BAN, VAT_LOSN_X9, BAN_NM_X30, HSN_CD FROM VKRDB1_APPLYER "
                               "WHERE TOTAL_PAID_MK = :p0 OR TOTAL_PAID_MK = :p1 ORDER BY BAN",
                               {"0", "1"});
    PrintRows pays = SelectRows("VKRWIN",
                                "SELECT BAN, DATA_YYMM, HSN_CD, PAY_MODE, PAY_DATE, BANK_HSN_CD, HEAD_BANK, "
                                "BRANCH_BAN, BANK_KIND, UPD_DATE, BILL_MK FROM VKRDB1_ATBANKPAY",
                                {});
    for (size_t i = 0; i < tps.size(); ++i) {
        PaymentRow r;
        r.Ban = T(tps.Get(i, "BAN"));
        r.Losn = T(tps.Get(i, "VAT_LOSN_X9"));
        r.Name = T(tps.Get(i, "BAN_NM_X30"));
        r.HsnCd = T(tps.Get(i, "HSN_CD"));
        // The two tables are read under different database names, so they are matched here by
        // trimmed BAN. The first matching row is used; a BAN without one keeps the defaults of
        // PaymentRow.
        for (size_t j = 0; j < pays.size(); ++j) {
            if (T(pays.Get(j, "BAN")) != r.Ban) continue;
            r.HasRow = true;
            r.DataYm = T(pays.Get(j, "DATA_YYMM"));
            r.County = Desc("CT", T(pays.Get(j, "HSN_CD")));
            r.ModeLetter = T(pays.Get(j, "PAY_MODE"));
            r.ModeText = Desc("PM", r.ModeLetter);
            r.PayDate = T(pays.Get(j, "PAY_DATE"));
            r.BankCounty = Desc("CT", T(pays.Get(j, "BANK_HSN_CD")));
            r.HeadBank = T(pays.Get(j, "HEAD_BANK"));
            if (!r.HeadBank.empty()) {
                PrintRows h =
                    SelectRows("VKRCODE", "SELECT HEAD_BANKNM FROM VKRDB1_HEAD_BANK WHERE HEAD_BANK = :p0",
                               {r.HeadBank});
                if (!h.empty()) r.HeadBankName = T(h.Get(0, "HEAD_BANKNM"));
            }
            r.Branch = T(pays.Get(j, "BRANCH_BAN"));
            r.BankKind = T(pays.Get(j, "BANK_KIND"));
            r.BankKindName = Desc("BK", r.BankKind);
            r.UpdDate = T(pays.Get(j, "UPD_DATE"));
            r.BillMk = T(pays.Get(j, "BILL_MK"));
            break;
        }
        // Covers both a BAN without a payment row and a stored letter that has no description;
        // ModeOfRow then reads either as mode 1.
        if (r.ModeText.empty()) r.ModeText = B5("網際網路繳稅");
        rows.push_back(std::move(r));
    }
    if (byMode) {
        // Rows with letter W come first, still in the query's BAN order; the rest are sorted by
        // letter, then BAN. A row with no letter gets a key such as ",12345678", and since the
        // comma sorts before letters it comes right after the W rows, ahead of "C,12345678".
        std::stable_partition(rows.begin(), rows.end(),
                              [](const PaymentRow& r) { return r.ModeLetter == "W"; });
        auto firstOther =
            std::find_if(rows.begin(), rows.end(), [](const PaymentRow& r) { return r.ModeLetter != "W"; });
        std::stable_sort(firstOther, rows.end(), [](const PaymentRow& a, const PaymentRow& b) {
            return a.ModeLetter + "," + a.Ban < b.ModeLetter + "," + b.Ban;
        });
    }
    return rows;
}

// Goes by the description text, not by ModeLetter. The wording for 2 and 3 differs from that in
// kModes, so the one cannot stand in for the other; a text not listed gives 0.
int ModeOfRow(const PaymentRow& row) {
    const std::string& t = row.ModeText;
    if (t.empty() || t == B5("網際網路繳稅")) return 1;
    if (t == B5("已赴金融機構繳納")) return 2;
    if (t == B5("尚未繳納")) return 3;
    if (t == B5("信用卡繳稅")) return 4;
    if (t == B5("活期(儲蓄)帳戶繳稅")) return 5;
    return 0;
}

// Splits bans into those without a row for gDATAYM, inserted one by one, and those with one,
// changed by a single update. Nothing here rolls back, so inserts done before a later failure are
// not undone by this function.
PaymentSaveResult SavePaymentMethod(const std::vector<std::string>& bans, const PaymentEntry& e,
                                    const std::tm& now) {
    PaymentSaveResult res;
    EnsureTable();
    const PayModeDef& mode = PayMode(e.Mode);
    const bool bank = e.Mode == 2;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    // The order is that of parameters v0 to v7 in both statements below. The bank fields are
    // filled for mode 2 alone; another mode stores them empty and so wipes what an earlier mode 2
    // entry left.
    const std::vector<std::string> values = {std::string(1, mode.Letter),
                                             bank ? e.PayDate : "",
                                             bank ? e.BankHsnCd : "",
                                             bank ? e.HeadBank : "",
                                             bank ? e.Branch : "",
                                             bank ? e.BankKind : "",
                                             stamp,
                                             std::string(1, mode.BillMk)};
    std::vector<std::string> inserts, updates;
    for (const std::string& ban : bans) {
        const bool has =
            !SelectRows("VKRWIN", "SELECT BAN FROM VKRDB1_ATBANKPAY WHERE DATA_YYMM = :p0 AND BAN = :p1",
                        {gDATAYM, ban})
                 .empty();
        (has ? updates : inserts).push_back(ban);
    }
    auto nameOf = [](const std::string& ban, std::string& name, std::string& hsn) {
        PrintRows t =
            SelectRows("VKRCODE", "SELECT BAN_NM_X30, HSN_CD FROM VKRDB1_APPLYER WHERE BAN = :p0", {ban});
        if (t.empty()) return false;
        name = T(t.Get(0, "BAN_NM_X30"));
        hsn = T(t.Get(0, "HSN_CD"));
        return true;
    };
    auto doneLine = [](const std::string& name, const std::string& ban) {
        return B5("選擇的營利事業單位  ") + name + " [" + ban + "]" + B5(" 已經更新完成");
    };
    for (const std::string& ban : inserts) {
        std::string name, hsn;
        if (!nameOf(ban, name, hsn)) {
            MessageDlg(B5("沒有統一編號") + ban + B5("請先建立營業人基本資料"), mtWarning, mbOK, 0);
            continue;
        }
        try {
            TQuery q;
            q.DatabaseName = "VKRWIN";
            q.SQL.Add(
                "INSERT INTO VKRDB1_ATBANKPAY (DATA_YYMM, HSN_CD, BAN, PAY_MODE, PAY_DATE, BANK_HSN_CD, "
                "HEAD_BANK, BRANCH_BAN, BANK_KIND, UPD_DATE, BILL_MK) VALUES (:ym, :hsn, :ban, :v0, :v1, "
                ":v2, "
                ":v3, :v4, :v5, :v6, :v7)");
            q.ParamByName("ym").SetAsString(gDATAYM);
            q.ParamByName("hsn").SetAsString(hsn);
            q.ParamByName("ban").SetAsString(ban);
            for (size_t i = 0; i < values.size(); ++i)
                q.ParamByName("v" + std::to_string(i)).SetAsString(values[i]);
            q.ExecSQL();
            res.Log.push_back(doneLine(name, ban));
        } catch (const EVkrCancel&) {
            // A cancel is passed to the caller instead of being logged as a failure, so this
            // handler must stay ahead of the general one.
            throw;
        } catch (const std::exception& x) {
            // A key clash is collected for one message after the loop and does not set Failed. The
            // comparison needs this exact text.
            if (vkr::ExceptionMessage(x) == "Key violation.") {
                res.Duplicates.push_back(ban);
            } else if (NamesWrongFormat(x)) {
                // A table in the wrong format ends the run at once: neither the remaining inserts
                // nor the updates are tried.
                MessageDlg(B5("資料庫格式不正確！請關閉畫面，再重新開啟繳稅方式。"), mtError, mbOK, 0);
                res.Failed = true;
                return res;
            } else {
                res.Failed = true;
                res.Log.push_back(B5("統一編號 ") + ban + B5(" 新增失敗：") + vkr::ExceptionMessage(x));
            }
        }
    }
    if (!res.Duplicates.empty()) {
        std::string list;
        for (size_t i = 0; i < res.Duplicates.size(); ++i) {
            if (i > 0) list += ", ";
            list += res.Duplicates[i];
            if ((i + 1) % 10 == 0 || i + 1 == res.Duplicates.size()) list += "\r\n";
        }
        res.Log.push_back(B5("營利事業統一編號 ") + list + "\r" + B5("鍵值重複!!") + "\r" +
                          B5("資料可能已存在,請執行修改功能修改該筆資料"));
    }
    if (!updates.empty()) {
        try {
            TQuery q;
            q.DatabaseName = "VKRWIN";
            // The IN list gets one placeholder per BAN, and SetInListParams must be given the same
            // prefix b and the same list, or names and values no longer match.
            q.SQL.Add("UPDATE VKRDB1_ATBANKPAY SET PAY_MODE = :v0, PAY_DATE = :v1, BANK_HSN_CD = :v2, "
                      "HEAD_BANK = :v3, "
                      "BRANCH_BAN = :v4, BANK_KIND = :v5, UPD_DATE = :v6, BILL_MK = :v7 WHERE DATA_YYMM = "
                      ":ym AND BAN IN " +
                      InListPlaceholders("b", updates.size()));
            for (size_t i = 0; i < values.size(); ++i)
                q.ParamByName("v" + std::to_string(i)).SetAsString(values[i]);
            q.ParamByName("ym").SetAsString(gDATAYM);
            SetInListParams(q, "b", updates);
            q.ExecSQL();
        } catch (const EVkrCancel&) {
            throw;
        } catch (const std::exception& x) {
            // One statement serves all updates, so a failure is logged once without naming a BAN,
            // and the return leaves the slips handled below in place.
            res.Failed = true;
            res.Log.push_back(B5("選擇的統一編號更新失敗"));
            if (NamesWrongFormat(x))
                MessageDlg(B5("資料庫格式不正確！請關閉程式，再重新開啟繳稅方式。"), mtError, mbOK, 0);
            return res;
        }
        for (const std::string& ban : updates) {
            // A mode that issues no payment slip: the stored slip goes.
            if (e.Mode != 3) {
                const std::string slip =
                    FindFileNoCase(gRtnPrintPath + gDATAYM + "/" + ban + gApplyYM + "b.b64");
                if (!slip.empty()) {
                    std::error_code ec;
                    // The error code overload keeps a failed delete from throwing after the update
                    // has been stored.
                    std::filesystem::remove(slip, ec);
                    WriteVkrLog(gLogFile, "iWayStatus=" + std::to_string(e.Mode) + B5(" ,故清除繳款書檔( ") +
                                              "\r" + slip + ")");
                }
            }
            std::string name, hsn;
            nameOf(ban, name, hsn);
            res.Log.push_back(doneLine(name, ban));
        }
    }
    return res;
}

std::vector<CodeItem> CodeItems(const std::string& kind) {
    std::vector<CodeItem> out;
    PrintRows rows = SelectRows(
        "VKRCODE", "SELECT ID, DESCRIPTION FROM VKRDB1_CODE WHERE KIND = :p0 ORDER BY SERIAL, ID", {kind});
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({T(rows.Get(i, "ID")), T(rows.Get(i, "DESCRIPTION"))});
    return out;
}

std::vector<CodeItem> HeadBanks(const std::string& bankKind) {
    std::vector<CodeItem> out;
    PrintRows rows = SelectRows(
        "VKRCODE",
        "SELECT HEAD_BANK, HEAD_BANKNM FROM VKRDB1_HEAD_BANK WHERE BANK_KIND = :p0 ORDER BY HEAD_BANK",
        {bankKind});
    for (size_t i = 0; i < rows.size(); ++i)
        out.push_back({T(rows.Get(i, "HEAD_BANK")), T(rows.Get(i, "HEAD_BANKNM"))});
    return out;
}

std::vector<BranchRow> Branches(const std::string& bankKind, const std::string& county,
                                const std::string& head) {
    std::string sql = "SELECT HEAD_BANK, BRANCH_BANK, BANK_NAME, BANK_HSN_CD FROM VKRDB1_HBRANCH_BANK WHERE "
                      "BANK_KIND = :p0";
    std::vector<std::string> v = {bankKind};
    if (!county.empty()) {
        // The placeholder takes its number from the size of v before the push: county gets :p1,
        // and head gets :p2 after it, or :p1 when county is empty. Text and value must be added
        // together, as the numbers follow the positions in v.
        sql += " AND BANK_HSN_CD = :p" + std::to_string(v.size());
        v.push_back(county);
    }
    if (!head.empty()) {
        sql += " AND HEAD_BANK = :p" + std::to_string(v.size());
        v.push_back(head);
    }
    sql += " ORDER BY HEAD_BANK, BRANCH_BANK";
    std::vector<BranchRow> out;
    PrintRows rows = SelectRows("VKRCODE", sql, v);
    for (size_t i = 0; i < rows.size(); ++i) {
        BranchRow b{T(rows.Get(i, "HEAD_BANK")),
                    T(rows.Get(i, "BRANCH_BANK")),
                    T(rows.Get(i, "BANK_NAME")),
                    T(rows.Get(i, "BANK_HSN_CD")),
                    {}};
        b.CountyName = Desc("CT", b.County);
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace vkr
