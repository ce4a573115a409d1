/*
 * Prints the agent list or the taxpayer list from the basic data tables. RunBasicDataList checks
 * the choice, has SelectionFor turn it into SQL, bound values and heading texts, selects the rows
 * and moves them into one of two landscape reports, which it prepares and previews. Both reports
 * walk their rows with next_: it is reset before printing, tested when data is asked for and
 * advanced by the detail band. The small name functions turn stored codes into printed text.
 */
#include "entry/shell/BasicDataLists.h"

#include "Comm/VkrCommon.h"

#include <algorithm>
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

namespace vkr {

namespace {

std::string Trim(const std::string& s) {
    return std::string(TrimSpaces(s));
}

// The rules span the full table: the last columns end here, as 810 + 235 and 870 + 175 both give
// 1045.
constexpr double kWidth = 1045;

} // namespace

BasicListSelection SelectionFor(const BasicListChoice& c) {
    BasicListSelection s;
    // The agent list has a fixed order and ignores scope and sort, so both heading texts stay
    // empty.
    if (c.List == 0) {
        s.Sql = "SELECT * FROM VKRDB1_AgentContact ORDER BY Agent_Ban_Idn";
        return s;
    }
    s.Sql = "SELECT * FROM VKRDB1_APPLYER";
    switch (c.Scope) {
    case 1:
        // The prefix is bound as a value and not written into the SQL. Prefix 12 becomes the
        // pattern 12%.
        s.Sql += " WHERE VAT_LOSN_X9 LIKE :p0";
        s.Values.push_back(Trim(c.VatPrefix) + "%");
        s.ScopeText = B5("稅籍編號前兩碼：") + Trim(c.VatPrefix);
        break;
    case 2:
        s.Sql += " WHERE HSN_CD = :p0";
        s.Values.push_back(c.County);
        s.ScopeText = B5("縣市代號：") + c.County;
        break;
    default:
        s.ScopeText = B5("全部範圍");
        break;
    }
    // An order other than 1 sorts by BAN, and SortText names the order used so that the heading
    // agrees with the rows.
    if (c.Order == 1) {
        s.Sql += " ORDER BY VAT_LOSN_X9";
        s.SortText = B5("稅籍編號");
    } else {
        s.Sql += " ORDER BY BAN";
        s.SortText = B5("統一編號");
    }
    return s;
}

// Splits by bytes, not characters; up to 49 bytes stay on one line. The rest starts at the length
// actually taken, so if the prefix stops at 49 to keep a two-byte character whole, the second part
// starts with that character.
std::pair<std::string, std::string> SplitAgentAddress(const std::string& address) {
    if (address.size() < 50) return {address, std::string()};
    const std::string first(Big5Prefix(address, 50));
    return {first, address.substr(first.size())};
}

// An unknown or blank code prints as nothing, as it does in PaidMkName and DeclMkName.
std::string FlgModeName(const std::string& v) {
    const std::string t = Trim(v);
    return t == "1" ? B5("按期申報") : t == "2" ? B5("按月申報") : std::string();
}

std::string PaidMkName(const std::string& v) {
    const std::string t = Trim(v);
    if (t == "0") return B5("單一機構報繳");
    if (t == "1") return B5("總機構彙總報繳");
    if (t == "2") return B5("各單位(分支機構)分別申報");
    return std::string();
}

// Anything but Y, a blank included, prints as the negative answer.
std::string YesNoName(const std::string& v) {
    return Trim(v) == "Y" ? B5("有") : B5("無");
}

std::string DeclMkName(const std::string& v) {
    const std::string t = Trim(v);
    return t == "1" ? B5("自行申報") : t == "2" ? B5("委託申報") : std::string();
}

TqrVKRWR191::TqrVKRWR191(PrintRows rows, ListHeader header) : rows_(std::move(rows)) {
    Page.Orientation = poLandscape;
    ReportTitle = B5("[VKRWR191]代理人基本資料清單");
    // Resetting the counter lets the same report run through its rows again.
    BeforePrint = [this](TQuickRep&, bool&) { next_ = 0; };
    // This tests the counter without moving it. The detail band advances it once per row;
    // advancing it here too would skip rows.
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < rows_.size(); };
    TQRBand* head = AddBand(rbPageHeader);
    head->Height = 96;
    AddListHeading(head, "[VKRWR191]", B5("代理人基本資料清單"), header);
    struct Col {
        const char* l1;
        const char* l2;
        double x, w;
    };
    static const Col cols[] = {{"統一編號", "", 0, 80},
                               {"代理人名稱", "承辦聯絡人", 80, 250},
                               {"代理人電話", "聯絡人電話", 330, 150},
                               {"代理人地址", "", 480, 330},
                               {"電子郵件信箱", "聯絡人電子信箱", 810, 235}};
    for (const Col& c : cols) {
        AddText(head, c.x, 60, c.w, 14, c.l1, 9);
        AddText(head, c.x, 76, c.w, 14, c.l2, 9);
    }
    AddHLine(head, 0, 93, kWidth);
    TQRBand* det = AddBand(rbDetail);
    det->Height = 36;
    // The labels are created once, empty, and refilled for each row. Their index follows cols, so
    // index 3 is the address on both lines, and a change in the order of cols must be repeated in
    // the handler.
    std::vector<TQRLabel*> l1, l2;
    for (const Col& c : cols) {
        l1.push_back(AddCaption(det, c.x, 2, c.w - 4, 14, "", 9));
        l2.push_back(AddCaption(det, c.x, 18, c.w - 4, 14, "", 9));
    }
    AddHLine(det, 0, 35, kWidth);
    // The label vectors are captured by copy because the handler runs after the constructor has
    // returned. The labels themselves are reached through the copied pointers.
    det->BeforePrint = [this, l1, l2](TQRBand&, bool&) {
        const size_t r = next_++;
        auto g = [&](const char* n) { return rows_.Get(r, n); };
        l1[0]->Caption = g("Agent_Ban_Idn");
        l1[1]->Caption = g("Agent_Ban_NM");
        l2[1]->Caption = g("Agent_ContactName");
        l1[2]->Caption =
            PhoneText(g("Agent_BanTel_Area_No"), g("Agent_BanTel_No"), g("Agent_BanTel_Ext_No"), "#");
        l2[2]->Caption = PhoneText(g("Agent_ContactTel_Area_No"), g("Agent_ContactTel_No"),
                                   g("Agent_Contacttel_Ext_No"), "#");
        const auto [a1, a2] = SplitAgentAddress(g("Agent_BanAddr"));
        l1[3]->Caption = a1;
        l2[3]->Caption = a2;
        l1[4]->Caption = g("Agent_BanEMail");
        l2[4]->Caption = g("Agent_ContactEmail");
    };
}

