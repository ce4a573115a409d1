#include "check/returns/VKRWD230.h"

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

bool gNeedZTX = false;
std::string sNeedFAR;

namespace {

using namespace media;
using vkr::B5;
namespace fs = std::filesystem;

const std::string CR = "\r";

bool IsEmpty(const std::string& folder, const std::string& name) {
    return Exists(folder, name) && SizeOf(MediaPath(folder, name)) == 0;
}

std::string F(const TCustomInfoParsing& r, const char* name) {
    return r.FieldByName(name)->PlainText();
}

bool YesCancel(const std::string& text) {
    return MessageDlg(text, mtConfirmation, mbYes | mbCancel, 0) == mrYes;
}

void Msg(const std::string& text) {
    MessageDlg(text, mtError, TMsgDlgButtons(mbOK), 0);
}

// The master row's column of the taxpayer (BAN bound as a parameter).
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

double Sum(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params,
           bool& any) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add(sql);
    for (const auto& [k, v] : params)
        q.ParamByName(k).SetAsString(v);
    q.Open();
    double s = 0;
    any = false;
    if (!q.Eof()) {
        TField* c = q.FieldByName("CNT");
        any = c && !c->IsNull() && c->AsFloat() > 0;
        TField* f = q.FieldByName("S");
        s = f && !f->IsNull() ? f->AsFloat() : 0;
    }
    q.Close();
    return s;
}

double Currency(std::string_view text) {
    const std::string t = vkr::TrimBlanks(text);
    if (t.empty()) return 0;
    if (ChkSignedStr(t)) return static_cast<double>(unSigned(t));
    try {
        return std::stod(t);
    } catch (...) {
        return 0;
    }
}

std::string Money(double v) {
    return ListMoneyF(vkr::Currency::FromRaw(std::llround(v * 10000)));
}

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

std::string Head(const std::string& ban) {
    return B5("統編[") + ban + "]";
}
std::string FailHead(const std::string& ban) {
    return Head(ban) + B5("勾稽審核失敗原因為：") + CR;
}

// The box groups of the comparison in their order, each with its boxes.
struct Group {
    std::vector<int> boxes;
};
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

TdmVKRWD230::TdmVKRWD230(TDMVKRWD220& returns) : returns_(returns) {}

std::vector<std::string> TdmVKRWD230::Records(const std::string& folder, const std::string& ban) const {
    std::vector<std::string> out;
    const std::string file = MediaPath(folder, ban + ".TET");
    if (vkr::ExistingFile(file).empty()) throw Exception(B5("無法開啟指定的檔案") + " " + file);
    for (const std::string& l : vkr::ReadMediaLines(file))
        out.push_back(l + "\r\n");
    return out;
}

bool TdmVKRWD230::RenameAside(const std::string& folder, const std::string& ban, const std::string& ext) {
    const std::string from = MediaPath(folder, ban + "." + ext);
    const std::string to = vkr::JoinPath(folder, ban + "." + ext + "." + vkr::TodayYYYYMMDD());
    if (ext == "T08") vkr::RemoveFile(vkr::JoinPath(folder, ban + ".t08." + vkr::TodayYYYYMMDD()));
    if (vkr::MoveOver(from, to)) return true;
    Msg(B5(ext + "檔更名失敗(檔案可能被鎖住)，請手動處理。"));
    return false;
}

// --- rules -------------------------------------------------------------------------------------

