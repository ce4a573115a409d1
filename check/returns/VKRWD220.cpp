/*
 * Checks the tax return files (.TET) a user picks, one taxpayer at a time, and reports how many
 * passed and failed. RunVkr220 fetches the master data and calls CheckData, which prepares the
 * file, converts the old layout and hands each record to CheckRecord for the form, master data and
 * box tests. Findings travel in two ways: exceptions end a check at once, while the errors array
 * gathers box errors for the printed report. CheckRecord also leaves the form type, payment mark
 * and filing mark in shared variables, and RunVkr220 reads them after CheckData to decide whether
 * the .T07 adjustment check follows.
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

// Form type of the record read last. RunVkr220 sets it back to 999 before each taxpayer, so a
// check that ends before any record is read does not carry on the form type of the previous one.
int GiDATA_TP = 999;
std::string GsNO_CREDIT_RATE, GsADJ_TAX, GsBGYYMM, GsEDYYMM, GsBeginDate;
std::vector<std::string> slDataYM;

namespace {

// The result is exactly n bytes, since the resize both fills and cuts: "ab" with n = 5 gives "ab"
// and three blanks. Fixed-width records and comparisons rely on this.
std::string PadRight(const std::string& s, size_t n) {
    std::string t(vkr::Big5Prefix(s, n));
    t.resize(n, ' ');
    return t;
}

// A record file of a return layout on a file.
std::unique_ptr<TFileParsing> OpenLayout(const std::string& file, const std::string& ext, bool readOnly) {
    // The options are set before Open, and creation is off so that a wrong name does not leave an
    // empty file behind. The caller owns the open file.
    auto fp = std::make_unique<TFileParsing>();
    vkr::AddReturnFields(*fp, ext, true);
    fp->SetTextLineMode(true);
    fp->SetReadOnly(readOnly);
    fp->SetAllowCreate(false);
    fp->SetFileName(file);
    fp->Open();
    return fp;
}

bool CmdLineIsVkr220() {
    return GblVKRWD220;
}

// The first line of a file, "" when there is none.
std::string FirstLine(const std::string& file) {
    const auto lines = vkr::ReadMediaLines(file);
    return lines.empty() ? std::string() : lines.front();
}

} // namespace

// --- TDMVKRWD220 --------------------------------------------------------------------------

TDMVKRWD220::TDMVKRWD220() = default;
TDMVKRWD220::~TDMVKRWD220() = default;

// A missing file and an empty one both give 0, so the count alone cannot tell them apart.
int TDMVKRWD220::AdjustRecordCount(const std::string& path, const std::string& ban) {
    if (!Exists(path, ban + ".T07")) return 0;
    return static_cast<int>(vkr::ReadMediaLines(MediaPath(path, ban + ".T07")).size());
}

namespace {

// The old return layout of 1,080 characters turned into the current one; the
// amount fields behind the declarant block get zoned zeros, so that the
// converted record passes the sign-column test.
std::string ConvertOldLine(const std::string& line, const std::string& decl) {
    // One "0" goes in behind the first 19 characters; the declarant block, eight zero amounts and
    // four zeros follow at the end. With the 93-byte block of CheckData the sum is 1080 + 1 + 93 +
    // 88 + 4 = 1266, the length CheckData demands next. Changing a width here breaks that test.
    std::string out = line.substr(0, 19) + "0" + line.substr(19);
    out += decl;
    // Each amount is w - 1 zeros and "{", the zoned form of plus zero: width 10 gives
    // "000000000{".
    for (int w : {12, 12, 12, 10, 10, 10, 12, 10})
        out += std::string(w - 1, '0') + "{";
    out += "0000";
    return out;
}

bool AllLinesOfLength(const std::string& file, size_t len) {
    const auto lines = vkr::ReadMediaLines(file);
    // Needed because all_of is true for an empty range, which would make an empty file count as
    // old layout. A single line of another length also gives false, and the file is then tested
    // unconverted.
    if (lines.empty()) return false;
    return std::all_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.size() == len; });
}

// Raised inside the record loop to end the check with false after its own
// message (period of another month).
const char* const kZero401[] = {"4,8,12,16,20,24,26,50,52-66,75,76,103,104,105,109"};

// Box numbers that must hold zero on a form, in the order they are tested. Form 404 leaves out 25
// and 50, for example, because its ranges are 1-24 and 26-49. Any other type gives an empty list,
// so nothing is tested.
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

// Marks 1 and 2 get a text; 3 and 4, which CheckRecord accepts as well, show as the bare digit.
std::string DeclMkLabel(const std::string& v) {
    if (v == "1") return B5("1 自行辦理");
    if (v == "2") return B5("2 委託辦理");
    return vkr::TrimBlanks(v);
}

} // namespace

// Returns true when the return passed and false when it was rejected; the handlers below turn the
// known error types into a message and false. A cancel and any unexpected exception go on to the
// caller instead. aBanSet may be null: the file is still tested for length and signs, then the
// check ends with the missing master data message.
bool TDMVKRWD220::CheckData(const std::string& APath, const std::string& ABan, const TBanRec* aBanSet) {
    (void)kZero401;
    // Cleared first because RunVkr220 reads these marks even when the check returns early; old
    // values would describe the previous taxpayer. The counters and the county question start
    // afresh for each file too.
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
    // The null test is needed here, as missing master data is not rejected until further down.
    const bool dcrd = aBanSet && aBanSet->DCRD_MK == "Y";
    try {
        // 1. a stale adjustment file of another year goes out of the way
        if (Exists(APath, ABan + ".T07")) {
            const std::string t07 = MediaPath(APath, ABan + ".T07");
            // The first line speaks for the whole file: its five characters from offset 5 are
            // compared with gDATAYM. On a difference the file is moved aside, so the later
            // adjustment check does not use it.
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
        // Without a master row the five values stay empty. An old-layout file is then refused, and
        // in CheckRecord each filled declarant field shows up as a difference.
        if (TTable* t = GetApplyer(ABan); t && !t->IsEmpty()) {
            // A column that is absent or null reads as "", so it becomes blanks of the full width
            // below.
            auto v = [&](const char* f) {
                TField* fld = t->FindField(f);
                return fld && !fld->IsNull() ? fld->AsString() : std::string();
            };
            mDECL_MK_ = PadRight(v("DECL_MK"), 1);
            mIDN_ = PadRight(v("DECLNT_IDN"), 10);
            mNAME_ = PadRight(v("DECLNT"), 12);
            // The telephone is one field of 4 + 11 + 5 = 20 bytes: area, number and extension,
            // each padded. CheckRecord has to take out the blanks between them before testing for
            // digits.
            mTEL_ = PadRight(v("DECLNT_TEL_AREA_NO"), 4) + PadRight(v("DECLNT_TEL_NO"), 11) +
                    PadRight(v("DECLNT_TEL_EXT_NO"), 5);
            mCER_ = PadRight(v("DECLNT_CER"), 50);
        }
        // an empty return file is said as such: nothing is asked, nothing written into it
        if (Exists(APath, tetName) && vkr::ReadMediaLines(tet).empty()) {
            ShowMessage(B5("申報書媒體檔 [ ") + vkr::Utf8ToBig5(tet) + B5(" ] 為空檔，沒有可審核的資料。"));
            return false;
        }
        // 3. old layout: converted into a working copy
        if (AllLinesOfLength(tet, 1080)) {
            ShowMessage(B5("申報書資料長度為舊版格式，將轉為新版格式後進行審核。"));
            // The old layout has no declarant block, so these values must come from the master
            // data. With a blank mark the converted record would fail later anyway, hence the stop
            // before anything is written.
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
            // From here on the tests read the copy, and a changed county code is written there as
            // well; the user's file stays as it is until the check has passed.
            tet = workCopy;
        }
        // 4. lengths and sign columns
        if (!ChkFileLength(tet, 1266)) return false;
        if (!ChkSignBit(tet)) return false;
        // 5. master data
        if (!aBanSet) throw EVkrErr(B5("營業人基本資料檔找不到此營業人資料,請先設定好基本資料再行勾稽！"));
        // From here the master data is known to exist; CheckRecord dereferences its pointer
        // without a test of its own.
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
                // Passed on as a return error so that the ERtnErr handler below reports it with
                // the name of the .TET file.
                throw ERtnErr(e.Message());
            }
            // Read again from the record, since CheckRecord keeps its own copy of the boxes. The
            // debug message shows a computed amount: boxes 45 = 1000, 47 = 200 and 50 = 40 give
            // 1200 * 60 / 100 = 720.
            TRtn boxes = InitTAX_RTN(*fp);
            if (gDebug)
                ShowMessage(
                    B5("欄50->") + Dec(boxes[50]) + "\r" + B5("欄(45.+47.)*(1-50./100)->") +
                    Dec(NewRound(static_cast<double>(boxes[45] + boxes[47]) * (100 - boxes[50]) / 100)));
            // Runs after CheckRecord, which has by then made sure that a direct-deduction taxpayer
            // files form 403 and has a .T01 file of the right length and record count.
            if (dcrd) schedErr = ScheduleCheck(APath, ABan, m, *fp, errors, boxes);
            has9999 = false;
            for (std::int64_t e : errors) {
                // Two codes are kept apart from ordinary errors: -9998 is passed over, and -9999
                // sets its own flag, which blocks a pass but gives no reason to print the error
                // list.
                if (e != 0 && e != -9998 && e != -9999) hasErr = true;
                if (e == -9999) has9999 = true;
            }
            if (hasErr) {
                ShowMessage(B5("統編[") + ABan + "]" + GetError("ERR2203"));
                PrtRtnError(*fp, boxes, errors);
            }
            // A notice that leaves the result alone. It appears for 1 to 200 in box 114; 0 and 201
            // do not trigger it.
            if (CmdLineIsVkr220() && boxes[114] > 0 && boxes[114] <= 200)
                ShowMessage(B5(
                    "本期申報應退金額在200元（含）以下，如欲將\r退稅金額申報至本期(月)累積留抵稅額（115）欄，"
                    "請修改申報書後再行審核。\r，如欲退稅者，可使用目前申報資料，進行後續申報步驟。"));
        }
        // Closed before the move below, because the working copy is the file that is open here.
        fp->Close();
        result = !hasErr && !schedErr && !has9999;
        if (result && !workCopy.empty()) {
            // the converted file replaces the user's only once it passed
            vkr::MoveOver(workCopy, vkr::JoinPath(APath, tetName));
            // Emptying the name keeps the clean-up at the end from acting on a copy that has
            // already been moved.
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
        // A cancel is not a result of the check, so it is raised again for the caller once the
        // file is closed and the working copy removed.
        if (fp) fp->Close();
        if (!workCopy.empty()) vkr::RemoveFile(workCopy);
        throw EVkrCancel(e.Message());
    } catch (const std::exception& e) {
        if (!workCopy.empty()) vkr::RemoveFile(workCopy);
        throw Exception(B5("申報書資料[") + ABan + ".TET]" + GetError("ERR9998") + B5("原錯誤訊息") +
                        vkr::ExceptionMessage(e));
    }
    // Reached with a name still set when a converted file was rejected: the copy goes and the
    // user's old-layout file remains.
    if (!workCopy.empty()) vkr::RemoveFile(workCopy);
    return result;
}

// Tests one record in a fixed order and stops at the first failure: ERtnErr for the return,
// EDeduErr for the schedule, EndCheck where a message was shown already. Later steps rely on
// earlier ones, for instance on fields known to be digits. Box errors of the return rules do not
// stop it; they come back in errors. mp must not be null.
void TDMVKRWD220::CheckRecord(TFileParsing& fp, const std::string& APath, const std::string& ABan,
                              const TBanRec* mp, int n, int index, TRtn& errors) {
    const TBanRec& m = *mp;
    auto fail = [](const std::string& text) { throw ERtnErr(text); };
    // 1. county codes of before the merger of counties
    {
        const std::string hsn = F(fp, "HSN_CD");
        if (!hsn.empty() && (hsn[0] == 'L' || hsn[0] == 'R' || hsn[0] == 'S')) {
            // Asked once per file, so the answer for the first record also holds for a second one.
            // If the user declines, the old code stays and is rejected further down, where HSN_CD
            // is read again.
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
    // Stored ahead of the tests, so that they describe this record even if one of them throws.
    lastTotalPaid_ = tpm;
    lastFlgTms_ = flg;
    // 2.
    GiDATA_TP = All_Number(tp) ? std::stoi(tp) : 0;
    vbTotPaidMK = tpm == "1";
    // 3. record count
    if (m.PAID_MK == "1") {
        // PAID_MK "1" calls for two records, the head office's own return and the consolidated
        // one; any other value calls for one.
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
            // The master value is brought to the length of the return's value, so trailing blanks
            // make no difference. An empty master value becomes all blanks.
            const std::string mv = PadRight(*d.master, v.size());
            if (v == mv) continue;
            const bool mk = std::string(d.field) == "DECL_MK";
            // the mark is named; the other values show as the fields hold them
            a += B5(d.label) + (mk ? DeclMkLabel(v) : v) + (d.br ? "\r\r" : "");
            b += B5(d.label) + (mk ? DeclMkLabel(mv) : mv) + (d.br ? "\r\r" : "");
        }
        // Differences are shown and the check goes on; only the tests that follow can reject the
        // declarant fields.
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
    // A blank number is accepted. A filled one needs to pass just one of the two tests.
    if (!idn.empty() && !Verify_IDN(idn) && !Verify_FRG(idn)) fail(B5("(代理)申報人身分證統一編號有誤！"));
    if (vkr::TrimBlanks(F(fp, "DECLNT")).empty()) fail(B5("(代理)申報人姓名空白！"));
    const std::string tel = F(fp, "DECLNT_TEL");
    if (vkr::TrimBlanks(tel).empty()) fail(B5("(代理)申報人電話空白！"));
    {
        std::string t = vkr::TrimBlanks(tel);
        // Removes the padding between the parts: "02", "12345678" and "12" in their fixed widths
        // become "021234567812", which can be tested as digits.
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
    // Filing mark 1 goes with payment mark 0 or 2, and filing mark 5 with payment mark 1. Together
    // with the master data tests below, a head office ends up with one 1/2 record and one 5/1
    // record, and a single unit with 1/0.
    if ((flg == "1" && tpm != "0" && tpm != "2") || (flg == "5" && tpm != "1"))
        fail(B5("申報次數設定與總繳代號設定不符！"));
    if (!All_Number(F(fp, "USE_INVO_COPY_N10"))) fail(B5("使用發票份數資料型態有誤！"));
    if (mode != "1" && mode != "2") fail(B5("申報種類資料有誤！"));
    const std::string losn = F(fp, "VAT_LOSN_X9");
    if (losn != m.LOSN) fail(B5("稅籍編號與營業人基本資料設定不符！\r請檢查營業人基本資料設定"));
    // Read again because the conversion at the start may have changed it; an L, R or S still found
    // here means the update was declined or did not replace the code.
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
        // The counts run across the records of one file. As there are exactly two records and each
        // mark is 1 or 5, allowing neither count to pass 1 forces one of each.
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
        // Drops an .ER2 file of an earlier run before the schedule is examined again.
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
        // The record count test above guarantees that a first line exists. For a head office with
        // two schedules, this tax number comparison looks at the first one.
        auto rec = NewReturnRecord(".T01");
        rec->SetPlainText(lines.front() + "\r\n");
        if (F(*rec, "VAT_LOSN_X9") != m.LOSN)
            throw EDeduErr(B5("稅籍編號與營業人基本資料設定不符！\r請檢查營業人基本資料設定"));
    } else if (dcrd) {
        fail(B5("基本資料設定為直接扣抵法，\r申報書應填寫403申報書.\r檢核出申報書資料別有誤！"));
    }
    // 21. invoices used
    {
        // The conversion depends on the earlier digit test of this field; other text would make
        // stoll throw.
        const std::int64_t copies = std::stoll(F(fp, "USE_INVO_COPY_N10"));
        std::int64_t sales = 0;
        auto add = [&](const char* f) { sales += unSigned(F(fp, f)); };
        // Form 403 adds up both groups of sales, 401 the first and 404 the second.
        if (tp == "1" || tp == "3") {
            add("VEV3_TXL_S_AMT");
            add("CV3_TXL_S_AMT");
            add("VCV2_TXL_S_AMT");
        }
        if (tp == "3" || tp == "4") {
            add("SP_ED_P_25_S_AMT");
            add("SP_ED_P_15_S_AMT");
        }
        // Sales without invoices are an error, except on a consolidated return when hasStat finds
        // nothing for the taxpayer. With 0 copies and sales of 500, payment mark 0 fails, while
        // mark 1 without statistics passes.
        if (copies == 0 && sales > 0 && !(vkr::TrimBlanks(tpm) == "1" && !hasStat(ABan)))
            fail(B5("有開立發票銷售額，發票份數不應為0，請回原欄位修改。"));
    }
    // 22. boxes that must be zero
    TRtn boxes = InitTAX_RTN(fp);
    const int itp = GiDATA_TP;
    std::vector<int> zero;
    // On forms 401 and 403 with payment mark 2, boxes 101 to 115 must be zero as well. They come
    // first in the list, so they are reported first; the first box that is not zero ends the
    // check.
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
    // An entry holds the number of a box in error, so it is compared by value and not by position.
    // Errors 48, 49 and 117 are dropped here. Error 109 is turned into a message when
    // Check109_SH_REF gives 1; otherwise it stays and the return fails.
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

// --- the job ---------------------------------------------------------------------------------

void TDMVKRWD220::RunVkr220() {
    const TArrayString picked = PickMediaFiles(2, {"*.TET"}, B5("申報書資料審核"));
    TArrayString passed, failed;
    std::string failLog;
    // Stays false when the user picks nothing, which suppresses the closing count.
    bool handled = false;
    if (picked.size() > 1) {
        // Entry 0 is the folder and the taxpayer numbers follow, so four entries mean three files;
        // hence the size test above and the loop from 1.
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
                // The marks come from the last record CheckRecord saw. The adjustment check
                // follows for a consolidated or a single return on form 403, and only if the
                // return itself passed, since its result replaces ok.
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
                // An exception ends the whole batch, unlike a failed check. Files not yet reached
                // appear in neither list: with five picked and an exception on the third, the
                // total shown is 3.
                break;
            }
        }
        WaitEnd();
        // Written before the closing message, which tells the user where to find it, and also
        // after a batch that broke off.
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
