#pragma once
// The window of the layout command "複製欄位資料": a drop-down list of the
// form's datasets, the columns of the chosen one on the left, the new layout
// on the right and the four move buttons between them.

#include "components/services/FieldDualList.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QToolButton;

class TfrmFieldDualList : public QDialog {
public:
    TfrmFieldDualList(const std::string& caption, TFieldDualList& model, QWidget* parent = nullptr);

    QComboBox* cboxDataSetList;
    QListWidget* SrcList;
    QListWidget* DstList;
    QToolButton* IncludeBtn;
    QToolButton* IncAllBtn;
    QToolButton* ExcludeBtn;
    QToolButton* ExAllBtn;

    // The command's dialog runner: shows the window modally.
    static bool Run(const std::string& caption, TFieldDualList& model);

private:
    void PullSelection();
    void Refresh();

    TFieldDualList& model_;
};
