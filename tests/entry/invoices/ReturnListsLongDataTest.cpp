// The return lists 401, 403 and 404 (normal and condensed) printed with the
// data of a large company (a 60-byte name, a 30-byte responsible person, a
// 98-byte address, a 47-byte registration text, eleven-digit amounts) over
// several sheets: every text lands inside its box and the page's printable
// area, crosses no rule and lies over no other text, in the laid-out pages
// and in the words of the PDF; the form's captions are all there.

#include "LongData.h"
#include "ReportTestKit.h"
#include "TempFolder.h"

#include "entry/invoices/ReturnLists.h"
#include "entry/shell/ReturnFormLayout.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

namespace {

using vkr::B5;
using vkr::PrintRows;

PrintRows LongApplyer() {
    std::vector<std::pair<std::string, std::string>> v = {{"BAN", "12345678"},
                                                          {"BAN_NM_X30", B5(longdata::kName)},
                                                          {"VAT_LOSN_X9", "451234567"},
                                                          {"RESP_NM_X30", B5(longdata::kResp)},
                                                          {"BAN_ADDR_X100", B5(longdata::kAddr)}};
    for (const auto& [column, value] : longdata::kAgentFiling)
        v.emplace_back(column, B5(value));
    PrintRows a;
    a.Add(v);
    return a;
}

// Three return rows, every box holding an eleven-digit amount.
PrintRows LongReturns(int kind) {
    PrintRows r;
    for (const char* flg : {"5", "1", "2"}) {
        std::vector<std::pair<std::string, std::string>> v = {
            {"BAN", "12345678"}, {"FLG_TMS", flg}, {"VAT_FLG_MODE", "2"}, {"TOTAL_PAID_MK", "1"},
            {"USE_INVO_COPY_N10", "9999999999"}};
        for (const vkr::FormCell* c : vkr::FormBoxCells(kind == 401 ? 1 : kind == 403 ? 3 : 4))
            v.emplace_back(c->Column, "11851851852");
        r.Add(v);
    }
    return r;
}

TEST(ReturnListsLongData, EveryTextLandsInsideItsBoxAndThePage) {
    vkrtest::EnsureGuiApp();
    vkrtest::TempFolder dir;
    struct Case {
        int kind;
        bool condensed;
        std::vector<std::string> captions; // UTF-8, looked for without blanks
    } cases[] = {
        {401, false, {"得扣抵進項稅額", "進貨及費用", "固定資產"}},
        {401, true, {"得扣抵進項稅額"}},
        {403, false, {"應比例計算得扣抵進項稅額", "其他固定資產"}},
        {403, true, {"應比例計算得扣抵進項稅額", "其他固定資產"}},
        {404, false, {"(6)+(18)"}},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.kind) + (c.condensed ? " list condensed" : " list");
        SCOPED_TRACE(name);
        vkr::ListHeader h;
        h.VersionLine = B5("版本 1.00 20250101");
        vkr::TqrReturnSheet rep(c.kind, LongReturns(c.kind), LongApplyer(), h, B5("臺中市"));
        if (c.condensed) rep.Resize();
        rep.Prepare();
        EXPECT_EQ(rep.PageCount(), 3);
        const auto lf = vkrtest::LayoutFaults(rep);
        EXPECT_TRUE(lf.empty()) << name << "\n" << vkrtest::FaultLines(lf);
        const std::string pdf = dir.Path() + "/" + std::to_string(c.kind) + (c.condensed ? "c" : "") + ".pdf";
        rep.ExportToPDF(pdf);
        const auto wf = vkrtest::PdfWordFaults(rep, vkrtest::PdfWords(pdf));
        EXPECT_TRUE(wf.empty()) << name << " (PDF)\n" << vkrtest::FaultLines(wf);
        std::vector<std::string> captions = c.captions;
        for (const char* t : {longdata::kName, longdata::kResp, longdata::kAddr, "11,851,851,852"})
            captions.push_back(t);
        // The registration text whole (the 401 list breaks it into lines).
        captions.push_back(longdata::kCertificate);
        const auto missing = vkrtest::MissingCaptions(vkrtest::PdfDrawnText(pdf), captions);
        EXPECT_TRUE(missing.empty()) << name << " misses\n" << vkrtest::FaultLines(missing);
        const QByteArray keep = qgetenv("VKR_TEST_KEEP_REPORTS");
        if (!keep.isEmpty()) {
            const QString to = QString::fromUtf8(keep) + "/" + name.c_str() + ".pdf";
            QFile::remove(to);
            QFile::copy(QString::fromStdString(pdf), to);
        }
    }
}

} // namespace