bool TdmVKRWD230::NotNeedTxt(const std::string& folder, const std::string& ban, const TBanRec& m) {
    const auto recs = Records(folder, ban);
    auto rec = NewReturnRecord(".TET");
    if (recs.empty()) return false;
    rec->SetPlainText(recs[0]);
    const std::string toHead = vkr::UpperAscii(ApplyerColumn(ban, "PS_TO_HEAD_MK"));
    if (recs.size() > 1 && toHead == "Y" && F(*rec, "TOTAL_PAID_MK") == "2") rec->SetPlainText(recs[1]);
    usedRecord_ = rec->PlainText();
    const TRtn b = InitTAX_RTN(*rec);
    std::int64_t sum = 0;
    auto add = [&](int a, int z) {
        for (int i = a; i <= z; ++i)
            sum += b[i];
    };
    add(1, 2);
    add(4, 10);
    add(12, 25);
    add(28, 47);
    add(52, 66);
    add(78, 81);
    const std::string tpm = F(*rec, "TOTAL_PAID_MK");
    const bool hasTxt = Exists(folder, ban + ".TXT");
    const bool unitWithHead = tpm == "2" && m.TOHEAD_MK == "Y";
    if (tpm != "2" && sum != 0 && !hasTxt) {
        Msg(Head(ban) + GetError("ERR2205"));
        return false;
    }
    if (sum == 0 && hasTxt) {
        if (Exists(folder, ban + ".T02") && !IsEmpty(folder, ban + ".T02")) {
            if (!YesCancel(
                    FailHead(ban) + B5("無進銷資料 (進銷檔為空檔)，") + CR + B5("且申報書資料金額皆為0，") +
                    CR + B5("但有零稅率檔(T02)") + CR + CR + B5("1、按[Cancel] 取消勾稽審核") + CR +
                    B5("2、確認本期無零稅率檔，按[Yes]系統自動更名T02檔") + CR + B5(" 　繼續執行勾稽審核")))
                return false;
            return RenameAside(folder, ban, "T02");
        }
        if (IsEmpty(folder, ban + ".TXT")) return true;
        return unitWithHead;
    }
    if (sum == 0 && !hasTxt) {
        vkr::WriteMediaFile(vkr::JoinPath(folder, ban + ".TXT"), "");
        return true;
    }
    return unitWithHead;
}

int TdmVKRWD230::CheckDedu(const std::string& folder, const std::string& ban, const TBanRec& m) {
    auto rec = NewReturnRecord(".TET");
    rec->SetPlainText(usedRecord_.empty() ? Records(folder, ban).front() : usedRecord_);
    int result = 1;
    if (F(*rec, "DATA_TP") != "3") return result;
    const TRtn b = InitTAX_RTN(*rec);
    const std::int64_t expected =
        NewRound((1 - static_cast<double>(b[50]) / 100) * static_cast<double>(b[45] + b[47]));
    if (expected == b[51] && m.DCRD_MK != "Y") return result;
    if (!Exists(folder, ban + ".T01")) {
        MessageDlg(GetError("ERR2206"), mtError, TMsgDlgButtons(mbOK), 0);
        return -1;
    }
    const auto lines = vkr::ReadMediaLines(MediaPath(folder, ban + ".T01"));
    auto d = NewReturnRecord(".T01");
    if (lines.empty()) {
        MessageDlg(GetError("ERR2207"), mtError, TMsgDlgButtons(mbOK), 0);
        return -1;
    }
    d->SetPlainText(lines[0] + "\r\n");
    if (F(*d, "FLG_TMS") != F(*rec, "FLG_TMS") && lines.size() > 1) d->SetPlainText(lines[1] + "\r\n");
    if (unSigned(F(*d, "PT_CRD_PURCHS")) == b[51]) return 0;
    MessageDlg(GetError("ERR2207"), mtError, TMsgDlgButtons(mbOK), 0);
    return -1;
}

bool TdmVKRWD230::CheckTXTCnt(const std::string& folder, const TArrayString& bans) {
    if (bans.empty()) return false;
    const std::string ban = bans[0];
    const bool hasT03 = Exists(folder, ban + ".T03");
    const std::uintmax_t s03 = hasT03 ? SizeOf(MediaPath(folder, ban + ".T03")) : 0;
    const std::uintmax_t sTXT = Exists(folder, ban + ".TXT") ? SizeOf(MediaPath(folder, ban + ".TXT")) : 0;
    double nums = 0, nums99 = 0;
    for (size_t i = 0; i < bans.size(); i += 200) {
        const TArrayString group(bans.begin() + i, bans.begin() + std::min(bans.size(), i + 200));
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && !hasT03) continue;
            TQuery q;
            q.DatabaseName = "VKRWIN";
            q.SQL.Add(std::string("SELECT SUM(P_S_ITEM_NUMS) AS S FROM VKRDB2_STAT WHERE ") +
                      (pass == 0 ? "FORMAT_CD <> 'AU' AND FORMAT_CD <> '99'" : "FORMAT_CD = '99'") +
                      " AND BAN IN " + vkr::InListPlaceholders("b", group.size()));
            vkr::SetInListParams(q, "b", group);
            q.Open();
            TField* f = q.FieldByName("S");
            const double v = !q.Eof() && f && !f->IsNull() ? f->AsFloat() : 0;
            (pass == 0 ? nums : nums99) += v;
            q.Close();
        }
    }
    const auto n = static_cast<std::uintmax_t>(std::llround(nums)),
               n99 = static_cast<std::uintmax_t>(std::llround(nums99));
    return n99 * 170 == s03 && (n - n99) * 83 == sTXT;
}

