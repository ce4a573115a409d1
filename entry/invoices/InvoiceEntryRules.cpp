#include "entry/invoices/InvoiceEntryRules.h"

#include "Comm/VkrCommonText.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <cstdlib>

namespace vkr {

namespace {

std::string Trimmed(const std::string& s) {
    return TrimControlChars(s);
}

bool In(const std::string& v, std::initializer_list<const char*> list) {
    for (const char* s : list)
        if (v == s) return true;
    return false;
}

// The value of an all-digit text; def for anything else.
std::int64_t Digits(const std::string& s, std::int64_t def) {
    if (s.empty() || s.size() > 18) return def;
    for (unsigned char c : s)
        if (c < '0' || c > '9') return def;
    return std::strtoll(s.c_str(), nullptr, 10);
}

const std::string& Forcing() {
    static const std::string t = B5("輸入資料有誤,是否強迫存檔?");
    return t;
}
const std::string& Stopping() {
    static const std::string t = B5("輸入資料有誤");
    return t;
}

ErrorRule Make(const std::string& label, bool forceable, const std::string& focus) {
    ErrorRule r;
    r.label = label;
    r.forceable = forceable;
    r.text = label + (forceable ? Forcing() : Stopping());
    r.focus = focus;
    return r;
}

struct LabelFocus {
    const char* label; // UTF-8, "" none
    const char* focus; // "" none
};

} // namespace

bool CodeListed(const std::vector<CodeEntry>& list, const std::string& code) {
    for (const auto& e : list)
        if (e.id == code) return true;
    return false;
}

// --- purchases -----------------------------------------------------------------

bool PurchaseOffersTrackList(const CodeEntry& chosen) {
    return !(chosen.id == "25" && Trimmed(chosen.mark) == kNoTrackListMark);
}

PurchaseLayout PurchaseFormatLayout(const std::string& id, const std::string& issueYM, bool summaryChecked) {
    PurchaseLayout l;
    const bool customs = id == "28" || id == "29";
    l.otherCaption = B5("其他憑證");
    if (customs) {
        l.track = false;
        l.sellerBan = false;
        l.customsNo = true;
        l.amountCaption = B5("營業稅稅基");
    } else {
        l.amountCaption = B5("銷售金額");
    }
    if (In(id, {"21", "23", "24", "25"})) {
        l.summaryBox = l.sharingBox = id == "25";
        if (id == "24") l.otherVoucher = true;
        if ((id == "23" || id == "25") && issueYM >= "10501") {
            l.otherVoucher = l.otherIsCarrier = true;
            l.otherCaption = B5("公用事業載具流水號");
        }
    } else if (id == "22" || id == "27") {
        l.summaryBox = l.otherVoucher = true;
    } else if (!customs) {
        l.summaryBox = true; // 26 or no code
    }
    if (id == "26" || id == "27") {
        l.summaryChecked = true;
        l.summaryEnabled = false;
    } else {
        l.summaryChecked = l.summaryBox && summaryChecked;
    }
    if (!customs) {
        l.summaryCount = l.summaryChecked;
        l.sellerBan = !l.summaryChecked;
    }
    if (id == "22" && l.summaryChecked) l.track = false;
    return l;
}

std::string PurchaseExplanation(const std::string& id, bool summary, bool sharing) {
    if (id == "22")
        return summary
                   ? B5("依商業會計法第40條及使用電子計算機處理帳務之營業人，經Velmora核定進項載有稅額之其"
                        "他憑證，可向所在地稽徵機關申請核准後，依傳票帳載金額建檔。")
                   : std::string();
    if (id == "25") {
        if (summary)
            return B5("每張稅額伍佰元以下之進項三聯式收銀機統一發票及\r一般稅額計算之電子發票，可按月彙總登錄"
                      "。\r屬分攤資料者，應登錄分攤註記，不適用彙總登錄。");
        if (sharing)
            return B5(
                "依加值型及非加值型營業稅法施行細則第三十八條規\r定，須與他人共同分攤之水、電、瓦斯等費用"
                "之進項\r資料，應登錄分攤註記，不適用彙總登錄之規定。");
        return {};
    }
    if (id == "26") return B5("每張稅額伍佰元以下之進項三聯式、電子計算機統一發票，可按月分類彙總登錄。");
    if (id == "27")
        return B5("每張稅額伍佰元以下之進項二聯式收銀機統一發票、載有稅額之其他憑證，可按月分類彙總登錄。");
    if (id == "28") return B5("應填入繳納證銀行收款日期之所屬期(月)份。");
    return {};
}

std::vector<std::string> PurchaseHints(const std::string& id, const std::string& issueYM) {
    std::vector<std::string> out;
    if (id == "22") {
        out.push_back(
            B5("1.104年12月31日以前載有買受人名稱、地址及統一編號之水、電、瓦斯等公用事業開立之「收據扣抵"
               "聯」，申報格式為「22」。"));
        out.push_back(
            B5("2.105年1月1日以後公用事業「電子發票證明聯」、「已繳納之繳費通知單」或「已繳費憑證」，申報"
               "格式為「25」。"));
    }
    if ((id == "23" || id == "25") && issueYM >= "10501")
        out.push_back(id == "23"
                          ? B5("如申報屬公用事業開立電子發票之進貨退出或折讓證明單，請依證明單所載發票字軌號"
                               "碼或載具流水號登錄。")
                          : B5("如申報屬公用事業開立之進項電子發票，其發票字軌號碼得以公用事業產製帳單抬頭為"
                               "105年1月以後已繳納之繳費通知單或已繳費憑證之載具流水號替代登錄，請於「發票字"
                               "軌號碼」與「公用事業載具流水號」欄位擇一登錄。"));
    if (id == "25" && issueYM >= "10501") {
        out.push_back(B5("如選擇登錄載具流水號，　　　　請登錄載具號碼前5位之　　　。"));
        out.push_back(B5("開立年月　　　　　　　　　　 年期別。"));
    }
    return out;
}

std::string PurchaseMark(bool summary, bool sharing) {
    return summary ? "A" : sharing ? "B" : "";
}

ErrorRule PurchaseErrorRule(int code, const PurchaseErrorContext& ctx) {
    // Labels by the magnitude of the code, with the field of its focus; the
    // kinds of the forceable codes follow below.
    static const LabelFocus table[51] = {
        {"", ""},
        {"[格式代號]", fld::FORMAT_CD},
        {"[稅籍編號]", ""},
        {"", ""},
        {"[開立年月份]", fld::DATA_YYMM_X5},
        {"[買受人統編]", ""},
        {"[發票迄號]", ""},
        {"[銷售人統編]", fld::SELLER_BAN},
        {"[彙總張數]", fld::SUMY_COPY},
        {"[發票字軌]", fld::INVO_TRACK},
        {"[發票字軌號碼]", fld::INVO_B_NO},
        {"[其他憑證]", fld::OTH_VOUCH_NO},
        {"[營業稅額]", fld::BUSI_TAX_N10},
        {"[課稅別]", fld::LEVY_TP},
        {"[營業稅額]", fld::BUSI_TAX_N10},
        {"[扣抵代號]", fld::CREDIT_DED_CD},
        {"[特種稅額稅率]", ""},
        {"[彙加註記]", fld::SUMY_MK},
        {"[通關方式]", ""},
        {"", ""},
        {"[海關代徵營業稅繳納證號碼資料格式]", fld::CS_COLL_VAT_NO},
        {"[發票號碼與其他憑證擇其一輸入]", ""}, // focus by the format, below
        {"[其他憑證資料未輸入]", ""},
        {"[平均營業稅應不大於500元]", fld::BUSI_TAX_N10},
        {"[發票號碼重覆]", ""},
        {"", ""},
        {"[課稅別]", fld::LEVY_TP},
        {"", fld::OTH_VOUCH_NO},
        {"[營業稅稅基]", fld::SALE_AMT_N12},
        {"[稅額]", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"[稅額誤差在壹元以內]", ""},
        {"[海關代徵營業稅繳納證號碼]", fld::CS_COLL_VAT_NO},
        {"", ""},
        {"", ""},
        {"[稅額誤差在10元以內]", fld::BUSI_TAX_N10},
        {"", ""},
        {"[公用事業載具流水號]", ""},
        {"[發票號碼與公用事業載具流水號擇其一輸入]", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
    };
    const int n = std::abs(code);
    std::string label, focus;
    if (n <= 50) {
        label = B5(table[n].label);
        focus = table[n].focus;
    }
    if (n == 21) focus = ctx.format == "22" && ctx.summary ? fld::OTH_VOUCH_NO : fld::INVO_TRACK;
    bool forceable = false;
    switch (n) {
    case 7: {
        const std::string s = Trimmed(ctx.sellerBan);
        forceable = !(In(ctx.format, {"21", "23", "25"}) && (s.empty() || s == "00000000"));
        break;
    }
    case 9:
        forceable = !Trimmed(ctx.track).empty();
        break;
    case 11:
    case 12:
    case 28:
    case 35:
    case 36:
    case 39:
        forceable = true;
        break;
    case 15:
        forceable = Trimmed(ctx.deductionCode).empty() && ctx.sysDate.substr(0, 3) < "095";
        break;
    default:
        break;
    }
    ErrorRule r = Make(label, forceable, code < 0 ? focus : std::string());
    if (n == 39) r.text = label + B5("請檢視輸入資料,是否強迫存檔?");
    if (n == 4)
        r.text = label +
                 B5("輸入資料有誤．\r\r請確認該進項憑證是否已超過提出申報扣抵年限。(營業稅法施行細則29條)");
    return r;
}

// --- sales -------------------------------------------------------------------------

SaleLayout SaleFormatLayout(const std::string& id, bool summaryChecked, const std::string& levyType) {
    SaleLayout l;
    const bool known = id.size() == 2 && id[0] == '3' && id[1] >= '1' && id[1] <= '8';
    if (!known) return l;
    l.summaryBox = In(id, {"31", "32", "35", "36"});
    const bool mk = l.summaryBox && summaryChecked;
    l.buyerBan = id != "32";
    l.track = id != "36";
    l.otherVoucher = In(id, {"34", "36", "37", "38"});
    l.tax = !In(id, {"32", "37", "38"});
    l.spRate = (id == "37" || id == "38") && levyType == "1";
    if (mk) {
        if (id != "36") {
            l.buyerBan = false;
            l.endNo = true;
            l.tax = false;
        } else {
            l.tax = true;
        }
    }
    l.customsMode = id != "33" && id != "34" && levyType == "2";
    return l;
}

std::array<std::string, 4> SaleTrackInvoiceTypes(const std::string& id, const std::string& description) {
    auto is = [&](const char* d) { return description == B5(d); };
    if (id == "31" && is("銷項三聯式")) return {"1", "", "", ""};
    if (id == "31" && is("銷項電子計算機統一發票")) return {"5", "", "", ""};
    if (id == "32" && is("銷項二聯式")) return {"2", "", "", ""};
    if (id == "32" && is("銷項二聯式收銀機統一發票")) return {"3", "", "", ""};
    if (id == "33") return {"1", "5", "6", "7"};
    if (id == "34") return {"2", "3", "", ""};
    if (id == "35" && is("銷項三聯式收銀機統一發票")) return {"6", "", "", ""};
    if (id == "35" && is("銷項一般稅額計算之電子發票")) return {"7", "", "", ""};
    if (id == "37" || id == "38") return {"4", "8", "", ""};
    return {"", "", "", ""};
}

std::string SaleVariantForInvoiceType(const std::string& id, const std::string& type) {
    if (id == "31" && type == "5") return B5("銷項電子計算機統一發票");
    if (id == "32" && type == "3") return B5("銷項二聯式收銀機統一發票");
    if (id == "35" && type == "7") return B5("銷項一般稅額計算之電子發票");
    return {};
}

std::string SaleExplanation(const std::string& id, const std::string& description, bool summary) {
    if (!summary) return {};
    const std::string t31 =
        B5("電子計算機或三聯式收銀機統一發票開立予非營業人之連續發票號碼銷項資料准予彙加申報。");
    if (id == "31") return t31;
    if (id == "32") return B5("二聯式收銀機統一發票銷項資料可依人工填寫明細表方式申報。");
    if (id == "35")
        return description == B5("銷項一般稅額計算之電子發票")
                   ? B5("一般稅額計算之電子發票開立予非營業人之連續發票號碼銷項資料准予彙加申報。")
                   : t31;
    if (id == "36") return B5("銷項免用統一發票可按月彙總登錄");
    return {};
}

ErrorRule SaleErrorRule(int code, const std::string& levyType, const std::string& track) {
    static const LabelFocus table[36] = {
        {"", ""},
        {"[格式代號]", fld::FORMAT_CD},
        {"[稅籍編號]", ""},
        {"", ""},
        {"[開立年月份]", fld::DATA_YYMM_X5},
        {"[買受人統編]", fld::BUYER_BAN},
        {"[發票迄號]", fld::INVO_E_NO},
        {"[銷售人統編]", ""},
        {"[彙總張數]", ""},
        {"[發票字軌]", fld::INVO_TRACK},
        {"[發票字軌號碼]", fld::INVO_B_NO},
        {"[其他憑證]", fld::OTH_VOUCH_NO},
        {"[營業稅額]", fld::BUSI_TAX_N10},
        {"[課稅別]", fld::LEVY_TP},
        {"[稅率]", fld::BUSI_TAX_N10},
        {"[扣抵代號]", ""},
        {"[特種稅額稅率]", fld::SP_TAX_RATE},
        {"[彙加註記]", fld::SUMY_MK},
        {"[通關方式]", fld::PCTS_MODE},
        {"[發票訖號]", ""},
        {"", ""},
        {"", ""},
        {"[發票號碼與其他憑證擇其一輸入]", fld::INVO_TRACK},
        {"[平均營業稅應不大於500元]", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"", ""},
        {"[銷售金額]", fld::SALE_AMT_N12},
        {"[稅額]", fld::BUSI_TAX_N10},
        {"[30]", ""},
        {"[31]", ""},
        {"[32]", ""},
        {"[33]", ""},
        {"[34]", ""},
        {"[稅額誤差在壹元以內]", fld::BUSI_TAX_N10},
    };
    const int n = std::abs(code);
    std::string label, focus;
    if (n <= 35) {
        label = B5(table[n].label);
        focus = table[n].focus;
    }
    const bool voidOrBlank = !levyType.empty() && (levyType[0] == 'D' || levyType[0] == 'F');
    bool forceable =
        In(std::to_string(n), {"5", "11", "12", "21", "35"}) || (n == 9 && !Trimmed(track).empty());
    ErrorRule r = Make(label, forceable, code < 0 ? focus : std::string());
    if (voidOrBlank && n == 5) r.text = B5("空白發票之買受人統編應空白，是否強迫存檔？");
    return r;
}

std::vector<CodeEntry> SaleSpecialRates(const std::string& format, std::vector<CodeEntry> list) {
    if (format != "37") return list;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->id == "6") {
            const std::string cut = CutChineseWrap(it->name, 48);
            it->name = cut.substr(0, cut.find('\r')) + B5("。");
        } else if (it->id == "7") {
            list.erase(it);
            break;
        }
    }
    return list;
}

