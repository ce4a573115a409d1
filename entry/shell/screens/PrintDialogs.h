#pragma once
// What the print dialogs share: captions from UTF-8 source text, a titled
// group of radio buttons, and the dialog of a list chosen for one BAN
// ("表單", "格式" normal or condensed, the BAN, "執行" and "離開").

#include <QDialog>
#include <QString>

#include <initializer_list>
#include <string>

class QButtonGroup;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace vkr {

QString QtText(const char* utf8);
// A group box of radio buttons with ids 0, 1, …; the first is checked.
QGroupBox* RadioBox(QWidget* parent, const char* title, QButtonGroup*& group,
                    std::initializer_list<const char*> items);
// The dialogs' row of "執行" (the default button) and "離開".
QHBoxLayout* RunLeaveButtons(QWidget* parent, QPushButton*& run, QPushButton*& leave);

// "執行" runs Run with the BAN as typed and the two choices; Run answers
// whether the dialog closes (with the abort result) and whether the BAN is
// cleared. Clicking either group puts the focus into the BAN.
class TBanPrintDialog : public QDialog {
    Q_OBJECT
public:
    TBanPrintDialog(const char* captionUtf8, std::initializer_list<const char*> lists, int list,
                    QWidget* parent);
    void BitBtn1Click();

    QButtonGroup* RadioGroup1 = nullptr;
    QButtonGroup* rgStyle = nullptr;
    QLineEdit* edtBAN = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

protected:
    virtual bool Run(const std::string& ban, int list, int style, bool& clearBan) = 0;
    // True when an error of the run also closes the dialog (the error still
    // goes on to the program's handler).
    virtual bool CloseOnError() const { return false; }
};

} // namespace vkr
