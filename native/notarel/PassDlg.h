#pragma once
// The PIN dialog of the signature wrapper: a label, a masked edit of at most
// eight characters and an OK button, in the object's language.

#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;
class QLabel;
class QPushButton;

namespace notarel {

class Cpassdlg : public QDialog {
public:
    explicit Cpassdlg(std::uint16_t language, QWidget* parent = nullptr);
    ~Cpassdlg() override;
    // The text taken at OK (any length, also empty) in the ANSI code page.
    // TakePin hands it over and leaves nothing behind.
    bool Accepted() const { return accepted_; }
    std::string TakePin();

    QLineEdit* Edit() const { return edit_; }
    QLabel* Label() const { return label_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;

private:
    void WipeEdit();

    QLabel* label_;
    QLineEdit* edit_;
    QPushButton* ok_;
    std::string pin_;
    bool accepted_ = false;
};

// Shows the dialog modally over the active window.
bool AskPinInDialog(std::uint16_t language, std::string& pin);
// Raises the caller's active window to the top (no move, no resize).
void RaiseActiveWindow();

} // namespace notarel
