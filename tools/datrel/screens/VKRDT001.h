#pragma once
// The migration window: which folders to copy (the database folder, the
// media-file folder), from where and to where, "執行" and "離開". The copy
// itself is the migration core's.

#include "tools/datrel/Datrel.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vkr::datrel {

class TfmVKRDT001 : public QWidget {
    Q_OBJECT
public:
    explicit TfmVKRDT001(TMigration& migration, QWidget* parent = nullptr);

    // The defaults of the window's first showing: the old install folder
    // under <PF> and the data root.
    void SetDefaults(const std::string& source, const std::string& destination);
    // "執行": copies what is ticked; the window closes when it went through.
    void Execute();
    TCopyChoice Choice() const;

    QCheckBox *cbDatabase, *cbMedia;
    QRadioButton *rbSourceDefault, *rbSourceOwn, *rbDestDefault, *rbDestOwn;
    QLabel *lbSource, *lbDest;
    QLineEdit *edSource, *edDest;
    QPushButton *btnSource, *btnDest, *btnRun, *btnExit;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Follow();
    void Browse(QLineEdit* edit, const char* title);

    TMigration& migration_;
    bool shown_ = false;
};

} // namespace vkr::datrel