bool TdmVKRWD230::CheckNeedT02(const std::string& folder, const std::string& ban, const TBanRec& m) {
    bool result = true;
    auto rec = NewReturnRecord(".TET");
    for (const std::string& r : Records(folder, ban)) {
        rec->SetPlainText(r);
        const TRtn b = InitTAX_RTN(*rec);
        if (m.PAID_MK != "1" || F(*rec, "TOTAL_PAID_MK") == "2") result = b[7] + b[15] > 0;
    }
    return result;
}

bool TdmVKRWD230::CheckZtxAmt(const std::string& folder, const std::string& ban, const std::string& kind) {
    const auto recs = Records(folder, ban);
    if (recs.empty()) return false;
    auto rec = NewReturnRecord(".TET");
    rec->SetPlainText(recs[0]);
    const std::string tpm = F(*rec, "TOTAL_PAID_MK");
    // A unit filing alone ("0") is compared like a unit of a group ("2"); a
    // consolidated first record has no zero-rate figures of its own.
    if (tpm != "2" && tpm != "0") {
        if (kind == "3")
            Msg(Head(ban) +
                B5("之申報書第一筆為總機構彙總申報書，無法與零稅率統計資料核對，請檢查申報書檔。"));
        return false;
    }
    const TRtn b = InitTAX_RTN(*rec);
    const std::string sql = "SELECT COUNT(*) AS CNT, SUM(ZTX_AMT) AS S FROM VKRDB2_STAT WHERE BAN = :pBAN "
                            "AND PCTS_MODE = :pMODE AND ";
    bool any = false;
    if (kind == "1" || kind == "2") {
        const double s = Sum(sql + "FORMAT_CD = 'ZT'", {{"pBAN", ban}, {"pMODE", kind}}, any);
        if (!any) return true;
        return s == static_cast<double>(kind == "1" ? b[7] : b[15]);
    }
    auto part = [&](const std::string& formats, const std::string& mode) {
        bool a = false;
        const double s = Sum(sql + formats, {{"pBAN", ban}, {"pMODE", mode}}, a);
        return a ? s : -1.0;
    };
    const std::string sale = "FORMAT_CD IN ('31', '32', '35', '36')";
    const double S1 = part(sale, "1"), S2 = part(sale, "2"), Z1 = part("FORMAT_CD = 'ZT'", "1"),
                 Z2 = part("FORMAT_CD = 'ZT'", "2");
    if (S1 < 0 && S2 < 0) {
        if (Z1 != -1 || Z2 != -1) return true;
        Msg(B5("無統編[") + ban + "]" + B5("之零稅率統計資料！請重新執行零稅率審核作業。"));
        return false;
    }
    if (S1 + S2 != Z1 + Z2) {
        Msg(Head(ban) + B5("之進銷項零稅率金額與零稅率資料統計金額不符！"));
        return false;
    }
    if (S1 != Z1) {
        Msg(Head(ban) + B5("之進銷項零稅率非經海關金額與零稅率資料統計金額不符！"));
        return false;
    }
    if (S2 != Z2) {
        Msg(Head(ban) + B5("之進銷項零稅率經海關金額與零稅率資料統計金額不符！"));
        return false;
    }
    return true;
}

