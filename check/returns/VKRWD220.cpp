#include "check/returns/VKRWD220.h"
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

int GiDATA_TP = 999;
std::string GsNO_CREDIT_RATE, GsADJ_TAX, GsBGYYMM, GsEDYYMM, GsBeginDate;
std::vector<std::string> slDataYM;

namespace {

using namespace media;
using vkr::B5;
namespace fs = std::filesystem;

std::string PadRight(const std::string& s, size_t n) {
    std::string t(vkr::Big5Prefix(s, n));
    t.resize(n, ' ');
    return t;
}

std::string Dec(std::int64_t v) {
    return std::to_string(v);
}

// A record file of a return layout on a file.
std::unique_ptr<TFileParsing> OpenLayout(const std::string& file, const std::string& ext, bool readOnly) {
    auto fp = std::make_unique<TFileParsing>();
    vkr::AddReturnFields(*fp, ext, true);
    fp->SetTextLineMode(true);
    fp->SetReadOnly(readOnly);
    fp->SetAllowCreate(false);
    fp->SetFileName(file);
    fp->Open();
    return fp;
}

std::string F(const TCustomInfoParsing& r, const char* name) {
    return r.FieldByName(name)->PlainText();
}

void Log(const std::string& line) {
    WriteVkrLog(gLogFile, line);
}

bool CmdLineIsVkr220() {
    return GblVKRWD220;
}

// The first line of a file, "" when there is none.
std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string FirstLine(const std::string& file) {
    const auto lines = vkr::ReadMediaLines(file);
    return lines.empty() ? std::string() : lines.front();
}

// The amount of a zoned field of an adjustment record; ERtnIniErr when
// unreadable.
std::int64_t Amt(const TCustomInfoParsing& r, const char* name) {
    return unSigned(F(r, name));
}

struct YearSums {
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0, I = 0, J = 0;
};

// The year sums of the adjustment records (lines without line ends).
YearSums SumAdjustment(const std::vector<std::string>& lines, const std::string& dcrd) {
    YearSums s;
    auto rec = NewReturnRecord(".T07");
    for (const std::string& line : lines) {
        rec->SetPlainText(line + "\r\n");
        if (vkr::TrimBlanks(F(*rec, "TXL_S_AMT")).empty() || vkr::TrimBlanks(F(*rec, "ZTX_S_AMT")).empty() ||
            vkr::TrimBlanks(F(*rec, "XMP_S_AMT")).empty() || vkr::TrimBlanks(F(*rec, "SP_TAX_S_AMT")).empty())
            continue;
        s.A += Amt(*rec, "TXL_S_AMT");
        s.B += Amt(*rec, "ZTX_S_AMT");
        s.C += Amt(*rec, "XMP_S_AMT");
        s.D += Amt(*rec, "SP_TAX_S_AMT");
        if (dcrd == "Y") {
            s.E += Amt(*rec, "PT_CRD_PURCHS");
            s.F += Amt(*rec, "MJTXL_PT_CRD");
            s.G += Amt(*rec, "SJXMP_FAX");
            s.H += Amt(*rec, "SJXMP_BUY_SRV_TAX");
            s.I += Amt(*rec, "BUY_SRV_AMT");
            s.J += Amt(*rec, "BUY_SRV_PYBL_TAX");
        } else {
            s.E += Amt(*rec, "RATIO_CRD_PURCHS");
            s.F += Amt(*rec, "PT_CRD_PURCHS");
            s.G += Amt(*rec, "BUY_SERV_PRS_TAX");
            s.H += Amt(*rec, "BUY_SRV_PYBL_TAX");
        }
    }
    return s;
}

double AdjTaxOf(int ratio, const YearSums& s, const std::string& dcrd) {
    const std::string r = std::to_string(ratio);
    if (dcrd == "Y") return FnGetAdjTax_A(r, s.E, s.F, s.G, s.H, s.I, s.J);
    return FnGetAdjTax_B(r, s.E, s.F, s.G, s.H);
}

std::string PlainNumber(double v) {
    return vkr::FloatText15(v);
}

// --- the adjustment error list -------------------------------------------------------

struct ErrField {
    const char* name;
    int width;
    bool right;
    const char* head1;
    const char* head2;
};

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
    return 0;
}

// A text fitted to a field: trailing blanks dropped and leading blanks
// given up while it is too wide, then cut at a character boundary.
std::string Fit(std::string text, int width, bool right) {
    if (static_cast<int>(text.size()) > width) text = vkr::RightTrim(text);
    while (static_cast<int>(text.size()) > width && !text.empty() && text.front() == ' ')
        text.erase(0, 1);
    text = std::string(vkr::Big5Prefix(text, width));
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

// A text written into a field of the list's layout: aligned by the field,
// a longer text keeping its first characters (whole Big5 characters).
std::string Put(const std::string& text, int width, bool right) {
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
    for (const auto& e : fs::directory_iterator(fs::path(folder.empty() ? "." : folder), ec)) {
        const std::string name = e.path().filename().string();
        const std::string upper = vkr::UpperAscii(name);
        if (upper.rfind(vkr::UpperAscii(ban) + ".ERR", 0) == 0) fs::remove(e.path(), ec);
    }
    file_ = vkr::JoinPath(folder, ban + ".ERR");
    bytes_.clear();
    // the list exists from the start of the check, also when the file is
    // refused before its first record
    vkr::WriteMediaFile(file_, bytes_);
}

void TAdjustErrList::fpPrintLn(const std::string& text) {
    bytes_ += Line352(text) + "\r\n";
}

void TAdjustErrList::Report_Head(const std::string& ban, int& Page_No) {
    // The title and the program line are two lines of the list.
    fpPrintLn(ReportVersionLine() + std::string(29, ' ') + B5("***  稅額調整計算表資料檔審核錯誤清單  ***"));
    fpPrintLn(B5("[VKRWR210] *** Kelvaro ***            "));
    std::string tel, name;
    if (TTable* t = GetApplyer(ban); t && !t->IsEmpty()) {
        auto v = [&](const char* f) {
            TField* fld = t->FindField(f);
            return fld && !fld->IsNull() ? fld->AsString() : std::string();
        };
        tel = v("AGENT_TEL_AREA_NO") + v("AGENT_TEL_NO") + "#" + v("AGENT_TEL_EXT_NO");
        name = v("BAN_NM_X30");
    }
    tel = std::string(vkr::Big5Prefix(tel, 21));
    fpPrintLn(B5("統一編號: ") + ban + " (" + gDATAYM + ")" + B5("      聯") + B5("絡人電話:") + tel +
              B5("    製表日期:") + GetSysDateStr() + B5("              PAGE:") + std::to_string(Page_No));
    fpPrintLn(B5("公司名稱:") + name);
    std::string h1, h2;
    for (const ErrField& f : kErrFields) {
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
        const bool marked = code != 0 && std::find(codes.begin(), codes.end(), code) != codes.end();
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
                    const bool clean = raw.size() < 2 || All_Number(std::string_view(raw).substr(0, raw.size() - 1));
                    value = Dec(clean ? v : 0);
                } catch (...) {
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
    bytes_ += line + "\r\n";
}

void TAdjustErrList::PrintFoot(int errCnt) {
    fpPrintLn("");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12d", errCnt);
    fpPrintLn(B5("【*****錯誤總筆數*****】：") + buf + B5(" 筆"));
}

void TAdjustErrList::Close() {
    if (file_.empty()) return;
    vkr::WriteMediaFile(file_, bytes_);
}

// --- TDMVKRWD220 --------------------------------------------------------------------------

TDMVKRWD220::TDMVKRWD220() = default;
TDMVKRWD220::~TDMVKRWD220() = default;

int TDMVKRWD220::AdjustRecordCount(const std::string& path, const std::string& ban) {
    if (!Exists(path, ban + ".T07")) return 0;
    return static_cast<int>(vkr::ReadMediaLines(MediaPath(path, ban + ".T07")).size());
}

namespace {

// The old return layout of 1,080 characters turned into the current one; the
// amount fields behind the declarant block get zoned zeros, so that the
// converted record passes the sign-column test.
std::string ConvertOldLine(const std::string& line, const std::string& decl) {
    std::string out = line.substr(0, 19) + "0" + line.substr(19);
    out += decl;
    for (int w : {12, 12, 12, 10, 10, 10, 12, 10})
        out += std::string(w - 1, '0') + "{";
    out += "0000";
    return out;
}

bool AllLinesOfLength(const std::string& file, size_t len) {
    const auto lines = vkr::ReadMediaLines(file);
    if (lines.empty()) return false;
    return std::all_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.size() == len; });
}

// Raised inside the record loop to end the check with false after its own
// message (period of another month).
struct EndCheck {};

const char* const kZero401[] = {"4,8,12,16,20,24,26,50,52-66,75,76,103,104,105,109"};

std::vector<int> ZeroColumns(int tp) {
    std::vector<int> v;
    auto range = [&](int a, int b) {
        for (int i = a; i <= b; ++i)
            v.push_back(i);
    };
    if (tp == 1) {
        for (int c : {4, 8, 12, 16, 20, 24, 26, 50})
            v.push_back(c);
        range(52, 66);
        for (int c : {75, 76, 103, 104, 105, 109})
            v.push_back(c);
    } else if (tp == 3) {
        v = {58, 59};
    } else if (tp == 4) {
        range(1, 24);
        range(26, 49);
        for (int c : {51, 73, 75})
            v.push_back(c);
        range(78, 81);
        v.push_back(103);
        v.push_back(105);
        range(107, 110);
    }
    return v;
}

std::string FormName(int tp) {
    return tp == 1 ? "401" : tp == 3 ? "403" : tp == 4 ? "404" : "";
}

std::string DeclMkLabel(const std::string& v) {
    if (v == "1") return B5("1 自行辦理");
    if (v == "2") return B5("2 委託辦理");
    return vkr::TrimBlanks(v);
}

} // namespace

