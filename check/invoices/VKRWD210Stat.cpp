// The statistics rows of the purchase and sale check: the taxpayer's rows
// deleted, the .TXT rows grouped and split, the used-car additions and the
// court-auction rows.

#include "check/invoices/CheckFiles.h"
#include "check/invoices/VKRWD210.h"

#include "Comm/VkrCommon.h"
#include "check/shell/VKRWSWait.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace chk {

namespace {

void Log(const std::string& utf8) {
    WriteVkrLog(gLogFile, vkr::B5(utf8));
}

// Blanks around the digits are dropped and text that still does not read as an integer counts as
// 0, so an empty amount field adds nothing to a sum.
std::int64_t Int64Of(std::string_view s) {
    std::int64_t v = 0;
    return vkr::ReadPlainInteger(vkr::TrimSpaces(s), v) ? v : 0;
}

// Text that is empty, not all digits or unreadable falls back to 1, so a summary record with a bad
// count still counts as one invoice.
std::int64_t IntOr1(std::string_view s) {
    std::int64_t v = 0;
    return s.size() && All_Number(s) && vkr::ReadPlainInteger(s, v) ? v : 1;
}

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// One statistics row in the making. The text fields and the rate are set when the group is
// created; the counts and sums grow with each record and are adjusted once more before the row is
// stored.
struct TGroupData {
    std::string BAN, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE, INCLUDE_TAX, PCTS_MODE;
    std::int32_t P_S_ITEM_NUMS = 0, INVO_NUMS = 0;
    long double TXL_S_AMT = 0, TXL_TAX = 0, ZTX_AMT = 0, XMP_AMT = 0;
    double rate = 0; // GetTaxRate of the group's levy type and special rate
};

// Marked records of these formats have their tax split one by one in StatGroups::Add, so
// InserteDB_STAT must not split their group total a second time.
bool InSetOfFormat(std::string_view fmt) {
    return fmt == "23" || fmt == "24" || fmt == "33" || fmt == "34";
}

// The split of a tax-inclusive gross amount; a rate that would make the
// divisor zero leaves the amount whole.
std::int64_t NetOf(long double gross, double rate) {
    if (rate + 1 == 0) return static_cast<std::int64_t>(gross);
    // With a rate of 0.05 a gross of 1050 gives 1050 / 1.05 = 1000; the caller takes the remaining
    // 50 as tax.
    return NewRound(static_cast<double>(gross / (rate + 1)));
}

// The texts are bound by position to :p0, :p1 and so on, so the statement must number its
// parameters from 0 in the order of the list.
void RunSql(const std::string& sql, const std::vector<std::string>& texts) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add(sql);
    for (size_t i = 0; i < texts.size(); ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(texts[i]);
    q.ExecSQL();
}

// Stores one row under the period in gDATAYM. A caller can pass the same query for many rows,
// since the statement is added on the first call and later calls just bind new values. A NaN
// number stands for a null column.
void InsertStat(TQuery& q, const std::string& ban, const std::string& fmt, const std::string& levy,
                const std::string& ded, const std::string& sp, const std::string& inc,
                const std::string& pcts, double items, double invos, double samt, double tax, double zamt,
                double xamt) {
    if (q.SQL.Count() == 0)
        q.SQL.Add(
            "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE, "
            "INCLUDE_TAX, PCTS_MODE, P_S_ITEM_NUMS, INVO_NUMS, TXL_S_AMT, TXL_TAX, ZTX_AMT, XMP_AMT) VALUES "
            "(:p0, :p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9, :p10, :p11, :p12, :p13)");
    // The order must follow the column list: these eight texts fill :p0 to :p7 and the six numbers
    // below fill :p8 to :p13.
    const std::string texts[] = {gDATAYM, ban, fmt, levy, ded, sp, inc, pcts};
    for (int i = 0; i < 8; ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(texts[i]);
    const double nums[] = {items, invos, samt, tax, zamt, xamt};
    for (int i = 0; i < 6; ++i) {
        TParam& p = q.ParamByName("p" + std::to_string(8 + i));
        if (std::isnan(nums[i]))
            p.Clear();
        else
            p.SetAsFloat(nums[i]);
    }
    q.ExecSQL();
}

} // namespace

// Deletes by BAN alone for the taxpayers in gBranchBan, which the caller must set first. Rows that
// AddUsedCarStat and PdInsertDB_STAT stored for these BANs go too, so those additions have to come
// after this. The batches of 200 bound the parameters in one statement: 450 BANs take three
// statements of 200, 200 and 50, and an empty list runs none.
void TDMVKRWD210::deleteDB_STAT() {
    for (size_t from = 0; from < gBranchBan.size(); from += 200) {
        std::string sql = "DELETE FROM VKRDB2_STAT WHERE ";
        std::vector<std::string> values;
        for (size_t i = from; i < gBranchBan.size() && i < from + 200; ++i) {
            if (!values.empty()) sql += " OR ";
            // The number is the count of values so far, taken before the push, so each batch
            // starts again at :p0 as RunSql expects.
            sql += "BAN = :p" + std::to_string(values.size());
            values.push_back(gBranchBan[i]);
        }
        RunSql(sql, values);
    }
}

// The statistics groups of the .TXT records, in the order of the record
// pass. The record pass feeds each record as it goes, so the file is parsed
// once; InserteDB_STAT feeds the sorted lines itself when the pass did not.
struct TDMVKRWD210::StatGroups {
    std::vector<TGroupData> groups;
    // Maps a joined key to a position in groups. Positions stay valid when the vector grows, which
    // pointers or references to its elements would not.
    std::unordered_map<std::string, size_t> keys;
    // Carried from record to record: a record whose format starts with neither 2 nor 3 is counted
    // under the owner of the record before it.
    std::string ActiveBan;
    std::vector<std::string> debugBans; // the ActiveBan changes, shown under gDebug
    std::int64_t lastCount = 0;
    std::string key, lastKey;
    size_t lastGroup = 0;
    bool haveLast = false;
    // every record of the pass was added
    bool fed = false;
    // an addition failed: InserteDB_STAT works the groups out again
    bool failed = false;

