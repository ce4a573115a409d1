// Speed of the cross-check's fixed-asset refund rule (every refund record
// matched against the purchase/sale file) and of the fixed-asset check's
// purchase look-up, on a purchase/sale file of 20,000 invoices of which every
// tenth bought fixed assets, with one refund record for each of those.
// Arguments: the invoice count (20,000) and the repetitions (5). Prints the
// best and the median time of each.

#include "Repeat.h"

#include "check/returns/ReturnBoxMap.h"
#include "check/returns/VKRWD220.h"
#include "check/returns/VKRWD230.h"
#include "check/returns/VKRWD292.h"
#include "components/services/InfoCenter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string kBan = "10000004", kLosn = "010012345";

// Gives the ten-character key that ties a refund record to its purchase line: 20 becomes
// "AB00000020". Both files and the look-up build it here, so they can't drift apart.
std::string Invoice(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "AB%08d", i);
    return b;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
    // The process id keeps simultaneous runs apart. The closing slash is needed because file names
    // are appended directly.
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/bench-returns-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::vector<std::string> txt;
    {
        // Both streams live only in this block, so their contents are flushed to disk before the
        // check reads them.
        std::ofstream t(dir + kBan + ".TXT", std::ios::binary), r(dir + kBan + ".T08", std::ios::binary);
        for (int i = 0; i < n; ++i) {
            const bool fixed = i % 10 == 0;
            // The fixed-width parts add up to 81 characters, and a change to one shifts all that
            // follow. Each line has amount 10000 and tax 500; only the invoice and the fixed-asset
            // digit vary.
            const std::string line = "21" + kLosn + "0000001" + "10208" + kBan + "99999999" + Invoice(i) +
                                     "000000010000" + "1" + "0000000500" + (fixed ? "2" : "1") +
                                     std::string(8, ' ');
            t << line << "\r\n";
            // Kept without the line end, for the look-up that searches memory instead of the file.
            txt.push_back(line);
            // Only invoices 0, 10, 20 and so on get a refund record. Its amounts repeat the
            // purchase's 10000 and 500, with "{" standing for a last digit of zero with a plus
            // sign.
            if (fixed)
                r << "10208C" + kBan + kLosn + "1020801" + Invoice(i) + "    " + std::string(150, ' ') +
                         "000000000001" + "00000001000{" + "000000050{" + std::string(300, ' ')
                  << "\r\n";
        }
        auto rec = chk::NewReturnRecord(".TET");
        // Fills the whole record with digits first, so positions not set below still hold zeros.
        rec->SetPlainText(std::string(1266, '0') + "\r\n");
        for (int e = 1; e < 117; ++e)
            if (*chk::BoxField(e)) {
                TParsingField* f = rec->FieldByName(chk::BoxField(e));
                // Signed zero at the field's full width: a size of 12 gives eleven zeros and "{".
                f->SetPlainText(std::string(f->Size() - 1, '0') + "{");
            }
        rec->FieldByName("TOTAL_PAID_MK")->SetPlainText("0");
        std::ofstream(dir + kBan + ".TET", std::ios::binary) << rec->PlainText();
    }
    TBanRec m;
    m.BAN = kBan;
    m.PAID_MK = "0";
    chk::TDMVKRWD220 returns;
    // Built on returns, which is declared first and so is destroyed after it.
    chk::TdmVKRWD230 cross(returns);
    benchsetup::Figures rule, lookup;
    for (int r = 0; r < reps; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        // The data is meant to produce a finding; an empty result is reported on stderr, after the
        // time has been taken.
        const std::string finding = cross.FnChkRTN46And47(dir, kBan, m);
        rule.v.push_back(Seconds(t0));
        if (finding.empty()) std::fprintf(stderr, "unexpected: no finding\n");
        t0 = std::chrono::steady_clock::now();
        int found = 0;
        // Steps by ten to visit just the invoices that have refunds. The key repeats the start of
        // the .T08 record, and each result of zero or more counts as one hit.
        for (int i = 0; i < n; i += 10)
            found += chk::TFixedAssetRefundCheck::DataInBuySale(
                         "10208C" + kBan + kLosn + "1020801" + Invoice(i) + "    ", txt) >= 0;
        lookup.v.push_back(Seconds(t0));
        // Rounds up to count the multiples of ten below n: 20000 gives 2000, and 21 gives 3 (0, 10
        // and 20).
        if (found != (n + 9) / 10) std::fprintf(stderr, "unexpected: %d found\n", found);
    }
    std::printf("cross-check refund rule, %d invoices, %d refunds: best %.3f s, median %.3f s\n", n,
                (n + 9) / 10, rule.Best(), rule.Median());
    std::printf("fixed-asset purchase look-up, %d refunds: best %.3f s, median %.3f s\n", (n + 9) / 10,
                lookup.Best(), lookup.Median());
    std::filesystem::remove_all(dir);
    return 0;
}
