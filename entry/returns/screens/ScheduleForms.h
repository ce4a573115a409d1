#pragma once
// The direct-deduction schedules: the two prompts (BAN and ratio) and the two
// schedule forms over entry/returns/DeductionSchedule.h.

#include "Comm/TBanRec.h"
#include "entry/returns/DeductionSchedule.h"
#include "platform/vcl/Forms.h"

#include <QDialog>

#include <map>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TBig5LineEdit;

class TScheduleForm : public TForm {
    Q_OBJECT
public:
    TScheduleForm(int schedule, const std::string& ban, const std::string& losn, int flgTms,
                  const std::string& ratio, const std::string& heading, QWidget* parent);

    vkr::TDeductionSchedule Schedule;
    QLabel* lbHead = nullptr;
    QLineEdit* edDeduRate = nullptr;
    QPlainTextEdit* Help = nullptr;
    QPushButton *btnAdd = nullptr, *btnUpdate = nullptr, *btnDelete = nullptr, *btnClear = nullptr,
                *btnQuit = nullptr, *SpeedButton1 = nullptr;

    // The edit of a column.
    TBig5LineEdit* Edit(const std::string& column) const;
    void ShowValues();
    // Leaving an edit of a group (schedule 1) or of schedule 2.
    void Left(const std::string& column);
    bool Add();
    bool Update();
    bool DeleteRow();
    void Print();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Typed(const std::string& column);
    void ColourRule();
    std::map<std::string, TBig5LineEdit*> edits_;
    std::map<QObject*, std::string> columnOf_;
    bool showing_ = false;
    bool activated_ = false;
};

class TFrmVKRWS133B : public TScheduleForm {
    Q_OBJECT
public:
    TFrmVKRWS133B(const std::string& ban, const std::string& losn, int flgTms, const std::string& ratio,
                  const std::string& heading, QWidget* parent = nullptr);
};

class TFrmVKRWS134B : public TScheduleForm {
    Q_OBJECT
public:
    TFrmVKRWS134B(const std::string& ban, const std::string& losn, int flgTms, const std::string& ratio,
                  const std::string& heading, QWidget* parent = nullptr);
};

// The prompt of a schedule: BAN and ratio, then the schedule form.
class TSchedulePrompt : public QDialog {
    Q_OBJECT
public:
    TSchedulePrompt(int schedule, QWidget* parent);
    const int ScheduleNo;
    TBig5LineEdit* edtBAN = nullptr;
    QLineEdit* edtDeduRate = nullptr;
    QPushButton* btnRUN = nullptr;
    QPushButton* btnCancel = nullptr;
    // Leaving the BAN edit; false when it was refused (edit cleared).
    bool BanLeft();
    // "繼續": the opened schedule form, or null.
    TScheduleForm* Run();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    std::unique_ptr<TBanRec> rec_;
    int flgTms_ = 1;
};

class TFrmVKRWS133_1 : public TSchedulePrompt {
    Q_OBJECT
public:
    explicit TFrmVKRWS133_1(QWidget* parent = nullptr) : TSchedulePrompt(1, parent) {}
};

class TFrmVKRWS134_1 : public TSchedulePrompt {
    Q_OBJECT
public:
    explicit TFrmVKRWS134_1(QWidget* parent = nullptr) : TSchedulePrompt(2, parent) {}
};

void ShowVKRWS133_1(QWidget* parent = nullptr);
void ShowVKRWS134_1(QWidget* parent = nullptr);
