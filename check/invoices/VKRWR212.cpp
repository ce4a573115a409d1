/*
 * Turns a taxpayer's rows of VKRDB2_STAT into a plain model of lines and totals, then lays the
 * model out as a report and previews it. PrintStatReport runs the steps in order: StatBanRefusal,
 * BuildStatReport, MakeStatReport. The arithmetic happens in the build step, where each listed
 * code collects its rows and then adds itself to its group's totals; the layout step formats and
 * places. The switch behind Wider() outlives a report, so one taxpayer's rows can change which
 * codes later reports list.
 */
#include "check/invoices/VKRWR212.h"

#include "Comm/VkrCommon.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/report/QuickRpt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace chk {

namespace {

struct Row {
    std::string fmt, levy, ded, pcts;
    double items = 0, invos = 0, amt = 0, tax = 0, zero = 0, exempt = 0;
};

// Levy codes D and F mark rows kept out of the line amounts; the same codes sort sale invoices
// into blank and void at the end of BuildStatReport. An empty code counts as neither.
bool DF(const std::string& levy) {
    return !levy.empty() && (levy[0] == 'D' || levy[0] == 'F');
}

std::string StatFormat(const std::string& id) {
    if (id == "221") return "99";
    if (id == "222") return "AU";
    return id;
}

// Whether the wider code list is in force (kept for the run once set).
bool& Wider() {
    // Set by the first report that meets a format 99 row and not reset, so a later taxpayer
    // without such rows gets the wider list too.
    static bool wider = false;
    return wider;
}

// Flags a tax that strays from 5 % of the amount by more than 100 and by more than 0.5 % of the
// tax itself. An amount of 1,000,000 with a tax of 49,850 is 150 off, but 150 / 49,850 is about
// 0.003, so no flag; with a tax of 49,000 it is 1,000 off, about 0.02, and gets one. An amount
// without tax is flagged at once; the tax != 0 test keeps zero out of the division.
std::string FlagOf(double amount, double tax) {
    if (amount != 0 && tax == 0) return "*";
    const double d = std::fabs(amount * 0.05 - tax);
    return d > 100 && tax != 0 && d / tax > 0.005 ? "*" : "";
}

constexpr double kMM = 96.0 / 25.4;

} // namespace

std::string ShowStyle(double value) {
    // Rounds before the zero test, so an amount that rounds to 0 leaves the cell empty as well.
    const double whole = static_cast<double>(NewRound(value));
    return whole == 0 ? std::string() : vkr::Amount(whole);
}

std::vector<std::string> StatTaxpayerRows() {
    vkr::PrintRows bans = vkr::SelectRows("VKRWIN", "SELECT DISTINCT BAN FROM VKRDB2_STAT ORDER BY BAN", {});
    std::vector<std::string> out;
    int seq = 0;
    for (size_t i = 0; i < bans.size(); ++i) {
        vkr::PrintRows m = vkr::SelectRows("VKRCODE", "SELECT BAN_NM_X30 FROM VKRDB1_APPLYER WHERE BAN = :p0",
                                           {bans.Get(i, "BAN")});
        // Skipped before the number is raised, so the sequence shows no gaps.
        if (m.empty()) continue;
        ++seq;
        // Several master rows of one BAN share its number. The window cuts the BAN out of this
        // text by position: four characters of number and three of separator put it at offset 7,
        // so the two must change together.
        for (size_t k = 0; k < m.size(); ++k)
            out.push_back(LPad(std::to_string(seq), 4, " ") + " | " + bans.Get(i, "BAN") + "  | " +
                          m.Get(k, "BAN_NM_X30"));
    }
    return out;
}

std::string StatBanRefusal(const std::string& ban) {
    const std::string b = vkr::TrimBlanks(ban);
    if (b.empty()) return vkr::B5("統一編號不可為空!");
    if (!Verify_Ban(b)) return GetError("ERR2102");
    if (vkr::SelectRows("VKRCODE", "SELECT BAN FROM VKRDB1_APPLYER WHERE BAN = :p0", {b}).empty())
        return GetError("ERR2003");
    if (vkr::SelectRows("VKRWIN", "SELECT BAN FROM VKRDB2_STAT WHERE BAN = :p0", {b}).empty())
        return vkr::B5("進銷項統計無法列印可能原因，如下說明:\r1.因未執行進銷審核，\r2.進銷審核有誤，\r3."
                       "進銷項資料檔為空檔。");
    return {};
}