bool NextInvoiceNumber(const std::string& number, std::string& next) {
    const std::int64_t v = Digits(number, 0) + 1;
    if (v > 99999999) return false;
    next = LPad(std::to_string(v), 8, "0");
    return true;
}

// --- used-car vouchers ---------------------------------------------------------

ErrorRule UsedCarErrorRule(int code, const std::string& track) {
    static const char* const named[59] = {
        "",
        "[格式代號]",
        "[稅籍編號]",
        nullptr,
        "[開立年月份]",
        "[統一編號]",
        nullptr,
        nullptr,
        nullptr,
        "[發票字軌]",
        "[發票號碼]",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "[銷售額]",
        "[銷項稅額]",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "[請檢查銷售日期或購入日期]",
        "[車牌號碼]",
        "[銷售日期]",
        "[前手車主身分證字號或統一編號]",
        "[原車主名稱]",
        "[購入日期]",
        "[購入金額]",
        "[進項金額]",
        "[進項稅額]",
        "[得扣抵進項稅額]",
        "[請輸入1~5的憑證別]",
        "[憑證別為5需輸入其他憑證名稱]",
        "[縣市代碼]",
        "[銷項稅額]",
        "[購入金額]",
        "[進項金額]",
        "[進項稅額]",
        nullptr,
        nullptr,
        nullptr,
        "車牌號碼",
        "前手車主身分證字號或統一編號",
        "車種代號",
    };
    const int n = std::abs(code);
    std::string label;
    if (n >= 1 && n <= 58) label = named[n] ? B5(named[n]) : std::to_string(n); // a bare number stands in
    const bool forceable = (n >= 49 && n <= 52) || n == 56 || (n == 9 && !Trimmed(track).empty());
    std::string focus;
    switch (code) {
    case -57:
    case -39:
        focus = "O_C_OWNER_BAN";
        break;
    case -56:
    case -37:
        focus = "CAR_NO";
        break;
    case -52:
    case -44:
        focus = "PRS_TAX";
        break;
    case -51:
    case -43:
        focus = "PRS_AMT";
        break;
    case -50:
    case -42:
        focus = "BUYER_AMT";
        break;
    case -49:
    case -29:
        focus = "S_ITEM_TAX";
        break;
    case -47:
        focus = "OTH_VOUCH_NM";
        break;
    case -46:
        focus = "VOUCH_TP";
        break;
    case -45:
        focus = "PT_CRD_PURCHS";
        break;
    case -41:
        focus = "BUY_DATE";
        break;
    case -40:
        focus = "O_C_OWNER_NAME";
        break;
    case -38:
        focus = "INVO_DATE";
        break;
    case -28:
        focus = "SALE_AMT";
        break;
    case -10:
        focus = "INVO_NO";
        break;
    case -9:
        focus = "INVO_TRACK";
        break;
    default:
        break;
    }
    return Make(label, forceable, focus);
}