std::string TdmVKRWD230::CheckNeedT08(const std::string& folder, const std::string& ban, const TBanRec& m) {
    std::string result = "0";
    const bool hasT08 = Exists(folder, ban + ".T08");
    if (m.PAID_MK == "2" && m.TOHEAD_MK == "Y" && hasT08) return "1";
    bool hasCredit2 = false;
    if (Exists(folder, ban + ".TXT"))
        for (const std::string& l : vkr::ReadMediaLines(MediaPath(folder, ban + ".TXT")))
            if (vkr::CopyText(l, 73, 1) == "2") hasCredit2 = true;
    if (Exists(folder, ban + ".T09"))
        for (const std::string& l : vkr::ReadMediaLines(MediaPath(folder, ban + ".T09")))
            if (vkr::CopyText(l, 341, 1) == "2") hasCredit2 = true;
    auto rec = NewReturnRecord(".TET");
    bool stop = false;
    auto ruleR = [&](const TRtn& b) {
        if (!hasCredit2) {
            result = "0";
        } else if (b[111] > 0) {
            result = "";
        } else if (b[112] <= 0) {
            if (b[47] == 0 && hasT08) {
                if (!YesCancel(FailHead(ban) + B5("本次申報書中無得扣抵之固定資產進項稅額(47欄位)資料，") +
                               CR + B5("但審核路徑下有固定資產退稅資料檔(T08)") + CR +
                               B5("請確認本期是否無須申報固定資產退稅：") + CR + CR +
                               B5("1、如要申報固定資產退稅，請按〔Cancel〕取消勾稽審核後，") + CR +
                               B5(" 　回〔步驟二進項登錄〕或 〔步驟七申報書登錄〕修改。") + CR +
                               B5("2、如不申報固定資產退稅，請按〔Yes〕繼續執行勾稽審核，") + CR +
                               B5(" 　將由系統自動排除與T08檔勾稽審核。"))) {
                    result = "1";
                } else {
                    result = "0";
                    RenameAside(folder, ban, "T08");
                }
                stop = true;
            }
        } else {
            if (NewRound(static_cast<double>(b[23]) * gTax[5]) < b[114]) {
                result = "1";
            } else if (b[114] > 0) {
                if (hasT08) {
                    result = "1";
                } else {
                    result = "";
                    ShowMessage(B5("提醒您，『本期應退稅額114欄』＞0)") + CR +
                                B5("請留意是否有固定資產退稅資料要申報．"));
                }
            }
        }
    };
    for (const std::string& r : Records(folder, ban)) {
        if (stop) break;
        rec->SetPlainText(r);
        const TRtn b = InitTAX_RTN(*rec);
        if (m.PAID_MK == "2") {
            result = hasCredit2 && hasT08 ? "1" : "0";
        } else if (m.PAID_MK == "1") {
            if (F(*rec, "TOTAL_PAID_MK") != "1" || F(*rec, "FLG_TMS") != "5") continue;
            ruleR(b);
            if (result == "1" && !hasT08 && !stop)
                result = MessageDlg(Head(ban) + CR + B5("請再確認本期是否要申報固定資產退稅：") + CR + CR +
                                        B5("1、如需申報固定資產退稅，請按〔Yes〕") + CR +
                                        B5("2、如無需申報固定資產退稅，請按〔No〕"),
                                    mtConfirmation, mbYesNo, 0) == mrYes
                             ? "1"
                             : "0";
        } else {
            ruleR(b);
        }
    }
    return result;
}

int TdmVKRWD230::DataInBuySale(const std::string& t08, const std::vector<std::string>& txt) {
    auto at = [](std::string_view s, size_t from, size_t len) {
        return from - 1 >= s.size() ? std::string_view() : s.substr(from - 1, len);
    };
    const std::string_view ban = at(t08, 7, 8), losn = at(t08, 15, 9), ym = at(t08, 24, 5);
    const std::string_view no10 = at(t08, 31, 10), no14 = at(t08, 31, 14);
    const bool blankYm = vkr::TrimSpaces(ym).empty();
    for (size_t i = 0; i < txt.size(); ++i) {
        const std::string_view l = txt[i];
        if (at(l, 73, 1) != "2" || ban != at(l, 24, 8) || losn != at(l, 3, 9)) continue;
        const std::string_view fmt = at(l, 1, 2);
        if (fmt == "21" || fmt == "25" || fmt == "26") {
            if (ym == at(l, 19, 5) && no10 == at(l, 40, 10)) return static_cast<int>(i);
        } else if (fmt == "22" || fmt == "27") {
            if ((blankYm || ym == at(l, 19, 5)) && no10 == at(l, 40, 10)) return static_cast<int>(i);
        } else if (fmt == "28") {
            if (no14 == at(l, 36, 14)) return static_cast<int>(i);
        }
    }
    return -1;
}

