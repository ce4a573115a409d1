/*
 * Turns the result of a query into plain text rows and draws the parts the printed lists have in
 * common. SelectRows runs a statement with bound values and passes the open query to ReadRows,
 * which copies it, so a report works on PrintRows without the dataset. PrintRows finds values by
 * column name and answers an empty text or 0 where there is nothing to find. The other functions
 * format texts or place controls on a band; the placing helpers return the new control so that the
 * caller can adjust it.
 */
#include "entry/shell/ListPrint.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/uConstant.h"
#include "platform/bde/DB.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vkr {

// The exact spelling is tried over all columns first, so of two names that differ only in case the
// one asked for wins. Among equal names the leftmost is found.
int PrintRows::Col(const std::string& name) const {
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i] == name) return static_cast<int>(i);
    // Column names ignore the case of ASCII letters, as the tables do.
    auto same = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(a[k])) !=
                std::toupper(static_cast<unsigned char>(b[k])))
                return false;
        return true;
    };
    for (size_t i = 0; i < Columns.size(); ++i)
        if (same(Columns[i], name)) return static_cast<int>(i);
    return -1;
}

const std::string& PrintRows::Get(size_t row, const std::string& name) const {
    // Static, because the function returns a reference and the empty text must outlive the call. A
    // reference to a stored value, by contrast, holds only until the rows change.
    static const std::string none;
    const int c = Col(name);
    if (c < 0 || row >= Rows.size()) return none;
    const auto& r = Rows[row];
    return static_cast<size_t>(c) < r.size() ? r[static_cast<size_t>(c)] : none;
}

double PrintRows::Num(size_t row, const std::string& name) const {
    const std::string v = TrimWhiteSpace(Get(row, name));
    if (v.empty()) return 0;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // The whole text has to be a number: "12.5" gives 12.5, while "1,234" stops at the comma and
    // gives 0.
    return end && *end == '\0' ? d : 0;
}

int64_t PrintRows::Whole(size_t row, const std::string& name) const {
    return static_cast<int64_t>(std::llround(Num(row, name)));
}

// Keeps every row as wide as Columns: a name not seen before widens the earlier rows with empty
// texts. A column given twice in one call keeps the later value.
void PrintRows::Add(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> row(Columns.size());
    for (const auto& [col, v] : values) {
        int c = Col(col);
        if (c < 0) {
            Columns.push_back(col);
            for (auto& r : Rows)
                r.emplace_back();
            // The new row is not in Rows yet, so the loop above misses it and it is widened here.
            row.emplace_back();
            c = static_cast<int>(Columns.size()) - 1;
        }
        row[static_cast<size_t>(c)] = v;
    }
    Rows.push_back(std::move(row));
}

// Moves the dataset's cursor and leaves it at the end. An empty selection still yields its column
// names.
PrintRows ReadRows(TDataSet& ds) {
    PrintRows out;
    for (TField* f : ds.Fields())
        out.Columns.push_back(f->FieldName());
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<std::string> row;
        row.reserve(out.Columns.size());
        for (TField* f : ds.Fields())
            row.push_back(f->IsNull() ? std::string() : f->AsString());
        out.Rows.push_back(std::move(row));
    }
    return out;
}

