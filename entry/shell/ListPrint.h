#pragma once
// What the print lists of the data-entry program share: the rows of a
// selection read once into plain texts, the header texts every list prints
// (print date, version line), the formats of dates, telephones and masked
// IDs, and small helpers that place captions, boxes and lines on a band.
// Texts are Big5.

#include "platform/report/QRLine.h"
#include "platform/report/QuickRpt.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TDataSet;

namespace vkr {

// The rows of a selection as texts (Big5 as stored; a NULL is "").
class PrintRows {
public:
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;

    size_t size() const { return Rows.size(); }
    bool empty() const { return Rows.empty(); }
    // The column's index, or -1.
    int Col(const std::string& name) const;
    // The value of a column ("" when there is no such column).
    const std::string& Get(size_t row, const std::string& name) const;
    // The value read as a number (0 when empty or not a number).
    double Num(size_t row, const std::string& name) const;
    // The value rounded half away from zero to a whole number.
    int64_t Whole(size_t row, const std::string& name) const;
    // Adds a row of the given columns' values (tests and benchmarks).
    void Add(const std::vector<std::pair<std::string, std::string>>& values);
};

// The texts every list's header prints.
struct ListHeader {
    std::string PrintDate;   // "列印日期：…"
    std::string VersionLine; // "版本 …"
    std::string DataYm;      // the period (gDATAYM)
};

// Reads every row of an open dataset, from the first.
PrintRows ReadRows(TDataSet& ds);
// Runs a SELECT on a database name with the values bound to :p0, :p1, …
// and reads its rows.
PrintRows SelectRows(const std::string& database, const std::string& sql,
                     const std::vector<std::string>& values);

// "版本 " + the program version divided by 100 with two decimals (0 when it is
// not a number) + the build date.
std::string ListVersionLine();
// "列印日期：" + today (the print date caption of the lists).
std::string ListPrintDate();

// "10208" as "102/08"; "1020715" as "102/07/15"; other lengths unchanged.
std::string SlashYm(const std::string& yyymm);
std::string SlashYmd(const std::string& yyymmdd);
// Area + "-" + number, then `extSeparator` + extension when the extension is
// not empty after trimming.
std::string PhoneText(const std::string& area, const std::string& number, const std::string& ext,
                      const std::string& extSeparator);
// The first six characters followed by "****"; "" when the ID is blank.
std::string MaskedId(const std::string& id);
// The whole number written with "###,###,###,##0".
std::string Amount(double value);

// The Big5 characters of a text, one string each.
std::vector<std::string> Big5Chars(const std::string& big5);

// The heading of a list's page header: the report code at the top left (when
// given), the title centred in bold, the print date and version lines below
// it and the page number at the right (when asked).
void AddListHeading(TQRBand* band, const std::string& code, const std::string& title, const ListHeader& h,
                    bool pageNumber = true);

// The report font of the lists ("細明體") at a size.
TQRFont ListFont(double size = 9);

// Placing controls on a band; positions in report units.
TQRLabel* AddCaption(TQRBand* band, double left, double top, double width, double height,
                     const std::string& big5, double fontSize = 9, TAlignment align = taLeftJustify);
// As AddCaption with UTF-8 source text.
TQRLabel* AddText(TQRBand* band, double left, double top, double width, double height, const char* utf8,
                  double fontSize = 9, TAlignment align = taLeftJustify);
TQRShape* AddBox(TQRBand* band, double left, double top, double width, double height);
TQRShape* AddHLine(TQRBand* band, double left, double top, double width);
TQRShape* AddVLine(TQRBand* band, double left, double top, double height);
TQRLine* AddDiagonal(TQRBand* band, double left, double top, double width, double height);

} // namespace vkr
