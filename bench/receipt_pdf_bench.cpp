// Speed and size of the protected receipt PDF files as the print run writes
// them: for each of a number of taxpayers the receipt copy of a 401 return,
// the tax payment notice and the payment slip, each saved as its own
// password-protected PDF (pages drawn at 300 dots per inch). Beside it the
// drawing of the same pages alone, which every PDF needs. Arguments: the
// taxpayers (20 by default) and the repetitions (3). Prints pages per second,
// milliseconds and bytes a page (best / median) and the peak memory.

#include "BenchSetup.h"
#include "Repeat.h"

#include "platform/core/Big5.h"
#include "platform/pdf/TAXImage2PDF.h"
#include "platform/report/QuickRpt.h"
#include "receipts/ReceiptReports.h"
#include "receipts/ReceiptTexts.h"
#include "tests/receipts/ReceiptFixture.h"

#include <QGuiApplication>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The field values of one receipt record, by field name. Only BAN changes from one taxpayer to the
// next, so all receipts carry the same amounts and dates.
std::map<std::string, std::string> ReceiptValues(const std::string& ban) {
    return {{"DATA_TP", "1"},
            {"BAN", ban},
            {"DATA_YYMM_X5", "10202"},
            {"VAT_FLG_MODE", "1"},
            {"VAT_LOSN_X9", "451234567"},
            {"HSN_CD", "A"},
            {"TOTAL_PAID_MK", "1"},
            {"CHECK_CODE", "ABCDEVWXYZ"},
            {"FLG_DATE_X7", "1020315"},
            {"FLG_DATE", "1020315093000"},
            {"FLG_TMS_X2", "001"},
            {"VEV3_TXL_S_AMT", "00000123456D"},
            {"FLG_TAX_S10", "000012500{"},
            {"P_S_ITEM_NUMS", "00001234"},
            {"DCRD_NUMS", "3"},
            {"ID_TP", "C"},
            {"DECL_MK", "1"},
            {"DECLNT", vkr::B5("王大明")}};
}

// Builds a calendar date in the form std::tm uses, with years counted from 1900 and months from 0:
// Day(2013, 3, 20) gives tm_year 113, tm_mon 2 and tm_mday 20. The weekday and the day of the year
// stay 0, since nothing works them out here.
std::tm Day(int y, int m, int d) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    return t;
}

// The three reports of one taxpayer, laid out.
std::vector<std::unique_ptr<TQuickRep>> Reports(const std::string& ban) {
    const vkr::FixedRecord receipt(&vkr::ReceiptLayout(), rctest::Receipt(ReceiptValues(ban)));
    const vkr::FixedRecord slip(&vkr::SlipLayout(), rctest::Slip({{"DATA_YYMM_X5", "10202"},
                                                                  {"BAN", ban},
                                                                  {"VAT_LOSN_X9", "451234567"},
                                                                  {"FLG_TAX_N10", "0000012500"},
                                                                  {"DUEDATE", "1020315 "}}));
    // Looks the taxpayer up by number; main has inserted a VKRDB1_APPLYER row for each number
    // before it calls Reports.
    const vkr::TaxpayerInfo who = vkr::LoadTaxpayer(ban);
    std::vector<std::unique_ptr<TQuickRep>> out;
    // The order of the push_back calls matters: main uses the position as the file name suffix and
    // as the index of its size totals, with 0 for the copy, 1 for the notice and 2 for the slip.
    out.push_back(std::make_unique<TqrVKRWR300>(1, receipt, who, Day(2013, 3, 20)));
    auto notice = std::make_unique<TqrVKRWR401>();
    notice->SetBan(ban);
    notice->Build(receipt, Day(2013, 3, 20));
    out.push_back(std::move(notice));
    out.push_back(std::make_unique<TqrVKRWR302>(vkr::BuildSlip(receipt, slip, Day(2013, 3, 2)), who));
    // Laying out comes last, once each report has its data. The page counts and page images main
    // asks for depend on it.
    for (auto& r : out)
        r->Prepare();
    return out;
}