bool TDMVKRWD220::CheckData(const std::string& APath, const std::string& ABan, const TBanRec* aBanSet) {
    (void)kZero401;
    lastTotalPaid_.clear();
    lastFlgTms_.clear();
    askHsn_ = true;
    convertHsn_ = false;
    flg1Count_ = flg5Count_ = 0;
    const std::string tetName = ABan + ".TET";
    std::string tet = MediaPath(APath, tetName);
    std::string workCopy; // converted old-layout file, checked before it replaces the user's
    std::unique_ptr<TFileParsing> fp;
    bool result = false;
    const bool dcrd = aBanSet && aBanSet->DCRD_MK == "Y";
    try {
        // 1. a stale adjustment file of another year goes out of the way
        if (Exists(APath, ABan + ".T07")) {
            const std::string t07 = MediaPath(APath, ABan + ".T07");
            const std::string first = FirstLine(t07);
            // an empty file is not stale: the adjustment check reports it
            if (!first.empty() && first.substr(5, 5) != gDATAYM)
                vkr::MoveOver(t07, vkr::JoinPath(APath, ABan + "T07.old"));
        }
        // 2. declarant values of the master data
        mDECL_MK_.clear();
        mIDN_.clear();
        mNAME_.clear();
        mTEL_.clear();
        mCER_.clear();
        if (TTable* t = GetApplyer(ABan); t && !t->IsEmpty()) {
            auto v = [&](const char* f) {
                TField* fld = t->FindField(f);
                return fld && !fld->IsNull() ? fld->AsString() : std::string();
            };
            mDECL_MK_ = PadRight(v("DECL_MK"), 1);
            mIDN_ = PadRight(v("DECLNT_IDN"), 10);
            mNAME_ = PadRight(v("DECLNT"), 12);
            mTEL_ = PadRight(v("DECLNT_TEL_AREA_NO"), 4) + PadRight(v("DECLNT_TEL_NO"), 11) +
                    PadRight(v("DECLNT_TEL_EXT_NO"), 5);
            mCER_ = PadRight(v("DECLNT_CER"), 50);
        }
        // 3. old layout: converted into a working copy
        if (AllLinesOfLength(tet, 1080)) {
            ShowMessage(B5("申報書資料長度為舊版格式，將轉為新版格式後進行審核。"));
            if (vkr::TrimBlanks(mDECL_MK_).empty()) {
                ShowMessage(B5("基本資料中的申辦情形欄項未填寫，請填寫後，再進行審核。"));
                return false;
            }
            const std::string decl = PadRight(mDECL_MK_, 1) + PadRight(mIDN_, 10) + PadRight(mNAME_, 12) +
                                     PadRight(mTEL_, 20) + PadRight(mCER_, 50);
            std::string bytes;
            for (const std::string& l : vkr::ReadMediaLines(tet))
                bytes += ConvertOldLine(l, decl) + "\r\n";
            const std::string dir = vkr::PrivateTempFolder() + "rtncheck/";
            fs::create_directories(dir);
            workCopy = dir + tetName;
            vkr::WriteMediaFile(workCopy, bytes);
            tet = workCopy;
        }
        // 4. lengths and sign columns
        if (!ChkFileLength(tet, 1266)) return false;
        if (!ChkSignBit(tet)) return false;
        // 5. master data
        if (!aBanSet) throw EVkrErr(B5("營業人基本資料檔找不到此營業人資料,請先設定好基本資料再行勾稽！"));
        const TBanRec& m = *aBanSet;
        // 6. the return file
        fp = OpenLayout(tet, ".TET", false);
        TRtn errors{0};
        if (!FnChkMoneyFormatIn404TAX_RTN(fp.get())) {
            fp->Close();
            return false;
        }
        const int n = fp->RecordCount();
        fp->First();
        bool hasErr = false, has9999 = false, schedErr = false;
        for (int i = 0; i < n; ++i, fp->Next()) {
            errors = TRtn{0};
            try {
                CheckRecord(*fp, APath, ABan, &m, n, i, errors);
            } catch (const ERtnIniErr& e) {
                throw ERtnErr(e.Message());
            }
            TRtn boxes = InitTAX_RTN(*fp);
            if (gDebug)
                ShowMessage(
                    B5("欄50->") + Dec(boxes[50]) + "\r" + B5("欄(45.+47.)*(1-50./100)->") +
                    Dec(NewRound(static_cast<double>(boxes[45] + boxes[47]) * (100 - boxes[50]) / 100)));
            if (dcrd) schedErr = ScheduleCheck(APath, ABan, m, *fp, errors, boxes);
            has9999 = false;
            for (std::int64_t e : errors) {
                if (e != 0 && e != -9998 && e != -9999) hasErr = true;
                if (e == -9999) has9999 = true;
            }
            if (hasErr) {
                ShowMessage(B5("統編[") + ABan + "]" + GetError("ERR2203"));
                PrtRtnError(*fp, boxes, errors);
            }
            if (CmdLineIsVkr220() && boxes[114] > 0 && boxes[114] <= 200)
                ShowMessage(B5(
                    "本期申報應退金額在200元（含）以下，如欲將\r退稅金額申報至本期(月)累積留抵稅額（115）欄，"
                    "請修改申報書後再行審核。\r，如欲退稅者，可使用目前申報資料，進行後續申報步驟。"));
        }
        fp->Close();
        result = !hasErr && !schedErr && !has9999;
        if (result && !workCopy.empty()) {
            // the converted file replaces the user's only once it passed
            vkr::MoveOver(workCopy, vkr::JoinPath(APath, tetName));
            workCopy.clear();
        }
    } catch (const EndCheck&) {
        result = false;
    } catch (const EFileErr& e) {
        Log("BAN:" + ABan + e.Message());
        MessageDlg(B5("附表檔[") + ABan + ".T01]" + "\r" + e.Message() + "\r", mtError, TMsgDlgButtons(mbOK),
                   0);
        if (fp) fp->Close();
        result = false;
    } catch (const EDeduErr& e) {
        Log("BAN:" + ABan + e.Message());
        MessageDlg(B5("附表檔[") + ABan + ".T01]" + e.Message() + "\r" + B5("請釐正附表檔，再行審核。"),
                   mtError, TMsgDlgButtons(mbOK), 0);
        if (fp) fp->Close();
        result = false;
    } catch (const ERtnErr& e) {
        Log("BAN:" + ABan + e.Message());
        MessageDlg(B5("申報書[") + ABan + ".TET]" + e.Message() + "\r" + B5("請釐正申報書檔，再行審核。"),
                   mtError, TMsgDlgButtons(mbOK), 0);
        if (fp) fp->Close();
        result = false;
    } catch (const EVkrErr& e) {
        Log("BAN:" + ABan + e.Message());
        MessageDlg(e.Message(), mtError, TMsgDlgButtons(mbOK), 0);
        result = false;
    } catch (const EVkrCancel& e) {
        if (fp) fp->Close();
        if (!workCopy.empty()) vkr::RemoveFile(workCopy);
        throw EVkrCancel(e.Message());
    } catch (const std::exception& e) {
        if (!workCopy.empty()) vkr::RemoveFile(workCopy);
        throw Exception(B5("申報書資料[") + ABan + ".TET]" + GetError("ERR9998") + B5("原錯誤訊息") +
                        vkr::ExceptionMessage(e));
    }
    if (!workCopy.empty()) vkr::RemoveFile(workCopy);
    return result;
}

