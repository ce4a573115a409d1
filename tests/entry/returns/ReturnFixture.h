/*
 * Gives the return form tests a filled database and a user who answers from a list. Period's SetUp
 * creates the statistics table, fixes the global tax rates and inserts the taxpayers; a test then
 * adds amounts with AddStat and answers with On before it drives a form. Each message the forms
 * send through ui_ ends in Reply, which logs it and looks up the answer, so Asked can count it
 * later. ReturnRow and Count read back what was stored. The globals changed here are put back in
 * TearDown.
 */
#pragma once
// A small filing period for the return forms: taxpayers of each kind in the
// basic data, the period's purchase and sale statistics, and a scripted user
// whose answers are chosen by the text of the question.

#include "entry/shell/DmFixture.h"

#include "Comm/VKRU202.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMStat.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Strings.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rtntest {

using dmtest::Exec;
using vkr::B5;

// The BANs of the fixture.
inline const std::string kSingle = "12345675";  // 401, single unit, ratio method
inline const std::string kHead = "23456781";    // 401 head office of a consolidated filing
inline const std::string kBranch = "34567898";  // its branch
inline const std::string kDirect = "45678907";  // 403, direct deduction
inline const std::string kRatio = "56789015";   // 403, ratio method
inline const std::string kSpecial = "67890122"; // 404

class Period : public dmtest::DataModule {
protected:
    void SetUp() override {
        dmtest::DataModule::SetUp();
        Exec("VKRWIN", "CREATE TABLE VKRDB2_STAT (DATA_YYMM_X5 Char(5), BAN Char(8), FORMAT_CD Char(2),"
                       " LEVY_TP Char(1), CREDIT_DED_CD Char(1), SP_TAX_RATE Char(1), INCLUDE_TAX Char(1),"
                       " PCTS_MODE Char(1), P_S_ITEM_NUMS Numeric, INVO_NUMS Numeric, TXL_S_AMT Numeric,"
                       " TXL_TAX Numeric, ZTX_AMT Numeric, XMP_AMT Numeric, VAT_LOSN_X9 Char(9),"
                       " REFUND_NUMS Numeric, REFUND_TOTAL Numeric, DEBIT_NUMS Numeric, PAY_NUMS Numeric)");
        vkr::InstallReturnRuleSource();
        // gTax is global, so the old rates are kept for TearDown; otherwise these would leak into
        // later tests.
        savedTax = gTax;
        gTax = {0.05, 0.25, 0.15, 0.02, 0.01, 0.05, 0.05, 0, 0.05, 0.05};
        vbTotPaidMK = false;
        // The rules are read when a question arrives, so a test may add answers after SetUp and
        // even between two steps of a form.
        ui_.OnMessage = [this](const vkr::MessageRequest& r) { return Reply(r); };
        Taxpayer(kSingle, "0", "N");
        Taxpayer(kHead, "1", "N");
        Taxpayer(kBranch, "2", "N", kHead);
        Taxpayer(kDirect, "0", "Y");
        Taxpayer(kRatio, "0", "N");
        Taxpayer(kSpecial, "0", "N");
    }
    // The period tables as the program upgrades them (the later return and
    // schedule columns).
    void BeforeCreate() override {
        TSchemaUpgradeContext up;
        CheckMOTOPRSTable(up);
        CheckVKRDB1_DEDUCTTable(up);
    }
    void TearDown() override {
        // The globals are reset before the base class takes down its own part.
        ctx.ReturnRules = nullptr;
        vbTotPaidMK = false;
        gTax = savedTax;
        dmtest::DataModule::TearDown();
    }

    // The tax number is "1" plus the BAN, so 12345675 gets 112345675; tests that pass a tax number
    // build it the same way. The name ends in the first two digits of the BAN, which tells the
    // companies apart. A paid of "1" also sets PS_TO_HEAD_MK to Y.
    void Taxpayer(const std::string& ban, const std::string& paid, const std::string& dcrd,
                  const std::string& head = "", const std::string& mode = "1",
                  const std::string& decl = "1") {
        Exec(
            "VKRCODE",
            "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD,"
            " BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK, DECL_MK, DECLNT_IDN, DECLNT, DECLNT_TEL_AREA_NO, "
            "DECLNT_TEL_NO)"
            " VALUES (:p0, :p1, :p2, :p3, :p4, 'A', :p5, :p6, :p7, :p8, 'A123456789', :p9, '02', '23456789')",
            {ban, "1" + ban, mode, paid, head, B5("測試公司") + ban.substr(0, 2), dcrd,
             paid == "1" ? "Y" : "N", decl, B5("王小明")});
    }
    // A column name cannot be a bound parameter, so it is joined into the SQL; the value and the
    // BAN are bound.
    void Update(const std::string& ban, const std::string& column, const std::string& value) {
        Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET " + column + " = :p0 WHERE BAN = :p1", {value, ban});
    }

