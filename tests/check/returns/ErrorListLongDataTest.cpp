// The check program's error lists of returns 401, 403 and 404 printed with
// the data of a large company (a 60-byte name, a 30-byte responsible person,
// a 98-byte address, eleven-digit amounts): every text lands inside its box
// and the page's printable area, crosses no rule and lies over no other
// text, in the laid-out pages and in the words of the PDF; the name and the
// address read whole.

#include "LongData.h"
#include "ReturnFixture.h"

#include "check/returns/VKRWD220.h"
#include "entry/shell/ReturnFormLayout.h"

using namespace rtntest;

namespace {

class ErrorListLongData : public Period {
protected:
    bool Check(const std::string& ban) {
        auto rec = GetBanRec(ban);
        chk::GiDATA_TP = 999;
        return dm220.CheckData(media, ban, rec.get());
    }
    chk::TDMVKRWD220 dm220;
};

TEST_F(ErrorListLongData, EveryTextLandsInsideItsBoxAndThePage) {
    dmtest::Exec("VKRCODE", "UPDATE VKRDB1_APPLYER SET BAN_NM_X30 = :p0, RESP_NM_X30 = :p1, BAN_ADDR_X100 = :p2 WHERE BAN = :p3",
                 {B5(longdata::kName), B5(longdata::kResp), B5(longdata::kAddr), kSingle});
    for (const char* tp : {"1", "3", "4"}) {
        SCOPED_TRACE(tp);
        dmtest::Exec("VKRWIN", "DELETE FROM VKRDB1_TAX_RTN");
        Row values;
        // Eleven-digit amounts, ten-digit taxes (the widths of the media file).
        for (const vkr::FormCell* c : vkr::FormBoxCells(tp[0] - '0')) {
            const std::string col = c->Column;
            if (col == "NO_CREDIT_RATE" || col.rfind("SP_BK_5", 0) == 0) continue; // not in this table
            const bool tax = col.find("TAX") != std::string::npos || col.find("S10") != std::string::npos ||
                             col.find("REF") != std::string::npos || col.find("CREDIT") != std::string::npos ||
                             col.find("PURCHS") != std::string::npos;
            values.emplace_back(col, tax ? "1185185182" : "11851851852");
        }
        Return(kSingle, tp, "1", "0", values);
        Export(kSingle);
        Patch(Tet(kSingle), 20, "10207"); // another period: the list shows before any rule runs
        std::vector<std::string> lf, wf;
        viewer->OnShow = [&](TQuickRep& rep, const std::string& pdf) {
            lf = vkrtest::LayoutFaults(rep);
            wf = vkrtest::PdfWordFaults(rep, vkrtest::PdfWords(pdf));
        };
        const size_t shown = viewer->Previews.size();
        EXPECT_FALSE(Check(kSingle));
        ASSERT_EQ(viewer->Previews.size(), shown + 1) << AllAsked();
        EXPECT_EQ(viewer->Previews.back().Pages, 1);
        EXPECT_TRUE(lf.empty()) << tp << "\n" << vkrtest::FaultLines(lf);
        EXPECT_TRUE(wf.empty()) << tp << " (PDF)\n" << vkrtest::FaultLines(wf);
        const std::string pdf = viewer->Previews.back().Pdf;
        const auto missing = vkrtest::MissingCaptions(vkrtest::PdfDrawnText(pdf),
                                                      {longdata::kName, longdata::kResp, longdata::kAddr, "11851851852"});
        EXPECT_TRUE(missing.empty()) << tp << " misses\n" << vkrtest::FaultLines(missing);
    }
}

} // namespace