void TDMVKRWD220::CheckRecord(TFileParsing& fp, const std::string& APath, const std::string& ABan,
                              const TBanRec* mp, int n, int index, TRtn& errors) {
    const TBanRec& m = *mp;
    auto fail = [](const std::string& text) { throw ERtnErr(text); };
    // 1. county codes of before the merger of counties
    {
        const std::string hsn = F(fp, "HSN_CD");
        if (!hsn.empty() && (hsn[0] == 'L' || hsn[0] == 'R' || hsn[0] == 'S')) {
            if (askHsn_) {
                askHsn_ = false;
                convertHsn_ =
                    MessageDlgCaption(
                        B5("申報書檔的『縣市別』代碼尚未配合縣市改制更新，是否執行『縣市別』代碼更新？"),
                        B5("資料更新"), mtWarning, mbYesNo) == mrYes;
            }
            if (convertHsn_) {
                fp.FieldByName("HSN_CD")->SetPlainText(ChangeHSN_CD(hsn));
                fp.Post();
            }
        }
    }
    const std::string tp = F(fp, "DATA_TP");
    const std::string tpm = F(fp, "TOTAL_PAID_MK");
    const std::string flg = F(fp, "FLG_TMS");
    lastTotalPaid_ = tpm;
    lastFlgTms_ = flg;
    // 2.
    GiDATA_TP = All_Number(tp) ? std::stoi(tp) : 0;
    vbTotPaidMK = tpm == "1";
    // 3. record count
    if (m.PAID_MK == "1") {
        if (n != 2)
            fail(B5("申報書筆數有誤！\r總機構應填寫本身與彙總兩張申報書\r請檢查營業人基本資料設定之 [ "
                    "總繳代號 ]"));
    } else if (n != 1) {
        fail(B5("申報書筆數有誤！\r請檢查營業人基本資料設定之 [ 總繳代號 ]"));
    }
    // 4. period
    const std::string ym = F(fp, "DATA_YYMM_X5");
    if (ym != gDATAYM) {
        if (gDebug) ShowMessage(B5("所屬年月份=") + ym + B5("資料年月=") + gDATAYM);
        ShowMessage(B5("申報書檔[") + ABan + B5(".TET] 所屬年月份:") + ym + B5("非本期資料") + "\r" +
                    B5("欲審核此筆資料,請重新登入系統") + "\r" + B5("並選擇\"所屬年月份\"為資料年月!"));
        fp.Close();
        TRtn boxes = InitTAX_RTN(fp);
        PrtRtnError(fp, boxes, errors);
        throw EndCheck{};
    }
    // 5. declarant against the master data (a notice)
    {
        struct D {
            const char* field;
            const std::string* master;
            const char* label;
            bool br;
        } ds[] = {{"DECL_MK", &mDECL_MK_, "[自行或委託辦理申報註記]：", true},
                  {"DECLNT_IDN", &mIDN_, "[身分證統一編號]：", true},
                  {"DECLNT", &mNAME_, "[姓名]：", true},
                  {"DECLNT_TEL", &mTEL_, "[電話]：", true},
                  {"DECLNT_CER", &mCER_, "[證書(登錄)字號]：", false}};
        std::string a, b;
        for (const D& d : ds) {
            const std::string v = F(fp, d.field);
            const std::string mv = PadRight(*d.master, v.size());
            if (v == mv) continue;
            const bool mk = std::string(d.field) == "DECL_MK";
            // the mark is named; the other values show as the fields hold them
            a += B5(d.label) + (mk ? DeclMkLabel(v) : v) + (d.br ? "\r\r" : "");
            b += B5(d.label) + (mk ? DeclMkLabel(mv) : mv) + (d.br ? "\r\r" : "");
        }
        if (!a.empty())
            ShowMessage(B5("申報書資料檔[") + ABan +
                        B5(".TET]與營業人基本資料的申辦情形欄項不一致，請確認。") + "\r\r" +
                        B5("不一致的欄項如下：\r\r====申報書檔====\r\r") + a + "\r\r" +
                        B5("====基本資料====") + "\r\r" + b);
    }
    const std::string declMk = F(fp, "DECL_MK");
    // 6.-11. declarant
    if (declMk != "1" && declMk != "2" && declMk != "3" && declMk != "4") fail(B5("申辦方式註記有誤！"));
    const std::string idn = vkr::TrimBlanks(F(fp, "DECLNT_IDN"));
    if (!idn.empty() && !Verify_IDN(idn) && !Verify_FRG(idn)) fail(B5("(代理)申報人身分證統一編號有誤！"));
    if (vkr::TrimBlanks(F(fp, "DECLNT")).empty()) fail(B5("(代理)申報人姓名空白！"));
    const std::string tel = F(fp, "DECLNT_TEL");
    if (vkr::TrimBlanks(tel).empty()) fail(B5("(代理)申報人電話空白！"));
    {
        std::string t = vkr::TrimBlanks(tel);
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        if (!All_Number(t)) fail(B5("(代理)申報人電話需為數字且不可為全形字！"));
    }
    if (declMk != "1" && vkr::TrimBlanks(F(fp, "DECLNT_CER")).empty())
        fail(B5("代理申報人證書(登錄)字號空白！"));
    // 12.-14.
    if (!All_Number(F(fp, "NO_CREDIT_RATE"))) fail(B5("不得扣抵比例欄位值錯誤，請釐正後再行申報。"));
    if (tp != "1" && tp != "3" && tp != "4") fail(B5("申報書資料別有誤！"));
    const std::string mode = F(fp, "VAT_FLG_MODE");
    if (tp == "4" && mode == "2") fail(B5("404申報書僅限按期申報之營業人使用！\r請釐正營業人基本資料！"));
    // 15.-17.
    if (F(fp, "BAN") != ABan) fail(B5("內含統編與申報書檔名不符！"));
    if (flg != "1" && flg != "5") fail(B5("申報次數有誤！"));
    if ((flg == "1" && tpm != "0" && tpm != "2") || (flg == "5" && tpm != "1"))
        fail(B5("申報次數設定與總繳代號設定不符！"));
    if (!All_Number(F(fp, "USE_INVO_COPY_N10"))) fail(B5("使用發票份數資料型態有誤！"));
    if (mode != "1" && mode != "2") fail(B5("申報種類資料有誤！"));
    const std::string losn = F(fp, "VAT_LOSN_X9");
    if (losn != m.LOSN) fail(B5("稅籍編號與營業人基本資料設定不符！\r請檢查營業人基本資料設定"));
    const std::string hsn = F(fp, "HSN_CD");
    if (!hsn.empty() && (hsn[0] == 'L' || hsn[0] == 'R' || hsn[0] == 'S'))
        fail(B5("請檢查營業人基本資料設定"));
    if (hsn != m.HSN_CD) fail(B5("縣市別與營業人基本資料設定不符！\r請檢查營業人基本資料設定"));
    if (!Verify_LOSN(hsn, losn)) fail(B5("稅籍編號與縣市別設定不符！"));
    // 18. master against the return
    if (m.PAID_MK == "1" && tpm == "0")
        fail(B5("資料有誤！\r營業人基本資料設為總機構彙總報繳 ,與申報書中總繳註記不一致 "));
    if (mode != m.APPY_MK) fail(B5("資料有誤！\r營業人基本資料設定申報種類,\r與申報書之申報種類不一致 "));
    if (tp == "4" && (m.PAID_MK == "1" || m.PAID_MK == "2"))
        fail(B5("資料有誤！\r此營業人係核准合併報繳，\r請用403申報書申報或查明後，\r更正營業人基本資料檔"));
    if (m.PAID_MK == "2" && tpm != "2")
        fail(B5("資料有誤！\r此營業人繳稅方式為各單位分別報繳，\r請更正申報書資料或營業人基本資料檔"));
    if (m.PAID_MK == "0" && tpm != "0")
        fail(B5("資料有誤！\r此營業人繳稅方式為單一機構報繳，\r請更正申報書資料或營業人基本資料檔"));
    // 19. head office: one own and one consolidated return
    if (m.PAID_MK == "1") {
        if (flg == "1") ++flg1Count_;
        if (flg == "5") ++flg5Count_;
        if (flg1Count_ > 1)
            fail(B5("基本資料設定為總機構彙總報繳，\r申報書應填寫總機構本身與彙總申報書各一張."
                    "\r檢核出【總機構本身申報書】資料筆數有誤！"));
        if (flg5Count_ > 1)
            fail(B5("基本資料設定為總機構彙總報繳，\r申報書應填寫總機構本身與彙總申報書各一張."
                    "\r檢核出總機構【彙總報繳申報書】資料筆數有誤！"));
    }
    // 20. the direct-deduction schedule must be usable
    const bool dcrd = m.DCRD_MK == "Y";
    if (dcrd && tp == "3") {
        if (!Exists(APath, ABan + ".T01")) {
            ShowMessage(B5("找不到直接扣抵附表檔"));
            throw EndCheck{};
        }
        const std::string t01 = MediaPath(APath, ABan + ".T01");
        if (!ChkFileLength(t01, 1009)) throw EndCheck{};
        vkr::RemoveFile(vkr::JoinPath(gDefault, ABan + ".ER2"));
        const auto lines = vkr::ReadMediaLines(t01);
        if (m.PAID_MK == "1") {
            if (lines.size() != 2)
                throw EDeduErr(B5("附表筆數有誤！\r總機構需填寫本身與彙總兩張附表檔\r請檢查營業人基本資料設定"
                                  "之 [ 總繳代號 ]"));
        } else if (lines.size() != 1) {
            throw EDeduErr(B5(
                "附表筆數有誤！\r非總機構最多只需填寫一張附表檔\r請檢查營業人基本資料設定之 [ 總繳代號 ]或"));
        }
        auto rec = NewReturnRecord(".T01");
        rec->SetPlainText(lines.front() + "\r\n");
        if (F(*rec, "VAT_LOSN_X9") != m.LOSN)
            throw EDeduErr(B5("稅籍編號與營業人基本資料設定不符！\r請檢查營業人基本資料設定"));
    } else if (dcrd) {
        fail(B5("基本資料設定為直接扣抵法，\r申報書應填寫403申報書.\r檢核出申報書資料別有誤！"));
    }
    // 21. invoices used
    {
        const std::int64_t copies = std::stoll(F(fp, "USE_INVO_COPY_N10"));
        std::int64_t sales = 0;
        auto add = [&](const char* f) { sales += unSigned(F(fp, f)); };
        if (tp == "1" || tp == "3") {
            add("VEV3_TXL_S_AMT");
            add("CV3_TXL_S_AMT");
            add("VCV2_TXL_S_AMT");
        }
        if (tp == "3" || tp == "4") {
            add("SP_ED_P_25_S_AMT");
            add("SP_ED_P_15_S_AMT");
        }
        if (copies == 0 && sales > 0 && !(vkr::TrimBlanks(tpm) == "1" && !hasStat(ABan)))
            fail(B5("有開立發票銷售額，發票份數不應為0，請回原欄位修改。"));
    }
    // 22. boxes that must be zero
    TRtn boxes = InitTAX_RTN(fp);
    const int itp = GiDATA_TP;
    std::vector<int> zero;
    if ((itp == 1 || itp == 3) && tpm == "2")
        for (int c = 101; c <= 115; ++c)
            zero.push_back(c);
    for (int c : ZeroColumns(itp))
        zero.push_back(c);
    for (int c : zero)
        if (boxes[c] != 0)
            fail(FormName(itp) + B5("申報書[") + std::to_string(c) + B5("欄]金額應為零！") + "\r\n" +
                 B5("審核出申報書媒體檔[") + std::to_string(c) + B5("欄]金額為 ") + Dec(boxes[c]) + B5("。"));
    // 23. return rules
    errors = CheckTaxRtnDatas(ABan, itp, 0, boxes, tpm != "2", !dcrd, tpm == "1");
    for (std::int64_t& e : errors) {
        if (e == 48 || e == 49 || e == 117) e = 0;
        if (e == 109 && Check109_SH_REF(ABan, static_cast<double>(boxes[109])) == 1) {
            ShowMessage(B5("申報書表 109 欄辦理現場小額退稅申報扣減金額有誤，請更正後再行申報。"));
            e = 0;
        }
    }
    // 24. boxes 105 and 109 against the adjustment and refund files
    if (itp == 3 && ((n == 1 && tpm == "0") || (n == 2 && tpm == "1")) &&
        (m.PAID_MK == "0" || m.PAID_MK == "1")) {
        const double adj = FnGetAdjuTaxValueFromT07Applyer(APath, ABan, "1");
        std::string s;
        Chk109And105WithT07_T04(m, APath, static_cast<double>(boxes[105]), static_cast<double>(boxes[109]),
                                adj, s);
        if (!s.empty()) fail(s);
    }
    (void)index;
}