    // Tests fill this by position, so the order of the fields matters: in {kSingle, "31", "1", "",
    // "", "", 100'000, 5'000, 0, 0, 0, 40} the last number is the invoice count.
    struct Stat {
        std::string ban, format, levy = "", dedu = "", sp = "", pcts = "";
        double samt = 0, tax = 0, zamt = 0, xamt = 0, reamt = 0, invoices = 0;
    };
    // The row is filed under the value gDATAYM has at the call, so a test that changes the period
    // must do so first.
    void AddStat(const Stat& r) {
        Exec("VKRWIN",
             "INSERT INTO VKRDB2_STAT (BAN, DATA_YYMM_X5, FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE,"
             " PCTS_MODE, INCLUDE_TAX, P_S_ITEM_NUMS, INVO_NUMS, TXL_S_AMT, TXL_TAX, ZTX_AMT, XMP_AMT, "
             "REFUND_TOTAL)"
             " VALUES (:p0, :p1, :p2, :p3, :p4, :p5, :p6, '', 1, :p7, :p8, :p9, :p10, :p11, :p12)",
             {r.ban, gDATAYM, r.format, r.levy, r.dedu, r.sp, r.pcts, vkr::FloatText15(r.invoices),
              vkr::FloatText15(r.samt), vkr::FloatText15(r.tax), vkr::FloatText15(r.zamt),
              vkr::FloatText15(r.xamt), vkr::FloatText15(r.reamt)});
    }

    // Answers by a part of the question's text (UTF-8); a question without
    // a rule is answered No (or OK when it has only OK).
    void On(const std::string& utf8, int answer) { rules.emplace_back(B5(utf8), answer); }
    // Logged before the lookup, so Asked also counts questions without a rule. The search runs
    // from the newest rule back: a later On with the same text overrides the earlier one, as when
    // a test answers Cancel first and then OK.
    int Reply(const vkr::MessageRequest& r) {
        asked.push_back(r.Text);
        for (auto it = rules.rbegin(); it != rules.rend(); ++it)
            if (r.Text.find(it->first) != std::string::npos) return it->second;
        if (r.Buttons.Contains(mbNo)) return mrNo;
        if (r.Buttons.Contains(mbCancel)) return mrCancel;
        return mrOk;
    }
    // Counts messages, not occurrences: a message holding the text twice adds 1. The log covers
    // the whole test unless asked is cleared.
    int Asked(const std::string& utf8) const {
        int n = 0;
        for (const auto& a : asked)
            if (a.find(B5(utf8)) != std::string::npos) ++n;
        return n;
    }
    // The stored return row as column -> text (numbers as whole numbers).
    std::map<std::string, std::string> ReturnRow(const std::string& ban, const std::string& kind, int tms) {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add("SELECT * FROM VKRDB1_TAX_RTN WHERE BAN = :p AND DATA_TP = :k AND FLG_TMS = :t");
        q.ParamByName("p").SetAsString(ban);
        q.ParamByName("k").SetAsString(kind);
        q.ParamByName("t").SetAsInteger(tms);
        q.Open();
        std::map<std::string, std::string> out;
        // No such row gives an empty map, which tests use to show that nothing was saved.
        if (q.Eof()) return out;
        for (TField* f : q.Fields()) {
            std::string v = f->IsNull() ? "" : f->AsString();
            // The cast drops the fraction, so 35.9 reads as "35". A null stays an empty text and
            // is thus distinct from "0".
            if (f->IsNumeric() && !f->IsNull()) v = std::to_string(static_cast<long long>(f->AsFloat()));
            out[vkr::UpperAscii(f->FieldName())] = v;
        }
        return out;
    }
    // The values bind to :p0, :p1 and so on in order. The first column of the first row is
    // returned, so the SQL must yield a row, as SELECT COUNT(*) does.
    int Count(const std::string& sql, const std::vector<std::string>& values = {}) {
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add(sql);
        for (size_t i = 0; i < values.size(); ++i)
            q.ParamByName("p" + std::to_string(i)).SetAsString(values[i]);
        q.Open();
        return static_cast<int>(q.Fields()[0]->AsInteger());
    }

    std::vector<std::pair<std::string, int>> rules;
    std::array<double, 10> savedTax{};
};

// A zoned number of the media files, right-aligned in width characters.
inline std::string Zoned(long long v, int width) {
    const bool neg = v < 0;
    std::string d = std::to_string(neg ? -v : v);
    const char last = d.back() - '0';
    d.back() = neg ? (last ? char('J' + last - 1) : '}') : (last ? char('A' + last - 1) : '{');
    // The width must be at least the number of digits, because the subtraction is unsigned.
    return std::string(static_cast<size_t>(width) - d.size(), '0') + d;
}

} // namespace rtntest
