#include "entry/shell/vkrDM.h"

#include "Comm/VkrPeriod.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <regex>

namespace {

std::string TrimRight(const std::string& s) {
    return std::string(vkr::TrimSpaces(s, vkr::TrimEnds::Right));
}

std::string NoBlanks(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

bool In(const std::string& v, std::initializer_list<const char*> list) {
    for (const char* x : list)
        if (v == x) return true;
    return false;
}

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
    return IsDigit(c) || IsUpper(c) || (c >= 'a' && c <= 'z');
}

// A text of digits only as a number; false for anything else.
bool ReadDigits(const std::string& s, long long& v) {
    if (s.empty() || s.size() > 18) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    v = std::atoll(s.c_str());
    return true;
}

// A number or 0, as the date tests read their parts.
int NumberOr0(const std::string& s) {
    long long v = 0;
    return ReadDigits(s, v) ? static_cast<int>(v) : 0;
}

// A whole number (optionally signed) or 0.
long long WholeOr0(const std::string& s) {
    std::string t = vkr::TrimSpaces(s);
    long long v = 0;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        if (!ReadDigits(t.substr(1), v)) return 0;
        return t[0] == '-' ? -v : v;
    }
    return ReadDigits(t, v) ? v : 0;
}

// A money amount or 0.
double MoneyOr0(const std::string& s) {
    static const std::regex num(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)");
    std::string t = vkr::TrimSpaces(s);
    if (!std::regex_match(t, num)) return 0;
    return std::strtod(t.c_str(), nullptr);
}

std::string B(const char* utf8) {
    return vkr::B5(utf8);
}

} // namespace

// ---------------------------------------------------------------- zero-rate list

