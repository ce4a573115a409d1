/*
 * Fills a combo box from one INI section and keeps a parallel list of IDs, so that row i and
 * ids_[i] belong to the same entry. Open replaces rows and IDs together and Close drops both. The
 * setters move the row with signals blocked and then call Changed themselves, so OnChange runs
 * once per call even when the row stays.
 */
#include "components/kdb/SmartComb.h"

#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"

#include <filesystem>

using vkr::B5;

void TCodeIni::ReadSectionWithValue(const std::string& Section, std::vector<std::string>& Keys,
                                    std::vector<std::string>& Values) const {
    Keys = ReadSection(Section);
    Values.clear();
    for (const std::string& k : Keys)
        Values.push_back(ReadString(Section, k, ""));
}

TSmartComboBox::TSmartComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(8);
    connect(this, &QComboBox::currentIndexChanged, this, [this]() { Changed(); });
}

TSmartComboBox::~TSmartComboBox() = default;

void TSmartComboBox::Changed() {
    if (OnChange) OnChange(this);
}

void TSmartComboBox::SetReverse(bool v) {
    reverse_ = v;
    // An open list is rebuilt in the other direction, which also drops the current selection.
    if (active_) {
        Close();
        Open();
    }
}

void TSmartComboBox::Open() {
    auto fail = [this](const char* msg) {
        if (ShowError) ShowMessage(B5(msg));
    };
    if (FileName.empty()) return fail("請輸入File Name");
    if (Section.empty()) return fail("請輸入Section");
    try {
        std::error_code ec;
        if (!std::filesystem::exists(FileName, ec)) return fail("File Name 錯誤");
        ini_ = std::make_unique<TCodeIni>(FileName);
        if (!ini_->SectionExists(Section)) {
            ini_.reset();
            return fail("Section不存在");
        }
        std::vector<std::string> keys, values;
        ini_->ReadSectionWithValue(Section, keys, values);
        // An entry 01=North shows "North" with ID "01"; reversed, it shows "01" with ID "North".
        const std::vector<std::string>& names = reverse_ ? keys : values;
        const std::vector<std::string>& ids = reverse_ ? values : keys;
        blockSignals(true);
        clear();
        for (const std::string& n : names)
            addItem(vkr::Big5ToQString(n));
        // Qt selects the first item added to an empty combo box, so the choice is reset while
        // signals are still blocked.
        setCurrentIndex(-1);
        blockSignals(false);
        ids_ = ids;
        active_ = true;
    } catch (const std::exception&) {
        blockSignals(false);
    }
}

void TSmartComboBox::Close() {
    blockSignals(true);
    setCurrentIndex(-1);
    clear();
    blockSignals(false);
    ids_.clear();
    ini_.reset();
    active_ = false;
}

std::string TSmartComboBox::GetCodeName() const {
    return currentIndex() >= 0 ? vkr::QStringToBig5(itemText(currentIndex())) : std::string();
}

std::string TSmartComboBox::GetCodeID() const {
    const int i = currentIndex();
    return i >= 0 && i < int(ids_.size()) ? ids_[std::size_t(i)] : std::string();
}

void TSmartComboBox::SetCodeName(const std::string& name) {
    auto bare = [](std::string s) {
        std::string r;
        for (char c : s)
            if (c != ' ') r += c;
        return r;
    };
    // Blanks are ignored on both sides, so "A B" finds "AB". Without a match the present row
    // stays.
    const std::string want = bare(name);
    for (int i = 0; i < count(); ++i)
        if (bare(vkr::QStringToBig5(itemText(i))) == want) {
            blockSignals(true);
            setCurrentIndex(i);
            blockSignals(false);
            break;
        }
    Changed();
}

void TSmartComboBox::SetCodeID(const std::string& id) {
    // Unlike a search by name, an unknown ID clears the selection. Of equal IDs the first wins.
    int found = -1;
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == id) {
            found = int(i);
            break;
        }
    blockSignals(true);
    setCurrentIndex(found);
    blockSignals(false);
    Changed();
}