// --- schedule checks ---------------------------------------------------------------------

namespace {

const char* const kGroups[12][6] = {
    {"INVO_PE_TAX", "MJTXL_INV_PE_TAX", "SJXMP_INV_PE_TOT", "SJXMP_INV_PE_TAX", "SJXMP_INV_PE_N_TAX",
     "MJXMP_INV_PE_N_TAX"},
    {"INVO_FA_TAX", "MJTXL_INV_FA_TAX", "SJXMP_INV_FA_TOT", "SJXMP_INV_FA_TAX", "SJXMP_INV_FA_N_TAX",
     "MJXMP_INV_FA_N_TAX"},
    {"CV3_PE_TAX", "MJTXL_CV3_PE_TAX", "SJXMP_CV3_PE_TOT", "SJXMP_CV3_PE_TAX", "SJXMP_CV3_PE_N_TAX",
     "MJXMP_CV3_PE_N_TAX"},
    {"CV3_FA_TAX", "MJTXL_CV3_FA_TAX", "SJXMP_CV3_FA_TOT", "SJXMP_CV3_FA_TAX", "SJXMP_CV3_FA_N_TAX",
     "MJXMP_CV3_FA_N_TAX"},
    {"OTH_PE_TAX", "MJTXL_OTH_PE_TAX", "SJXMP_OTH_PE_TOT", "SJXMP_OTH_PE_TAX", "SJXMP_OTH_PE_N_TAX",
     "MJXMP_OTH_PE_N_TAX"},
    {"OTH_FA_TAX", "MJTXL_OTH_FA_TAX", "SJXMP_OTH_FA_TOT", "SJXMP_OTH_FA_TAX", "SJXMP_OTH_FA_N_TAX",
     "MJXMP_OTH_FA_N_TAX"},
    {"RTN_PE_TAX", "MJTXL_RTN_PE_TAX", "SJXMP_RTN_PE_TOT", "SJXMP_RTN_PE_TAX", "SJXMP_RTN_PE_N_TAX",
     "MJXMP_RTN_PE_N_TAX"},
    {"RTN_FA_TAX", "MJTXL_RTN_FA_TAX", "SJXMP_RTN_FA_TOT", "SJXMP_RTN_FA_TAX", "SJXMP_RTN_FA_N_TAX",
     "MJXMP_RTN_FA_N_TAX"},
    {"PE_TAX_TOT", "MJTXL_PE_TAX", "SJXMP_PE_TAX_TOT", "SJXMP_PE_TAX", "SJXMP_PE_N_TAX", "MJXMP_PE_N_TAX"},
    {"FA_TAX_TOT", "MJTXL_FA_TAX", "SJXMP_FA_TAX_TOT", "SJXMP_FA_TAX", "SJXMP_FA_N_TAX", "MJXMP_FA_N_TAX"},
    {"CS_COLL_PE_TAX", "MJTXL_CS_COLL_PE_TAX", "SJXMP_CS_COLL_PE_TOT", "SJXMP_CS_COLL_PE_TAX",
     "SJXMP_CS_COLL_PE_N_TAX", "MJXMP_CS_COLL_PE_N_TAX"},
    {"CS_COLL_FA_TAX", "MJTXL_CS_COLL_FA_TAX", "SJXMP_CS_COLL_FA_TOT", "SJXMP_CS_COLL_FA_TAX",
     "SJXMP_CS_COLL_FA_N_TAX", "MJXMP_CS_COLL_FA_N_TAX"},
};

const char* const kForeignAmounts[] = {"MJXMP_IM_SRV_AMT", "MJXMP_IM_SRV_B_AMT", "MJXMP_IM_SRV_C_AMT",
                                       "SJXMP_IM_SRV_AMT", "SJXMP_IM_SRV_E_AMT", "SJXMP_IM_SRV_F_AMT",
                                       "MJTXL_IM_SRV_AMT"};
const char* const kForeignTaxes[] = {"MJXMP_IM_SRV_TAX", "MJXMP_IM_SRV_H_TAX", "MJXMP_IM_SRV_I_TAX",
                                     "SJXMP_IM_SRV_TAX", "SJXMP_IM_SRV_K_TAX", "SJXMP_IM_SRV_L_TAX"};

bool IsTextField(const std::string& n) {
    return n == "BAN" || n == "DATA_YYMM_X5" || n == "FLG_TMS" || n == "VAT_LOSN_X9" || n == "SPACE" ||
           n.rfind("SPACE", 0) == 0 || n == "NO_CREDIT_RATE";
}

void Mark(TCustomInfoParsing& err, const char* field) {
    TParsingField* f = err.FieldByName(field);
    std::string v = vkr::RightTrim(f->PlainText());
    if (v.empty() || v.back() != '*') f->SetPlainText(v + "*");
}

// The decoded value of a schedule amount.
std::int64_t DV(const TCustomInfoParsing& d, const char* f) {
    return unSigned(F(d, f));
}

} // namespace

