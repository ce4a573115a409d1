#pragma once
// The periodic return forms 401, 403 and 404 and their chooser. A form shows
// the box vector of its return session (entry/returns/ReturnEntry.h) on
// pages, keeps the vector in step with what is typed, colours the boxes in
// error and passes the buttons on to the session.

#include "entry/returns/ReturnEntry.h"
#include "platform/vcl/Forms.h"

#include <QDialog>

#include <map>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TBig5LineEdit;

// The error colour of a box (15715069, light pink) and the normal one.
inline constexpr unsigned kBoxErrorColour = 0xFDCAEF; // RGB
bool BoxIsPink(const QLineEdit* edit);

class TReturnForm : public TForm {
    Q_OBJECT
public:
    TReturnForm(int kind, QWidget* parent);
    ~TReturnForm() override;

    vkr::TReturnSession Session;
    TBig5LineEdit* edBAN = nullptr;
    QLineEdit* edPeriod = nullptr;
    QLabel* lbName = nullptr;
    // The note on the taxpayer-rights statement and its link "（下載）"
    // (shown only when the statement form's address is set).
    QLabel* lbRightsNote = nullptr;
    QLabel* lbDownload = nullptr;
    QCheckBox* cbTotal = nullptr;
    QCheckBox* cbOwn = nullptr;
    QCheckBox* cbMonthly = nullptr;
    QLineEdit* edDeclMark = nullptr;
    QLineEdit* edDeclPhone = nullptr;
    QTabWidget* Pages = nullptr;
    QPushButton *btnAdd = nullptr, *btnUpdate = nullptr, *btnDelete = nullptr, *btnClear = nullptr,
                *btnQuit = nullptr, *btnPrint = nullptr;
    QPushButton *btnDeduct1 = nullptr, *btnDeduct2 = nullptr, *btnAdjust = nullptr; // 403
    QPushButton* SpeedButton1 = nullptr; // shows or hides the help text
    QPlainTextEdit* Help = nullptr;

    // The edit of a box.
    TBig5LineEdit* BoxEdit(int box) const;
    // Runs what leaving a box runs.
    void BoxLeft(int box);
    // Leaving the BAN box: a BAN shorter than 8 characters is reported.
    void BanLeft();
    bool Add();
    bool Update();
    bool DeleteReturn();
    void Print();
    // The 403's buttons.
    void Schedule1();
    void Schedule2();
    void Adjustment();
    // Shows the vector in the box edits (the edit being typed in keeps its text).
    void ShowBoxes(TBig5LineEdit* except = nullptr);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BanChanged();
    void BoxTyped(int box);
    void ShowHeader();
    void Colour(const std::vector<int>& boxes, bool pink);
    void ApplyResult(const vkr::TReturnSession::FieldResult& r);
    void EnableActions();
    bool SaveWith(bool add);

    std::map<int, TBig5LineEdit*> boxes_;
    std::map<QObject*, int> boxOf_;
    bool showing_ = false;
};

class TFrmVKRWS132_1B : public TReturnForm {
    Q_OBJECT
public:
    explicit TFrmVKRWS132_1B(QWidget* parent = nullptr);
};

class TFrmVKRWS132_3B : public TReturnForm {
    Q_OBJECT
public:
    explicit TFrmVKRWS132_3B(QWidget* parent = nullptr);
};

class TFrmVKRWS132_4B : public TReturnForm {
    Q_OBJECT
public:
    explicit TFrmVKRWS132_4B(QWidget* parent = nullptr);
};

// The chooser of the return kind.
class TWS131 : public QDialog {
    Q_OBJECT
public:
    explicit TWS131(QWidget* parent = nullptr);
    QRadioButton* rb[3] = {};
    // Opens the form of kind 0 (401), 1 (403) or 2 (404) and closes.
    TReturnForm* Choose(int index);

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// Opens the chooser modally (from the main menu and the flow guide).
void ShowWS131(QWidget* parent = nullptr);