void TdmVKR::Validate(const std::string& FieldName, const std::string& ValueIn, const std::string& INVO_YM,
                      const std::string& FORMAT_CD, const std::string& EXPORT_MODE,
                      const std::string& PCTS_MODE, const std::string& BAN, std::string& Message) {
    Message.clear();
    const std::string v = vkr::TrimSpaces(ValueIn);
    const std::string& F = FORMAT_CD;
    const std::string& X = EXPORT_MODE;
    auto set = [&](const char* m) { Message = B(m); };

    if (FieldName == "INVO_TYPE") {
        std::string f = vkr::TrimSpaces(F);
        if (!f.empty() && !In(f, {"31", "32", "35", "36"})) set("[格式代號]資料錯誤,請重新輸入!");
    } else if (FieldName == "INVO_YM_X") {
        if (F == "36") {
            if (!v.empty()) set("\"開立年月\"應為空白！");
        } else if (In(F, {"31", "32", "35"}) && In(X, {"1", "2"})) {
            long long y = 0, m = 0;
            if (!Check_YYY_MM(v, BAN))
                set("[開立年月份]錯誤,請回原欄位修改");
            else if (!ReadDigits(SubStr(v, 4, 2), m) || !ReadDigits(SubStr(v, 1, 3), y) || m > 12 || y <= 0)
                set("[開立年月]資料錯誤,請重新輸入");
        }
    } else if (FieldName == "INVO_YM") {
        if (In(F, {"31", "32", "35"}) && In(X, {"4", "5", "6", "7"}) && !Check_YYY_MM(v, BAN))
            set("[開立年月份]錯誤,請回原欄位修改");
    } else if (FieldName == "INVO_TRACK_X") {
        if (!v.empty() && F == "36") set("\"發票字軌\"應為空白！");
    } else if (FieldName == "INVO_TRACK") {
        if (F != "36") {
            if (v.empty()) {
                if (In(X, {"4", "5", "6", "7"})) set("\"發票字軌\" 為空白！");
            } else if (!Verify_INVOWORD(v, INVO_YM, vkr::TrimSpaces(F))) {
                // No track of the format at all: the code data lacks them.
                Message = MissingTracksMessage(F);
                if (Message.empty()) set("發票字軌有誤！");
            }
        }
    } else if (FieldName == "INVO_NO_X") {
        if (F == "36") {
            if (!v.empty()) set("\"發票號碼\"應為空白！");
        } else if (!v.empty() && !ValidInvoiceNo(SubStr(v, 3, 8))) {
            set("(ERR2321) \"發票號碼\"需為 8 位數字!");
        }
    } else if (FieldName == "INVO_NO") {
        if (v.empty() && F != "36" && In(X, {"4", "5", "6", "7"})) set("\"發票號碼\"不可為空白！");
    } else if (FieldName == "BUYER_NAME_X") {
        if (v.empty()) set("\"買受人名稱\"不可為空白！");
    } else if (FieldName == "BUYER_BAN") {
        if (!v.empty() && !Verify_Ban(v))
            set("\"買受人統一編號\"格式有誤！");
        else if (v.empty() && X == "4")
            set("\"買受人統一編號\"不可空白！");
        else if (!v.empty() && In(X, {"1", "2", "3"}))
            set("\"買受人統一編號\"應為空白!");
    } else if (FieldName == "EXPORT_MODE") {
        if (!In(v, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}))
            set("\"適用零稅率規定\"資料錯誤,請重新輸入！");
        else if (F == "36" && In(v, {"4", "6", "7"}))
            set("\"適用零稅率規定\"資料錯誤,請重新輸入！");
        else if (v == "8" && F != "31" && F != "36")
            set("\"適用零稅率規定\"發票格式代號錯誤,請重新輸入！");
        else if (v == "9" && F != "31")
            set("\"適用零稅率規定\"發票格式代號錯誤,請重新輸入！");
    } else if (FieldName == "PCTS_MODE") {
        if (v != "1" && v != "2")
            set("\"通關方式\"資料錯誤,請重新輸入！");
        else if (In(X, {"8", "9"}) && PCTS_MODE != "1")
            set("\"通關方式\"資料錯誤,請重新輸入！");
    } else if (FieldName == "BILL_OF_SIGHT_TP") {
        if (PCTS_MODE == "2" && In(X, {"1", "4", "7", "2"})) {
            if (v.empty())
                set("\"報單類別\"不可為空白！");
            else if (v.size() != 2)
                set("\"報單類別\" 長度必須為二碼！");
            else if (!IsUpper(v[0]))
                set("\"報單類別\" 第一位必須是大寫英文");
            else if (!IsDigit(v[1]))
                set("\"報單類別\" 第二位必須是數字");
        } else if (!v.empty()) {
            set("\"報單類別\" 應為空白！");
        }
    } else if (FieldName == "BILL_OF_SIGHT_NO_X") {
        if (PCTS_MODE == "1" && !v.empty()) set("\"報單號碼\" 應為空白！");
    } else if (FieldName == "BILL_OF_SIGHT_NO") {
        if (PCTS_MODE == "2" && In(X, {"1", "4", "7", "2"})) {
            if (v.empty()) {
                set("\"報單號碼\"不可為空白！");
            } else {
                static const char* const kLater[] = {"七", "八", "九", "十", "十一", "十二", "十三", "十四"};
                for (size_t p = 0; p < 14; ++p) {
                    char c = p < v.size() ? v[p] : '\0';
                    bool ok;
                    if (p < 2)
                        ok = IsUpper(c);
                    else if (p == 2)
                        ok = IsUpper(c) || c == ' ';
                    else if (p == 3)
                        ok = IsUpper(c) || IsDigit(c) || c == ' ';
                    else if (p < 6)
                        ok = IsDigit(c);
                    else
                        ok = IsUpper(c) || IsDigit(c);
                    if (ok) continue;
                    if (p < 2)
                        set("\"報單號碼\"第一,二位必須是大寫英文");
                    else if (p == 2)
                        set("\"報單號碼\"第三位必須是大寫英文或空白");
                    else if (p == 3)
                        set("\"報單號碼\"第四位必須是大寫英文、空白或數字");
                    else if (p == 4)
                        set("\"\"報單號碼\"第五位，報單年度\"必須是數字");
                    else if (p == 5)
                        set("\"\"報單號碼\"第六位，報單年度\"必須是數字");
                    else
                        Message = B("\"報單號碼\"第") + B(kLater[p - 6]) + B("位必須是大寫英文或數字");
                    break;
                }
            }
        } else if ((PCTS_MODE == "2" || PCTS_MODE == "1") && !v.empty()) {
            set("\"報單號碼\"應為空白！");
        }
    } else if (FieldName == "CERT_DOCU_NO") {
        if (PCTS_MODE == "1") {
            if (v.size() > 14)
                set("\"證明文件號碼\"長度不可大於14！");
            else if (v.empty())
                set("\"證明文件號碼\" 不可為空白！");
        }
    } else if (FieldName == "CERT_DOCU_NM") {
        if (PCTS_MODE == "1") {
            if (v.size() > 24)
                set("\"證明文件名稱\"長度不可大於24！");
            else if (v.empty())
                set("\"證明文件名稱\" 不可為空白！");
        }
    } else if (FieldName == "FGN_EXCH_DATE_X") {
        long long m = 0, d = 0;
        if (v.empty()) {
            if (!In(X, {"4", "8", "9"})) set("\"輸出或結匯日\"不可為空白！");
        } else if (v.size() != 7) {
            set("\"輸出或結匯日\"長度不可不等於7！");
        } else if (!ReadDigits(v.substr(3, 2), m) || !ReadDigits(v.substr(5, 2), d) || m > 12 || d > 31) {
            set("\"輸出或結匯日\"資料錯誤,請重新輸入！");
        } else if (!Check_YYY_MM(v.substr(0, 5), BAN)) {
            set("\"輸出或結匯日\"不在所屬年月之範圍！");
        }
    } else if (FieldName == "ZTX_S_AMT_X") {
        static const std::regex num(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)");
        if (v.empty())
            set("\"金額\"不可為空白！");
        else if (!std::regex_match(v, num))
            set("\"金額\"資料含有不是數字型態的資料！");
        else if (vkr::FloatText15(std::strtod(v.c_str(), nullptr)).size() > 12)
            set("\"金額\"長度不可大於12！");
        else if (v.find('.') != std::string::npos)
            set("\"金額\"須為整數，不可有小數點！");
    }
}

