/*
 * Declares a push button that has a fixed set of kinds and belongs to a panel, and a frame that
 * keeps ten such buttons in an array indexed by TKDBNavBtn. The frame holds the visible and
 * enabled sets as bit masks and keeps one copy of the click handlers and the panel pointer for the
 * group. Handlers receive the button kind, so one function can serve the whole row.
 */
#pragma once
// The panel's buttons and the navigator that holds one of each kind.

#include "components/kdb/KDBCtrlBase.h"

enum TKDBBitBtnKind {
    cbkAppend,
    cbkUpdate,
    cbkDelete,
    cbkClearShow,
    cbkQuery,
    cbkFirst,
    cbkPrior,
    cbkNext,
    cbkLast,
    cbkQuit,
    cbkHelp,
    cbkCustom
};

// The values run 0 to 9 in the same order as the first ten TKDBBitBtnKind values, and they serve
// both as indexes into buttons_ and as bit positions. Inserting a name in the middle shifts the
// later ones in all these uses.
enum TKDBNavBtn {
    cbnbAppend,
    cbnbUpdate,
    cbnbDelete,
    cbnbClearShow,
    cbnbQuery,
    cbnbFirst,
    cbnbPrior,
    cbnbNext,
    cbnbLast,
    cbnbQuit
};
using TKDBNavBtns = unsigned; // bits 1 << TKDBNavBtn
// 1023 is bits 0 to 9 set, one for each TKDBNavBtn. An eleventh button would need 2047 here and a
// longer buttons_ array.
constexpr TKDBNavBtns AllNavBtns = 1023;

using TKDBBitBtnBeforeClickEvent =
    std::function<void(QObject* Sender, TKDBBitBtnKind BtnKind, bool& CanActive)>;
using TKDBBitBtnAfterClickEvent = std::function<void(QObject* Sender, TKDBBitBtnKind BtnKind)>;

// The caption of a button kind (Big5; empty for cbkCustom).
std::string KDBButtonCaption(TKDBBitBtnKind kind);

class TKDBBitBtn : public QPushButton, public TKDBMessageTarget {
    Q_OBJECT
public:
    explicit TKDBBitBtn(QWidget* parent = nullptr);
    TKDBBitBtn(TKDBBitBtnKind kind, QWidget* parent);
    ~TKDBBitBtn() override;

    TKDBBitBtnKind Kind() const { return kind_; }
    void SetKind(TKDBBitBtnKind k);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    bool ActionEnabled() const { return actionEnabled_; }
    void SetActionEnabled(bool v);
    bool Active() const { return active_; }
    void SetActive(bool v);
    int ModalResult() const { return modalResult_; }
    std::string Caption() const;
    void SetCaption(const std::string& c);
    TKDBPanel* KDBPanel() const { return panel_; }
    // Only stores the pointer; nothing here takes ownership of the panel or tells it about the
    // button.
    virtual void SetKDBPanel(TKDBPanel* p) { panel_ = p; }

    TKDBBitBtnBeforeClickEvent BeforeClick;
    TKDBBitBtnAfterClickEvent AfterClick;
    TNotifyEvent OnClick;

    void Click();
    void KDBMessage(TKDBMessage& msg) override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void ApplyEnabled();
    void ClearShowCaption(bool clear);
    void ShowRecordPosition();

    TKDBBitBtnKind kind_ = cbkCustom;
    // Kept apart from actionEnabled_, so that setting one flag doesn't lose the value of the
    // other.
    bool enabled_ = true;
    bool actionEnabled_ = true;
    bool active_ = false;
    bool clicking_ = false;
    int modalResult_ = 0;
    TKDBPanel* panel_ = nullptr;
};

class TKDBNavigator : public QFrame {
    Q_OBJECT
public:
    explicit TKDBNavigator(QWidget* parent = nullptr);
    ~TKDBNavigator() override;

    bool TwoRows() const { return twoRows_; }
    void SetTwoRows(bool v);
    TKDBNavBtns VisibleBtns() const { return visible_; }
    void SetVisibleBtns(TKDBNavBtns v);
    TKDBNavBtns EnabledBtns() const { return enabled_; }
    void SetEnabledBtns(TKDBNavBtns v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);
    void SetBeforeClick(TKDBBitBtnBeforeClickEvent e);
    void SetOnClick(TNotifyEvent e);
    void SetAfterClick(TKDBBitBtnAfterClickEvent e);

    TKDBPanel* KDBPanel() const { return panel_; }
    virtual void SetKDBPanel(TKDBPanel* p);
    // The index is not checked, so b must be one of the enum values.
    TKDBBitBtn* Button(TKDBNavBtn b) const { return buttons_[b]; }
    void BtnClick(int index);
    void ResetButtons();
    void ResizeButtons();
    void SetButtonKDBPanel();

    // Wide enough for every button to show its whole caption (with its key).
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Value-initialised, so each slot is null until a button is put in it.
    std::array<TKDBBitBtn*, 10> buttons_{};
    bool twoRows_ = true;
    TKDBNavBtns visible_ = AllNavBtns;
    TKDBNavBtns enabled_ = AllNavBtns;
    bool tabStop_ = false;
    TKDBBitBtnBeforeClickEvent beforeClick_;
    TNotifyEvent onClick_;
    TKDBBitBtnAfterClickEvent afterClick_;
    TKDBPanel* panel_ = nullptr;
};