// A list of `pages` pages, each of 40 lines of text, boxes and a rule: the
// kind of report whose pages one PDF draws side by side.
class ListReport : public TQuickRep {
public:
    // One detail band makes one page: ForceNewPage starts a page for each, and the 40 labels stand
    // 24 apart from 20 to 956, inside the band's height of 1000.
    explicit ListReport(int pages) {
        TQRBand* d = AddBand(rbDetail);
        d->Height = 1000;
        d->ForceNewPage = true;
        for (int i = 0; i < 40; ++i) {
            auto* l = d->Add<TQRLabel>();
            l->Top = 20 + i * 24;
            l->Left = 20;
            l->Width = 680;
            l->Caption = vkr::B5("營業人銷售額與稅額申報書 統一編號 12345678 所屬年月份 102 年 01 － 02 月 ") +
                         std::to_string(i);
        }
        // Answers true for the first `pages` calls and false after that: with 12 pages, n_ runs
        // from 0 to 11 and the thirteenth call ends the list. n_ is not set back, so an object can
        // be prepared once only. The lambda holds this, so the object must stay where it was
        // built.
        OnNeedData = [this, pages](TQuickRep&, bool& more) { more = n_++ < pages; };
    }

private:
    int n_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    // Lets the program run without a display, while keeping a platform the user has chosen. It has
    // to come before QGuiApplication, which picks its platform plugin when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int taxpayers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const std::string root = benchsetup::FreshInstallation("vkr-receipt-pdf-bench", "10202");
    // The queries below find this database by the name VKRCODE, so the object has to outlive them
    // and the lookups in Reports.
    TDatabase code("VKRCODE", root + "/DB/CODE");
    std::vector<std::string> bans;
    for (int i = 0; i < taxpayers; ++i) {
        char ban[16];
        // Eight digits counting up from 12345678, so each taxpayer has a number of its own and no
        // two PDF names clash.
        std::snprintf(ban, sizeof ban, "%08d", 12345678 + i);
        bans.push_back(ban);
        TQuery q;
        q.DatabaseName = "VKRCODE";
        q.SQL.Add("INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, HSN_CD, BAN_NM_X30, RESP_NM_X30, BAN_ADDR_X100, "
                  "VAT_FLG_MODE, TOTAL_PAID_MK) VALUES (:b, '451234567', 'A', :n, :r, :a, '1', '0')");
        q.ParamByName("b").SetAsString(ban);
        q.ParamByName("n").SetAsString(vkr::B5("測試商行股份有限公司"));
        q.ParamByName("r").SetAsString(vkr::B5("王小明"));
        q.ParamByName("a").SetAsString(vkr::B5("臺北市中正區中正路1號"));
        q.ExecSQL();
    }
    const std::string out = root + "/pdf/";
    fs::create_directories(out);
    // Points temporary files into the installation folder, so that removing root at the end takes
    // them along.
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    fs::create_directories(root + "/tmp");

