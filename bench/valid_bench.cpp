// Speed of the record validators against reading the same media file.
//
// Writes a .TXT purchase/sale media file of generated records (a mix of
// formats as a filing agent's file holds them, about 1 % with errors), reads
// it through TFileParsing field by field (every field taken out, nothing
// kept), then validates every record of the same file with the look-ups
// served from memory. Prints the best and the median seconds of both, records
// per second and the ratio of validating to reading.
//
// Usage: bench_valid [records [repetitions] [codes]]   (default 1000000 and 3;
// "codes" also counts the findings by code)

#include "Repeat.h"
#include "entry/invoices/MediaLayouts.h"
#include "tests/Comm/ValidatorFixtures.h"

#include "Comm/ServicesContext.h"
#include "Comm/VKRWU201.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "components/services/InfoCenter.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string HEAD = "12345675", BRANCH = "23456781", SELLER = "34567898", BUYER = "45678907";
const std::string LOSN_H = "111111111", LOSN_B = "222222222";

std::string Pad(const std::string& s, std::size_t n, char fill = ' ', bool right = false) {
    if (s.size() >= n) return s.substr(0, n);
    return right ? std::string(n - s.size(), fill) + s : s + std::string(n - s.size(), fill);
}

// One .TXT record of 81 characters.
std::string Record(const std::string& fmt, const std::string& losn, long serial, const std::string& p1,
                   const std::string& p2, const std::string& p3, long amt, char levy, long tax, char ded,
                   char sp, char sumy, char pcts) {
    std::string r = Pad(fmt, 2) + Pad(losn, 9) + Pad(std::to_string(serial), 7, '0', true) + "11301" +
                    Pad(p1, 8) + Pad(p2, 8) + Pad(p3, 10) + Pad(std::to_string(amt), 12, '0', true) + levy +
                    Pad(std::to_string(tax), 10, '0', true) + ded + "     " + sp + sumy + pcts;
    return r;
}

