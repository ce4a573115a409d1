// The filing of the road test keyed as a user keys it: the published tracks
// and tax offices added to the program folder's code data (as the README
// says), then the taxpayer, a purchased booklet, sales and purchases, the
// payment method and the 401 saved through the code the entry screens run
// when the user saves. Nothing is written into a table by the test itself.
#pragma once

#include "ScriptedInteraction.h"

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

// Keys the taxpayer on its screen, the booklet, the sales and the purchases
// through the entry cores, and the payment method (paid later, by the
// slip). Needs the period's data module created; every box is answered as
// the user answers it and each save must succeed.
void KeyRoadInvoices(const RoadFiling& f, vkrtest::ScriptedInteraction& ui);

// Keys the 401 as the return entry prepares it from the purchase and sale
// statistics (after the purchase/sale check counted them), the copies used
// typed in, saved as the form's Add saves it. Answers the boxes saved.
std::vector<std::int64_t> KeyRoadReturn(const RoadFiling& f, vkrtest::ScriptedInteraction& ui);

} // namespace roadtest
