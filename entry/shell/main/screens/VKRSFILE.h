#pragma once
// The media-file picker: a folder and the taxpayers whose media files it
// holds, narrowed to those with or without a filing receipt. And the BAN
// picker of the basic-data and zero-rate exports.

#include "Comm/VkrCommonErrors.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class TfrmSelectFiles : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectFiles(QWidget* parent = nullptr);

    // [folder, BAN…] of the checked rows; empty after 取消 or with none checked.
    TArrayString SelectFiles(const std::vector<std::string>& FileExts, const std::string& Caption);
    void SetPathIndex(int iIndex) { iPIndex = iIndex; }
    int PathIndex() const { return iPIndex; }

    // The folder the list is read from (ends in "/").
    std::string FolderInUse();
    void RebuildList();
    // Inverts every check mark.
    void InvertAll();
    // The result for the rows as they are checked now.
    TArrayString Result();

    QRadioButton* rbtDefault = nullptr;
    QRadioButton* rbtDiskA = nullptr;
    QRadioButton* rbtDiskB = nullptr;
    QRadioButton* rbtCustom = nullptr;
    QLineEdit* edDir = nullptr;
    QPushButton* btnBrowseDir = nullptr;
    QLabel* Label_DefaultPath = nullptr;
    QRadioButton* rbShowAllFile = nullptr;
    QRadioButton* rbShowNoB64 = nullptr;
    QRadioButton* rbShowB64 = nullptr;
    QListWidget* clbSelectBAN = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QCheckBox* cbPreviewErrorList = nullptr;
    QWidget* plPreview = nullptr;

    std::vector<std::string> FFileExts;
    std::string DefaultPath;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void FolderChoiceChanged();
    void UpdateOk();
    int iPIndex = 0;
};

extern TfrmSelectFiles* frmSelectFiles;

// The BAN picker: the rows of a table (SetKindOfBAN chooses the columns) and
// a target folder; [folder, BAN…] of the checked rows, empty when cancelled.
class TfrmSelectBAN : public QDialog {
    Q_OBJECT
public:
    TfrmSelectBAN(const std::string& database, const std::string& sql, const std::string& folder,
                  const std::string& caption, QWidget* parent = nullptr);
    TArrayString Result() const;
    QLineEdit* edDir = nullptr;
    QListWidget* lstBan = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