// Expects a BAN already trimmed and accepted by StatBanRefusal. Without master data Name and Phone
// stay empty; without statistics the listed codes still appear, with zero figures.
TStatReport BuildStatReport(const std::string& ban) {
    TStatReport m;
    m.Ban = ban;
    vkr::PrintRows a = vkr::SelectRows("VKRCODE",
                                       "SELECT BAN_NM_X30, AGENT_TEL_AREA_NO, AGENT_TEL_NO, AGENT_TEL_EXT_NO "
                                       "FROM VKRDB1_APPLYER WHERE BAN = :p0",
                                       {ban});
    if (!a.empty()) {
        m.Name = a.Get(0, "BAN_NM_X30");
        m.Phone = "(" + a.Get(0, "AGENT_TEL_AREA_NO") + ")" + a.Get(0, "AGENT_TEL_NO") + "#" +
                  a.Get(0, "AGENT_TEL_EXT_NO");
    }
    vkr::PrintRows s = vkr::SelectRows("VKRWIN",
                                       "SELECT FORMAT_CD, LEVY_TP, CREDIT_DED_CD, PCTS_MODE, P_S_ITEM_NUMS, "
                                       "INVO_NUMS, TXL_S_AMT, TXL_TAX, ZTX_AMT, "
                                       "XMP_AMT FROM VKRDB2_STAT WHERE substr(BAN, 1, 8) = :p0",
                                       {ban});
    std::vector<Row> rows;
    bool has99 = false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The values follow the field order of Row. The deduction code is trimmed so that a blank
        // one equals the empty string in the comparisons below.
        Row r{s.Get(i, "FORMAT_CD"), s.Get(i, "LEVY_TP"),       vkr::TrimBlanks(s.Get(i, "CREDIT_DED_CD")),
              s.Get(i, "PCTS_MODE"), s.Num(i, "P_S_ITEM_NUMS"), s.Num(i, "INVO_NUMS"),
              s.Num(i, "TXL_S_AMT"), s.Num(i, "TXL_TAX"),       s.Num(i, "ZTX_AMT"),
              s.Num(i, "XMP_AMT")};
        has99 = has99 || r.fmt == "99";
        rows.push_back(r);
    }
    if (has99) Wider() = true;

    vkr::PrintRows codes =
        vkr::SelectRows("VKRCODE", "SELECT KIND, ID, SERIAL FROM VKRDB1_CODE WHERE KIND IN ('PI', 'SI')", {});
    struct Code {
        std::string id;
        int serial;
    };
    std::vector<Code> list;
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string id = codes.Get(i, "ID");
        const int serial = static_cast<int>(codes.Num(i, "SERIAL"));
        if ((id == "32" && serial == 10) || (id == "35" && serial == 11)) continue;
        // The wider list drops the entries with serial 9 and lets 221 in under another serial; the
        // narrower one drops 221 and, of the serial 9 entries, just 31.
        if (Wider()) {
            if (serial == 9) continue;
        } else if (id == "221" || (id == "31" && serial == 9)) {
            continue;
        }
        list.push_back({id, serial});
    }
    // Purchases first, then sales, each by its serial.
    std::stable_sort(list.begin(), list.end(), [](const Code& x, const Code& y) {
        // The group comes from the first character of the ID, not from KIND. Codes with equal
        // serials keep the order of the query. The headings and totals in MakeStatReport rely on
        // this order.
        if (x.id[0] != y.id[0]) return x.id[0] < y.id[0];
        return x.serial < y.serial;
    });

    Row sum99;
    for (const auto& r : rows)
        if (r.fmt == "99") {
            sum99.items += r.items;
            sum99.amt += r.amt;
            sum99.tax += r.tax;
        }
    for (const Code& c : list) {
        const std::string fmt = StatFormat(c.id);
        TStatLine l;
        l.Id = c.id;
        l.Sale = c.id[0] == '3';
        for (const auto& r : rows) {
            if (r.fmt != fmt || DF(r.levy)) continue;
            // Sale formats, 99 and AU count under each deduction code; the other purchase formats
            // count with code 1 or 2, the deductible ones.
            const bool take = fmt[0] == '3' || fmt == "99" || fmt == "AU" ||
                              (fmt[0] == '2' && (r.ded == "1" || r.ded == "2"));
            if (!take) continue;
            l.Count += r.items;
            l.Amount += r.amt;
            l.Tax += r.tax;
            l.Exempt += r.exempt;
        }
        l.Flag = fmt == "37" || fmt == "38" ? "" : FlagOf(l.Amount, l.Tax);
        if (fmt == "22" && has99 && NewRound(sum99.tax) >= 1) {
            l.Count -= sum99.items;
            // Rounding to four decimals clears the residue of the subtraction, so that the tests
            // for 0 below hold.
            l.Amount = std::round((l.Amount - sum99.amt) * 10000) / 10000;
            l.Tax = std::round((l.Tax - sum99.tax) * 10000) / 10000;
            if (l.Amount != 0 && l.Tax == 0) {
                l.Flag = "*";
            } else {
                const double d = std::fabs(l.Amount * 0.05 - l.Tax);
                l.Flag = d <= 0 || d <= 100 || l.Tax == 0 || d / l.Tax <= 0.005 ? "" : "*";
            }
            if (l.Count == 0) l.Flag.clear();
        }
        // The marker shows the formats that the totals below subtract; both lists must agree.
        if (fmt == "23" || fmt == "24" || fmt == "29" || fmt == "33" || fmt == "34" || fmt == "38")
            l.Marker = "-";
        if (c.id == "221") l.Marker = "@";
        if (c.id == "222") l.Marker = "#";
        if (!l.Sale) {
            for (const auto& r : rows)
                if (r.fmt == fmt && r.levy == "2" && (r.ded == "1" || r.ded == "2")) l.ZeroOther += r.zero;
        } else if (fmt == "33" || fmt == "34") {
            std::map<std::string, double> byMode;
            for (const auto& r : rows)
                if (r.fmt == fmt && r.levy == "2") byMode[r.pcts] += r.zero;
            if (!byMode.empty()) l.ZeroOther = byMode.begin()->second;
            for (const auto& r : rows)
                if (r.fmt == fmt && r.levy == "2" && r.pcts == "2") l.ZeroCustoms += r.zero;
        } else {
            for (const auto& r : rows)
                if (r.fmt == fmt && r.levy == "2") {
                    // Mode 2 is the sum through customs, mode 1 the sum outside it; a row with
                    // another mode reaches neither column.
                    if (r.pcts == "2") l.ZeroCustoms += r.zero;
                    if (r.pcts == "1") l.ZeroOther += r.zero;
                }
        }
        TStatTotals& t = l.Sale ? m.Sales : m.Purchases;
        t.Count += l.Count;
        if (!l.Sale) {
            const double sign = fmt == "23" || fmt == "24" || fmt == "29" ? -1 : 1;
            t.Amount += sign * l.Amount;
            t.Tax += sign * l.Tax;
            t.ZeroOther += sign * l.ZeroOther;
            t.Exempt += sign * l.Exempt;
        } else if (fmt == "33" || fmt == "34" || fmt == "38") {
            t.Amount -= l.Amount;
            t.Tax -= l.Tax;
            t.Exempt -= l.Exempt;
            if (fmt == "38") {
                t.ZeroCustoms -= l.ZeroCustoms;
                t.ZeroOther -= l.ZeroOther;
            } else {
                // Zero-rate returns of formats 33 and 34 are not taken off the two zero-rate
                // columns; they are gathered as a positive sum for the separate returns row, which
                // gets its minus sign in the layout.
                t.ReturnsZero += l.ZeroOther + l.ZeroCustoms;
            }
        } else {
            t.Amount += l.Amount;
            t.Tax += l.Tax;
            t.ZeroCustoms += l.ZeroCustoms;
            t.ZeroOther += l.ZeroOther;
            t.Exempt += l.Exempt;
        }
        m.Lines.push_back(l);
    }

    // The non-deductible purchases by deduction code.
    TStatLine total;
    total.Id = vkr::B5("合計");
    for (const std::string code : {"3", "4", ""}) {
        TStatLine d;
        d.Id = code.empty() ? vkr::B5("空白") : code;
        for (const auto& r : rows) {
            if (r.levy == "D" || r.ded != code) continue;
            const bool purchase = r.fmt == "21" || r.fmt == "22" || r.fmt == "99" || r.fmt == "25" ||
                                  r.fmt == "26" || r.fmt == "27" || r.fmt == "28";
            const bool ret = r.fmt == "23" || r.fmt == "24" || r.fmt == "29";
            if (!purchase && !ret) continue;
            // Returns lower the amounts but raise the count: one item of 1,000 on format 21 and
            // one of 200 on 23 give 800 with a count of 2.
            const double sign = ret ? -1 : 1;
            d.Count += r.items;
            d.Amount += sign * r.amt;
            d.Tax += sign * r.tax;
            d.ZeroOther += sign * r.zero;
            d.Exempt += sign * r.exempt;
        }
        total.Count += d.Count;
        total.Amount += d.Amount;
        total.Tax += d.Tax;
        total.ZeroOther += d.ZeroOther;
        total.Exempt += d.Exempt;
        m.Deduction.push_back(d);
    }
    m.Deduction.push_back(total);
    for (const auto& r : rows)
        if (r.fmt == "31" || r.fmt == "32" || r.fmt == "35" || r.fmt == "37") {
            if (r.levy == "D")
                m.InvoBlank += r.invos;
            else if (r.levy == "F")
                m.InvoVoid += r.invos;
            else
                m.InvoUsed += r.invos;
        }
    return m;
}

