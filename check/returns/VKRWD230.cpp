/*
 * Runs the cross-check of returns picked by the user and decides which media files go with each
 * one. RunVkr230 calls CheckData per taxpayer. That method tests the return and its schedule, then
 * whether the accompanying files are needed, present and unchanged since their own checks, and
 * finally compares the boxes. Its result is the list of file paths to package, or an empty list
 * when the taxpayer fails or the user cancels a question. The needs found on the way are kept in
 * the globals gNeedZTX and sNeedFAR, which the last step of CheckData reads again.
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

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace chk {

// Whether the return needs a .T02 file, as answered by CheckNeedT02. It decides both the tests on
// that file and its place in the package.
bool gNeedZTX = false;
// Has three states: "1" means a .T08 file is required, "0" that it must not be there, and empty
// that it is optional but is checked and packaged when present.
std::string sNeedFAR;

namespace wd230 {

using namespace media;
using vkr::B5;

const std::string CR = "\r";

// A missing file does not count as empty, so callers need no separate existence test.
bool IsEmpty(const std::string& folder, const std::string& name) {
    return Exists(folder, name) && SizeOf(MediaPath(folder, name)) == 0;
}

std::string F(const TCustomInfoParsing& r, const char* name) {
    return r.FieldByName(name)->PlainText();
}

// Anything but Yes, including a closed dialog, counts as a refusal.
bool YesCancel(const std::string& text) {
    return MessageDlg(text, mtConfirmation, mbYes | mbCancel, 0) == mrYes;
}

void Msg(const std::string& text) {
    MessageDlg(text, mtError, TMsgDlgButtons(mbOK), 0);
}

// Reads one column of the taxpayer's row; a missing row and a null both come back as "". The
// column name becomes part of the SQL text, since a name cannot be a bound parameter, so pass only
// fixed names as the callers here do.
std::string ApplyerColumn(const std::string& ban, const char* column) {
    TQuery q;
    q.DatabaseName = "VKRCODE";
    q.SQL.Add(std::string("SELECT ") + column + " AS V FROM VKRDB1_APPLYER WHERE BAN = :pBAN");
    q.ParamByName("pBAN").SetAsString(ban);
    q.Open();
    std::string v;
    if (!q.Eof()) {
        TField* f = q.FieldByName("V");
        v = f && !f->IsNull() ? f->AsString() : std::string();
    }
    q.Close();
    return vkr::TrimBlanks(v);
}

std::string Head(const std::string& ban) {
    return B5("統編[") + ban + "]";
}
std::string FailHead(const std::string& ban) {
    return Head(ban) + B5("勾稽審核失敗原因為：") + CR;
}

} // namespace wd230

using namespace media;
using namespace wd230;
using vkr::B5;
namespace fs = std::filesystem;

namespace {

// These texts begin in mid-sentence because they are shown after Head(ban). They are stored
// unconverted and go through B5 where they are used.
const std::string kM1 =
    "之法院拍賣貨物申報進項憑證資料檔執行勾稽審核失敗，其原因可能： \r "
    "(1)憑證資料檔已被異動，請重新執行「進銷項資料審核」後，再執行「勾稽審核」。\r "
    "(2)憑證審核後有重大異常，請釐正憑證資料後重新轉出，再執行「進銷項資料審核」與「勾稽審核」。";
const std::string kM2 =
    "之固定資產退稅資料檔執行勾稽審核失敗，其原因可能： \r "
    "(1)固定資產退稅資料檔已被異動，請重新執行「固定資產退稅資料審核」後，再執行「勾稽審核」。\r "
    "(2)"
    "固定資產退稅資料審核後有重大異常，請釐正固定資產退稅資料後重新轉出，再執行「固定資產退稅資料審核」與「勾"
    "稽審核」。";
const std::string kM3 =
    "之零稅率資料檔執行勾稽審核失敗，其原因可能： \r "
    "(1)零稅率資料檔已被異動，請重新執行「零稅率資料審核」後，再執行「勾稽審核」。\r "
    "(2)零稅率審核後有重大異常，請釐正零稅率資料後重新轉出，再執行「零稅率資料審核」與「勾稽審核」。";
const std::string kM4 =
    "之進銷項資料檔執行勾稽審核失敗，其原因可能： \r (1)進銷項資料檔已被異動，請重新執行「進銷項資料審核」。 "
    "\r (2)進銷項資料審核後有重大異常，請釐正進銷項資料後重新轉出，\r     "
    "再執行「進銷項資料審核」。若有零稅率資料者，尚須執行\r    「進銷項資料審核」及「零稅率資料審核」\r     "
    "成功後，再執行「勾稽審核」。\r (3)若有固定資產退稅資料者，尚須執行「進銷項資料審核」及\r    "
    "「固定資產退稅資料審核」成功後，再執行「勾稽審核」。";
const std::string kM5 =
    "之汽車憑證資料檔執行勾稽審核失敗，其原因可能： \r "
    "(1)汽車憑證資料檔已被異動，請重新執行「汽車憑證資料審核」後，再執行「勾稽審核」。\r "
    "(2)汽車憑證審核後有重大異常，請釐正汽車憑證資料後重新轉出，再執行「汽車憑證資料審核」與「勾稽審核」。\r";

} // namespace

TdmVKRWD230::TdmVKRWD230(TDMVKRWD220& returns) : returns_(returns) {}

// Gives the return's lines with CR LF at the end, the form in which a record is filled. A missing
// file throws, while an empty one gives an empty list that CheckData reports.
std::vector<std::string> TdmVKRWD230::Records(const std::string& folder, const std::string& ban) const {
    std::vector<std::string> out;
    const std::string file = MediaPath(folder, ban + ".TET");
    if (vkr::ExistingFile(file).empty()) throw Exception(B5("無法開啟指定的檔案") + " " + file);
    for (const std::string& l : vkr::ReadMediaLines(file))
        out.push_back(l + "\r\n");
    return out;
}

// Takes a file out of the check by adding today's date to its name, so that later Exists tests no
// longer find it. On failure the user has already been told, and the caller only has to stop.
bool TdmVKRWD230::RenameAside(const std::string& folder, const std::string& ban, const std::string& ext) {
    const std::string from = MediaPath(folder, ban + "." + ext);
    const std::string to = vkr::JoinPath(folder, ban + "." + ext + "." + vkr::TodayYYYYMMDD());
    // Where file names ignore case, this is the target name itself; elsewhere it is a second
    // spelling of it.
    if (ext == "T08") vkr::RemoveFile(vkr::JoinPath(folder, ban + ".t08." + vkr::TodayYYYYMMDD()));
    if (vkr::MoveOver(from, to)) return true;
    Msg(B5(ext + "檔更名失敗(檔案可能被鎖住)，請手動處理。"));
    return false;
}

// --- CheckData ----------------------------------------------------------------------------

TArrayString TdmVKRWD230::CheckData(const std::string& APath, const std::string& ABan, const TBanRec& m) {
    // State left by the taxpayer checked before must not leak into this one.
    batchHasError_ = 0;
    usedRecord_.clear();
    // Holds the taxpayer alone, or the result of GetChildBan for a unit marked TOHEAD_MK "Y". Step
    // 8 passes it to HaveStat.
    gBranchBan = {ABan};
    if (m.TOHEAD_MK == "Y") gBranchBan = GetChildBan(ABan);
    // 2. the first record
    const auto recs = Records(APath, ABan);
    if (recs.empty()) {
        Msg(B5("申報書檔[") + ABan + B5("]審核有誤."));
        return {};
    }
    auto first = NewReturnRecord(".TET");
    first->SetPlainText(recs[0]);
    const std::string tp = F(*first, "DATA_TP");
    // Only types 3 and 4 change the path below; 3 is the 403 return, the one that may carry a .T07
    // file. An unknown type becomes 0 and gets no special treatment.
    const int iType = tp == "1" ? 1 : tp == "3" ? 3 : tp == "4" ? 4 : 0;
    const std::int64_t box58 = unSigned(F(*first, "FIP_NISP_S_AMT")),
                       box84 = unSigned(F(*first, "SP_BK_5_AMT"));
    // 3.
    if (iType == 4 && !FnChkSpecByTET_Field58_Field84(APath, ABan, box58, box84)) return {};
    // 4.
    const bool notNeedPS = NotNeedTxt(APath, ABan, m);
    // 5.
    GiDATA_TP = 999;
    // True means failure here, as the callee's result is negated. The .T07 test runs only if the
    // return itself passed, and only for PAID_MK "0" or "1".
    bool chkResult = !returns_.CheckData(APath, ABan, &m);
    if (!chkResult && GiDATA_TP == 3 && (m.PAID_MK == "0" || m.PAID_MK == "1"))
        chkResult = !returns_.CheckDataT07(APath, ABan, &m);
    // 6.
    int chkDedu = 1;
    // Becomes true once both the return and its schedule have passed. CheckDedu fails with a
    // negative value; 0 puts the .T01 file into the package.
    bool provisional = false;
    if (!chkResult) {
        chkDedu = CheckDedu(APath, ABan, m);
        if (chkDedu < 0)
            chkResult = true;
        else
            provisional = true;
    }
    // Such a unit skips the comparison of boxes 46 and 47 with the .T08 file and, in RunVkr230,
    // the count of .TXT records.
    const bool unitWithHead = m.PAID_MK == "2" && m.TOHEAD_MK == "Y";
    // 7. no purchase/sale file
    if (notNeedPS) {
        if (chkResult) {
            Msg(B5("申報書檔[") + ABan + B5("]審核有誤."));
            return {};
        }
        // The HasModify functions do not agree in sense: for .T09, .T02, .TXT, .T03 and .T07 false
        // means the file was changed, for .T08 true does. Check the sense before copying a test
        // from one to another.
        if (Exists(APath, ABan + ".T09") && !CheckT09HasModify(APath, ABan)) {
            Msg(Head(ABan) + B5(kM1));
            return {};
        }
        if (Exists(APath, ABan + ".T08")) {
            if (unitWithHead) {
                sNeedFAR = CheckNeedT08(APath, ABan, m);
                if (sNeedFAR == "1" && CheckT08HasModify(APath, ABan)) {
                    Msg(Head(ABan) + B5(kM2));
                    return {};
                }
            } else {
                // Without purchases a .T08 file has no counterpart, so it is moved aside if the
                // user agrees; otherwise the check stops.
                if (!YesCancel(FailHead(ABan) + B5("無進項資料，但審核路徑下有固定資產退稅資料檔(T08)") + CR +
                               B5("請確認本期是否無須申報固定資產退稅：") + CR + CR +
                               B5("1、如要申報固定資產退稅，請按〔Cancel〕取消勾稽審核後，") + CR +
                               B5(" 　回〔步驟二進項登錄〕修改。") + CR +
                               B5("2、如不申報固定資產退稅，請按〔Yes〕繼續執行勾稽審核，") + CR +
                               B5(" 　將由系統自動排除與T08檔勾稽審核。")))
                    return {};
                if (!RenameAside(APath, ABan, "T08")) return {};
            }
        }
        gNeedZTX = CheckNeedT02(APath, ABan, m);
        if (gNeedZTX) {
            if (!Exists(APath, ABan + ".T02")) {
                Msg(Head(ABan) + GetError("ERR2214"));
                return {};
            }
            const std::string t02 = MediaPath(APath, ABan + ".T02");
            // Each record must have the length 83, and a file without data is refused as well,
            // since the return says it is needed.
            if (!ChkFileLength(t02, 83) || FileIsEmpty(t02, false)) {
                Msg(Head(ABan) + GetError("ERR2210"));
                return {};
            }
            if (!CheckTOHEAD_MK(ABan)) {
                Msg(Head(ABan) + B5("之") + GetError("ERR2211"));
                return {};
            }
            if (!CheckZtxHasModify(APath, ABan)) {
                Msg(Head(ABan) + B5(kM3));
                return {};
            }
            // A failure of kind "3" ends the check at once with no message from here, while kinds
            // "1" and "2" are gathered so that the user sees both in one dialog.
            if (!CheckZtxAmt(APath, ABan, "3")) return {};
            std::string text;
            if (!CheckZtxAmt(APath, ABan, "1"))
                text += Head(ABan) + B5("之零稅率非經海關金額與申報書金額不一致！") + CR;
            if (!CheckZtxAmt(APath, ABan, "2"))
                text += Head(ABan) + B5("之零稅率經海關金額與申報書金額不一致！");
            if (!text.empty()) {
                Msg(text);
                return {};
            }
            provisional = true;
            // Skips steps 8 to 22, the box comparison included. Those steps stand in a block of
            // their own because C++ does not allow a goto past initialised variables that are
            // still in scope at the label.
            goto build;
        }
        // When CheckTOHEAD_MK answers true, control goes on to step 9 instead, and the tests there
        // that concern the .TXT file are skipped through notNeedPS.
        if (!CheckTOHEAD_MK(ABan)) {
            if (!Exists(APath, ABan + ".T02") && Exists(APath, ABan + ".TXT") &&
                SizeOf(MediaPath(APath, ABan + ".TXT")) > 0) {
                // The new empty .T02 file does not enter the package, because gNeedZTX is false on
                // this path.
                vkr::WriteMediaFile(vkr::JoinPath(APath, ABan + ".T02"), "");
            }
            provisional = true;
            goto build;
        }
    }
    {
        // 8.
        if (!notNeedPS) {
            // The payment mark chooses the test: "0" and "2" use CheckTOHEAD_MK, "1" looks for
            // statistics of the units in gBranchBan. Any other value, a missing row included,
            // passes.
            const std::string paid = ApplyerColumn(ABan, "TOTAL_PAID_MK");
            bool ok = true;
            if (paid == "0" || paid == "2")
                ok = CheckTOHEAD_MK(ABan);
            else if (paid == "1")
                ok = HaveStat(gBranchBan);
            if (!ok) {
                Msg(Head(ABan) + B5("之") + GetError("ERR2211"));
                return {};
            }
        }
        // 9.
        gNeedZTX = CheckNeedT02(APath, ABan, m);
        if (gNeedZTX) {
            if (!Exists(APath, ABan + ".T02")) {
                Msg(Head(ABan) + GetError("ERR2214"));
                return {};
            }
            if (!CheckZtxHasModify(APath, ABan)) {
                Msg(Head(ABan) + B5(kM3));
                return {};
            }
        } else if (Exists(APath, ABan + ".T02")) {
            // The return has no zero-rate sales, yet the file is there. It is renamed only with
            // the user's consent, since it may be the return that is wrong.
            if (!YesCancel(FailHead(ABan) + B5("申報書零稅率銷售額(7、15欄) 為0，") + CR +
                           B5("但有零稅率檔(T02)") + CR + CR + B5("1、按[Cancel] 取消勾稽審核") + CR +
                           B5("2、確認本期無零稅率檔，按[Yes]系統自動更名T02檔") + CR +
                           B5(" 　繼續執行勾稽審核")))
                return {};
            if (!RenameAside(APath, ABan, "T02")) return {};
        }
        // 10.
        if (IsEmpty(APath, ABan + ".T08")) {
            Msg(Head(ABan) + B5("之固定資產退稅資料檔執行勾稽審核失敗，其原因為：") + CR +
                B5("固定資產退稅資料檔(T08)為空檔"));
            return {};
        }
        // 11.
        sNeedFAR = CheckNeedT08(APath, ABan, m);
        if (sNeedFAR == "1" && CheckT08HasModify(APath, ABan)) {
            Msg(Head(ABan) + B5(kM2));
            return {};
        }
        // 12.
        const bool hasT08 = Exists(APath, ABan + ".T08");
        // hasT08 was read before the rename and is stale after it; the later steps therefore ask
        // Exists again.
        if (sNeedFAR == "0" && hasT08) {
            if (!YesCancel(FailHead(ABan) + B5("本次申報無須固定資產退稅資料，") + CR +
                           B5("但審核路徑下有固定資產退稅資料檔(T08)") + CR +
                           B5("請確認本期是否無須申報固定資產退稅：") + CR + CR +
                           B5("1.按[Cancel]取消勾稽審核。") + CR +
                           B5("2.確認本期無固定資產退稅資料檔，按[Yes]系統自動更名T08檔") + CR +
                           B5("  繼續執行勾稽審核。")))
                return {};
            if (!RenameAside(APath, ABan, "T08")) return {};
        } else if (sNeedFAR == "1") {
            if (!hasT08) {
                Msg(Head(ABan) + B5("需要固定資產媒體檔(") + ABan + B5(".T08),") + CR +
                    B5("請將檔案放置在與申報書檔相同的路徑下!"));
                return {};
            }
            if (!unitWithHead) {
                // Returns the reason as text, and an empty text means that the boxes agree.
                const std::string t = FnChkRTN46And47(APath, ABan, m);
                if (!t.empty()) {
                    Msg(Head(ABan) + B5("於固定資產退稅媒體檔執行勾稽審核失敗，原因為： ") + CR + t + CR +
                        B5(" 請釐正資料後，再執行「勾稽審核」。"));
                    return {};
                }
            }
        }
        // 13.
        if (sNeedFAR == "1" || (sNeedFAR.empty() && Exists(APath, ABan + ".T08"))) {
            if (GetT08RegData(APath, ABan).empty()) {
                Msg(B5("固定資產退稅資料尚未通過審核，請重新執行「固定資產退稅資料審核」。"));
                return {};
            }
            if (CheckT08HasModify(APath, ABan)) {
                Msg(B5("固定資產退稅資料檔已被異動，請重新執行「固定資產退稅資料審核」。"));
                return {};
            }
        }
        // 14.
        if (!notNeedPS && !CheckTxtHasModify(APath, ABan)) {
            Msg(Head(ABan) + B5(kM4));
            return {};
        }
        // 16.
        if (Exists(APath, ABan + ".T03") && !CheckT03HasModify(APath, ABan)) {
            std::string text = Head(ABan) + B5(kM5);
            // The third hint is added only for a branch whose purchases and sales are filed by its
            // head office and that has no .TXT file of its own.
            if (!Exists(APath, ABan + ".TXT") && m.PAID_MK == "2" &&
                vkr::UpperAscii(ApplyerColumn(ABan, "PS_TO_HEAD_MK")) == "Y")
                text +=
                    B5(" (3)"
                       "因進銷項資料併總機構合併申報，故分公司若有購買舊乘人小汽車T03資料，只要提供分公司 ") +
                    ABan + ".TET " + CR + B5("    申報書檔案作勾稽審核作業即可，請刪除分公司 ") + ABan +
                    B5(".T03 的檔案後，再執行「勾稽審核」。");
            Msg(text);
            return {};
        }
        // 17.
        if (Exists(APath, ABan + ".T09") && !CheckT09HasModify(APath, ABan)) {
            Msg(Head(ABan) + B5(kM1));
            return {};
        }
        // 18., 19.
        const bool hasT07 = Exists(APath, ABan + ".T07");
        if (iType == 3 && hasT07 && !CheckT07HasModify(APath, ABan) &&
            (m.PAID_MK == "0" || m.PAID_MK == "1")) {
            Msg(B5("稅額調整表媒體申報檔已被異動，請重新執行「申報書資料審核」。"));
            return {};
        }
        // Only a type 3 return can carry this file, so for other types it is moved aside or the
        // check stops.
        if (hasT07 && iType != 3) {
            if (!YesCancel(FailHead(ABan) + B5("有") + "\"" + B5("稅額調整表媒體申報檔(T07)") + "\"" + CR +
                           B5("，但申報書不是403申報書。") + CR + CR + B5("1、按[Cancel] 取消勾稽審核") + CR +
                           B5("2、確認本期無稅額調整表媒體申報檔，按[Yes]系統自動更名T07檔") + CR +
                           B5(" 　繼續執行勾稽審核")))
                return {};
            if (!RenameAside(APath, ABan, "T07")) return {};
        }
        // 20.
        if (!provisional) return {};
        // 21., 22.
        const bool same = CompareBoxes(APath, ABan, m, iType);
        if (!same || chkResult) return {};
    }
build:
    // Always passed by the two jumps, which are reached only after the return and its schedule
    // have passed.
    if (!provisional || chkResult) return {};
    // 23. the package list
    TArrayString list;
    list.push_back(MediaPath(APath, ABan + ".TET"));
    if (!notNeedPS) list.push_back(MediaPath(APath, ABan + ".TXT"));
    if (!notNeedPS && Exists(APath, ABan + ".T03")) {
        const std::string t03 = MediaPath(APath, ABan + ".T03");
        // The record length is tested only at this point, so a wrong .T03 file can stop a taxpayer
        // whose other tests all passed.
        if (!ChkFileLength(t03, 168)) {
            Msg(Head(ABan) + B5("之汽車憑證資料檔(") + ABan +
                B5(".T03)長度有誤，無法打包申報，請釐正後重新轉出並審核。"));
            return {};
        }
        list.push_back(t03);
    }
    if (gNeedZTX) list.push_back(MediaPath(APath, ABan + ".T02"));
    if (chkDedu == 0) list.push_back(MediaPath(APath, ABan + ".T01"));
    // Listed without asking whether the file exists. The name is joined directly, so gUpLoadPath
    // has to end with its own separator.
    list.push_back(gUpLoadPath + ABan + ".PAY");
    if (iType == 3 && Exists(APath, ABan + ".T07") && (m.PAID_MK == "0" || m.PAID_MK == "1"))
        list.push_back(MediaPath(APath, ABan + ".T07"));
    if ((sNeedFAR == "1" || sNeedFAR.empty()) && Exists(APath, ABan + ".T08")) {
        // The package takes the file whose path FnTransT0528 returns, not the .T08 path itself; an
        // empty path stops the whole package.
        const std::string t08 = FnTransT0528(MediaPath(APath, ABan + ".T08"));
        if (t08.empty()) return {};
        list.push_back(t08);
    }
    if (Exists(APath, ABan + ".T09")) {
        const std::string paid = ApplyerColumn(ABan, "TOTAL_PAID_MK");
        const std::string toHead = vkr::UpperAscii(ApplyerColumn(ABan, "PS_TO_HEAD_MK"));
        // With mark "2" the file goes along only if PS_TO_HEAD_MK is exactly "N"; a blank there
        // leaves it out, although step 17 has checked it.
        if (paid == "0" || paid == "1" || (paid == "2" && toHead == "N"))
            list.push_back(MediaPath(APath, ABan + ".T09"));
    }
    // At most nine paths are added above, so this only pads with empty strings and cuts nothing.
    // Readers of the list must expect empty entries.
    list.resize(14);
    return list;
}

// --- the job ------------------------------------------------------------------------------------

void TdmVKRWD230::RunVkr230() {
    // The first element is the folder and the others are the BANs, so fewer than two elements
    // means that nothing was chosen.
    const TArrayString picked = PickMediaFiles(2, {"*.TET"}, B5("勾稽審核"));
    if (picked.size() < 2) return;
    const std::string folder = picked[0];
    try {
        const std::string failLog = NewFailureLogName();
        TArrayString ok, failed;
        for (size_t i = 1; i < picked.size(); ++i) {
            const std::string ban = picked[i];
            WaitCheck(B5("媒體檔[") + ban + B5("]審核中..."));
            // Its destructor ends the wait notice on each way out of the pass, be it continue, an
            // exception or the normal end.
            struct End {
                ~End() { WaitEnd(); }
            } end;
            auto rec = GetBanRec(ban);
            if (!rec) {
                const std::string msg = B5("選擇的統編(") + ban + B5("),查無基本資料,無法執行勾稽審核!");
                ShowMessage(msg);
                failed.push_back(msg);
                continue;
            }
            TArrayString bans = {ban};
            // For a unit marked TOHEAD_MK "Y" the record count is taken over the list from
            // GetChildBanLosn instead of the BAN alone.
            if (rec->TOHEAD_MK == "Y") {
                TArrayString losn;
                bans = GetChildBanLosn(ban, losn);
            }
            // A wrong count throws out of the loop, unlike the other failures: the BANs that
            // follow are not checked, and neither the failure log nor the summary is produced.
            if (!(rec->PAID_MK == "2" && rec->TOHEAD_MK == "Y") && !CheckTXTCnt(folder, bans))
                throw ERtnErr(B5("『進銷項媒體檔筆數與統計資料檔不符，請檢查釐正後，再行申報。』") + CR + CR +
                              B5("勾稽審核失敗可能為：進銷項資料審核後有重大異常，請釐正進銷項資料後重新進行"
                                 "「進銷項資料審核」。"));
            const TArrayString list = CheckData(folder, ban, *rec);
            // A successful list always starts with the path of the .TET file, so an empty first
            // entry also means failure.
            if (list.empty() || list[0].empty())
                failed.push_back(Head(ban) + B5("審核失敗!"));
            else
                ok.push_back(B5("勾稽審核成功."));
        }
        SaveFailureLog(failLog, failed);
        ShowMessage(B5("勾稽審核件數有") + std::to_string(ok.size() + failed.size()) + B5("家") + "\r\n" +
                    B5("成功件數") + std::to_string(ok.size()) + B5("家") + "\r\n" + B5("異常件數") +
                    std::to_string(failed.size()) + B5("家") + "\r\n" + B5("記錄檔存放在") + failLog);
    } catch (const EVkrCancel&) {
        // A cancel is left to the caller; other exceptions are shown and logged here and go no
        // further.
        throw;
    } catch (const std::exception& e) {
        const std::string msg = vkr::ExceptionMessage(e);
        ShowMessage(msg);
        WriteVkrLog(gLogFile, msg);
    }
}

} // namespace chk