std::unique_ptr<TCustomInfoParsing> NewDeduErrorRecord() {
    auto src = NewReturnRecord(".T01");
    auto err = std::make_unique<TCustomInfoParsing>();
    TParsingFieldDefs* defs = src->FieldDefs();
    for (int i = 0; i < src->Fields()->Count(); ++i) {
        TParsingField* f = src->Fields()->Fields(i);
        if (f->FieldName() == "ENTER") continue;
        const unsigned w = f->FieldName() == "DATA_YYMM_X5" ? f->Size() : f->Size() + 1;
        err->FieldDefs()->Add(f->FieldName(), w, paLeft, ' ');
    }
    (void)defs;
    err->SetPlainText(std::string(1108, ' '));
    return err;
}

void FillDeduError(const TCustomInfoParsing& dedu, TCustomInfoParsing& err) {
    err.SetPlainText(std::string(1108, ' '));
    for (int i = 0; i < err.Fields()->Count(); ++i) {
        TParsingField* f = err.Fields()->Fields(i);
        const std::string name = f->FieldName();
        const std::string raw = F(dedu, name.c_str());
        if (IsTextField(name)) {
            f->SetPlainText(raw);
        } else {
            try {
                f->SetPlainText(Dec(unSigned(raw)));
            } catch (const ERtnIniErr&) {
                f->SetPlainText(vkr::TrimBlanks(raw));
            }
        }
    }
    // the ratio is shown as a whole number
    const std::string rate = vkr::TrimBlanks(F(dedu, "NO_CREDIT_RATE"));
    std::int64_t r = 0;
    if (All_Number(rate) && vkr::ReadPlainInteger(rate, r))
        err.FieldByName("NO_CREDIT_RATE")->SetPlainText(std::to_string(r));
}

bool CheckDeduDatas(const TCustomInfoParsing& dedu, TCustomInfoParsing& err) {
    const std::string rateRaw = F(dedu, "NO_CREDIT_RATE");
    std::string compact = rateRaw;
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    int r = All_Number(vkr::TrimBlanks(rateRaw)) ? std::stoi(vkr::TrimBlanks(rateRaw)) : 0;
    if (compact.size() != 3 || !All_Number(compact)) {
        ShowMessage(B5("直接扣抵資料檔(") + F(dedu, "BAN") +
                    B5(".T01)之\"不得扣抵比例\"欄位，含有非數字或空白的資料:") + "\"" + rateRaw + "\"" +
                    "\r" + B5("請更正後，重新執行審核!"));
        // after its own notice the schedule check ends as an unexpected failure
        throw EDeduErr(GetError("ERR9998"));
    }
    // The foreign-service amounts have no place in the sign-column test of
    // the file; a value without its sign is named here.
    for (const char* f : kForeignAmounts)
        if (!ChkSignedStr(F(dedu, f)))
            throw EDeduErr(B5("附表欄位 ") + f + B5(" 之數值格式有誤(需為帶正負號之數值)：\"") + F(dedu, f) +
                           "\"");
    for (const char* f : {"IM_SERV_PRS_AMT", "IM_SRV_PYBL_TAX"})
        if (!ChkSignedStr(F(dedu, f)))
            throw EDeduErr(B5("附表欄位 ") + f + B5(" 之數值格式有誤(需為帶正負號之數值)：\"") + F(dedu, f) +
                           "\"");
    for (const char* f : kForeignTaxes)
        if (!ChkSignedStr(F(dedu, f)))
            throw EDeduErr(B5("附表欄位 ") + f + B5(" 之數值格式有誤(需為帶正負號之數值)：\"") + F(dedu, f) +
                           "\"");
    FillDeduError(dedu, err);
    err.FieldByName("PT_CRD_PURCHS")->SetPlainText(Dec(DV(dedu, "PT_CRD_PURCHS")));
    err.FieldByName("NO_CREDIT_RATE")->SetPlainText(std::to_string(r));
    bool failed = false;
    auto mark = [&](std::initializer_list<const char*> fs) {
        for (const char* f : fs)
            Mark(err, f);
        failed = true;
    };
    for (int g : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11}) {
        const auto& k = kGroups[g];
        const std::int64_t T = DV(dedu, k[0]), A = DV(dedu, k[1]), C = DV(dedu, k[2]), D = DV(dedu, k[3]),
                           E = DV(dedu, k[4]), X = DV(dedu, k[5]);
        if (T != A + C + X) mark({k[0], k[1], k[2], k[5]});
        if (C != D + E) mark({k[2], k[3], k[4]});
        if (std::fabs(static_cast<double>(C) * (100 - r) / 100 - static_cast<double>(D)) > 0.5)
            mark({k[2], k[3]});
    }
    {
        std::int64_t sum = 0;
        for (const char* f : kForeignAmounts)
            sum += DV(dedu, f);
        if (DV(dedu, "IM_SERV_PRS_AMT") != sum) {
            Mark(err, "IM_SERV_PRS_AMT");
            for (const char* f : kForeignAmounts)
                Mark(err, f);
            failed = true;
        }
        std::int64_t tsum = 0;
        for (const char* f : kForeignTaxes)
            tsum += DV(dedu, f);
        if (DV(dedu, "IM_SRV_PYBL_TAX") != tsum) {
            Mark(err, "IM_SRV_PYBL_TAX");
            for (const char* f : kForeignTaxes)
                Mark(err, f);
            failed = true;
        }
    }
    struct Pair {
        const char* tax;
        const char* amt;
        int rate;
        bool byRatio;
    } pairs[] = {{"MJXMP_IM_SRV_TAX", "MJXMP_IM_SRV_AMT", 4, false},
                 {"MJXMP_IM_SRV_H_TAX", "MJXMP_IM_SRV_B_AMT", 3, false},
                 {"MJXMP_IM_SRV_I_TAX", "MJXMP_IM_SRV_C_AMT", 5, false},
                 {"SJXMP_IM_SRV_TAX", "SJXMP_IM_SRV_AMT", 4, true},
                 {"SJXMP_IM_SRV_K_TAX", "SJXMP_IM_SRV_E_AMT", 3, true},
                 {"SJXMP_IM_SRV_L_TAX", "SJXMP_IM_SRV_F_AMT", 5, true}};
    for (const Pair& p : pairs) {
        const double amt = static_cast<double>(DV(dedu, p.amt));
        const double tax = static_cast<double>(DV(dedu, p.tax));
        const double diff = p.byRatio ? amt * r / 100 * gTax[p.rate] - tax
                                      : tax - static_cast<double>(NewRound(amt * gTax[p.rate]));
        if (std::fabs(diff) > 1) mark({p.tax, p.amt});
    }
    return failed;
}