std::string TdmVKRWD230::FnChkRTN46And47(const std::string& folder, const std::string& ban,
                                         const TBanRec& m) {
    const auto txt = vkr::ReadMediaLines(MediaPath(folder, ban + ".TXT"));
    const auto t08 = vkr::ReadMediaLines(MediaPath(folder, ban + ".T08"));
    double c22 = 0, cAMT = 0, cTAX = 0;
    for (const std::string& line : t08) {
        int len = 0;
        auto fa = FnGetFARRec(line, len, nullptr);
        const int k = DataInBuySale(line, txt);
        if (k < 0 || !fa) continue;
        const std::string& p = txt[k];
        const bool taxIncluded =
            Currency(vkr::CopyText(p, 50, 12)) > 0 && Currency(vkr::CopyText(p, 63, 10)) == 0;
        const std::string fmt = vkr::CopyText(p, 1, 2);
        const double amt = Currency(fa->FA_REF_AMT), tax = Currency(fa->FA_REF_TAX);
        if ((fmt == "22" || fmt == "27") && taxIncluded) {
            c22 += amt + tax;
        } else {
            cAMT += amt;
            cTAX += tax;
        }
    }
    const double taxPart = static_cast<double>(NewRound(c22 * 0.05 / 1.05));
    const double totalAmt = c22 - taxPart + cAMT, totalTax = taxPart + cTAX;
    int finding = 0;
    double A = 0, B = 0;
    auto rec = NewReturnRecord(".TET");
    for (const std::string& r : Records(folder, ban)) {
        rec->SetPlainText(r);
        const TRtn b = InitTAX_RTN(*rec);
        A = static_cast<double>(b[42] + b[46]);
        B = static_cast<double>(b[43] + b[47]);
        if (m.PAID_MK == "1" && F(*rec, "TOTAL_PAID_MK") != "2") continue;
        if (totalAmt > A && totalTax > B)
            finding = 1;
        else if (totalAmt <= A && totalTax > B)
            finding = 2;
        else if (totalAmt > A && totalTax <= B)
            finding = 3;
    }
    const std::string amtTxt = B5(" 固定資產退稅資料的內容摘要金額總計( ") + Money(totalAmt) +
                               B5(" )大於申報書(42+46)欄( ") + Money(A) + " )";
    const std::string taxTxt = B5("內容摘要稅額總計( ") + Money(totalTax) + B5(" )大於申報書(43+47)欄( ") +
                               Money(B) + " )" + B5("。");
    if (finding == 1) return amtTxt + B5("，") + CR + B5(" 及 ") + taxTxt;
    if (finding == 2) return B5(" 固定資產退稅資料的") + taxTxt;
    if (finding == 3) return amtTxt + B5("。");
    return std::string();
}

std::string TdmVKRWD230::FnTransT0528(const std::string& file) {
    if (vkr::ExistingFile(file).empty()) return file;
    auto lines = vkr::ReadMediaLines(file);
    if (lines.empty()) return std::string();
    bool any528 = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& l = lines[i];
        if (l.size() == 528) {
            any528 = true;
            break;
        }
        if (l.size() != 524) {
            Msg(B5("固定資產退稅資料檔(") + fs::path(file).filename().string() + B5(")第 ") +
                std::to_string(i + 1) + B5(" 筆資料長度有誤(應為528或524個字元)，請檢查檔案。"));
            return std::string();
        }
        l = l.substr(0, 40) + "    " + l.substr(40, 484);
    }
    if (any528) return file;
    const std::string dir = vkr::PrivateTempFolder() + "TMP/";
    fs::create_directories(dir);
    const std::string out = dir + fs::path(file).filename().string();
    vkr::MediaFileWriter w;
    w.Open(out);
    for (const std::string& l : lines)
        w.Write(l + "\r\n");
    w.Commit();
    return out;
}

