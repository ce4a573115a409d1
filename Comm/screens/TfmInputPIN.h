#pragma once
// The PIN form of card signing, and the program's interaction that shows it
// for the secret text questions (the PIN) of the cores.

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfmInputPIN : public TForm {
    Q_OBJECT
public:
    explicit TfmInputPIN(QWidget* parent = nullptr);
    ~TfmInputPIN() override;

    QLabel* lbPIN;
    QLineEdit* edPIN;
    QPushButton* btConfirm;
    QPushButton* btCancel;

    void btConfirmClick();
    void btCancelClick();

private:
    // Zeroes the typed PIN where the edit keeps it and empties the edit.
    void WipeEdit();
};

namespace vkr {

// The Qt dialogs, with the PIN form for a secret text question.
class ScreenInteraction : public QtInteraction {
public:
    std::optional<std::string> Text(const TextRequest& req) override;
};

} // namespace vkr