bool CheckDeduWithTaxRtn(const TCustomInfoParsing& dedu, TCustomInfoParsing& err, TRtn& errors,
                         const TRtn& boxes) {
    bool any = false;
    auto chk = [&](int column, const char* field) {
        const std::int64_t v = DV(dedu, field);
        if (v == boxes[column]) return;
        if (errors.size() == 1 && errors[0] == 0)
            errors[0] = column;
        else
            errors.push_back(column);
        err.FieldByName(field)->SetPlainText(Dec(v) + "*");
        any = true;
    };
    static const char* const slotFields[] = {"INVO_PE_TAX", "INVO_FA_TAX", "CV3_PE_TAX", "CV3_FA_TAX",
                                             "OTH_PE_TAX",  "OTH_FA_TAX",  "RTN_PE_TAX", "RTN_FA_TAX",
                                             "PE_TAX_TOT",  "FA_TAX_TOT"};
    chk(51, "PT_CRD_PURCHS");
    for (int c = 29; c <= 47; c += 2)
        chk(c, slotFields[(c - 29) / 2]);
    chk(79, "CS_COLL_PE_TAX");
    chk(81, "CS_COLL_FA_TAX");
    chk(74, "IM_SERV_PRS_AMT");
    chk(76, "IM_SRV_PYBL_TAX");
    return any;
}

bool TDMVKRWD220::ScheduleCheck(const std::string& APath, const std::string& ABan, const TBanRec& m,
                                const TCustomInfoParsing& rtn, TRtn& errors, const TRtn& boxes) {
    if (!Exists(APath, ABan + ".T01"))
        throw EFileErr(
            B5("依申報書計算出須使用直接扣抵法 ,\r但查無直接扣抵附表檔 ,\r請檢查營業人基本資料設定"));
    const std::string t01 = MediaPath(APath, ABan + ".T01");
    if (!ChkSignBit(t01)) throw EndCheck{};
    const std::string errFile = vkr::JoinPath(gDefault, ABan + ".ER2");
    auto dedu = NewReturnRecord(".T01");
    auto err = NewDeduErrorRecord();
    bool matched = false;
    std::string errBytes;
    {
        std::string existing;
        if (!vkr::ExistingFile(errFile).empty()) existing = ReadBytes(errFile);
        errBytes = existing;
    }
    try {
        for (const std::string& line : vkr::ReadMediaLines(t01)) {
            dedu->SetPlainText(line + "\r\n");
            const std::string flg = F(*dedu, "FLG_TMS");
            if (flg != "1" && flg != "5") throw EDeduErr(B5("申報次數有誤！"));
            if (F(*dedu, "VAT_LOSN_X9") != m.LOSN)
                throw EDeduErr(B5("稅籍編號與營業人基本資料設定不符！\r請檢查營業人基本資料設定"));
            if (F(*dedu, "BAN") != ABan) throw EDeduErr(B5("內含統編與申報書檔名不符！"));
            const std::string ym = F(*dedu, "DATA_YYMM_X5");
            if (ym != gDATAYM)
                throw EDeduErr(B5("所屬年月份:") + ym + B5("非本期資料") + "\r" +
                               B5("欲審核此筆資料,請重新登入系統") + "\r" +
                               B5("並選擇\"所屬年月份\"為資料年月!"));
            if (flg != F(rtn, "FLG_TMS")) continue;
            if (gDebug) ShowMessage(B5("審核直接扣抵資料檔 !!"));
            const bool bad = CheckDeduDatas(*dedu, *err);
            if (gDebug) ShowMessage(B5("勾稽直接扣抵資料檔與申報書檔 !!"));
            if (!bad) FillDeduError(*dedu, *err);
            const bool mismatch = CheckDeduWithTaxRtn(*dedu, *err, errors, boxes);
            if (gDebug) ShowMessage(B5("勾稽完直接扣抵資料檔與申報書檔 !!"));
            if (bad || mismatch) errBytes += err->PlainText();
            matched = true;
            break;
        }
    } catch (const EDeduErr&) {
        throw;
    } catch (const EFileErr&) {
        throw;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const ERtnIniErr& e) {
        throw EDeduErr(e.Message());
    } catch (const std::exception&) {
        throw EDeduErr(GetError("ERR9998"));
    }
    if (!matched)
        throw EDeduErr(B5("附表檔中沒有與申報書申報次數(") + F(rtn, "FLG_TMS") +
                       B5(")相同的附表資料，請檢查附表檔。"));
    vkr::WriteMediaFile(errFile, errBytes);
    return PrtDEDUError(errFile);
}

bool PrtDEDUError(const std::string& errFile) {
    bool shown = false;
    try {
        const std::string bytes = ReadBytes(errFile);
        auto rec = NewDeduErrorRecord();
        for (size_t pos = 0; pos + 1108 <= bytes.size(); pos += 1108) {
            const std::string text = bytes.substr(pos, 1108);
            const std::string t = vkr::TrimBlanks(text);
            if (t.empty() || t == "\r\n") continue;
            rec->SetPlainText(text);
            MessageDlg(B5("統編[") + vkr::RightTrim(F(*rec, "BAN")) + "]" + GetError("ERR2203"),
                       mtInformation, TMsgDlgButtons(mbOK), 0);
            ShowDeduErrorReport(*rec);
            shown = true;
        }
    } catch (...) {
        vkr::RemoveFile(errFile);
        throw;
    }
    vkr::RemoveFile(errFile);
    return shown;
}

// --- year-end adjustment -------------------------------------------------------------------

