#pragma once
// Export of the return media files: <BAN>.TET (returns 401, 403, 404),
// <BAN>.T01 (direct-deduction schedules) and <BAN>.T07 (year-end adjustment
// table), written from the period tables. As with the purchase/sale files, a
// file is put in place only when complete.


#include <functional>
#include <string>
#include <vector>

class TCustomInfoParsing;

namespace vkr {

class TReturnExport {
public:
    std::string Dir;
    // Texts for the message line of the screen.
    std::function<void(const std::string& text)> OnMessage;
    std::string LastMessage;

    void TranDataTAX_RTN(const std::string& BAN);
    void TranDataDEDU(const std::string& BAN);
    void TranDataADJU_TAX(const std::string& BAN);

    // The distinct BANs of the return table.
    static std::vector<std::string> ReturnBans();

private:
    void Message(const std::string& text);
};

// "Y" → "0", "N" → "1", anything else → "".
std::string FnDcrdMk(const std::string& PsDcrdMk);

// The record lengths of the three layouts, without CR LF.
unsigned ReturnRecordLength(const std::string& ext);

// Where a named field lies in a return record (".TET", ".T01", ".T07");
// false when the layout has no such field.
bool ReturnFieldPlace(const std::string& ext, const std::string& name, unsigned& start, unsigned& width);

// Adds the fields of a return layout (".TET", ".T01", ".T07") to a record
// buffer or record file, so that readers name the fields the writer wrote.
// With blankFill a field's text keeps its "0" fill (a reader's view: a zoned
// "00000000001{" reads as it stands).
void AddReturnFields(TCustomInfoParsing& p, const std::string& ext, bool blankFill = false);

// One run: a BAN of 8 characters, or every BAN of the return table; ends with
// "轉檔作業結束", also after an error, which then reaches the caller.
void RunReturnExport(TReturnExport& exporter, const std::string& BAN);

} // namespace vkr
