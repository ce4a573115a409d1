#pragma once
// The check program's main window: the menu of the filing steps one to
// seven and the buttons for master data, the refund checks, the batch upload
// and the re-issue of a lost receipt. It claims the window class
// TVKRMainForm, which the data-entry program looks for to refuse a second
// program of the pair.

#include "check/shell/VKRMenuCore.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WindowClass.h"

#include <map>
#include <string>

class QLabel;
class TGradBtn;

namespace chk {

class TVKRMainForm : public TForm {
    Q_OBJECT
public:
    explicit TVKRMainForm(QWidget* parent = nullptr);
    ~TVKRMainForm() override;

    // The window class both programs of the pair claim.
    static constexpr const char* kWindowClass = "TVKRMainForm";

    // Claims the window class; false when another program of the pair holds it.
    bool ClaimWindowClass();

    // What showing the window does: the period label, the re-issue state,
    // the contact values of the date.
    void FormShow();
    // Runs the button's action (what a click does).
    void Click(const std::string& name);
    TGradBtn* Button(const std::string& name) const;
    void SetReissue(bool on);

    QLabel* labVersion;
    QLabel* labVerDate;
    QLabel* lbApplyDate;
    QLabel* lbHotline;
    QLabel* lbFax;
    QLabel* lbMail;
    QLabel* lbBEXOUrl;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Scheme(TGradBtn* b, TMenuScheme s);
    void Hover(TGradBtn* b);
    void RefreshEnabled();

    std::map<std::string, TGradBtn*> buttons_;
    std::map<std::string, const TMenuButton*> defs_;
    vkr::WindowClassServer windowClass_;
    bool reissue_ = false;
};

extern TVKRMainForm* VKRMainForm;

} // namespace chk
