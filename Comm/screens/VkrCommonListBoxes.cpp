/*
 * Moves rows between a list box and the row functions that work on plain texts: the rows are read
 * out as Big5, passed to such a function, and the result goes back as checkable items. Narrowing
 * the list rebuilds it, so every tick is lost, while ShowFileName appends and leaves the existing
 * items alone. The widget holds the only state; nothing is kept between calls.
 */
#include "Comm/screens/VkrCommonListBoxes.h"

#include "Comm/VkrCommonLists.h"
#include "platform/core/Big5.h"

#include <QListWidget>
#include <QSignalBlocker>

namespace {

QListWidgetItem* NewRow(const std::string& text) {
    auto* item = new QListWidgetItem(vkr::Big5ToQString(text));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

// Shows rows in clb instead of what it held.
void Show(QListWidget* clb, const std::vector<std::string>& rows) {
    clb->clear();
    for (const std::string& row : rows)
        clb->addItem(NewRow(row));
}

} // namespace

namespace vkr {

std::vector<std::string> ListRows(const QListWidget* clb) {
    std::vector<std::string> rows;
    for (int i = 0; i < clb->count(); ++i)
        rows.push_back(QStringToBig5(clb->item(i)->text()));
    return rows;
}

void InvertTicks(QListWidget* clb) {
    const QSignalBlocker hold(clb);
    for (int i = 0; i < clb->count(); ++i) {
        QListWidgetItem* it = clb->item(i);
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

} // namespace vkr

void ShowB64(QListWidget* clb, const std::vector<std::string>& sl, int iLevel, const std::string& sAgent) {
    std::vector<std::string> rows = vkr::ListRows(clb);
    vkr::ShowB64Rows(rows, sl, iLevel, sAgent);
    Show(clb, rows);
}

void ShowNoB64(QListWidget* clb, const std::vector<std::string>& sl, int iLevel, const std::string& sAgent) {
    std::vector<std::string> rows = vkr::ListRows(clb);
    vkr::ShowNoB64Rows(rows, sl, iLevel, sAgent);
    Show(clb, rows);
}

void CompareB64(QListWidget* clb, const std::vector<std::string>& Masks, const std::string& sAgent,
                int iLevel, int iMode, const std::string& sPath) {
    std::vector<std::string> rows = vkr::ListRows(clb);
    // With any other iMode, or a false result, the changed rows are dropped and the list keeps its
    // items and ticks.
    if (vkr::CompareB64Rows(rows, Masks, sAgent, iLevel, iMode, sPath) && (iMode == 1 || iMode == 2))
        Show(clb, rows);
}

void ShowFileName(const std::vector<std::string>& slBan, QListWidget* clbSelectBAN,
                  const std::string& PsSortBy, const std::string& PsType) {
    std::vector<std::string> rows = vkr::ListRows(clbSelectBAN);
    const size_t had = rows.size();
    vkr::ShowFileNameRows(slBan, rows, PsSortBy, PsType);
    // Starting at had keeps the items already shown from being added twice: with 3 rows before and
    // 5 after, only indices 3 and 4 become new items.
    for (size_t i = had; i < rows.size(); ++i)
        clbSelectBAN->addItem(NewRow(rows[i]));
}
