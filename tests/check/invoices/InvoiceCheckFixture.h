/*
 * Lets the invoice check run without a user, and gives tests the means to feed it and read its
 * results. Sale and Purchase compose records through Txt, WriteLines puts them in the media
 * folder, and after a run StatRows, Fingerprint, ErrFile, shown and notices tell what came of it.
 * SetUp changes global state, namely gTax, the validator look-ups and the check's hooks, so a
 * derived fixture that overrides SetUp or TearDown has to call the ones here.
 */
#pragma once
// A check installation with a period, a taxpayer and look-ups for the record
// validators, and media lines composed in the export's layouts.

#include "../shell/CheckFixture.h"
#include "Comm/ValidatorFixtures.h"
#include "check/invoices/VKRWD210.h"
#include "check/shell/VKRWSWait.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/vkrDM.h"
#include "platform/win/Registry.h"

#include <fstream>
#include <map>

namespace invtest {

using chktest::CheckPeriod;

// A .TXT line of the export's layout; fields not given keep their fill.
inline std::string Txt(const std::map<std::string, std::string>& f) {
    vkr::MediaRecord r(vkr::MediaKind::TXT);
    r.Reset();
    for (const auto& [k, v] : f)
        r.Put(k.c_str(), v);
    std::string s = r.PlainText();
    return s.substr(0, 81);
}

class InvoiceCheck : public CheckPeriod {
protected:
    void SetUp() override {
        CheckPeriod::SetUp();
        // Clearing first keeps rates set earlier out of this test; afterwards only entries 0 and 5
        // hold a rate, 5 % each.
        gTax.fill(0);
        gTax[0] = 0.05;
        gTax[5] = 0.05;
        previousLookups = vkr::Services().ValidatorLookups;
        vkr::Services().ValidatorLookups = &lookups;
        // CD is entered for format 31 alone, so a purchase, which is format 21, finds its word
        // only with AB.
        lookups.AddWord("AB", "31", period);
        lookups.AddWord("AB", "21", period);
        lookups.AddWord("CD", "31", period);
        AddTaxpayer(ban);
        AddTaxpayer(buyer);
        folder = tmp.Sub("media") + "/";
        std::filesystem::create_directories(Root() + "BIN");
        chk::InvoiceCheckHooks() = {};
        chk::InvoiceCheckHooks().ShowTextFile = [this](const std::string& f) { shown.push_back(f); };
        chk::InvoiceCheckHooks().Notice = [this](const std::string& t, const std::string&, int) {
            notices.push_back(t);
        };
        chk::InvoiceCheckHooks().OpenLog = [](const std::string&) {};
    }
    // The look-ups and the lambdas' captured this belong to the fixture, which dies after the
    // test. Without this reset the globals would go on pointing at a destroyed object.
    void TearDown() override {
        vkr::Services().ValidatorLookups = previousLookups;
        chk::InvoiceCheckHooks() = {};
    }
    void AddTaxpayer(const std::string& b, const std::string& head = "", const std::string& toHead = "N",
                     const std::string& paid = "0", const std::string& decl = "1") {
        // The values are bound in the order of the columns, not of the parameters: paid is :p2 and
        // head is :p3. VAT_LOSN_X9 is a 1 before the BAN, so 12345675 gets 112345675, as in the
        // lines of Sale and Purchase.
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD, "
             "BAN_NM_X30, "
             "DCRD_MK, PS_TO_HEAD_MK, DECL_MK, AGENT_TEL_AREA_NO, AGENT_TEL_NO, AGENT_TEL_EXT_NO) VALUES "
             "(:p0, :p1, "
             "'1', :p2, :p3, 'A', :p4, 'N', :p5, :p6, '02', '23456789', '12')",
             {b, "1" + b, paid, head, vkr::B5("測試商行") + b, toHead, decl});
    }
    // A clean sale of the taxpayer (format 31, levy 1, 5 % tax).
    std::string Sale(int serial, const std::string& invoice, long amount, long tax,
                     const std::string& levy = "1", const std::string& fmt = "31", std::string seller = "") {
        if (seller.empty()) seller = ban;
        // Amount and tax are taken as given, so a test can pass a tax that does not fit the
        // amount. Serial 7 with 1000 and 50 is written as 0000007, 000000001000 and 0000000050.
        return Txt({{"FORMAT_CD", fmt},
                    {"VAT_LOSN_X9", "1" + seller},
                    {"SERIAL_NO_N7", Serial(serial)},
                    {"DATA_YYMM_X5", period},
                    {"P_FIELD1", buyer},
                    {"P_FIELD2", seller},
                    {"P_FIELD3", invoice},
                    {"SALE_AMT_N12", Num(amount, 12)},
                    {"LEVY_TP", levy},
                    {"BUSI_TAX_N10", Num(tax, 10)}});
    }
    // A clean purchase of the taxpayer (format 21, deduction code 1).
    std::string Purchase(int serial, const std::string& invoice, long amount, long tax) {
        // The sides are the reverse of a sale: the taxpayer is in P_FIELD1 and the other party in
        // P_FIELD2, while VAT_LOSN_X9 remains the taxpayer's.
        return Txt({{"FORMAT_CD", "21"},
                    {"VAT_LOSN_X9", "1" + ban},
                    {"SERIAL_NO_N7", Serial(serial)},
                    {"DATA_YYMM_X5", period},
                    {"P_FIELD1", ban},
                    {"P_FIELD2", buyer},
                    {"P_FIELD3", invoice},
                    {"SALE_AMT_N12", Num(amount, 12)},
                    {"LEVY_TP", "1"},
                    {"BUSI_TAX_N10", Num(tax, 10)},
                    {"CREDIT_DED_CD", "1"}});
    }
    static std::string Serial(int n) {
        std::string s = std::to_string(n);
        // n may have at most seven digits: the subtraction is unsigned, so an eighth digit would
        // wrap it to an enormous length and the string constructor would throw.
        return std::string(7 - s.size(), '0') + s;
    }
    static std::string Num(long v, size_t w) {
        std::string s = std::to_string(v);
        return std::string(w > s.size() ? w - s.size() : 0, '0') + s;
    }
    void WriteLines(const std::string& name, const std::vector<std::string>& lines) {
        // Binary mode keeps the line end as the two bytes written; text mode on Windows would add
        // another carriage return.
        std::ofstream out(folder + name, std::ios::binary);
        for (const auto& l : lines)
            out << l << "\r\n";
    }
    std::string Fingerprint(const std::string& name) { return chk::ReadCRCFromReg(name); }
    // The rows of the statistics table of a BAN as
    // "FORMAT|LEVY|DED|SP|INC|PCTS|items|invos|amt|tax|zero|exempt".
    std::vector<std::string> StatRows(const std::string& b) {
        // Sorting by rowid gives the rows a fixed order, so a test can compare the result position
        // by position.
        vkr::PrintRows rows = vkr::SelectRows(
            "VKRWIN",
            "SELECT FORMAT_CD, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE, INCLUDE_TAX, PCTS_MODE, P_S_ITEM_NUMS, "
            "INVO_NUMS, "
            "TXL_S_AMT, TXL_TAX, ZTX_AMT, XMP_AMT FROM VKRDB2_STAT WHERE BAN = :p0 ORDER BY rowid",
            {b});
        std::vector<std::string> out;
        for (size_t i = 0; i < rows.size(); ++i) {
            std::string s;
            for (const auto& c : rows.Columns)
                s += (s.empty() ? "" : "|") + rows.Get(i, c);
            out.push_back(s);
        }
        return out;
    }
    std::string ErrFile(const std::string& name) { return vkrtest::ReadAll(gDefault + name); }

    vkr::test::MemoryLookups lookups;
    IValidatorLookups* previousLookups = nullptr;
    std::string ban = "12345675", buyer = "04595257";
    std::string folder;
    std::vector<std::string> shown, notices;
};

} // namespace invtest