std::string TdmVKR::AddEmptyChar(const std::string& SourrStr, int StrLen, const std::string& chr,
                                 const std::string& FB) {
    std::string s = SourrStr;
    if (static_cast<int>(vkr::TrimSpaces(SourrStr).size()) >= StrLen || chr.empty()) return s;
    while (static_cast<int>(s.size()) < StrLen)
        s = FB == "F" ? chr + s : s + chr;
    return s;
}

bool TdmVKR::ValidateDate(const std::string& vDateStr, int YearLength) {
    std::string t = vkr::TrimSpaces(vDateStr);
    if (t.empty() || YearLength < 1) return false;
    long long y = 0, m = 0, d = 0;
    size_t yl = static_cast<size_t>(YearLength);
    if (t.size() < yl + 4 || !ReadDigits(t.substr(0, yl), y) || !ReadDigits(t.substr(yl, 2), m) ||
        !ReadDigits(t.substr(yl + 2, 2), d))
        return false;
    if (YearLength <= 3) y += 1911;
    return ChkDateAC(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

// ---------------------------------------------------------------- fixed-asset refund list

void TdmVKR::FixAssetsValidate(const std::string& FieldName, const std::string& ValueIn,
                               const std::string& INVO_YM, const std::string& INVO_TRACK_NO,
                               const std::string& FORMAT_CD, const std::string& BAN,
                               const std::string& OTH_VOUCH_NO, const std::string& CS_COLL_VAT_NO,
                               const std::string& FIXED_ASSETS_AMT, const std::string& FIXED_ASSETS_TAX,
                               std::string& Message) {
    Message.clear();
    std::unique_ptr<TBanRec> rec = GetBanRec(BAN);
    const std::string v = vkr::TrimSpaces(ValueIn);
    const std::string& F = FORMAT_CD;
    auto set = [&](const char* m) { Message = B(m); };
    bool trackNeeded =
        In(F, {"21", "25", "26"}) || (In(F, {"22", "27"}) && !vkr::TrimSpaces(INVO_TRACK_NO).empty());

    if (FieldName == "CROSS_FIELD_1_X") {
        if (In(F, {"21", "25", "26"}) && vkr::TrimSpaces(INVO_TRACK_NO).empty())
            set("[發票字軌號碼]不可為空白！");
        else if (In(F, {"22", "27"}) && vkr::TrimSpaces(INVO_TRACK_NO).empty() &&
                 vkr::TrimSpaces(OTH_VOUCH_NO).empty())
            set("[發票號碼],[其他憑證] 請擇一輸入！");
        else if (F == "28" && vkr::TrimSpaces(CS_COLL_VAT_NO).empty())
            set("[海關代徵營業稅繳納證號碼]不可為空白！");
    } else if (FieldName == "INVO_YMD_X") {
        if (NoBlanks(v).size() < 7) {
            set("[開立年月日]的內容不可有空白!\r\r( 日期格式為年(3位)+月(2位)+日(2位), 不足位者左補０ )");
        } else if (!CheckACDate(NumberOr0(SubStr(v, 1, 3)) + 1911, NumberOr0(SubStr(v, 4, 2)),
                                NumberOr0(SubStr(v, 6, 2)))) {
            set("[開立年月日]的內容錯誤!");
        } else if (!rec) {
            // The age test needs the taxpayer's filing mode.
            Message = GetError("ERR2003");
        } else if (OldYM(gDATAYM, LPad(SubStr(v, 1, 5), 5, "0"), rec->APPY_MK, "") != 0) {
            set("[開立年月日]錯誤! 因為超過10年期限. ");
        }
    } else if (FieldName == "INVO_TRACK") {
        if (trackNeeded) {
            if (v.empty())
                set("[發票字軌]不可為空白！");
            else if (!Verify_INVOWORD(v, INVO_YM, vkr::TrimSpaces(F))) {
                // No track of the format at all: the code data lacks them.
                Message = MissingTracksMessage(F);
                if (Message.empty()) set("[發票字軌]有誤！");
            }
        }
    } else if (FieldName == "INVO_TRACK_X") {
        bool need = In(F, {"21", "25", "26"}) ||
                    (In(F, {"22", "27"}) && !vkr::TrimSpaces(SubStr(INVO_TRACK_NO, 3, 8)).empty());
        if (need && v.empty()) set("[發票字軌]不可為空白！");
    } else if (FieldName == "INVO_NO_X") {
        if (trackNeeded) {
            if (!SpaceOrZero(OTH_VOUCH_NO))
                set("若已輸入發票字軌號碼,則[其他憑證]須為空白!");
            else if (v.empty())
                set("[發票號碼]不可為空白！");
            else if (!ValidInvoiceNo(v))
                set("[發票號碼]需為 8 位數字!");
        }
    } else if (FieldName == "CS_COLL_VAT_NO_X") {
        if (F == "28") {
            std::string c = TrimRight(CS_COLL_VAT_NO);
            std::string t = vkr::TrimSpaces(CS_COLL_VAT_NO);
            bool alnum = true;
            for (char ch : t)
                if (!IsAlnum(ch)) alnum = false;
            if (t.size() < 4)
                set("[海關代徵營業稅繳納證號碼]長度有誤!");
            else if (c.find(' ') != std::string::npos)
                set("[海關代徵營業稅繳納證號碼]不能有空白!");
            else if (c.size() >= 3 && c[2] == '1')
                set("[海關代徵營業稅繳納證號碼]第三位不可為1!");
            else if (t.size() != 14)
                set("[海關代徵營業稅繳納證號碼]長度有誤!");
            else if (!alnum)
                set("[海關代徵營業稅繳納證號碼]只能為半形之英文或數字!");
        }
    } else if (FieldName == "OTH_VOUCH_NO_X") {
        std::string o = vkr::TrimSpaces(OTH_VOUCH_NO);
        if (In(F, {"22", "27"}) && !o.empty()) {
            bool bad = o.size() >= 2 && IsUpper(o[0]) && IsUpper(o[1]);
            for (char ch : o)
                if (!IsAlnum(ch)) bad = true;
            if (bad) set("[其他憑證號碼]只能為半形之英文或數字!");
        }
    } else if (FieldName == "FIXED_ASSETS_NM_X") {
        if (v.empty()) set("[內容摘要名稱]不可為空白！");
    } else if (FieldName == "FIXED_ASSETS_QTY_X" || FieldName == "FIXED_ASSETS_AMT_X" ||
               FieldName == "FIXED_ASSETS_TAX_X") {
        const char* label = FieldName == "FIXED_ASSETS_QTY_X"   ? "[內容摘要數量]"
                            : FieldName == "FIXED_ASSETS_AMT_X" ? "[內容摘要金額]"
                                                                : "[內容摘要稅額]";
        bool digits = true;
        for (char ch : v)
            if (!IsDigit(ch)) digits = false;
        size_t nz = v.find_first_not_of('0');
        size_t significant = nz == std::string::npos ? 0 : v.size() - nz;
        if (v.empty())
            Message = B(label) + B("不可為空白！");
        else if (!digits)
            Message = B(label) + B("資料含有非數字型態的資料！");
        else if (significant > 12)
            Message = B(label) + B("長度不可大於12！");
    } else if (FieldName == "FIXED_AMT_TAX_X" || FieldName == "FIXED_AMT_TAX_C") {
        if (!vkr::TrimSpaces(F).empty()) {
            int r = Valid_MainTax(F, "1", false, static_cast<double>(WholeOr0(FIXED_ASSETS_AMT)),
                                  static_cast<double>(WholeOr0(FIXED_ASSETS_TAX)), ::GetTaxRate("1", ""));
            if (r != 0) {
                if (FieldName == "FIXED_AMT_TAX_C" || !Show_Error(r)) Message = "canNotSave";
            }
        }
    } else if (FieldName == "FIXED_ASSETS_USE_X") {
        if (v.empty()) set("[用途]不可為空白！");
    }
}

void PdSetValue_T08_AMTandTAX(double& PcAMT, double& PcTAX, const std::string& PsFORMAT_CD) {
    if ((PsFORMAT_CD == "22" || PsFORMAT_CD == "27") && PcAMT > 0 && PcTAX == 0) {
        double tax = static_cast<double>(NewRound(PcAMT / 1.05 * 0.05));
        PcTAX = tax;
        PcAMT = PcAMT - tax;
    }
}

namespace {

struct FarLayout {
    int trackLen;
    int nm, qty, amt, tax; // 1-based starts
};
const FarLayout kLayout528{14, 45, 195, 207, 219};
const FarLayout kLayout524{10, 41, 191, 203, 215};

std::string Cap(const std::string& s, size_t n) {
    return s.size() > n ? s.substr(0, n) : s;
}

std::string KeyOf(const std::string& rec, const FarLayout& l) {
    return SubStr(rec, 1, 14) + SubStr(rec, 31, l.trackLen);
}

} // namespace

std::unique_ptr<TFARRec528> FnGetFARRec(const std::string& sRec, int& PiRecLen,
                                        const std::vector<std::string>* stlRec) {
    auto r = std::make_unique<TFARRec528>();
    const FarLayout* l = nullptr;
    if (sRec.size() == 528)
        l = &kLayout528;
    else if (sRec.size() == 524)
        l = &kLayout524;
    if (!l) {
        PiRecLen = 0;
        return r;
    }
    PiRecLen = static_cast<int>(sRec.size());
    r->BL_YR = SubStr(sRec, 1, 3);
    r->BL_MM = SubStr(sRec, 4, 2);
    r->HSN_CD = SubStr(sRec, 6, 1);
    r->BAN = SubStr(sRec, 7, 8);
    r->VAT_LOSN_X9 = SubStr(sRec, 15, 9);
    r->INVO_DATE = SubStr(sRec, 24, 7);
    r->INVO_TRACK_NO = SubStr(sRec, 31, l->trackLen);
    r->FA_REF_NM = SubStr(sRec, l->nm, 150);
    r->FA_REF_QTY = SubStr(sRec, l->qty, 12);
    std::int64_t amt = unSigned(SubStr(sRec, l->amt, 12));
    std::int64_t tax = unSigned(SubStr(sRec, l->tax, 10));
    r->FA_REF_AMT_Singl = Cap(std::to_string(amt), 12);
    r->FA_REF_TAX_Singl = Cap(std::to_string(tax), 10);
    if (stlRec) {
        std::string key = KeyOf(sRec, *l);
        std::int64_t sa = 0, st = 0;
        for (const auto& line : *stlRec)
            if (KeyOf(line, *l) == key) {
                sa += unSigned(SubStr(line, l->amt, 12));
                st += unSigned(SubStr(line, l->tax, 10));
            }
        amt = sa;
        tax = st;
    }
    r->FA_REF_AMT = Cap(std::to_string(amt), 12);
    r->FA_REF_TAX = Cap(std::to_string(tax), 10);
    return r;
}

// ---------------------------------------------------------------- court-auction evidence

void TdmVKR::AUCValidate(const std::string& FieldName, const std::string& ValueIn, const std::string&,
                         std::string& Message) {
    Message.clear();
    const std::string v = vkr::TrimSpaces(ValueIn);
    auto set = [&](const char* m) { Message = B(m); };
    auto validDate = [&]() {
        return CheckACDate(NumberOr0(SubStr(v, 1, 3)) + 1911, NumberOr0(SubStr(v, 4, 2)),
                           NumberOr0(SubStr(v, 6, 2)));
    };

    if (FieldName == "CB_NO_2_X") {
        if (NoBlanks(v).size() < 3)
            set("[年度]的內容不可有空白!\r\r( 格式為民國年(3位), 不足位者左補０ )");
        else if (v == "000")
            set("[年度]的內容錯誤!");
        else if (SubStr(v, 1, 3) > SubStr(gDATAYM, 1, 3))
            set("[年度]不得大於資料所屬年月!");
    } else if (FieldName == "OWNER_BAN_X") {
        if (v.empty())
            set("[原物主統一編號]的內容不可有空白!");
        else if (!Verify_Ban(v))
            set("[原物主統一編號]的邏輯錯誤!");
    } else if (FieldName == "AUC_DATE_X") {
        if (NoBlanks(v).size() < 7)
            set("[拍定或承受日期]的內容不可有空白!\r\r( 日期格式為年(3位)+月(2位)+日(2位), 不足位者左補０ )");
        else if (!validDate())
            set("[拍定或承受日期]的內容錯誤!");
        else if (SubStr(v, 1, 5) > gDATAYM)
            set("[拍定或承受日期]不得大於資料所屬年月!");
    } else if (FieldName == "CERT_DATE_X") {
        if (NoBlanks(v).size() < 7) {
            set("[證（明）書發文日期]的內容不可有空白!\r\r( 日期格式為年(3位)+月(2位)+日(2位), "
                "不足位者左補０ )");
        } else if (!validDate()) {
            set("[證（明）書發文日期]的內容錯誤!");
        } else {
            std::string r = FnChkAUC_And_CERT_DATE(gDATAYM, v, gApplyByMonth);
            if (r == "1")
                set("[證(明)書發文日期]期別應小於或等於申報期別!");
            else if (r == "3")
                set("[證(明)書發文日期]應在101年12月21日(含當日)以後!");
            else if (r == "2")
                set("[證(明)書發文日期]已超過10年請求權期間!");
        }
    } else if (FieldName == "AUC_AND_CERT_DATE_X") {
        if (SubStr(v, 1, 7) > SubStr(v, 9, 7)) set("[證(明)書發文日期]不得小於[拍定或承受日期]!");
    }
}

std::string FnCalPRS_TAX(const std::string& PsAUC_AMT) {
    double amt = MoneyOr0(PsAUC_AMT);
    return std::to_string(NewRound(amt / 1.05 * 0.05));
}

std::string FnCalPRS_AMT(const std::string& PsAUC_AMT, const std::string& PsPRS_TAX) {
    long long r = WholeOr0(PsAUC_AMT) - WholeOr0(PsPRS_TAX);
    return r < 0 ? "0" : std::to_string(r);
}

std::string TdmVKR::FnChkPRS_Tax(const std::string& sAUC_AMT, const std::string& sInpPRS_TAX) {
    double expected = vkr::StrToFloat(FnCalPRS_TAX(sAUC_AMT));
    if (std::fabs(MoneyOr0(sInpPRS_TAX) - expected) > 1)
        return B("輸入的[得扣抵進項稅額]有誤!\r與實際按公式計算出的金額,誤差不可大於1元!");
    return {};
}

void TdmVKR::FnChkPRS_Tax(const std::string& sAUC_AMT, const std::string&, std::string& message,
                          const std::string& sInpPRS_TAX) {
    message = FnChkPRS_Tax(sAUC_AMT, sInpPRS_TAX);
}

std::string TdmVKR::FnCalPRS_AMT(const std::string& auctionAmount, const std::string& tax) {
    return ::FnCalPRS_AMT(auctionAmount, tax);
}
