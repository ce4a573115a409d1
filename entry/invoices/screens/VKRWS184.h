#pragma once
// The zero-rate list import screen: a folder, the taxpayers whose <BAN>.T02
// files it holds, and the import of the marked ones. The fixed-asset screen
// (VKRWS185) is the same design over <BAN>.T08.

#include "entry/invoices/RefundListImport.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vkr {

// The shared screen; Ext is "T02" or "T08".
class TRefundImportForm : public QDialog {
    Q_OBJECT
public:
    TRefundImportForm(const char* captionUtf8, const char* ext, QWidget* parent);

    void SetPathIndex(int iIndex) { iPIndex = iIndex; }
    // Lists the taxpayers of the folder's files.
    void GetFiles(const std::string& Path);
    // Inverts every mark.
    void SelectAll();
    // Imports the marked taxpayers' files.
    void btnOkClick();

    std::string CurrentPath;
    QRadioButton* rbDefault = nullptr;
    QRadioButton* rbCustom = nullptr;
    QLineEdit* edPath = nullptr;
    QPushButton* btnBrowse = nullptr;
    QLabel* lbDefault = nullptr;
    QListWidget* lstBan = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAll = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    // Every way of closing ("確定", "取消", Escape) stores the folder.
    void done(int r) override;
    virtual RefundImportResult Import(const std::string& folder, const std::vector<std::string>& bans) = 0;

private:
    void ChoiceChanged();
    void UpdateOk();
    std::string ext_;
    int iPIndex = 0;
};

} // namespace vkr

class TVKRWS184_f : public vkr::TRefundImportForm {
    Q_OBJECT
public:
    explicit TVKRWS184_f(QWidget* parent = nullptr);

protected:
    vkr::RefundImportResult Import(const std::string& folder, const std::vector<std::string>& bans) override;
};