// Builds three bands: a title, a detail band printed once per entry of body, and a page footer
// with the deduction table and notes. The detail labels hold no text of their own; they fetch it
// from the current row at print time, out of a copy, so the model may be gone by then.
std::unique_ptr<TQuickRep> MakeStatReport(const TStatReport& m) {
    auto rep = std::make_unique<TQuickRep>();
    rep->ReportTitle = vkr::B5("營業稅進銷項媒體資料金額統計表");
    const TQRFont font{vkr::B5("細明體"), 9, false};
    auto label = [&](TQRBand* b, double leftMM, double widthMM, double top, const std::string& text,
                     TAlignment align = taLeftJustify) {
        // Left and width are given in millimetres and scaled, top is in report units as it stands.
        // The label is returned so that the caller can adjust it.
        auto* l = b->Add<TQRLabel>();
        l->Left = leftMM * kMM;
        l->Width = widthMM * kMM;
        l->Top = top;
        l->Caption = text;
        l->Alignment = align;
        l->Font = font;
        return l;
    };
    TQRBand* title = rep->AddBand(rbTitle);
    title->Height = 124;
    label(title, 0, 30, 0, "[VKRWR212]");
    label(title, 40, 110, 0, rep->ReportTitle, taCenter)->Font.Bold = true;
    label(title, 0, 90, 24, vkr::B5("統一編號：") + m.Ban);
    label(title, 95, 95, 24, vkr::B5("資料所屬年月：") + gDATAYM);
    label(title, 0, 90, 44, vkr::B5("聯絡人電話：") + m.Phone);
    label(title, 95, 95, 44, vkr::B5("製表日期：") + GetSysDateStr());
    // The name has the whole width: a 60-byte name is one line.
    label(title, 0, 190, 64, vkr::B5("公司名稱：") + m.Name);
    label(title, 95, 95, 84, vkr::B5("說明：本表各金額欄項之加總，僅供參考"));
    label(title, 95, 95, 102, vkr::B5("營業稅申報書之填寫仍須依據營業稅法規定計算之"));

    // The body: one row per heading, line or total, in the detail band.
    // Cells: "(", marker, ID, ")", count, amount, tax, flag, zero rate
    // through customs, zero rate not through customs (purchases: zero
    // rate), exempt; then a caption that spans the first columns (group
    // titles and totals) and the title over the two zero-rate columns.
    enum { cOpen, cMarker, cId, cClose, cCount, cAmount, cTax, cFlag, cZeroCustoms, cZeroOther, cExempt,
           // kCells stands last and so counts the cells; lefts and rights below follow this order.
           cCaption, cZeroTitle, kCells };
    using Cells = std::array<std::string, kCells>;
    std::vector<Cells> body;
    auto line = [&](const TStatLine& l) {
        Cells c;
        c[cOpen] = "(";
        c[cMarker] = l.Marker;
        c[cId] = l.Id;
        c[cClose] = ")";
        c[cCount] = std::to_string(static_cast<long long>(l.Count));
        c[cAmount] = ShowStyle(l.Amount);
        c[cTax] = ShowStyle(l.Tax);
        c[cFlag] = l.Flag;
        if (l.Sale) c[cZeroCustoms] = ShowStyle(l.ZeroCustoms);
        c[cZeroOther] = ShowStyle(l.ZeroOther);
        c[cExempt] = ShowStyle(l.Exempt);
        return c;
    };
    bool saleHeadDone = false, purchaseHeadDone = false;
    auto totals = [&](const TStatTotals& t, bool sale) {
        Cells c;
        c[cCaption] = vkr::B5("合計");
        c[cCount] = std::to_string(static_cast<long long>(t.Count));
        c[cAmount] = ShowStyle(t.Amount);
        c[cTax] = ShowStyle(t.Tax);
        if (sale) c[cZeroCustoms] = ShowStyle(t.ZeroCustoms);
        c[cZeroOther] = ShowStyle(t.ZeroOther);
        c[cExempt] = ShowStyle(t.Exempt);
        body.push_back(c);
        if (sale) {
            const std::string z = ShowStyle(t.ReturnsZero);
            Cells r;
            r[cCaption] = vkr::B5("銷貨退回及折讓合計");
            r[cZeroOther] = z.empty() ? z : "-" + z;
            body.push_back(r);
        }
    };
    // A group's column titles (customs: the sale group's zero rate through customs).
    auto heading = [&](const char* caption, const char* amount, const char* customs, const char* other) {
        Cells h;
        h[cCaption] = vkr::B5(caption);
        h[cCount] = vkr::B5(" 件數 ");
        h[cAmount] = vkr::B5(amount);
        h[cTax] = vkr::B5("稅額");
        h[cZeroCustoms] = vkr::B5(customs);
        h[cZeroOther] = vkr::B5(other);
        h[cExempt] = vkr::B5("免 稅 金 額");
        body.push_back(h);
    };
    // Relies on the purchases coming first: each group opens with its heading at its first line,
    // the first sale line closes the purchases with their totals, and the last group is closed
    // after the loop. With no lines at all the body stays empty.
    for (size_t i = 0; i < m.Lines.size(); ++i) {
        const TStatLine& l = m.Lines[i];
        if (!l.Sale && !purchaseHeadDone) {
            purchaseHeadDone = true;
            heading("進項", "可扣抵進項金額", "", "零 稅 率 金 額");
        }
        if (l.Sale && !saleHeadDone) {
            if (purchaseHeadDone) totals(m.Purchases, false);
            saleHeadDone = true;
            Cells g;
            g[cZeroTitle] = vkr::B5("零稅率銷售額");
            body.push_back(g);
            heading("銷項", "應稅銷售額", "經海關", "非經海關");
        }
        body.push_back(line(l));
    }
    if (saleHeadDone)
        totals(m.Sales, true);
    else if (purchaseHeadDone)
        totals(m.Purchases, false);

    TQRBand* detail = rep->AddBand(rbDetail);
    detail->Height = 18;
    // Held by a shared pointer, like cells and started, because the callbacks run when the report
    // prints, after this function has returned.
    auto current = std::make_shared<size_t>(0);
    // Left edges in millimetres; each cell reaches to the next one's left
    // edge, the ")" a little into the count's (right-aligned) cell.
    const double lefts[kCells] = {5.3, 7.4, 9.5, 15.1, 16.4, 33.9, 67.5, 99.5, 103.2, 130.7, 159.0, 5.3, 103.2};
    const double rights[kCells] = {7.4, 9.5, 15.1, 17.6, 33.9, 67.5, 99.5, 103.2, 130.7, 159.0, 190.0, 16.4, 159.0};
    auto cells = std::make_shared<std::vector<Cells>>(body);
    for (int c = 0; c < kCells; ++c) {
        const bool number = c >= cCount && c <= cExempt && c != cFlag;
        auto* l = label(detail, lefts[c], rights[c] - lefts[c] - (number ? 1 : 0), 0, "",
                        c == cZeroTitle ? taCenter : number ? taRightJustify : taLeftJustify);
        l->OnPrint = [cells, current, c, lefts](TQRCustomLabel& self, std::string& v) {
            const Cells& row = (*cells)[*current];
            v = row[static_cast<size_t>(c)];
            // A caption with no count beside it (the returns' total) may
            // run on to the zero-rate columns.
            if (c == cCaption) self.Width = ((row[cCount].empty() ? lefts[cZeroCustoms] : 16.4) - 5.3) * kMM;
        };
    }
    auto started = std::make_shared<bool>(false);
    rep->OnNeedData = [cells, current, started](TQuickRep&, bool& more) {
        // The first call stays on row 0 and later calls move on: three rows give 0, 1, 2 and then
        // an end at 3.
        if (*started) ++*current;
        *started = true;
        more = *current < cells->size();
    };
    // Rewinds to the first row, so the same report can run again, for example printing after the
    // preview.
    rep->BeforePrint = [current, started](TQuickRep&, bool&) {
        *current = 0;
        *started = false;
    };

    TQRBand* foot = rep->AddBand(rbPageFooter);
    // Holds the heading, four deduction rows of 16 and the notes: the last line starts at 4 * 16 +
    // 18 + 3 * 16 = 130. One more deduction row would move it to 146 and need a taller band.
    foot->Height = 150;
    double y = 0;
    const std::string heads[] = {
        vkr::B5("進項"), vkr::B5("扣抵代號"),       vkr::B5(" 件數 "),     vkr::B5("不可扣抵進項金額"),
        vkr::B5("稅額"), vkr::B5("零 稅 率 金 額"), vkr::B5("免 稅 金 額")};
    const double fl[] = {5.3, 16.4, 33.9, 50, 80, 110, 150};
    for (int i = 0; i < 7; ++i)
        label(foot, fl[i], 30, y, heads[i]);
    for (const auto& d : m.Deduction) {
        y += 16;
        label(foot, 16.4, 16, y, d.Id);
        label(foot, 33.9, 15, y, std::to_string(static_cast<long long>(d.Count)), taRightJustify);
        label(foot, 50, 28, y, ShowStyle(d.Amount), taRightJustify);
        label(foot, 80, 28, y, ShowStyle(d.Tax), taRightJustify);
        label(foot, 110, 38, y, ShowStyle(d.ZeroOther), taRightJustify);
        label(foot, 150, 38, y, ShowStyle(d.Exempt), taRightJustify);
    }
    y += 18;
    label(foot, 5.3, 185, y,
          vkr::B5("銷項使用發票數：") + std::to_string(static_cast<long long>(m.InvoUsed)) +
              vkr::B5("(不含銷貨退回或折讓證明單)   ") + vkr::B5("銷項空白發票數：") +
              std::to_string(static_cast<long long>(m.InvoBlank)));
    y += 16;
    label(foot, 5.3, 185, y,
          vkr::B5("銷項作廢發票數：") + std::to_string(static_cast<long long>(m.InvoVoid)));
    y += 16;
    label(foot, 5.3, 185, y,
          vkr::B5("說明：出現'@'係為購買舊乘人小汽車及機車進項憑證資料加總之金額與稅額。"));
    y += 16;
    label(foot, 5.3, 185, y,
          vkr::B5("出現'#'係為法院或行政執行機關拍定或承受貨物進項憑證資料加總之金額與稅額。"));
    return rep;
}

bool PrintStatReport(const std::string& ban) {
    const std::string refusal = StatBanRefusal(ban);
    if (!refusal.empty()) {
        ShowMessage(refusal);
        return false;
    }
    // Trimmed again, because StatBanRefusal trims a copy of its own and the queries compare exact
    // text.
    auto rep = MakeStatReport(BuildStatReport(vkr::TrimBlanks(ban)));
    rep->Preview();
    return true;
}

} // namespace chk
