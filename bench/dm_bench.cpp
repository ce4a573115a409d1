// Speed of the invoice-track check that runs for every keyed or imported
// invoice: the in-memory copies of the period against the stored table.
// Prints both figures and their ratio.

#include "BenchSetup.h"

#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Mean microseconds of one call over n calls. The five tracks take turns: AB, AZ, BC and BN match
// rows that main inserts, and every fifth call, ZZ, is a miss.
double Run(int n) {
    const char* tracks[] = {"AB", "AZ", "BC", "BN", "ZZ"};
    auto t0 = std::chrono::steady_clock::now();
    int found = 0;
    for (int i = 0; i < n; ++i)
        found += Verify_INVOWORD(tracks[i % 5], "10207", "21") ? 1 : 0;
    auto t1 = std::chrono::steady_clock::now();
    // Zero would mean that the test rows do not match and that only misses were timed.
    if (found == 0) std::printf("no track found\n");
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / n;
}

} // namespace

int main() {
    const std::string root = benchsetup::FreshInstallation("vkrdm-bench", "10208");
    TDatabase code("VKRCODE", root + "/DB/CODE");
    TDatabase win("VKRWIN", root + "/DB/10208");
    // Ten years of tracks: 120 months x 40 tracks x 2 formats.
    code.StartTransaction();
    for (int m = 0; m < 120; ++m) {
        // m = 119 gives 10208 itself and m = 118 gives 10207, the period Run asks for.
        std::string yymm = IntToYM(YMToInt("10208") - 119 + m);
        for (int t = 0; t < 40; ++t)
            for (const char* f : {"21", "31"}) {
                // Two letters counted in base 26: t = 25 is AZ and the last, t = 39, is BN, so ZZ
                // is never stored.
                std::string track = {static_cast<char>('A' + t / 26), static_cast<char>('A' + t % 26)};
                benchsetup::Exec("VKRCODE", std::string("INSERT INTO VKRDB1_INVOWORD VALUES ('") + yymm +
                                                "', '" + track + "', '1', '" + f + "', '1')");
            }
    }
    code.Commit();
    gDBPath = root + "/DB/";
    gDATAYM = "10208";
    static vkrtest::ScriptedInteraction quietUi(1);
    TdmVKR dm;
    dm.dmVKRCreate();

    const int n = 20000;
    double memory = Run(n);
    // Dropping both copies leaves the next Run only the stored table, so the in-memory figure has
    // to be taken first.
    dm.imtbINVO_New.reset();
    dm.imtbINVO_Old.reset();
    // Run divides by its own n, so 2,000 calls here still compare with 20,000 above.
    double stored = Run(n / 10);
    std::printf("track check, in-memory copies: %.2f us per record\n", memory);
    std::printf("track check, stored table (baseline): %.2f us per record\n", stored);
    std::printf("ratio to baseline: %.3f\n", memory / stored);
    std::filesystem::remove_all(root);
    return 0;
}