std::vector<std::string> Generate(long n) {
    std::mt19937 rng(20240101);
    std::uniform_int_distribution<int> pick(0, 999);
    std::uniform_int_distribution<long> amount(100, 2000000);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(n));
    for (long i = 1; i <= n; ++i) {
        int k = pick(rng);
        long a = amount(rng);
        long t = static_cast<long>(NewRound(a * 0.05));
        char no[9];
        std::snprintf(no, sizeof no, "%08ld", i % 100000000);
        const std::string inv = std::string("AB") + no;
        const bool branch = (i % 5) == 0;
        const std::string own = branch ? BRANCH : HEAD, ownLosn = branch ? LOSN_B : LOSN_H;
        std::string r;
        if (k < 350) // triplicate sales
            r = Record("31", ownLosn, i, BUYER, own, inv, a, '1', t, ' ', ' ', ' ', ' ');
        else if (k < 450) // duplicate and cash-register sales, tax inside the amount
            r = Record("32", ownLosn, i, "", own, inv, a, '1', 0, ' ', ' ', ' ', ' ');
        else if (k < 550) // e-invoices
            r = Record("35", ownLosn, i, BUYER, own, inv, a, '1', t, ' ', ' ', ' ', ' ');
        else if (k < 570) // zero-rate sales through customs
            r = Record("31", ownLosn, i, BUYER, own, inv, a, '2', 0, ' ', ' ', ' ', '2');
        else if (k < 580) // returns and allowances
            r = Record("33", ownLosn, i, BUYER, own, inv, a, '1', t, ' ', ' ', ' ', ' ');
        else if (k < 590) // void invoices
            r = Record("31", ownLosn, i, "", own, inv, 0, 'F', 0, ' ', ' ', ' ', ' ');
        else if (k < 800) // triplicate purchases
            r = Record("21", ownLosn, i, own, SELLER, inv, a, '1', t, '1', ' ', ' ', ' ');
        else if (k < 880) // purchases with other vouchers
            r = Record("22", ownLosn, i, own, SELLER, "X" + std::string(no + 1), a, '1', t, '2', ' ', ' ',
                       ' ');
        else if (k < 950) // e-invoices and carrier numbers
            r = Record("25", ownLosn, i, own, SELLER, inv, a, '1', t, '1', ' ', ' ', ' ');
        else if (k < 980) // summaries
            r = Record("26", ownLosn, i, own, "0003", inv, a % 30000, '1',
                       static_cast<long>(NewRound((a % 30000) * 0.05)), '1', ' ', 'A', ' ');
        else // customs payment certificates
            r = Record("28", ownLosn, i, own, "    AB23", "456789012C", a, '1',
                       static_cast<long>(NewRound28(a * 0.05)), '1', ' ', ' ', ' ');
        if (i % 100 == 0) { // one record in a hundred carries an error
            switch ((i / 100) % 4) {
            case 0:
                r.replace(62, 10, Pad(std::to_string(t + 7), 10, '0', true));
                break; // tax
            case 1:
                r.replace(23, 8, "12345678");
                break; // BAN check digit
            case 2:
                r.replace(18, 5, "11212");
                break; // period
            default:
                r.replace(39, 2, "ZZ");
                break; // track
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

void Layout(TFileParsing& f) {
    vkr::AddMediaFields(f, vkr::MediaKind::TXT);
    for (const char* raw : {"VAT_LOSN_X9", "P_FIELD1", "P_FIELD2", "P_FIELD3", "SUMY_MK"})
        f.FieldByName(raw)->FieldDef()->SetAutoFilterFillChar(false);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    bool codes = false;
    int reps = 3;
    for (int a = 2; a < argc; ++a) {
        if (std::string(argv[a]) == "codes")
            codes = true;
        else
            reps = std::max(1, std::atoi(argv[a]));
    }
    vkr::test::MemoryLookups look;
    static vkrtest::ScriptedInteraction quietUi(1);
    static vkr::ServicesContext ctx(quietUi);
    ctx.ValidatorLookups = &look;
    gDATAYM = "11302";
    gApplyByMonth = false;
    gLogFile.clear();
    gTax = {0.05, 0.01, 0.02, 0.25, 0.15, 0.05, 0.001, 0.03, 0, 0.4};
    for (const char* f : {"21", "22", "25", "26", "31", "32", "35"})
        look.AddWord("AB", f, "11301");
    look.AddBranch(HEAD, BRANCH, LOSN_B);

    const std::vector<std::string> records = Generate(n);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / (HEAD + "_bench.TXT");
    {
        std::ofstream out(file, std::ios::binary);
        for (const auto& r : records)
            out << r << "\r\n";
    }

    // reading: every field of every record through the record engine
    benchsetup::Figures readTimes, validTimes;
    for (int rep = 0; rep < reps; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        TFileParsing f;
        Layout(f);
        f.SetFileName(file.string());
        f.SetReadOnly(true);
        f.Open();
        const char* names[] = {"FORMAT_CD",   "VAT_LOSN_X9",  "DATA_YYMM_X5", "P_FIELD1",     "P_FIELD2",
                               "P_FIELD3",    "SALE_AMT_N12", "LEVY_TP",      "BUSI_TAX_N10", "CREDIT_DED_CD",
                               "SP_TAX_RATE", "SUMY_MK",      "PCTS_MODE"};
        std::vector<TParsingField*> fields;
        for (const char* nm : names)
            fields.push_back(f.FieldByName(nm));
        std::size_t bytes = 0;
        const int count = f.GetRecordCount();
        f.First();
        for (int i = 0; i < count; ++i) {
            for (TParsingField* fld : fields)
                bytes += fld->AsString().size();
            f.Next();
        }
        f.Close();
        if (bytes == 0) std::puts("nothing read");
        readTimes.v.push_back(Seconds(t0, std::chrono::steady_clock::now()));
    }
    // the records of the file, as the check job hands them to the validators
    const std::vector<std::string>& read = records;

    // validating the records read
    TBanRec ban{HEAD, LOSN_H, "1", "1", "Y", "N", "", "A", "HEAD OFFICE"};
    TArrayString losn{LOSN_H, LOSN_B};
    gBranchBan = {HEAD, BRANCH};
    long withErrors = 0;
    TRtn list;
    std::map<std::int64_t, long> byCode;
    std::map<std::string, std::string> firstUnplanned;
    for (int rep = 0; rep < reps; ++rep) {
        withErrors = 0;
        auto t2 = std::chrono::steady_clock::now();
        for (const std::string& r : read) {
            list.assign(1, 0);
            vkr::test::ValidateTxtRecord(r, list, HEAD, ban, losn, true);
            if (list.size() > 1) ++withErrors;
        }
        validTimes.v.push_back(Seconds(t2, std::chrono::steady_clock::now()));
    }
    // the findings by code, and one unplanned finding per format
    for (std::size_t i = 0; codes && i < read.size(); ++i) {
        list.assign(1, 0);
        vkr::test::ValidateTxtRecord(read[i], list, HEAD, ban, losn, true);
        for (std::size_t k = 1; k < list.size(); ++k)
            if (list[k] != 0) ++byCode[list[k]];
        if (list.size() > 1 && (i + 1) % 100 != 0 && !firstUnplanned.count(read[i].substr(0, 2))) {
            std::string codes;
            for (std::size_t k = 2; k < list.size(); ++k)
                codes += std::to_string(list[k]) + " ";
            firstUnplanned[read[i].substr(0, 2)] = read[i] + " -> " + codes;
        }
    }
    std::filesystem::remove(file);

    std::printf("records:            %zu (%ld with findings, %.2f %%)\n", read.size(), withErrors,
                100.0 * static_cast<double>(withErrors) / static_cast<double>(read.size() ? read.size() : 1));
    const double readS = readTimes.Best(), validS = validTimes.Best();
    std::printf("reading (engine):   %.3f / %.3f s, %.0f records/s\n", readS, readTimes.Median(),
                static_cast<double>(read.size()) / readS);
    std::printf("validating:         %.3f / %.3f s, %.0f records/s\n", validS, validTimes.Median(),
                static_cast<double>(read.size()) / validS);
    for (auto [code, count] : byCode)
        std::printf("  code %lld: %ld\n", static_cast<long long>(code), count);
    for (const auto& [fmt, line] : firstUnplanned)
        std::printf("  unplanned %s: %s\n", fmt.c_str(), line.c_str());
    std::printf("ratio validate/read: %.2f (aim: at most 2; bests of %d each; best / median above)\n",
                validS / readS, reps);
    return 0;
}
