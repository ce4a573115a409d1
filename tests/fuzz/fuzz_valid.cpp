// Feeds arbitrary records to the record validators: 81-byte .TXT records to
// the purchase and sale validators, arbitrary field texts to the used-car,
// court-auction and traveller-refund validators. Every record must give an
// error list and nothing else.

#include "tests/Comm/ValidatorFixtures.h"

#include "Comm/ServicesContext.h"
#include "Comm/VKRWU201.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Turns one fuzz input into one validator call. The first byte picks the validator, the second
// sets the period, bans and switches it runs under, and the rest becomes the record. Setup must
// come first: on its first call it installs in-memory lookups, rates and a log that drops its
// text, and later calls change nothing. The period and branch list are globals that outlive a
// call, so they are set again for each record. A finding that breaks the list's rules, or an
// exception that gets out, ends in abort.
vkr::test::MemoryLookups* Setup() {
    // Static because the context keeps this address after Setup returns.
    static vkr::test::MemoryLookups look;
    static bool done = false;
    if (!done) {
        done = true;
        static vkrtest::ScriptedInteraction quietUi(1);
        static vkr::ServicesContext ctx(quietUi);
        ctx.ValidatorLookups = &look;
        ctx.Log = [](const std::string&) {};
        gLogFile.clear();
        gTax = {0.05, 0.01, 0.02, 0.25, 0.15, 0.05, 0.001, 0.03, 0, 0.4};
        // AB is registered for 11301 only, and not for formats 28 and 29, so records can also miss
        // the lookup.
        for (const char* f :
             {"21", "22", "23", "24", "25", "26", "27", "31", "32", "33", "34", "35", "36", "37", "38"})
            look.AddWord("AB", f, "11301");
        look.AddBranch("12345675", "23456781", "222222222");
    }
    return &look;
}

const char* const kFormats[] = {"21", "22", "23", "24", "25", "26", "27", "28", "29",
                                "31", "32", "33", "34", "35", "36", "37", "38"};

// The texts of the fuzz input between 0x01 bytes, repeated as needed.
std::vector<std::string> Pieces(const std::uint8_t* data, std::size_t size, std::size_t n) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 1) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    // The last text has no closing 0x01. Adding it here also leaves at least one entry for empty
    // input, which the padding below relies on.
    out.push_back(cur);
    // The index works out to 0, so the padding is the first text: "a", 0x01, "b" with n = 4 gives
    // a, b, a, a.
    while (out.size() < n)
        out.push_back(out[out.size() % (out.size() ? out.size() : 1)]);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setup();
    if (size < 2) return 0;
    const std::uint8_t sel = data[0];
    // Bits 4 to 7 serve twice: together they choose a digit from 0 to 2, while 0x40 and 0x80 are
    // also switches. Flags 0x50 give 5 % 3 = 2 and set 0x40.
    const std::uint8_t flags = data[1];
    data += 2;
    size -= 2;
    gDATAYM = (flags & 1) ? "11302" : "11301";
    gApplyByMonth = flags & 2;
    gBranchBan = {"12345675", "23456781"};
    TArrayString losn = {"111111111", "222222222"};
    TBanRec ban{"12345675",
                "111111111",
                (flags & 4) ? "2" : "1",
                std::string(1, '0' + (flags >> 4) % 3),
                "Y",
                (flags & 8) ? "Y" : "N",
                "",
                "A",
                "HEAD"};
    // This list leaves out 12345675, the number the record is still checked under.
    if (flags & 0x80) gBranchBan = {"99999999"};
    TRtn list{0};
    try {
        // 0 to 16 index the 17 entries of kFormats; 19 to 23 go to the refund validators.
        const unsigned kind = sel % 24;
        if (kind < 17) {
            std::string rec(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 81));
            rec.resize(81, ' ');
            // Overwrites the first two input bytes, so the record always carries the chosen format
            // code.
            rec.replace(0, 2, kFormats[kind]);
            vkr::test::ValidateTxtRecord(rec, list, "12345675", ban, losn, flags & 0x40);
        } else if (kind == 17) {
            auto p = Pieces(data, size, 20);
            const TUsedCarRecord r{p[0],  p[1],  p[2],  p[3],  p[4],  p[5],  p[6],  p[7],  p[8],  p[9],
                                   p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19]};
            Format39(list, r, ban, losn);
        } else if (kind == 18) {
            auto p = Pieces(data, size, 16);
            const TAuctionRecord r{p[0], p[1], p[2],  p[3],  p[4],  p[5],  p[6],  p[7],
                                   p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]};
            FormatAUC(list, r, ban, losn);
        } else {
            static const std::vector<std::string> names[3] = {
                {"DATA_YY", "DATA_MM", "HSN_CD", "SBAN", "VAT_LOSN_X9", "TOTAL_PAID_MK", "P_S_SUMY_FLG_MK",
                 "BAN", "DEBIT_AMT", "PAY_AMT", "APP_TOTAL"},
                {"RDDATA_YY", "RDDATA_MM", "HSN_CD", "BAN", "VAT_LOSN_X9", "DEBT_SERIAL_NO", "APPR_NUM",
                 "REFUND_YY", "REFUND_MMDD", "PROD_PR", "PRDO_AMT", "DEB_AMT"},
                {"RPDATA_YY", "RPDATA_MM", "HSN_CD", "BAN", "VAT_LOSN_X9", "PAY_SERIAL_NO", "RE_FORM_NUM",
                 "REFUND_YY", "REFUND_MMDD", "PROD_PR", "PRDO_AMT", "RPAY_AMT", "RPAY_YY", "RPAY_MMDD"}};
            // Kinds 19 to 23 give 0, 1, 2, 0, 1.
            const unsigned t = (kind - 19) % 3;
            auto p = Pieces(data, size, names[t].size());
            vkr::TRecordValues rec;
            for (std::size_t i = 0; i < names[t].size(); ++i)
                rec.Add(names[t][i], p[i]);
            rec.Add("RecNo", "1");
            TRtn refund;
            (t == 0 ? FormatT04 : t == 1 ? FormatT05 : FormatT06)(refund, rec, ban, losn);
            for (std::size_t i = 1; i < refund.size(); ++i)
                if (refund[i] == 0) std::abort(); // every finding has a code
            // Refund findings sit in their own list, with codes from index 1 that need only be
            // non-zero, so the check for negative codes below must not run on them.
            return 0;
        }
    } catch (...) {
        // nothing may escape a validator for a bad record
        std::abort();
    }
    for (std::size_t i = 2; i < list.size(); ++i)
        if (list[i] >= 0) std::abort(); // only negative codes, right behind the caller's 0 and the spacer
    return 0;
}