bool TdmVKRWD230::FnChkRtnData64(const std::string& filter, const std::string& txtFile, std::int64_t box64) {
    double sums[8] = {0};
    const std::string f = vkr::TrimBlanks(filter);
    for (const std::string& l : vkr::ReadMediaLines(txtFile)) {
        if (!f.empty() && vkr::TrimBlanks(vkr::CopyText(l, 32, 8)) != f) continue;
        if (vkr::CopyText(l, 1, 2) != "38") continue;
        const std::string code = vkr::CopyText(l, 79, 1);
        if (code.size() == 1 && code[0] >= '1' && code[0] <= '7')
            sums[code[0] - '0'] += Currency(vkr::CopyText(l, 50, 12));
    }
    std::int64_t expected = 0;
    for (int k = 1; k <= 7; ++k)
        expected += NewRound(sums[k] * gTax[k]);
    return box64 == expected;
}

bool TdmVKRWD230::FnChkSpecByTET_Field58_Field84(const std::string& folder, const std::string& ban,
                                                 std::int64_t box58, std::int64_t box84) {
    if (!Exists(folder, ban + ".TXT")) return true;
    double sum5 = 0, sum6 = 0;
    for (const std::string& l : vkr::ReadMediaLines(MediaPath(folder, ban + ".TXT"))) {
        if (vkr::CopyText(l, 1, 2) != "37" || vkr::CopyText(l, 62, 1) != "1") continue;
        const std::string c = vkr::CopyText(l, 79, 1);
        if (c == "5") sum5 += Currency(vkr::CopyText(l, 50, 12));
        if (c == "6") sum6 += Currency(vkr::CopyText(l, 50, 12));
    }
    std::string finding;
    if (static_cast<double>(box58) != sum5)
        finding = "1" + B5(".銷項資料中，特種稅額稅率代號5的銷售金額合計數(") + Money(sum5) +
                  B5(")，需與404申報書的58欄位的金額(") + Money(static_cast<double>(box58)) + B5(")相符．");
    if (static_cast<double>(box84) != sum6)
        finding += (finding.empty() ? std::string() : CR + CR) + (finding.empty() ? "1" : "2") +
                   B5(".銷項資料中，特種稅額稅率代號6的銷售金額合計數(") + Money(sum6) +
                   B5(")，需與404申報書的84欄位的金額(") + Money(static_cast<double>(box84)) + B5(")相符．");
    if (finding.empty()) return true;
    Msg(FailHead(ban) + CR + finding);
    return false;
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
                while (F(*rec, "TOTAL_PAID_MK") != "2" && i + 1 < n)
                    rec->SetPlainText(recs[++i]);
            } else {
                DBStatData = GetStat(iType, gBranchBan, F(*rec, "TOTAL_PAID_MK") == "1");
            }
        }
        const std::string tpm = F(*rec, "TOTAL_PAID_MK");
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
                ok = NewRound(static_cast<double>(FileStatData[63]) * gTax[5]) >= FileStatData[64];
            }
            if (!ok) {
                RptData[164] = std::to_string(FileStatData[64]) + "*";
                RptData[64] = std::to_string(DBStatData[64]) + "*";
                hasError = true;
            }
        }
        if (hasError) PrintError230(*rec, RptData);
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
        if (hasError) ++batchHasError_;
        if (m.TOHEAD_MK == "N") break;
    }
    return batchHasError_ == 0;
}

// --- CheckData ----------------------------------------------------------------------------