    void Add(const TTxtRecord& r);
};

namespace {

// The text of a one-character field: nothing when it is a blank.
std::string_view OneChar(std::string_view v) {
    // The result is a view into the record's text, so it must be copied before the record is
    // loaded again.
    return v.empty() || v[0] == ' ' ? std::string_view() : v.substr(0, 1);
}

// The format field's text: its (at most two) characters without blanks, as
// a view of the record.
std::string_view FormatText(std::string_view v) {
    if (v.size() == 2 && (v[0] == ' ' || v[1] == ' '))
        return v[0] != ' ' ? v.substr(0, 1) : v[1] != ' ' ? v.substr(1, 1) : std::string_view();
    if (v.size() == 1 && v[0] == ' ') return {};
    return v;
}

} // namespace

// Adds one record to its group. It settles the owner, decides whether the amount includes tax,
// finds or creates the group by key, and then adds the counts and amounts. Tax is split here for
// the formats of InSetOfFormat; for other marked groups just the gross is collected and
// InserteDB_STAT splits the total.
void TDMVKRWD210::StatGroups::Add(const TTxtRecord& r) {
    const std::string_view fmt = r.View(tfFORMAT_CD);
    const char f0 = fmt.empty() ? '\0' : fmt[0];
    if (f0 == '2' || f0 == '3') {
        // The owner is the taxpayer the row belongs to: the first field for formats starting with
        // 2, the second for those starting with 3.
        const std::string_view owner = f0 == '2' ? r.View(tfP_FIELD1) : r.View(tfP_FIELD2);
        if (owner != ActiveBan) {
            ActiveBan.assign(owner);
            if (gDebug) debugBans.push_back(ActiveBan);
        }
    }
    const std::string_view p1 = r.View(tfP_FIELD1), p2 = r.View(tfP_FIELD2), p3 = r.View(tfP_FIELD3);
    const bool trackLetters = p3.size() >= 2 && IsUpper(p3[0]) && IsUpper(p3[1]);
    // A full invoice number is two capitals and eight digits, such as AB12345678; trailing blanks
    // are allowed, a shorter number is not.
    const bool IsInvoTrack =
        trackLetters && vkr::TrimSpaces(p3).size() == 10 && All_Number(SliceView(p3, 2, 8));
    const std::string_view levy = OneChar(r.View(tfLEVY_TP)), sp = OneChar(r.View(tfSP_TAX_RATE)),
                           sumy = vkr::TrimSpaces(r.View(tfSUMY_MK));
    const std::int64_t A = Int64Of(r.View(tfSALE_AMT_N12)), T = Int64Of(r.View(tfBUSI_TAX_N10));
    const bool taxZero = T == 0, noSp = vkr::TrimSpaces(r.View(tfSP_TAX_RATE)).empty();
    const bool buyerBlank = vkr::TrimSpaces(p1).empty() || p1 == "00000000";
    // Any one of these cases marks the amount as tax-inclusive. For example, format 23 with levy
    // type 1, no special rate and zero tax is marked, while the same record with a tax of 5 is
    // not. The mark is part of the key, so the two land in different groups.
    const bool rule =
        (levy == "1" && taxZero && noSp &&
         (fmt == "23" || fmt == "24" || fmt == "32" || fmt == "33" || fmt == "34")) ||
        ((fmt == "31" || fmt == "35") && buyerBlank) || ((fmt == "31" || fmt == "35") && sumy == "A") ||
        (fmt == "36" && sumy.empty() && buyerBlank) || (fmt == "36" && sumy == "A" && taxZero) ||
        (levy == "1" && noSp && (fmt == "22" || fmt == "27") && IsInvoTrack) ||
        ((fmt == "22" || fmt == "27") && !IsInvoTrack && taxZero) || (levy == "1" && noSp && fmt == "32");
    const char* const mark = rule ? "1" : " ";
    const std::string_view fmtText = FormatText(fmt);
    const std::string_view ded = OneChar(r.View(tfCREDIT_DED_CD)), pcts = OneChar(r.View(tfPCTS_MODE));
    key.assign(ActiveBan).append(fmtText).append(levy).append(ded).append(sp).append(mark).append(pcts);
    // the lines are sorted: a record mostly falls in the group of the one before
    if (!haveLast || key != lastKey) {
        auto it = keys.find(key);
        if (it == keys.end()) {
            TGroupData g;
            // The group outlives the record, so the key parts are copied out of the views into
            // strings of its own.
            g.BAN = ActiveBan.substr(0, 8);
            g.FORMAT_CD = std::string(fmtText.substr(0, 2));
            g.LEVY_TP = std::string(levy.substr(0, 1));
            g.CREDIT_DED_CD = std::string(ded.substr(0, 1));
            g.SP_TAX_RATE = std::string(sp.substr(0, 1));
            g.INCLUDE_TAX = mark;
            g.PCTS_MODE = std::string(pcts.substr(0, 1));
            // Looked up once when the group is created, then reused for its records and for the
            // final split.
            g.rate = GetTaxRate(g.LEVY_TP, g.SP_TAX_RATE);
            groups.push_back(std::move(g));
            it = keys.emplace(key, groups.size() - 1).first;
        }
        // Remembered for found and new groups alike, so the next record with the same key skips
        // the map lookup.
        lastKey = key;
        lastGroup = it->second;
        haveLast = true;
    }
    TGroupData& g = groups[lastGroup];
    ++g.P_S_ITEM_NUMS;
    // A record without track letters raises the item count above but not the invoice count.
    if (trackLetters) {
        if (r.View(tfSUMY_MK) != "A") {
            ++g.INVO_NUMS;
        } else {
            // A summary record stands for several invoices. Formats starting with 2 give the count
            // in the first four characters of the second field. Formats starting with 3 give a
            // number range: 00000050 in the first field and AB00000001 in the third make 50 - 1 +
            // 1 = 50 invoices.
            if (f0 == '2')
                lastCount = IntOr1(p2.substr(0, 4));
            else if (f0 == '3')
                lastCount = IntOr1(p1) - IntOr1(SliceView(p3, 2, 8)) + 1;
            g.INVO_NUMS += static_cast<std::int32_t>(lastCount);
        }
    }
    // A levy type that is blank or a letter becomes 0, and the amount then goes to none of the
    // three sales sums.
    std::int64_t lv = 0;
    if (!vkr::ReadPlainInteger(levy, lv)) lv = 0;
    if (lv == 1) {
        if (InSetOfFormat(g.FORMAT_CD) && g.INCLUDE_TAX == "1") {
            // Rounding falls on each record here, not on the group total. Taking the tax as A - N
            // keeps net and tax adding up to the gross. These formats are marked just when the
            // recorded tax is zero, so the addition of T at the end does not count tax twice.
            const std::int64_t N = NetOf(A, g.rate);
            g.TXL_S_AMT += N;
            g.TXL_TAX += A - N;
        } else if (g.INCLUDE_TAX == "1" && vkr::TrimSpaces(g.SP_TAX_RATE).empty()) {
            // Collects the gross, sale plus recorded tax, as the base that InserteDB_STAT later
            // divides by 1 + rate. The tax summed below is replaced in that step.
            g.TXL_S_AMT += A + T;
        } else {
            g.TXL_S_AMT += A;
        }
    } else if (lv == 2) {
        g.ZTX_AMT += A;
    } else if (lv == 3) {
        g.XMP_AMT += A;
    }
    // Levy types D and F leave the recorded tax out of the sum; a blank levy type still adds it.
    if (levy.empty() || (levy[0] != 'D' && levy[0] != 'F')) g.TXL_TAX += T;
}

TDMVKRWD210::TDMVKRWD210() : stats_(std::make_unique<StatGroups>()) {
    crcCheck.SetBufferSize(4096);
}
// Defined here because the unique_ptr needs the complete StatGroups type to delete it, and that
// type is completed in this file.
TDMVKRWD210::~TDMVKRWD210() = default;

// Call before the first StatAdd of a pass. It drops the groups and also clears fed and failed, so
// nothing carries over from an earlier pass.
void TDMVKRWD210::StatStart() {
    *stats_ = StatGroups();
}

// Adds the current record in cur. After a failure the remaining records are skipped, and the
// exception is held back so that the record pass itself can go on.
void TDMVKRWD210::StatAdd() {
    if (stats_->failed) return;
    try {
        stats_->Add(cur);
    } catch (const std::exception&) {
        // InserteDB_STAT meets the same failure in its own pass
        stats_->failed = true;
    }
}

// Call after the last record of the pass; until then InserteDB_STAT ignores the collected groups
// and works from slBuySale.
void TDMVKRWD210::StatFed() {
    stats_->fed = !stats_->failed;
}

// Turns the collected groups into stored rows, replacing the old ones of the taxpayer. It returns
// false when a group cannot be stored; a cancel or a failure outside the single inserts is thrown
// on after the rollback.
bool TDMVKRWD210::InserteDB_STAT(const std::string& ABan, TBanRec& aBanSet) {
    bool result = true;
    // This list also decides whose old rows deleteDB_STAT removes: the taxpayer alone, or the list
    // from GetChildBanLosn when TOHEAD_MK is Y.
    gBranchBan = {ABan};
    if (aBanSet.TOHEAD_MK == "Y") {
        TArrayString losn{aBanSet.LOSN};
        gBranchBan = GetChildBanLosn(ABan, losn);
    }
    WaitCheck(vkr::B5("進銷項資料[") + ABan + vkr::B5("]統計檔產製中..."));

    if (!stats_->fed) {
        // Clears what a failed or unfinished pass left behind, as its records would otherwise be
        // counted twice. An exception from Add is not caught here and reaches the caller.
        StatStart();
        TTxtRecord r;
        for (std::string_view line : slBuySale) {
            r.Load(line);
            stats_->Add(r);
        }
    }
    // The groups are moved out and the shared state reset at once, so a later call cannot store
    // them again for another taxpayer.
    StatGroups collected = std::move(*stats_);
    StatStart();
    for (const std::string& b : collected.debugBans)
        ShowMessage("ActiveBan:" + b);
    std::vector<TGroupData>& groups = collected.groups;

    Log("將暫存於記憶體之統計資料反推內含稅稅額");
    for (auto& g : groups) {
        const double rate = g.rate;
        if (!InSetOfFormat(g.FORMAT_CD) && g.INCLUDE_TAX == "1") {
            if (rate + 1 == 0) continue; // nothing to split without a usable rate
            const std::int64_t N = NetOf(g.TXL_S_AMT, rate);
            // The tax must be taken before the next line overwrites the gross. A total of 1050 at
            // 0.05 becomes 1000 net and 50 tax, replacing the summed tax.
            g.TXL_TAX = g.TXL_S_AMT - N;
            g.TXL_S_AMT = N;
        } else if (!vkr::TrimBlanks(g.SP_TAX_RATE).empty()) {
            // With a special rate and no split, the tax is worked out from the group's amount and
            // replaces the recorded sum: 1000 at a rate of 0.15 gives 150.
            g.TXL_TAX = NewRound(static_cast<double>(rate * g.TXL_S_AMT));
        }
    }

    Log("將暫存於記憶體之統計資料存進資料庫");
    TDatabase* win = TDatabase::Find("VKRWIN");
    if (win) win->StartTransaction();
    try {
        // The old rows go in the same transaction as the new ones: a failed
        // or interrupted write leaves the statistics as they were.
        deleteDB_STAT();
        TQuery q;
        q.DatabaseName = "VKRWIN";
        for (const auto& g : groups) {
            try {
                InsertStat(q, g.BAN, g.FORMAT_CD, g.LEVY_TP, g.CREDIT_DED_CD, g.SP_TAX_RATE, g.INCLUDE_TAX,
                           g.PCTS_MODE, g.P_S_ITEM_NUMS, g.INVO_NUMS, static_cast<double>(g.TXL_S_AMT),
                           static_cast<double>(g.TXL_TAX), static_cast<double>(g.ZTX_AMT),
                           static_cast<double>(g.XMP_AMT));
            } catch (const EVkrCancel&) {
                // A cancel must pass the general handler below, which would turn it into a failed
                // group; the outer handler rolls back and throws it on.
                throw;
            } catch (const std::exception& e) {
                const std::string m = vkr::ExceptionMessage(e);
                WriteVkrLog(gLogFile, m);
                if (m.find("Key violation") != std::string::npos)
                    ShowMessage(vkr::B5(
                        "鍵值重複. 此筆資料已經存在,\r請確認進銷媒體資料檔中是否包含有多個分支機構之資料;"
                        "\r若是,請先到營業人基本資料建檔,\r並確實設定總分支機構之關聯性後再重新審核‧"));
                // A group that cannot be stored fails the taxpayer: no
                // statistics with a group missing.
                result = false;
                // The first failure ends the loop, and result being false leads to the rollback
                // below, which also brings back the deleted rows.
                break;
            }
        }
        if (!win) {
        } else if (result) {
            win->Commit();
        } else {
            win->Rollback();
        }
    } catch (...) {
        if (win) win->Rollback();
        throw;
    }

    Log("將註記統計檔更新--開始");
    vkr::PrintRows rows = vkr::SelectRows(
        "VKRCODE", "SELECT TOTAL_PAID_MK, DECL_MK FROM VKRDB1_APPLYER WHERE BAN = :p0", {ABan});
    if (!rows.empty()) {
        // A TOTAL_PAID_MK of 1 sets an extra entry whose key is the BAN followed by 1; the plain
        // BAN entry is set in either case.
        if (rows.Get(0, "TOTAL_PAID_MK") == "1")
            SGINIFile("BIN\\TmpBAN.ini", "210BAN", ABan + "1", "Y", "Set");
        SGINIFile("BIN\\TmpBAN.ini", "210BAN", ABan, "Y", "Set");
        if (vkr::TrimBlanks(rows.Get(0, "DECL_MK")).empty())
            ShowMessage(vkr::B5("營業人基本資料中的申辦情形欄項需填寫。"));
    }
    Log("將註記統計檔更新--結束");
    return result;
}

// Adds the used-car vouchers of each BAN in VKRDB1_T03TP to the statistics. Run it after
// InserteDB_STAT, which clears the old rows and stores the format 22 rows looked for here; a
// second run without that adds the same sums to the format 22 row again.
void TDMVKRWD210::AddUsedCarStat() {
    vkr::PrintRows sums = vkr::SelectRows("VKRWIN",
                                          "SELECT BAN, COUNT(BAN) AS T03_COUNT, SUM(PRS_AMT) AS T03_PRS_AMT, "
                                          "SUM(PT_CRD_PURCHS) AS S_PT_CRD_PURCHS "
                                          "FROM VKRDB1_T03TP GROUP BY BAN",
                                          {});
    TQuery ins;
    ins.DatabaseName = "VKRWIN";
    for (size_t i = 0; i < sums.size(); ++i) {
        const std::string ban = sums.Get(i, "BAN");
        const double cnt = sums.Num(i, "T03_COUNT"), amt = sums.Num(i, "T03_PRS_AMT"),
                     tax = sums.Num(i, "S_PT_CRD_PURCHS");
        vkr::PrintRows found = vkr::SelectRows("VKRWIN",
                                               "SELECT COUNT(*) AS CNT FROM VKRDB2_STAT WHERE BAN = :p0 AND "
                                               "FORMAT_CD = '22' AND INCLUDE_TAX = '1' "
                                               "AND CREDIT_DED_CD = '1'",
                                               {ban});
        if (!found.empty() && found.Num(0, "CNT") > 0) {
            // One row takes the vouchers, so they are counted once.
            TQuery up;
            up.DatabaseName = "VKRWIN";
            up.SQL.Add(
                "UPDATE VKRDB2_STAT SET P_S_ITEM_NUMS = P_S_ITEM_NUMS + :p1, TXL_S_AMT = TXL_S_AMT + :p2, "
                "TXL_TAX = TXL_TAX + :p3 WHERE rowid = (SELECT rowid FROM VKRDB2_STAT WHERE BAN = :p0 AND "
                "FORMAT_CD = '22' AND INCLUDE_TAX = '1' AND CREDIT_DED_CD = '1' ORDER BY rowid LIMIT 1)");
            up.ParamByName("p0").SetAsString(ban);
            up.ParamByName("p1").SetAsFloat(cnt);
            up.ParamByName("p2").SetAsFloat(amt);
            up.ParamByName("p3").SetAsFloat(tax);
            up.ExecSQL();
        } else {
            // The new row meets the conditions of the lookup above. Its invoice count is stored as
            // null, while the update path leaves the existing count as it is.
            InsertStat(ins, ban, "22", "1", "1", "", "1", "", cnt, std::nan(""), amt, tax, 0, 0);
        }
        // The same sums are also stored under format 99, whether the format 22 row was updated or
        // inserted.
        InsertStat(ins, ban, "99", "1", "1", "", "1", "", cnt, std::nan(""), amt, tax, 0, 0);
    }
}

// Sums a fixed-width file by BAN and deduction code and stores each sum as a row of format AU with
// levy type 1. An unreadable file throws; one without filled lines stores nothing. Earlier rows
// are not deleted here.
void TDMVKRWD210::PdInsertDB_STAT(const std::string& FileName) {
    std::string data;
    if (!ReadBytes(FileName, data)) throw Exception(vkr::B5("無法讀取檔案"));
    struct Sum {
        std::string ban, ded;
        double amt = 0, tax = 0;
        int count = 0;
    };
    std::vector<Sum> sums;
    std::unordered_map<std::string, size_t> index;
    auto money = [](const std::string& s) {
        double v = 0;
        // An amount that is blank or unreadable counts as 0, but its line still raises the count.
        return vkr::ReadPlainNumber(vkr::TrimBlanks(s), v) ? v : 0.0;
    };
    for (const std::string& line : vkr::SplitTextLines(data)) {
        if (line.empty()) continue;
        // The fields read at the end of the line adjoin: the amount at 312 takes 14 characters up
        // to 326, and the tax another 14 up to the code at 340.
        const std::string ban = Slice(line, 6, 8), ded = Slice(line, 340, 1);
        const std::string key = ban + ded;
        auto it = index.find(key);
        if (it == index.end()) {
            sums.push_back({ban, ded, 0, 0, 0});
            it = index.emplace(key, sums.size() - 1).first;
        }
        // The reference is taken after the insertion, since push_back can move the elements.
        Sum& s = sums[it->second];
        s.amt += money(Slice(line, 312, 14));
        s.tax += money(Slice(line, 326, 14));
        ++s.count;
    }
    TQuery q;
    q.DatabaseName = "VKRWIN";
    for (const auto& s : sums)
        InsertStat(q, s.ban, "AU", "1", s.ded, "", "", "", s.count, std::nan(""), s.amt, s.tax, std::nan(""),
                   std::nan(""));
}

} // namespace chk