PrintRows SelectRows(const std::string& database, const std::string& sql,
                     const std::vector<std::string>& values) {
    TQuery q;
    q.DatabaseName = database;
    q.SQL.SetText(sql);
    // The names count from 0, so values[0] goes to :p0; the SQL text must be set before its
    // parameters are looked up.
    for (size_t i = 0; i < values.size(); ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(values[i]);
    q.Open();
    PrintRows rows = ReadRows(q);
    q.Close();
    return rows;
}

std::string ListVersionLine() {
    char* end = nullptr;
    const std::string v = TrimWhiteSpace(gVersion);
    double d = std::strtod(v.c_str(), &end);
    // Text after the number discards it: "1234" prints 12.34, "1234b" prints 0.00.
    if (v.empty() || !end || *end != '\0') d = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", d / 100);
    return B5("版本 ") + buf + DATE_TIME;
}

std::string ListPrintDate() {
    return B5("列印日期：") + GetSysDateStr();
}

std::string SlashYm(const std::string& s) {
    return s.size() == 5 ? s.substr(0, 3) + "/" + s.substr(3, 2) : s;
}

std::string SlashYmd(const std::string& s) {
    return s.size() == 7 ? s.substr(0, 3) + "/" + s.substr(3, 2) + "/" + s.substr(5, 2) : s;
}

std::string PhoneText(const std::string& area, const std::string& number, const std::string& ext,
                      const std::string& extSeparator) {
    // The dash stands even when the area or the number is blank.
    std::string t = std::string(TrimSpaces(area)) + "-" + std::string(TrimSpaces(number));
    const std::string e(TrimSpaces(ext));
    if (!e.empty()) t += extSeparator + e;
    return t;
}

std::string MaskedId(const std::string& id) {
    const std::string t(TrimSpaces(id));
    if (t.empty()) return std::string();
    return std::string(Big5Prefix(t, 6)) + "****";
}

std::string Amount(double value) {
    return FormatMask(value, "###,###,###,##0");
}

std::vector<std::string> Big5Chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        // A lead byte that ends the text has no partner and becomes a piece of its own, so the
        // pieces joined together always give the text back.
        const size_t n = IsBig5LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

void AddListHeading(TQRBand* band, const std::string& code, const std::string& title, const ListHeader& h,
                    bool pageNumber) {
    constexpr double width = 1045; // landscape A4 within 10 mm margins
    if (!code.empty()) AddCaption(band, 0, 0, 120, 14, code, 9);
    auto* t = AddCaption(band, 0, 0, width, 22, title, 14, taCenter);
    t->Font.Bold = true;
    AddCaption(band, 0, 26, 300, 14, h.PrintDate, 9);
    AddCaption(band, 0, 40, 300, 14, h.VersionLine, 9);
    if (!pageNumber) return;
    auto* pg = band->Add<TQRSysData>();
    pg->Text = B5("頁次：");
    // The box runs from 935 to 1040 and so ends 5 units inside the right edge.
    pg->Left = width - 110;
    pg->Top = 26;
    pg->Width = 105;
    pg->Height = 14;
    pg->Font = ListFont(9);
}

TQRFont ListFont(double size) {
    TQRFont f;
    f.Name = B5("細明體");
    f.Size = size;
    return f;
}

TQRLabel* AddCaption(TQRBand* band, double left, double top, double width, double height,
                     const std::string& big5, double fontSize, TAlignment align) {
    auto* l = band->Add<TQRLabel>();
    l->Left = left;
    l->Top = top;
    l->Width = width;
    l->Height = height;
    l->Caption = big5;
    l->Font = ListFont(fontSize);
    l->Alignment = align;
    return l;
}

TQRLabel* AddText(TQRBand* band, double left, double top, double width, double height, const char* utf8,
                  double fontSize, TAlignment align) {
    return AddCaption(band, left, top, width, height, B5(utf8), fontSize, align);
}

TQRShape* AddBox(TQRBand* band, double left, double top, double width, double height) {
    auto* s = band->Add<TQRShape>();
    s->Left = left;
    s->Top = top;
    s->Width = width;
    s->Height = height;
    return s;
}

TQRShape* AddHLine(TQRBand* band, double left, double top, double width) {
    // A line is a box one unit thick whose shape is then changed.
    auto* s = AddBox(band, left, top, width, 1);
    s->Shape = qrsHorLine;
    return s;
}

TQRShape* AddVLine(TQRBand* band, double left, double top, double height) {
    auto* s = AddBox(band, left, top, 1, height);
    s->Shape = qrsVertLine;
    return s;
}

TQRLine* AddDiagonal(TQRBand* band, double left, double top, double width, double height) {
    auto* l = band->Add<TQRLine>();
    l->Left = left;
    l->Top = top;
    l->Width = width;
    l->Height = height;
    l->setLineStyle(2);
    return l;
}

} // namespace vkr
