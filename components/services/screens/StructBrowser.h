#pragma once
// Browse windows of structured data: the record browser shows one record
// type's field definitions as a tree and its records as a grid; the file
// browser shows the field definitions of every record type registered with a
// data file, one tab per type.

#include "components/services/StructFile.h"

#include <QDialog>

class QLabel;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmStructRecordBrowser : public QDialog {
public:
    explicit TfrmStructRecordBrowser(QWidget* parent = nullptr);
    void SetProperty(TStructRecord& type);

    QToolButton* ToolButton9;  // "Expand Tree"
    QToolButton* ToolButton10; // close
    QLabel* lbCount;
    QTreeWidget* tvStructRecord;
    QTableWidget* sgRecord;

    // Expands the whole tree, or collapses it, in turn.
    void ToolButton9Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool expanded_ = false;
};

class TfrmStructFileBrowser : public QDialog {
public:
    explicit TfrmStructFileBrowser(QWidget* parent = nullptr);
    void SetProperty(TStructFile& file);

    QTabWidget* pcStructRecord;
};

// Fill a browser and show it modally.
void AssignStructRecord(TStructRecord& type);
void AssignStructFile(TStructFile& file);
