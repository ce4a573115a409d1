#pragma once
// The receipt print dialog: what to print (receipt copy, tax notice, payment
// slip), from which folder, normal or reduced, the taxpayers of that folder
// with receipt files, and the output (PDF, preview, print). PrintFiles runs
// it and then the print run.

#include "receipts/VKRPRINT.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

class TfrmPrintFiles : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrintFiles(QWidget* parent = nullptr);
    ~TfrmPrintFiles() override;

    void SetPathIndex(int index) { iPIndex = index; }
    // The chosen folder, ending in "/".
    std::string GetDir();
    int SelectedCount() const;
    // Fills the taxpayer list from the chosen folder.
    void FillList();
    // The BANs of the checked rows, in list order.
    std::vector<std::string> SelectedBans() const;
    // The options of the run the dialog was closed for.
    vkr::PrintOptions Options() const;
    const std::vector<vkr::ReceiptFileEntry>& Entries() const { return entries_; }

    QCheckBox *cbReceipt, *cbNotice, *cbSlip;
    QRadioButton *rbDefault, *rbA, *rbB, *rbCustom, *rbNormal, *rbReduced, *rbSortBan, *rbSortLosn,
        *rbSortDate;
    QLineEdit* edDir;
    QPushButton *btDir, *btHeader, *btPdf, *btPreview, *btPrint, *btCancel, *btAll;
    QCheckBox* cbAll;
    QLabel* lbDefault;
    QListWidget* lbList;

    // Output buttons (the dialog closes when they succeed).
    void PdfClick();
    void OutputClick(int mode);

protected:
    void done(int r) override;

private:
    void ChoiceChanged();
    std::vector<std::string> FFileExts;
    std::vector<vkr::ReceiptFileEntry> entries_;
    int iPIndex = 2;
    std::string GsDescend = "MinToMax";
    std::string pdfFolder_;
    QListWidgetItem* pressed_ = nullptr;
    Qt::CheckState pressedState_ = Qt::Unchecked;
};

// Runs the dialog modally, then prints for the taxpayers checked.
void PrintFiles(const std::vector<std::string>& exts, const std::string& caption, QWidget* parent = nullptr);