void UsedCarSaleAmounts(double saleAmt, double busiTax, const std::string& buyerBan,
                        const std::string& sumyMk, double rate, std::int64_t& amount, std::int64_t& tax) {
    amount = tax = 0;
    if (sumyMk == "A") return;
    const std::string b = Trimmed(buyerBan);
    if (b.empty() || Digits(b, -1) == 0) {
        amount = NewRound(saleAmt / (1 + rate));
        tax = static_cast<std::int64_t>(saleAmt) - amount;
    } else {
        amount = static_cast<std::int64_t>(saleAmt);
        tax = static_cast<std::int64_t>(busiTax);
    }
}

// --- purchased booklets ------------------------------------------------------------

std::array<std::string, 6> BookletTrackParams(const std::string& id, const std::string& description) {
    std::array<std::string, 6> p;
    p[0] = In(id, {"31", "33", "35"}) ? "A" : id == "36" ? "" : "B";
    p[1] = In(id, {"32", "34"}) ? "C" : In(id, {"37", "38", "31", "33", "35"}) ? "D" : "";
    const auto types = SaleTrackInvoiceTypes(id, description);
    for (int i = 0; i < 4; ++i)
        p[2 + i] = types[i];
    return p;
}

namespace {
const std::string& PackZero() {
    static const std::string t = B5("裝訂數量不可為 0，請重新輸入!");
    return t;
}
} // namespace

