// The filing of the road test: the published tracks and tax offices the user
// adds to the program folder's code data (as the README says), and the
// taxpayer, booklet, sales and purchases the user keys in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace roadtest {

// The published track and tax-office rows the user downloaded
// (tests/fixtures/codedata), added to the code data files in data/ of the
// program folder with the number in data/VERSION raised. The next start of
// a program that opens the data module loads them into the code database.
void AddPublishedCodeData(const std::string& programFolder);

struct Invoice {
    std::string Month, Track, Number, Partner, Amount, Tax;
    std::string DeductionCode; // purchases: 1 goods and expenses, 2 fixed assets
};

// A taxable single unit of 臺北市 with a booklet of three-part invoices of
// its own: sales above purchases, so that tax is due.
struct RoadFiling {
    std::string Ban = "10000004", Losn = "030012345", County = "A";
    std::string BookletTrack = "QA", BookletBegin = "12345600", BookletEnd = "12345649";
    std::vector<Invoice> Sales = {{"11411", "QA", "12345600", "22099131", "100000", "5000", ""},
                                  {"11411", "QA", "12345601", "22099131", "60000", "3000", ""}};
    std::vector<Invoice> Purchases = {{"11411", "QB", "23456789", "04595257", "40000", "2000", "1"},
                                      {"11411", "QB", "23456790", "04595257", "30000", "1500", "2"}};
    // Tax due: the sales' tax less the purchases'.
    std::int64_t TaxDue() const;
};

} // namespace roadtest