TqrVKRWR192::TqrVKRWR192(PrintRows rows, ListHeader header, std::string scopeText, std::string sortText)
    : rows_(std::move(rows)) {
    Page.Orientation = poLandscape;
    ReportTitle = B5("[VKRWR192]營業人基本資料清單");
    BeforePrint = [this](TQuickRep&, bool&) { next_ = 0; };
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < rows_.size(); };
    TQRBand* head = AddBand(rbPageHeader);
    head->Height = 112;
    AddListHeading(head, "[VKRWR192]", B5("營業人基本資料清單"), header);
    AddCaption(head, 320, 40, 250, 14, B5("列印範圍：") + scopeText, 9);
    AddCaption(head, 580, 40, 250, 14, B5("列印順序：") + sortText, 9);
    struct Col {
        const char* head;
        double x, w;
    };
    // The person in charge and the contact hold 30 bytes in one line.
    static const Col line1[] = {{"統一編號", 0, 70},     {"營業人名稱", 70, 250},
                                {"稅籍編號", 320, 80},   {"負責人姓名", 400, 190},
                                {"申報種類", 590, 60},   {"總繳代號", 650, 160},
                                {"直接扣抵法", 810, 60}, {"進銷資料 並總公司 合併申報", 870, 175}};
    static const Col line2[] = {{"營業地址", 0, 520},
                                {"聯絡人姓名", 520, 190},
                                {"聯絡人電話", 710, 160},
                                {"代理人統一編號", 870, 175}};
    static const Col line3[] = {{"登錄文(字)號", 0, 320},
                                {"申報人姓名", 320, 230},
                                {"申報人電話", 550, 160},
                                {"申報人身份證字號", 710, 160},
                                {"申報情形", 870, 175}};
    for (const Col& c : line1)
        AddText(head, c.x, 58, c.w, 14, c.head, 8);
    for (const Col& c : line2)
        AddText(head, c.x, 74, c.w, 14, c.head, 8);
    for (const Col& c : line3)
        AddText(head, c.x, 90, c.w, 14, c.head, 8);
    AddHLine(head, 0, 108, kWidth);
    TQRBand* det = AddBand(rbDetail);
    det->Height = 52;
    // One vector for each printed line, indexed in the order of line1, line2 and line3.
    std::vector<TQRLabel*> a, b, c3;
    for (const Col& c : line1)
        a.push_back(AddCaption(det, c.x, 2, c.w - 4, 14, "", 9));
    for (const Col& c : line2)
        b.push_back(AddCaption(det, c.x, 18, c.w - 4, 14, "", 9));
    for (const Col& c : line3)
        c3.push_back(AddCaption(det, c.x, 34, c.w - 4, 14, "", 9));
    TQRShape* rule = AddHLine(det, 0, 51, kWidth);
    // Row heights vary, so positions, heights and the name's font size are set anew for each row;
    // otherwise a row would inherit the layout of the one before it.
    det->BeforePrint = [this, a, b, c3, det, rule](TQRBand&, bool&) {
        const size_t r = next_++;
        auto g = [&](const char* n) { return rows_.Get(r, n); };
        auto lines = [](const std::string& wrapped) {
            // Counts carriage returns, with a minimum of 1, so a text that was not wrapped counts
            // as one line.
            return std::max<int>(1, static_cast<int>(std::count(wrapped.begin(), wrapped.end(), '\r')));
        };
        a[0]->Caption = g("BAN");
        // A long name prints smaller and wraps at 40 bytes, a long address
        // wraps at 86; the lines below them move down.
        const std::string name = g("BAN_NM_X30");
        a[1]->Font.Size = name.size() > 30 ? 8 : 9;
        a[1]->Caption = CutChineseWrap(name, 40);
        const std::string address = g("BAN_ADDR_X100").size() > 86 ? CutChineseWrap(g("BAN_ADDR_X100"), 86)
                                                                    : g("BAN_ADDR_X100");
        const int nameLines = lines(a[1]->Caption), addressLines = lines(address);
        a[1]->Height = nameLines > 1 ? 26 : 14;
        // With one-line texts y2 is 18 and y3 is 34, giving a band height of 52. If both name and
        // address wrap, y2 is 30, y3 is 62 and the height is 80, with the rule at 79. More than
        // two lines get no further room.
        const double y2 = nameLines > 1 ? 30 : 18, y3 = y2 + (addressLines > 1 ? 32 : 16);
        for (TQRLabel* l : b)
            l->Top = y2;
        b[0]->Height = addressLines > 1 ? 30 : 14;
        for (TQRLabel* l : c3)
            l->Top = y3;
        det->Height = y3 + 18;
        rule->Top = det->Height - 1;
        a[2]->Caption = g("VAT_LOSN_X9");
        a[3]->Caption = g("RESP_NM_X30");
        a[4]->Caption = FlgModeName(g("VAT_FLG_MODE"));
        a[5]->Caption = PaidMkName(g("TOTAL_PAID_MK"));
        a[6]->Caption = YesNoName(g("DCRD_MK"));
        a[7]->Caption = YesNoName(g("PS_TO_HEAD_MK"));
        b[0]->Caption = address;
        b[1]->Caption = g("AGENT_NM_X30");
        // The extension is added only when there is one: area 02, number 1234 and extension 5 give
        // 02-1234#5.
        auto tel = [](const std::string& area, const std::string& no, const std::string& ext) {
            std::string t = area + "-" + no;
            if (!ext.empty()) t += "#" + ext;
            return t;
        };
        b[2]->Caption = tel(g("AGENT_TEL_AREA_NO"), g("AGENT_TEL_NO"), g("AGENT_TEL_EXT_NO"));
        b[3]->Caption = g("AGENT_BAN_IDN");
        c3[0]->Caption = g("DECLNT_CER");
        c3[1]->Caption = g("DECLNT");
        c3[2]->Caption = tel(g("DECLNT_TEL_AREA_NO"), g("DECLNT_TEL_NO"), g("DECLNT_TEL_EXT_NO"));
        c3[3]->Caption = g("DECLNT_IDN");
        c3[4]->Caption = Trim(g("DECL_MK")).empty() ? std::string() : DeclMkName(g("DECL_MK"));
    };
}

