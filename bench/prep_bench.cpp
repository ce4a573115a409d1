// The filing preparation of an agent's clients: for each client the package
// text of its return, purchase/sale file and payment record, and the upload
// archive of it at the highest level, as the batch filing makes them one
// client after another. Arguments: clients (200), invoices a client (5000),
// "--reps N" (3), "--keep DIR": every archive's level and inflated content
// is written to DIR for comparison between builds. Prints the best and the
// median seconds of the whole preparation and per client.

#include "CheckBench.h"
#include "Repeat.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "check/filing/VKRWD250.h"
#include "check/shell/VKRWS003.h"
#include "components/kdb/ZLIBArchive.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Interaction.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using checkbench::Num;

// Writes n records that depend only on n, the BAN and the period, with no random values, so that
// two builds package the same input and their kept output can be compared.
void PurchaseSaleFile(const std::string& file, long n, const std::string& ban, const std::string& period) {
    std::ofstream out(file, std::ios::binary);
    vkr::MediaRecord r(vkr::MediaKind::TXT);
    for (long i = 0; i < n; ++i) {
        // One record object serves the whole file. CREDIT_DED_CD is put for purchases only, so
        // without the reset a sale could carry the value of the purchase before it.
        r.Reset();
        const long kind = i % 20;
        // Of every 20 records, 0 to 11 are format 31, 12 to 17 are 21, and 18 and 19 are one 23
        // and one 33.
        const std::string fmt = kind == 19 ? "33" : kind == 18 ? "23" : kind < 12 ? "31" : "21";
        // Stays within 1000 to 90999. For BAN 30000000 the remainder is 30000, so record 0 gets
        // 31000 and record 1 gets 31037.
        const long amount = 1000 + (i * 37 + std::atol(ban.c_str())) % 90000;
        r.Put("FORMAT_CD", fmt);
        // The same nine digits that main stores as the client's VAT_LOSN_X9.
        r.Put("VAT_LOSN_X9", "1" + ban);
        r.Put("SERIAL_NO_N7", Num(i + 1, 7));
        r.Put("DATA_YYMM_X5", period);
        const bool purchase = fmt[0] == '2';
        // The client's own BAN goes first in a purchase and second in a sale. The other party's
        // number lies between 10000000 and 99999998, so it has eight digits for every i.
        r.Put("P_FIELD1", purchase ? ban : Num(10000000 + (i * 104729) % 89999999, 8));
        r.Put("P_FIELD2", purchase ? Num(10000000 + (i * 7919) % 89999999, 8) : ban);
        // Runs from 1 to 99999999, never 0: i = 0 gives CD00000001 and i = 1 gives AB00007920.
        // 7919 shares no factor with 99999999, so no number repeats within a file of fewer records
        // than that.
        r.Put("P_FIELD3", std::string(i % 2 ? "AB" : "CD") + Num((i * 7919) % 99999999 + 1, 8));
        r.Put("SALE_AMT_N12", Num(amount, 12));
        r.Put("LEVY_TP", "1");
        // Five per cent in whole units, the fraction dropped: 31000 gives 1550 and 31037 gives
        // 1551.
        r.Put("BUSI_TAX_N10", Num(amount / 20, 10));
        if (purchase) r.Put("CREDIT_DED_CD", "1");
        out << r.PlainText().substr(0, 81) << "\r\n";
    }
}

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    const checkbench::Args args = checkbench::ParseArgs(argc, argv);
    const long clients = args.numbers.size() > 0 ? args.numbers[0] : 200,
               invoices = args.numbers.size() > 1 ? args.numbers[1] : 5000;
    const int reps = args.reps;
    const std::string keep = args.keep;
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("bench_prep_" + std::to_string(getpid()));
    checkbench::Ui ui(mrOk);
    vkr::InteractionScope scope(ui);
    const std::string period = "11203";
    if (!checkbench::Install(root, period)) return 1;
    TdmVKR dm;
    dm.dmVKRCreate();
    const std::string media = gDefault;
    fs::create_directories(media);
    std::vector<std::string> bans;
    for (long c = 0; c < clients; ++c) {
        // The step of 7 makes the numbers distinct; their check digit is not tested.
        const std::string ban = std::to_string(30000000 + c * 7);
        bans.push_back(ban);
        checkbench::Exec("VKRCODE",
                         "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HSN_CD, BAN_NM_X30)"
                         " VALUES (:p0, :p1, '1', '0', 'A', 'name')",
                         {ban, "1" + ban});
        PurchaseSaleFile(media + ban + ".TXT", invoices, ban, period);
        // The client's index at the end makes each return different. The temporary stream is
        // closed at the end of the statement, before the timed part reads the file.
        std::ofstream(media + ban + ".TET", std::ios::binary)
            << "1" + ban + period + std::string(300, '0') + std::to_string(c) + "\r\n";
    }
    benchsetup::Figures whole;
    bool ok = true;
    // The input is written once, outside the timing. Every repetition uses the same output paths,
    // so the archives left at the end are those of the last one.
    for (int rep = 0; rep < reps; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string& ban : bans) {
            const std::string pzf = gUpLoadPath + ban + ".PZF", arc = gUpLoadPath + ban + ".arc";
            const std::vector<std::string> list = {media + ban + ".TET", media + ban + ".TXT",
                                                   gUpLoadPath + ban + ".PAY"};
            // The archive is made from the .PZF that the first call prepares, so it is tried only
            // if that succeeded. With ok placed last, one failure does not skip the work of later
            // clients and shorten the measured time.
            ok = chk::PrePareZipFiles(list, ban, pzf, true) && chk::ZipFile(pzf, arc, true) && ok;
        }
        whole.v.push_back(Seconds(t0));
    }
    // Done after the last measurement, so keeping the results adds nothing to the figures.
    if (!keep.empty()) {
        fs::create_directories(keep);
        for (const std::string& ban : bans) {
            TZLBArchive a;
            a.OpenArchive(gUpLoadPath + ban + ".arc");
            std::ofstream out(fs::path(keep) / (ban + ".inflated"), std::ios::binary);
            for (int i = 0; i < a.GetFileCount(); ++i) {
                const TZLBFileRec e = a.GetFileItem(i);
                // Level and status are written beside the inflated content because a changed
                // compression level would not show in the content alone.
                out << "member " << e.name << " level " << int(e.level) << " status " << int(e.status) << "\n";
                a.ExtractStreamByIndex(out, i);
            }
            a.CloseArchive();
        }
    }
    std::printf("%ld clients x %ld invoices, %d repetitions%s\n", clients, invoices, reps,
                ok ? "" : "  A PACKAGE OR ARCHIVE FAILED");
    // The cost per client comes from the best repetition: 4 s for 200 clients prints as 20.0 ms.
    std::printf("preparation: %.2f / %.2f s (best / median), %.1f ms a client\n", whole.Best(), whole.Median(),
                whole.Best() * 1000 / static_cast<double>(clients));
    // The log is printed before the folder is removed, so that it can still be read if it lies
    // there.
    if (!ok) {
        std::ifstream log(gLogFile, std::ios::binary);
        std::printf("%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
    }
    fs::remove_all(root);
    return ok ? 0 : 1;
}