TArrayString TdmVKRWD230::CheckData(const std::string& APath, const std::string& ABan, const TBanRec& m) {
    batchHasError_ = 0;
    usedRecord_.clear();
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
    const int iType = tp == "1" ? 1 : tp == "3" ? 3 : tp == "4" ? 4 : 0;
    const std::int64_t box58 = unSigned(F(*first, "FIP_NISP_S_AMT")),
                       box84 = unSigned(F(*first, "SP_BK_5_AMT"));
    // 3.
    if (iType == 4 && !FnChkSpecByTET_Field58_Field84(APath, ABan, box58, box84)) return {};
    // 4.
    const bool notNeedPS = NotNeedTxt(APath, ABan, m);
    // 5.
    GiDATA_TP = 999;
    bool chkResult = !returns_.CheckData(APath, ABan, &m);
    if (!chkResult && GiDATA_TP == 3 && (m.PAID_MK == "0" || m.PAID_MK == "1"))
        chkResult = !returns_.CheckDataT07(APath, ABan, &m);
    // 6.
    int chkDedu = 1;
    bool provisional = false;
    if (!chkResult) {
        chkDedu = CheckDedu(APath, ABan, m);
        if (chkDedu < 0)
            chkResult = true;
        else
            provisional = true;
    }
    const bool unitWithHead = m.PAID_MK == "2" && m.TOHEAD_MK == "Y";
    bool fromNoPS = false;
    // 7. no purchase/sale file
    if (notNeedPS) {
        if (chkResult) {
            Msg(B5("申報書檔[") + ABan + B5("]審核有誤."));
            return {};
        }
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
            goto build;
        }
        if (!CheckTOHEAD_MK(ABan)) {
            if (!Exists(APath, ABan + ".T02") && Exists(APath, ABan + ".TXT") &&
                SizeOf(MediaPath(APath, ABan + ".TXT")) > 0) {
                vkr::WriteMediaFile(vkr::JoinPath(APath, ABan + ".T02"), "");
            }
            provisional = true;
            goto build;
        }
        fromNoPS = true;
    }
    {
        // 8.
        if (!notNeedPS) {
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
        (void)fromNoPS;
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
    if (!provisional || chkResult) return {};
    // 23. the package list
    TArrayString list;
    list.push_back(MediaPath(APath, ABan + ".TET"));
    if (!notNeedPS) list.push_back(MediaPath(APath, ABan + ".TXT"));
    if (!notNeedPS && Exists(APath, ABan + ".T03")) {
        const std::string t03 = MediaPath(APath, ABan + ".T03");
        if (!ChkFileLength(t03, 168)) {
            Msg(Head(ABan) + B5("之汽車憑證資料檔(") + ABan +
                B5(".T03)長度有誤，無法打包申報，請釐正後重新轉出並審核。"));
            return {};
        }
        list.push_back(t03);
    }
    if (gNeedZTX) list.push_back(MediaPath(APath, ABan + ".T02"));
    if (chkDedu == 0) list.push_back(MediaPath(APath, ABan + ".T01"));
    list.push_back(gUpLoadPath + ABan + ".PAY");
    if (iType == 3 && Exists(APath, ABan + ".T07") && (m.PAID_MK == "0" || m.PAID_MK == "1"))
        list.push_back(MediaPath(APath, ABan + ".T07"));
    if ((sNeedFAR == "1" || sNeedFAR.empty()) && Exists(APath, ABan + ".T08")) {
        const std::string t08 = FnTransT0528(MediaPath(APath, ABan + ".T08"));
        if (t08.empty()) return {};
        list.push_back(t08);
    }
    if (Exists(APath, ABan + ".T09")) {
        const std::string paid = ApplyerColumn(ABan, "TOTAL_PAID_MK");
        const std::string toHead = vkr::UpperAscii(ApplyerColumn(ABan, "PS_TO_HEAD_MK"));
        if (paid == "0" || paid == "1" || (paid == "2" && toHead == "N"))
            list.push_back(MediaPath(APath, ABan + ".T09"));
    }
    list.resize(14);
    return list;
}

// --- the job ------------------------------------------------------------------------------------

void TdmVKRWD230::RunVkr230() {
    const TArrayString picked = PickMediaFiles(2, {"*.TET"}, B5("勾稽審核"));
    if (picked.size() < 2) return;
    const std::string folder = picked[0];
    try {
        const std::string failLog = NewFailureLogName();
        TArrayString ok, failed;
        for (size_t i = 1; i < picked.size(); ++i) {
            const std::string ban = picked[i];
            WaitCheck(B5("媒體檔[") + ban + B5("]審核中..."));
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
            if (rec->TOHEAD_MK == "Y") {
                TArrayString losn;
                bans = GetChildBanLosn(ban, losn);
            }
            if (!(rec->PAID_MK == "2" && rec->TOHEAD_MK == "Y") && !CheckTXTCnt(folder, bans))
                throw ERtnErr(B5("『進銷項媒體檔筆數與統計資料檔不符，請檢查釐正後，再行申報。』") + CR + CR +
                              B5("勾稽審核失敗可能為：進銷項資料審核後有重大異常，請釐正進銷項資料後重新進行"
                                 "「進銷項資料審核」。"));
            const TArrayString list = CheckData(folder, ban, *rec);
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
        throw;
    } catch (const std::exception& e) {
        const std::string msg = vkr::ExceptionMessage(e);
        ShowMessage(msg);
        WriteVkrLog(gLogFile, msg);
    }
}

} // namespace chk