bool TDMVKRWD220::CheckDataT07(const std::string& APath, const std::string& ABan, const TBanRec* aBanSet) {
    Log(B5("<建立錯誤檔預覽表單>"));
    if (!Exists(APath, ABan + ".T07")) return true;
    const std::string failLog = NewFailureLogName();
    TArrayString failures;
    gStopProcess = false;
    bool result = false;
    try {
        if (!aBanSet) {
            const std::string msg =
                B5("查無統編：") + ABan + "\r" + B5("營業人基本資料,請先設定好營業人基本資料再行審核!!");
            failures.push_back(msg);
            ShowMessage(msg);
            result = false;
        } else if (CheckFile(APath, ABan, *aBanSet)) {
            AddCRCToReg(ABan + ".T07", CrcOfFile(MediaPath(APath, ABan + ".T07")));
            result = true;
        } else {
            DelCRCFromReg(ABan + ".T07");
            DelCRCFromReg(ABan);
            failures.push_back(B5("年底調整表資料[") + ABan + B5("]審核失敗"));
            result = false;
        }
        WaitEnd();
        Log(ABan + B5("審核完畢"));
    } catch (const std::exception& e) {
        WaitEnd();
        failures.push_back(B5("年底調整表資料[") + ABan + B5("]出現Exception"));
        const std::string msg = vkr::ExceptionMessage(e);
        ShowMessage(msg);
        Log(msg);
        result = false;
    }
    SaveFailureLog(failLog, failures);
    return result;
}

bool TDMVKRWD220::CheckFile(const std::string& APath, const std::string& ABan, const TBanRec& aBanSet) {
    const std::string file = MediaPath(APath, ABan + ".T07");
    Log(B5("<檢查資料長度...開始>"));
    if (!ChkFileLength(file, 226)) {
        Log(B5("<檢查資料長度...失敗>"));
        return false;
    }
    if (!ChkSignBitT07(file)) {
        Log(B5("<檢查資料Sign Bit...失敗>"));
        return false;
    }
    Log(B5("<檢查資料長度...結束>"));
    Log(B5("<資料排序...開始>"));
    const std::vector<std::string> lines = vkr::ReadMediaLines(file);
    Log(B5("<資料排序...結束>"));
    TAdjustErrList list;
    list.Begin(gDefault, ABan);
    Log(B5("<審核開始...開始>"));
    GsNO_CREDIT_RATE.clear();
    GsADJ_TAX.clear();
    slDataYM.clear();
    if (lines.empty()) {
        ShowMessage(B5("年底調整資料媒體檔之筆數有誤！至少要有一筆申報資料。"));
        return false;
    }
    if (lines.size() >= 22) {
        ShowMessage(B5("年底調整資料媒體檔之筆數有誤！不可超過 21 筆。"));
        return false;
    }
    int errCnt = 0;
    try {
        const YearSums s = SumAdjustment(lines, aBanSet.DCRD_MK);
        const int ratio = FnGetnNoCreditRateOfYear(s.A, s.B, s.C, s.D);
        GsNO_CREDIT_RATE = std::to_string(ratio);
        GsADJ_TAX = PlainNumber(AdjTaxOf(ratio, s, aBanSet.DCRD_MK));
        GsBGYYMM.clear();
        GsEDYYMM.clear();
        GsBeginDate.clear();
        auto rec = NewReturnRecord(".T07");
        int page = 1;
        for (size_t i = 0; i < lines.size(); ++i) {
            Log(B5("<審核開始...第 ") + std::to_string(i) + B5(" 筆>"));
            if (i == 0) list.Report_Head(ABan, page);
            rec->SetPlainText(lines[i] + "\r\n");
            std::vector<int> codes;
            if (CheckDataDetail(*rec, aBanSet, codes) != 0) {
                ++errCnt;
                list.PrintError(*rec, codes, static_cast<int>(i) + 1);
            }
        }
    } catch (const EVkrCancel& e) {
        list.fpPrintLn(B5("審核程式被中斷..."));
        list.Close();
        throw EVkrCancel(e.Message());
    } catch (const std::exception& e) {
        list.Close();
        throw Exception(B5("審核發生不明原因錯誤,請檢查檔案是否符合 < 媒體申報格式 > ,再進行審核.") +
                        vkr::ExceptionMessage(e));
    }
    Log(B5("<審核開始...結束>"));
    list.PrintFoot(errCnt);
    Log(B5("<釋放暫存記憶體>"));
    Log(B5("<關閉錯誤檔 fpBSError>"));
    list.Close();
    if (errCnt > 0) {
        Log(B5("<錯誤檔預覽開始>"));
        try {
            Log(B5("<錯誤檔:") + list.FileName() + ">");
            Log(B5("<開啟錯誤清單>"));
            ShowTextFile(list.FileName());
        } catch (const std::exception& e) {
            Log(vkr::ExceptionMessage(e));
        }
    }
    return errCnt == 0;
}

int TDMVKRWD220::CheckDataDetail(const TCustomInfoParsing& rec, const TBanRec& m, std::vector<int>& codes) {
    auto add = [&](std::initializer_list<int> cs) {
        for (int c : cs)
            if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    };
    const std::string bgYr = F(rec, "DATA_BG_YR"), bgMm = F(rec, "DATA_BG_MM"), edYr = F(rec, "DATA_ED_YR"),
                      edMm = F(rec, "DATA_ED_MM"), yr = F(rec, "DATA_YR"), mm = F(rec, "DATA_MM");
    if (GsBGYYMM.empty()) GsBGYYMM = bgYr + bgMm;
    if (GsEDYYMM.empty()) GsEDYYMM = edYr + edMm;
    if (GsBeginDate.empty()) GsBeginDate = F(rec, "BEGIN_DATE");
    const std::string BG = bgYr + bgMm, ED = edYr + edMm, ROW = yr + mm;
    auto month = [](const std::string& s) {
        return All_Number(s) && std::stoi(s) >= 1 && std::stoi(s) <= 12;
    };
    if (!All_Number(bgYr) || bgYr > edYr) add({-1});
    if (!month(bgMm)) add({-2});
    if (BG > ROW) add({-1, -2, -5, -6});
    if (BG != GsBGYYMM) add({-1, -2});
    {
        const int y = All_Number(gDATAYM.substr(0, 3)) ? std::stoi(gDATAYM.substr(0, 3)) : 0;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%03d", y - 1);
        if (BG < std::string(buf) + "04") add({-1, -2});
    }
    if (!All_Number(edYr) || edYr < yr || edYr < bgYr) add({-3});
    if (!month(edMm)) add({-4});
    if (ED != gDATAYM) add({-3, -4});
    if (ED < ROW) add({-3, -4, -5, -6});
    if (ED != GsEDYYMM) add({-3, -4});
    if (!All_Number(yr)) add({-5});
    if (!month(mm)) add({-6});
    if (std::find(slDataYM.begin(), slDataYM.end(), ROW) != slDataYM.end())
        add({-5, -6});
    else
        slDataYM.push_back(ROW);
    const std::string ban = F(rec, "BAN");
    if (!Verify_Ban(ban) || ban != m.BAN) add({-7});
    const std::string hsn = F(rec, "HSN_CD");
    if (hsn.size() != 1 || hsn[0] < 'A' || hsn[0] > 'Z' || hsn != m.HSN_CD || hsn == "L" || hsn == "R" ||
        hsn == "S")
        add({-8});
    const std::string losn = F(rec, "VAT_LOSN_X9");
    if (!All_Number(losn) || losn != m.LOSN || !Verify_LOSN(hsn, losn)) add({-9});
    const std::string dc = F(rec, "DCRD_MK");
    if ((dc != "0" && dc != "1") || (m.DCRD_MK == "Y" && dc != "0") || (m.DCRD_MK == "N" && dc != "1"))
        add({-10});
    {
        const std::string bd = F(rec, "BEGIN_DATE");
        std::string t = bd;
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        bool bad = t.size() != 7 || !All_Number(t);
        if (!bad)
            bad = !CheckACDate(std::stoi(t.substr(0, 3)) + 1911, std::stoi(t.substr(3, 2)),
                               std::stoi(t.substr(5, 2)));
        if (!bad && t.substr(0, 5) > BG) bad = true;
        if (!bad && bd != GsBeginDate) bad = true;
        if (bad) add({-11});
    }
    {
        const std::string r = F(rec, "NO_CREDIT_RATE");
        std::string want = GsNO_CREDIT_RATE;
        if (want.size() < 3) want = std::string(3 - want.size(), '0') + want;
        if (vkr::TrimBlanks(r).empty() || !All_Number(r) || r != want) add({-12});
    }
    {
        const std::string a = F(rec, "ADJ_TAX");
        if (vkr::TrimBlanks(a).empty() || !ChkSignedStr(a) ||
            PlainNumber(static_cast<double>(unSigned(a))) != GsADJ_TAX)
            add({-13});
    }
    static const char* const amounts[] = {"TXL_S_AMT",         "ZTX_S_AMT",        "XMP_S_AMT",
                                          "SP_TAX_S_AMT",      "RATIO_CRD_PURCHS", "PT_CRD_PURCHS",
                                          "BUY_SERV_PRS_TAX",  "MJTXL_PT_CRD",     "SJXMP_FAX",
                                          "SJXMP_BUY_SRV_TAX", "BUY_SRV_AMT",      "BUY_SRV_PYBL_TAX"};
    for (int i = 0; i < 12; ++i) {
        const std::string a = F(rec, amounts[i]);
        if (vkr::TrimBlanks(a).empty() || !ChkSignedStr(a)) add({-14 - i});
    }
    int sum = 0;
    for (int c : codes)
        sum += 100 * c;
    return sum;
}

