/*
 * Holds a return against the statistics record by record. CompareBoxes picks the records that
 * apply, gets the statistics through GetStat and sums both sides over the box lists of Groups;
 * BoxTolerance says how far the two sums may lie apart. Two derived totals and box 64 are tested
 * after the groups. Both sides are collected in one row of texts, with an asterisk on figures that
 * differ, and PrintError230 gets that row. Records with differences are counted in batchHasError_,
 * which decides the answer.
 */
#include "check/returns/VKRWD230.h"
#include "check/returns/VKRWD230Parts.h"

#include "Comm/VKRU202.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "check/returns/CrcRegister.h"
#include "check/returns/MediaFiles.h"
#include "check/returns/ReturnBoxMap.h"
#include "check/returns/ReturnJobHooks.h"
#include "check/returns/ReturnReports.h"
#include "check/returns/VKRWD220.h"
#include "check/shell/VKRWSWait.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMStat.h"
#include "entry/shell/vkrDMValid.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <cmath>

// The comparison of the return's boxes with the statistics of the media
// files, box group by box group within each group's tolerance.

namespace chk {

using namespace media;
using namespace wd230;
using vkr::B5;

namespace {

// The box groups of the comparison in their order, each with its boxes.
struct Group {
    // Must not be empty: the first box is the group's key for both the tolerance and the slot in
    // the report row. No two groups may start with the same box, or the later one overwrites the
    // earlier one's figures.
    std::vector<int> boxes;
};
// Box 62 is tested twice: a difference of 50 in it can pass within the 100 allowed to the group of
// box 52, but fails in its own group, where nothing is allowed.
const std::vector<Group>& Groups() {
    static const std::vector<Group> g = {{{1}},
                                         {{5}},
                                         {{9}},
                                         {{13}},
                                         {{17}},
                                         {{52, 54, 56, 58, 60, 62, 84}},
                                         {{63}},
                                         {{2}},
                                         {{6}},
                                         {{10}},
                                         {{14}},
                                         {{18}},
                                         {{53, 55, 57, 59, 61, 85}},
                                         {{23}},
                                         {{7, 15}},
                                         {{19}},
                                         {{4}},
                                         {{8}},
                                         {{12}},
                                         {{16}},
                                         {{62}},
                                         {{20}},
                                         {{24}},
                                         {{28, 30}},
                                         {{32, 34}},
                                         {{36, 38}},
                                         {{78, 80}},
                                         {{40, 42}},
                                         {{29, 31}},
                                         {{33, 35}},
                                         {{37, 39}},
                                         {{79, 81}},
                                         {{41, 43}}};
    return g;
}

} // namespace

// Works only for the first box of a group: 78 gives 1, while 80, the second box of the same group,
// would fall to the default of 0. A new group needs its own case here unless it must agree
// exactly.
std::int64_t BoxTolerance(int g, const std::string& tpm) {
    switch (g) {
    case 1:
    case 5:
    case 13:
    case 52:
    case 36:
        return 100;
    case 9:
        return tpm == "1" ? 2000 : 100;
    case 10:
        return tpm == "1" ? 100 : 5;
    case 2:
    case 6:
    case 14:
    case 53:
    case 37:
        return 5;
    case 78:
    case 79:
        return 1;
    default:
        return 0;
    }
}

// --- the box comparison -------------------------------------------------------------------

bool TdmVKRWD230::CompareBoxes(const std::string& folder, const std::string& ban, const TBanRec& m,
                               int iType) {
    const auto recs = Records(folder, ban);
    const size_t n = recs.size();
    auto rec = NewReturnRecord(".TET");
    TRtn DBStatData = GetStat(iType, gBranchBan, false);
    bool hasError = false;
    const bool hasTxt = Exists(folder, ban + ".TXT");
    size_t i = 0;
    for (size_t round = 0; round < n && i < n; ++round, ++i) {
        rec->SetPlainText(recs[i]);
        if (n > 1) {
            if (m.TOHEAD_MK != "Y") {
                // Without "Y", a filing of several records is compared through its record marked
                // "2", so others are passed over. If there is none, the search stops at the last
                // record and that one is compared.
                while (F(*rec, "TOTAL_PAID_MK") != "2" && i + 1 < n)
                    rec->SetPlainText(recs[++i]);
            } else {
                // Fetched anew for each record, since the record marked "1" is measured against
                // other statistics than the rest.
                DBStatData = GetStat(iType, gBranchBan, F(*rec, "TOTAL_PAID_MK") == "1");
            }
        }
        const std::string tpm = F(*rec, "TOTAL_PAID_MK");
        // Slot b holds the statistics figure of box b and slot b + 100 the return's, so box 52
        // fills 52 and 152. Slots 198 and 199 lie above all of these.
        std::vector<std::string> RptData(200);
        RptData[199] = F(*rec, "FLG_TMS");
        {
            std::int64_t copies = 0;
            try {
                copies = std::stoll(vkr::TrimBlanks(F(*rec, "USE_INVO_COPY_N10")));
            } catch (...) {
                copies = 0;
            }
            RptData[198] = std::to_string(copies);
        }
        hasError = false;
        const TRtn FileStatData = InitTAX_RTN(*rec);
        for (const Group& g : Groups()) {
            std::int64_t s = 0, r = 0;
            for (int b : g.boxes) {
                // Summing first lets amounts shift within a group: 100 in box 7 of the statistics
                // and 100 in box 15 of the return count as equal.
                s += DBStatData[b];
                r += FileStatData[b];
            }
            const int first = g.boxes.front();
            RptData[first] = std::to_string(s);
            if (std::llabs(s - r) <= BoxTolerance(first, tpm)) {
                RptData[first + 100] = std::to_string(r);
            } else {
                RptData[first + 100] = std::to_string(r) + "*";
                RptData[first] = std::to_string(s) + "*";
                hasError = true;
            }
        }
        auto total = [&](std::initializer_list<int> plus, std::initializer_list<int> minus, int at,
                         std::int64_t tol) {
            std::int64_t s = 0, r = 0;
            for (int b : plus) {
                s += DBStatData[b];
                r += FileStatData[b];
            }
            for (int b : minus) {
                s -= DBStatData[b];
                r -= FileStatData[b];
            }
            if (std::llabs(s - r) > tol) {
                RptData[at + 100] = std::to_string(r) + "*";
                RptData[at] = std::to_string(s) + "*";
                hasError = true;
            }
        };
        // Small differences that pass in the groups can add up: 100 in boxes 36 and 38 plus 1 in
        // boxes 78 and 80 make 101 here, above the 100 allowed.
        total({28, 30, 32, 34, 36, 38, 78, 80}, {40, 42}, 44, 100);
        total({29, 31, 33, 35, 37, 39, 79, 81}, {41, 43}, 45, 5);
        if ((iType == 3 || iType == 4) && hasTxt) {
            bool ok = true;
            const std::string txt = MediaPath(folder, ban + ".TXT");
            if (n < 2) {
                ok = FnChkRtnData64(ban, txt, FileStatData[64]);
            } else if (m.TOHEAD_MK == "Y") {
                ok = FnChkRtnData64(tpm == "1" ? std::string() : ban, txt, FileStatData[64]);
            } else if (tpm != "1") {
                ok = FnChkRtnData64(ban, txt, FileStatData[64]);
            } else {
                // No sale lines are read in this case: box 64 may be lower than box 63 times the
                // rate, but not higher.
                ok = NewRound(static_cast<double>(FileStatData[63]) * gTax[5]) >= FileStatData[64];
            }
            if (!ok) {
                RptData[164] = std::to_string(FileStatData[64]) + "*";
                RptData[64] = std::to_string(DBStatData[64]) + "*";
                hasError = true;
            }
        }
        if (hasError) PrintError230(*rec, RptData);
        // Reached only when the compared record agreed; the second record then has its box 64
        // tested against its own box 63. recs[1] exists because n is above 1.
        if (n > 1 && (iType == 3 || iType == 4) && m.TOHEAD_MK == "N" && !hasError) {
            rec->SetPlainText(recs[1]);
            const TRtn second = InitTAX_RTN(*rec);
            if (NewRound(static_cast<double>(second[63]) * gTax[5]) < second[64]) {
                RptData[164] = std::to_string(second[64]) + "*";
                RptData[64] = std::to_string(DBStatData[64]) + "*";
                Msg(B5("申報書(總機構彙總報繳)的64 欄金額有誤!"));
                hasError = true;
            }
        }
        // The count belongs to the object and is not reset here, so a difference found in an
        // earlier call also makes this answer false until the count is back at zero.
        if (hasError) ++batchHasError_;
        if (m.TOHEAD_MK == "N") break;
    }
    return batchHasError_ == 0;
}

} // namespace chk
