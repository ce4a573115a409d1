#include "RoadKeying.h"

#include "TestFiles.h"

#include <string>

namespace roadtest {

namespace {

// The data rows of a code data file (its first line names the columns).
std::string DataRows(const std::string& csv) {
    const std::string text = vkrtest::ReadAll(csv);
    const std::size_t eol = text.find('\n');
    return eol == std::string::npos ? std::string() : text.substr(eol + 1);
}

// Adds the rows to a code data file; false when it holds them already.
bool Append(const std::string& file, const std::string& rows) {
    std::string text = vkrtest::ReadAll(file);
    if (text.find(rows) != std::string::npos) return false;
    if (!text.empty() && text.back() != '\n') text += '\n';
    vkrtest::WriteAll(file, text + rows);
    return true;
}

} // namespace

std::int64_t RoadFiling::TaxDue() const {
    std::int64_t due = 0;
    for (const Invoice& s : Sales)
        due += std::stoll(s.Tax);
    for (const Invoice& p : Purchases)
        due -= std::stoll(p.Tax);
    return due;
}

void AddPublishedCodeData(const std::string& programFolder) {
    const std::string data = programFolder + "data/";
    const std::string download = std::string(VKR_TEST_FIXTURES) + "/codedata/";
    const bool tracks = Append(data + "VKRDB1_INVOWORD.csv", DataRows(download + "tracks-11411.csv"));
    const bool offices = Append(data + "VKRDB1_CODE.csv", DataRows(download + "tax-offices.csv"));
    if (!tracks && !offices) return;
    const int version = std::stoi(vkrtest::ReadAll(data + "VERSION"));
    vkrtest::WriteAll(data + "VERSION", std::to_string(version + 1) + "\n");
}

} // namespace roadtest