// Returns false only when the prefix is refused. Finding no rows is reported to the user and still
// returns true.
bool RunBasicDataList(const BasicListChoice& c) {
    if (c.List == 1 && c.Scope == 1) {
        const std::string p = Trim(c.VatPrefix);
        // Requiring digits also keeps the LIKE wildcards % and _ out of the pattern built by
        // SelectionFor.
        if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) {
            MessageDlg(B5("請輸入正確的稅籍編號前兩碼！(皆為數字)"), mtError, mbOK, 0);
            return false;
        }
    }
    const BasicListSelection sel = SelectionFor(c);
    PrintRows rows = SelectRows("VKRCODE", sel.Sql, sel.Values);
    // Must be tested before the rows are moved into a report.
    if (rows.empty()) {
        MessageDlg(c.List == 0 ? B5("無代理人基本資料！") : B5("無營業人基本資料！"), mtInformation, mbOK, 0);
        return true;
    }
    const ListHeader header{ListPrintDate(), ListVersionLine(), gDATAYM};
    std::unique_ptr<TQuickRep> rep;
    if (c.List == 0)
        rep = std::make_unique<TqrVKRWR191>(std::move(rows), header);
    else
        rep = std::make_unique<TqrVKRWR192>(std::move(rows), header, sel.ScopeText, sel.SortText);
    // The report is owned here and is destroyed when the function returns, after Preview.
    rep->Prepare();
    rep->Preview();
    return true;
}

} // namespace vkr
