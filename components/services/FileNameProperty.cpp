/*
 * Settles file-name settings: one function supplies the filter text for a setting, the other runs
 * the picker and overwrites the value after an accepted choice.
 */
#include "components/services/FileNameProperty.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <filesystem>

namespace vkr {

bool EditFileNameProperty(std::string& value, const std::string& filter) {
    FileRequest req;
    req.FileName = value;
    req.Filter = filter;
    const auto chosen = UI().PickFile(req);
    if (!chosen || chosen->empty()) return false;
    std::error_code ec;
    // A folder fails this test, and the error_code form turns a failed lookup into false instead
    // of an exception.
    if (!std::filesystem::is_regular_file(*chosen, ec)) return false;
    value = std::filesystem::absolute(*chosen, ec).string();
    return true;
}

std::string StructFileNameFilter(const std::string& propertyName) {
    if (propertyName == "FieldFileName") return B5("欄位定義檔案(*.dfs)|*.dfs");
    if (propertyName == "DataFileName") return B5("資料格式檔案(*.001,*.dat)|*.001;*.dat|所有檔案*.*|*.*");
    return B5("所有檔案|*.*");
}

} // namespace vkr
