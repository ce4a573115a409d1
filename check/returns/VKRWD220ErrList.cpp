/*
 * Builds the adjustment error list in memory as fixed-width Big5 text and writes it out as one
 * file. One column table drives both the headings and the detail lines, so they stay aligned, and
 * CodeOf links each column to the negative codes found by the record check. Begin must come first
 * because it sets the file name and empties the buffer; head, details and foot then append in call
 * order. Apart from the empty file Begin creates, nothing reaches the disk until Close, so every
 * way out that should keep the findings has to call it.
 */
#include "check/returns/VKRWD220.h"
#include "check/returns/VKRWD220Parts.h"
#include "check/returns/VKRWD300.h"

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
#include "check/shell/VKRMenuCore.h"
#include "check/shell/VKRWSWait.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/VKRWS142B.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMStat.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace chk {

using namespace wd220;

namespace {

// --- the adjustment error list -------------------------------------------------------

struct ErrField {
    // The name is both the record field to read and the key for CodeOf. PLACE_NO_N4 is the
    // exception: it is not read from the record but shows the record number.
    const char* name;
    // Width in Big5 bytes, where a Chinese character takes two: "   所屬" fills the 7 of DATA_YR
    // exactly.
    int width;
    bool right;
    const char* head1;
    const char* head2;
};

// The rows are in print order and their widths add up to 352. PrintError relies on that sum, so
// widening one column means narrowing another or changing kErrLine with it.
constexpr ErrField kErrFields[] = {
    {"DATA_BG_YR", 7, false, " 所屬", " 起年"},
    {"DATA_BG_MM", 6, false, " 所屬", " 起月"},
    {"DATA_ED_YR", 7, false, " 所屬", " 迄年"},
    {"DATA_ED_MM", 6, false, " 所屬", " 迄月"},
    {"DATA_YR", 7, false, "   所屬", "    年 "},
    {"DATA_MM", 6, false, "  所屬", "   月 "},
    {"BAN", 11, false, "  統一編號", ""},
    {"HSN_CD", 8, false, "  縣市別", ""},
    {"VAT_LOSN_X9", 12, false, "  稅籍編號", ""},
    {"DCRD_MK", 6, false, "  扣抵", "  註記"},
    {"BEGIN_DATE", 12, false, "   開業 ", "   日期 "},
    {"NO_CREDIT_RATE", 11, true, "   全年不得", "   扣抵比例"},
    {"ADJ_TAX", 18, true, "    調整稅額", ""},
    {"TXL_S_AMT", 18, true, "   應稅銷售額", ""},
    {"ZTX_S_AMT", 18, true, "  零稅率銷售額", ""},
    {"XMP_S_AMT", 18, true, "    免稅銷售額", "    (不含土地)  "},
    {"SP_TAX_S_AMT", 18, true, "    特種稅額", "    銷售額"},
    {"RATIO_CRD_PURCHS", 18, true, "  應比例計算得", "  扣抵進項稅額"},
    {"PT_CRD_PURCHS", 18, true, "   得扣抵之", "   進項稅額"},
    {"BUY_SERV_PRS_TAX", 22, true, "    購買國外勞務應比例    ", "    計算之進項稅額    "},
    {"MJTXL_PT_CRD", 18, true, "   專供課稅營業", "   用得扣抵稅額"},
    {"SJXMP_FAX", 18, true, "  供課稅及免稅營業", "  共同使用之稅額  "},
    {"SJXMP_BUY_SRV_TAX", 23, true, "   供免稅營業用之購買國", "   外勞務應納營業稅額  "},
    {"BUY_SRV_AMT", 18, true, "    供共同使用之購買", "    國外勞務給付額 "},
    {"BUY_SRV_PYBL_TAX", 18, true, "   購買國外勞務", "   之應納稅額  "},
    {"PLACE_NO_N4", 10, false, "  在  檔  ", "  位  置  "},
};
constexpr int kErrLine = 352;

// The adjustment field codes (−1 … −25) by field name.
int CodeOf(const char* name) {
    // The code is the position counted from 1 and negated: BAN at index 6 gives −7. This order is
    // the contract with the codes CheckDataDetail adds, so a new field goes at the end.
    static const char* const order[] = {"DATA_BG_YR",
                                        "DATA_BG_MM",
                                        "DATA_ED_YR",
                                        "DATA_ED_MM",
                                        "DATA_YR",
                                        "DATA_MM",
                                        "BAN",
                                        "HSN_CD",
                                        "VAT_LOSN_X9",
                                        "DCRD_MK",
                                        "BEGIN_DATE",
                                        "NO_CREDIT_RATE",
                                        "ADJ_TAX",
                                        "TXL_S_AMT",
                                        "ZTX_S_AMT",
                                        "XMP_S_AMT",
                                        "SP_TAX_S_AMT",
                                        "RATIO_CRD_PURCHS",
                                        "PT_CRD_PURCHS",
                                        "BUY_SERV_PRS_TAX",
                                        "MJTXL_PT_CRD",
                                        "SJXMP_FAX",
                                        "SJXMP_BUY_SRV_TAX",
                                        "BUY_SRV_AMT",
                                        "BUY_SRV_PYBL_TAX"};
    for (int i = 0; i < 25; ++i)
        if (std::string(order[i]) == name) return -(i + 1);
    // A column without a code gets 0, which PrintError takes as never marked.
    return 0;
}

// A text fitted to a field: trailing blanks dropped and leading blanks
// given up while it is too wide, then cut at a character boundary.
std::string Fit(std::string text, int width, bool right) {
    // Blanks are given up before characters. In a width of 7, " 1234567" loses its leading blank
    // and keeps all its digits, where Put would drop the 7. A text that already fits keeps its
    // blanks.
    if (static_cast<int>(text.size()) > width) text = vkr::RightTrim(text);
    while (static_cast<int>(text.size()) > width && !text.empty() && text.front() == ' ')
        text.erase(0, 1);
    text = std::string(vkr::Big5Prefix(text, width));
    // The cut above leaves at most width bytes. Without it the unsigned difference would wrap
    // round to a huge pad.
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

// A text written into a field of the list's layout: aligned by the field,
// a longer text keeping its first characters (whole Big5 characters).
std::string Put(const std::string& text, int width, bool right) {
    // Leading blanks are kept because they centre the headings. The 26-byte first heading of
    // BUY_SERV_PRS_TAX is cut to 22 by losing its four trailing blanks.
    const std::string kept(vkr::Big5Prefix(text, width));
    const std::string pad(width - kept.size(), ' ');
    return right ? pad + kept : kept + pad;
}

std::string Line352(const std::string& text) {
    return Fit(text, kErrLine, false);
}

} // namespace

// --- TAdjustErrList ---------------------------------------------------------------------

void TAdjustErrList::Begin(const std::string& folder, const std::string& ban) {
    std::error_code ec;
    const fs::path dir(folder.empty() ? "." : folder);
    // Lists of earlier runs go first, including names with something after .ERR, so an old finding
    // cannot be taken for one of this check. Removal reports through ec and does not throw, so a
    // file that cannot be deleted does not stop the check.
    for (const std::string& name : vkr::EntriesStartingNoCase(dir.string(), ban + ".ERR")) {
        vkr::FolderChange change((dir / name).string());
        fs::remove(dir / name, ec);
    }
    file_ = vkr::JoinPath(folder, ban + ".ERR");
    // Emptied so that one object can serve several lists in turn.
    bytes_.clear();
    // the list exists from the start of the check, also when the file is
    // refused before its first record
    vkr::WriteMediaFile(file_, bytes_);
}

void TAdjustErrList::fpPrintLn(const std::string& text) {
    // A text over 352 bytes is cut and a shorter one padded, so each line written this way has the
    // same length.
    bytes_ += Line352(text) + "\r\n";
}

void TAdjustErrList::Report_Head(const std::string& ban, int& Page_No) {
    // The title and the program line are two lines of the list.
    fpPrintLn(ReportVersionLine() + std::string(29, ' ') + B5("***  稅額調整計算表資料檔審核錯誤清單  ***"));
    fpPrintLn(B5("[VKRWR210] *** Kelvaro ***            "));
    std::string tel, name;
    // The contact data is a courtesy of the head. Without an applicant row both texts stay empty
    // and the head is still printed, and a missing or null field likewise counts as empty.
    if (TTable* t = GetApplyer(ban); t && !t->IsEmpty()) {
        auto v = [&](const char* f) {
            TField* fld = t->FindField(f);
            return fld && !fld->IsNull() ? fld->AsString() : std::string();
        };
        tel = v("AGENT_TEL_AREA_NO") + v("AGENT_TEL_NO") + "#" + v("AGENT_TEL_EXT_NO");
        name = v("BAN_NM_X30");
    }
    // Limited to 21 bytes so that a long number cannot push the print date and page far to the
    // right.
    tel = std::string(vkr::Big5Prefix(tel, 21));
    fpPrintLn(B5("統一編號: ") + ban + " (" + gDATAYM + ")" + B5("      聯") + B5("絡人電話:") + tel +
              B5("    製表日期:") + GetSysDateStr() + B5("              PAGE:") + std::to_string(Page_No));
    fpPrintLn(B5("公司名稱:") + name);
    std::string h1, h2;
    for (const ErrField& f : kErrFields) {
        // Put is used rather than Fit so that the headings keep the leading blanks that place them
        // over their columns.
        h1 += Put(B5(f.head1), f.width, f.right);
        h2 += Put(B5(f.head2), f.width, f.right);
    }
    fpPrintLn(h1);
    fpPrintLn(h2);
    fpPrintLn("");
    fpPrintLn(std::string(26, ' ') + B5("備註: 加註[*]者，表示該欄項資料有誤，請予以修正。"));
}

void TAdjustErrList::PrintError(const TCustomInfoParsing& rec, const std::vector<int>& codes, int recordNo) {
    std::string line;
    for (const ErrField& f : kErrFields) {
        std::string text;
        const int code = CodeOf(f.name);
        // The asterisk depends only on the codes passed in. Nothing is tested again here, so a
        // column is marked exactly when its code was found.
        const bool marked = code != 0 && std::find(codes.begin(), codes.end(), code) != codes.end();
        // Codes −13 to −25 are ADJ_TAX and the twelve amounts, which are decoded to plain numbers.
        // The other fields are shown as they stand in the record.
        const bool amount = code <= -13 && code >= -25;
        if (std::string(f.name) == "PLACE_NO_N4") {
            text = "  " + std::to_string(recordNo);
        } else {
            const std::string raw = F(rec, f.name);
            std::string value = raw;
            if (amount) {
                try {
                    // a field that is not a clean zoned number is reported by
                    // the decoder and counts 0
                    const std::int64_t v = unSigned(raw);
                    // The last character may carry the sign, so only those before it must be
                    // digits. A field of one character has nothing before it and is taken as
                    // decoded.
                    const bool clean = raw.size() < 2 || All_Number(std::string_view(raw).substr(0, raw.size() - 1));
                    value = Dec(clean ? v : 0);
                } catch (...) {
                    // An amount that cannot be decoded is shown as it stands, so the reader sees
                    // what is wrong and the line is still written.
                    value = vkr::TrimBlanks(raw);
                }
            }
            if (marked)
                text = "  *" + value;
            else
                text = amount ? value : "  " + raw;
        }
        line += Fit(text, f.width, f.right);
    }
    // The line is added without padding because the columns already make up the full length.
    bytes_ += line + "\r\n";
}

void TAdjustErrList::PrintFoot(int errCnt) {
    fpPrintLn("");
    char buf[64];
    // The count is right-aligned in 12 places. CheckFile also calls this without findings, so the
    // list of a file that passed ends with a count of 0.
    std::snprintf(buf, sizeof buf, "%12d", errCnt);
    fpPrintLn(B5("【*****錯誤總筆數*****】：") + buf + B5(" 筆"));
}

void TAdjustErrList::Close() {
    // Without a Begin there is no file name and nothing is written. The buffer is kept afterwards,
    // so a second call writes the same text again.
    if (file_.empty()) return;
    vkr::WriteMediaFile(file_, bytes_);
}

} // namespace chk