    benchsetup::Figures pdfTime, drawTime;
    long pages = 0, bytes = 0;
    bool ok = true;
    for (int rep = 0; rep < reps; ++rep) {
        // The reports are built and laid out before the clock starts, so the PDF time covers
        // saving alone. They are made anew for each repetition.
        std::vector<std::vector<std::unique_ptr<TQuickRep>>> all;
        for (const auto& ban : bans)
            all.push_back(Reports(ban));
        // Starts the totals again, because they are divided by the time of one repetition, not by
        // the time of all of them.
        pages = bytes = 0;
        auto t = std::chrono::steady_clock::now();
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t k = 0; k < all[i].size(); ++k) {
                const std::string file = out + bans[i] + "_" + std::to_string(k) + ".pdf";
                // The save stands left of && so that it still runs after an earlier failure, while
                // ok stays false once any save has failed.
                ok = QReportSavePDF(*all[i][k], file, "bench-pw1", 300, 3, 0) && ok;
                pages += all[i][k]->PageCount();
            }
        pdfTime.v.push_back(Seconds(t));
        long kind[3] = {0, 0, 0};
        // Each repetition overwrites the same file names, so the folder holds one set and the
        // sizes do not pile up.
        for (const auto& e : fs::directory_iterator(out)) {
            bytes += static_cast<long>(e.file_size());
            const std::string f = e.path().stem().string();
            // Takes the report's position from the last character of the name: 12345678_1 adds to
            // kind[1]. Every file in the folder must therefore end in 0, 1 or 2. The list.pdf
            // written further down would give index 68, so it must not be there while this scan
            // runs.
            kind[f.back() - '0'] += static_cast<long>(e.file_size());
        }
        if (rep == 0)
            std::printf("KB a file: copy %.1f, notice %.1f, slip %.1f\n", kind[0] / 1024.0 / taxpayers,
                        kind[1] / 1024.0 / taxpayers, kind[2] / 1024.0 / taxpayers);
        // Copies the first taxpayer's three files to the folder named in the variable, since root
        // is deleted at the end. The folder must exist, or copy_file throws. The copying falls
        // between the two timings and counts in neither.
        if (const char* look = std::getenv("VKR_BENCH_KEEP_PDF"))
            for (int k = 0; k < 3; ++k)
                fs::copy_file(out + bans[0] + "_" + std::to_string(k) + ".pdf",
                              std::string(look) + "/" + std::to_string(k) + ".pdf",
                              fs::copy_options::overwrite_existing);
        // The pages drawn alone, one after another, and let go.
        t = std::chrono::steady_clock::now();
        // Draws at the same 300 dots per inch as the saved files, so the difference between the
        // two times is what making the PDF adds or saves.
        for (auto& reports : all)
            for (auto& r : reports)
                for (int p = 0; p < r->PageCount(); ++p)
                    r->PageImage(p, 300);
        drawTime.v.push_back(Seconds(t));
    }
    // One PDF of a 12-page list: its pages drawn on several threads, against
    // drawing them one after another.
    benchsetup::Figures listTime, listDraw;
    int listPages = 0;
    for (int rep = 0; rep < reps; ++rep) {
        // A new list for each repetition, because its row counter is used up by one Prepare.
        // Building it is not timed.
        ListReport list(12);
        list.Prepare();
        listPages = list.PageCount();
        auto t = std::chrono::steady_clock::now();
        ok = QReportSavePDF(list, out + "list.pdf", "bench-pw1", 300, 3, 0) && ok;
        listTime.v.push_back(Seconds(t));
        t = std::chrono::steady_clock::now();
        for (int p = 0; p < listPages; ++p)
            list.PageImage(p, 300);
        listDraw.v.push_back(Seconds(t));
    }
    rusage ru{};
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024 below. It is the peak of the
    // whole process, with the reports of all taxpayers held at once.
    getrusage(RUSAGE_SELF, &ru);
    std::printf("taxpayers: %d (copy 401, notice, slip each), %ld pages, %d repetitions, best / median%s\n",
                taxpayers, pages, reps, ok ? "" : "  A PDF FAILED");
    // Best is the shortest time and so gives the highest speed: 60 pages in 3 seconds print as 20
    // pages/s and 50 ms a page.
    std::printf("protected PDF: %.1f / %.1f pages/s, %.1f / %.1f ms a page, %.1f KB a page\n",
                pages / pdfTime.Best(), pages / pdfTime.Median(), 1000 * pdfTime.Best() / pages,
                1000 * pdfTime.Median() / pages, bytes / 1024.0 / pages);
    std::printf("pages drawn alone, one thread: %.1f / %.1f ms a page\n", 1000 * drawTime.Best() / pages,
                1000 * drawTime.Median() / pages);
    std::printf("a %d-page list as one protected PDF: %.1f / %.1f ms a page; its pages drawn alone, one "
                "thread: %.1f / %.1f ms a page\n",
                listPages, 1000 * listTime.Best() / listPages, 1000 * listTime.Median() / listPages,
                1000 * listDraw.Best() / listPages, 1000 * listDraw.Median() / listPages);
    std::printf("peak memory: %.0f MB\n", ru.ru_maxrss / 1024.0);
    fs::remove_all(root);
    // A failed save, of a taxpayer's file or of the list, makes the exit status 1.
    return ok ? 0 : 1;
}