double FnGetAdjuTaxValueFromT07Applyer(const std::string& APath, const std::string& ABan,
                                       const std::string& Mode) {
    auto rec = GetBanRec(ABan);
    if (!rec || !Exists(APath, ABan + ".T07")) return 0;
    const std::string file = MediaPath(APath, ABan + ".T07");
    if (!FnChkT07_Cerect(file)) return 0;
    std::vector<std::string> lines;
    for (const std::string& l : vkr::ReadMediaLines(file))
        lines.push_back(vkr::TrimBlanks(l));
    const YearSums s = SumAdjustment(lines, rec->DCRD_MK);
    const int ratio = FnGetnNoCreditRateOfYear(s.A, s.B, s.C, s.D);
    if (Mode == "0") return ratio;
    return AdjTaxOf(ratio, s, rec->DCRD_MK);
}

void Chk109And105WithT07_T04(const TBanRec& m, const std::string& sFilePath, double f105, double f109,
                             double fAdjuTax, std::string& sResult) {
    sResult.clear();
    if (!vbTotPaidMK && m.PAID_MK != "0") return;
    const bool hasFile = Exists(sFilePath, m.BAN + ".T07");
    if (hasFile && !FnChkT07_Cerect(MediaPath(sFilePath, m.BAN + ".T07"))) {
        sResult = B5("---稅額調整表資料檔(") + m.BAN + B5("T07)的內容格式有誤,請確認!");
        return;
    }
    const double R = RefundTotal(m.BAN);
    const bool found = HasRefundRow(m.BAN, true);
    const bool waived = vkr::TrimBlanks(m.HEAD_BAN).empty() && m.PAID_MK == "1";
    const double t = std::fabs(fAdjuTax);
    auto cur = [](double v) { return std::llround(v * 10000); };
    auto num = [](double v) { return PlainNumber(v); };
    const std::string br = "\r\n";
    const std::string line109R =
        B5("[109欄]金額(") + num(f109) +
        B5(")有誤。因為109欄的金額需等於\"外籍旅客小額退稅稅資料彙總表\"檔之合計值( ") + num(R) + " )" +
        B5("。");
    if (f105 != 0 || fAdjuTax > 0) {
        if (!hasFile) {
            if (f105 > 0)
                sResult += br + B5("[105欄]金額(") + num(f105) +
                           B5(")大於 0, "
                              "但\"稅額調整表\"資料檔不存在，請確認\"稅額調整表\"資料檔是否與申報書資料檔在相"
                              "同路徑下。");
            return;
        }
        if (f105 != fAdjuTax)
            sResult += br + B5("[105欄]金額(") + num(f105) + B5(") 應等於\"稅額調整表\"之調整稅額值( ") +
                       num(t) + B5(" )。");
        if (!waived && cur(f109) != cur(R)) sResult += br + line109R;
        return;
    }
    if (found && !hasFile) {
        if (!waived && cur(f109) != cur(R)) sResult += br + line109R;
    } else if (!found && hasFile) {
        if (fAdjuTax < 0 && f109 != t && !waived)
            sResult += br + B5("[109欄]金額(") + num(f109) +
                       B5(")有誤。因為109欄的金額需等於\"稅額調整表\"檔之調整稅額值( ") + num(t) + B5(" )。");
    } else if (found && hasFile) {
        if (cur(f109) != cur(t + R))
            sResult += br + B5("[109欄]金額( ") + num(f109) +
                       B5(" )有誤。因為109欄的金額需為\"外籍旅客小額退稅稅資料彙總表\"檔之合計值( ") +
                       num(R) + B5(" )與\"稅額調整表\"檔之調整稅額值( ") + num(t) + B5(" )的總合。");
    } else if (f109 != 0 && !waived) {
        sResult += br + B5("若\"外籍旅客小額退稅稅資料彙總表\"檔與\"稅額調整表\"檔皆無，則[109欄]的金額( ") +
                   num(f109) + B5(" )需等於 0。");
    }
}

// --- the job ---------------------------------------------------------------------------------

void TDMVKRWD220::RunVkr220() {
    const TArrayString picked = PickMediaFiles(2, {"*.TET"}, B5("申報書資料審核"));
    TArrayString passed, failed;
    std::string failLog;
    bool handled = false;
    if (picked.size() > 1) {
        const std::string folder = picked[0];
        failLog = NewFailureLogName();
        for (size_t i = 1; i < picked.size(); ++i) {
            const std::string ban = picked[i];
            handled = true;
            try {
                WaitCheck(B5("申報書檔[") + ban + B5("]審核中..."));
                auto rec = GetBanRec(ban);
                // in debug mode the check runs without master data and says so itself
                if (!rec && !gDebug) {
                    failed.push_back(B5("統編：") + ban + "\r" +
                                     B5("營業人基本資料檔找不到此營業人資料,請先設定好基本資料再行審核"));
                    continue;
                }
                GiDATA_TP = 999;
                bool ok = CheckData(folder, ban, rec.get());
                const bool wantsT07 = (lastTotalPaid_ == "1" && lastFlgTms_ == "5") || lastTotalPaid_ == "0";
                if (wantsT07 && GiDATA_TP == 3 && ok) ok = CheckDataT07(folder, ban, rec.get());
                if (ok)
                    passed.push_back(ban);
                else
                    failed.push_back(B5("申報書檔[") + ban + B5("]審核失敗"));
            } catch (const std::exception& e) {
                failed.push_back(B5("申報書資料審核[") + ban + B5("]出現Exception"));
                const std::string msg = vkr::ExceptionMessage(e);
                ShowMessage(msg);
                WriteVkrLog(gLogFile, msg);
                break;
            }
        }
        WaitEnd();
        SaveFailureLog(failLog, failed);
    }
    if (!gStopProcess && handled) {
        const size_t total = passed.size() + failed.size();
        ShowMessage(B5("申報書資料審核件數有") + std::to_string(total) + B5("家") + "\r\n" + B5("成功件數") +
                    std::to_string(passed.size()) + B5("家") + "\r\n" + B5("異常件數") +
                    std::to_string(failed.size()) + B5("家") + "\r\n" + B5("記錄檔存放在") + failLog);
    }
}

} // namespace chk