std::string BookletEndNumberError(const std::string& format, const std::string& begin, const std::string& end,
                                  const std::string& overMonth, const std::string& packSize) {
    if (Trimmed(format).empty() || Trimmed(end).empty()) return {};
    const std::int64_t b = Digits(begin, 0), e = Digits(end, 0);
    const std::int64_t n = Digits(Trimmed(packSize), 50);
    if (LPad(end, 8, "0") < LPad(begin, 8, "0")) return B5("發票訖號不可以小於起號!");
    if (n == 0) return PackZero(); // never divided by
    bool bad = false;
    if (overMonth == "0")
        bad = (e - b + 1) % n != 0 || (e + 1) % n != 0;
    else if (overMonth == "2")
        bad = (e - b + 1) >= n || (e + 1) % n != 0;
    return bad ? B5("發票訖號範圍輸入有誤!") : std::string();
}

BookletFinding BookletCheckData(const std::string& format, const std::string& description,
                                const std::string& track, const std::string& begin, const std::string& end,
                                const std::string& overMonth, const std::string& packSize) {
    const std::int64_t b = Digits(begin, -1), e = Digits(end, -1);
    if (b == -1 || e == -1 || e - b + 1 <= 0) return {B5("發票起號及訖號必需輸入無誤"), ""};
    const std::string pack = Trimmed(packSize);
    if (Trimmed(format).empty() || pack.empty() || Trimmed(track).empty())
        return {B5("格式，字軌，裝訂數為必要輸入條件"), ""};
    const std::int64_t p = Digits(pack, 50);
    if ((format == "31" || format == "37") && p != 50) return {B5("需50個發票號碼為一本"), "PACK_NUM"};
    if (format == "32" && pack != "50" && pack != "250") return {B5("需50或250個發票號碼為一本"), "PACK_NUM"};
    if (format == "35") {
        if (description.find(B5("電子發票")) != std::string::npos) {
            if (p != 50) return {B5("需50個發票號碼為一本"), "PACK_NUM"};
        } else if (p != 250) {
            return {B5("需250個發票號碼為一捲"), "PACK_NUM"};
        }
    }
    if (p == 0) return {PackZero(), "PACK_NUM"};
    bool ok = false;
    if (overMonth == "0" || overMonth == "1")
        ok = b % p == 0;
    else if (overMonth == "2")
        ok = e - b + 1 <= p;
    if (!ok) return {B5("發票起號範圍輸入有誤!"), "INVO_B_NO"};
    return {};
}

bool RangesOverlap(const std::string& b1, const std::string& e1, const std::string& b2,
                   const std::string& e2) {
    const std::int64_t lo1 = Digits(Trimmed(b1), 0), lo2 = Digits(Trimmed(b2), 0);
    const std::int64_t hi1 = Trimmed(e1).empty() ? lo1 : Digits(Trimmed(e1), 0);
    const std::int64_t hi2 = Trimmed(e2).empty() ? lo2 : Digits(Trimmed(e2), 0);
    return lo1 <= hi2 && lo2 <= hi1;
}

} // namespace vkr
