#pragma once
// A navigator bar of thirteen captioned buttons for a maintenance screen:
// query mode, moves, single and continuous insert, delete with confirmation,
// edit, post, cancel, refresh and closing the form. It follows its dataset
// through a data link and enables each button accordingly.

#include "platform/bde/DB.h"

#include <QFrame>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum TNavigatePlusBtn {
    npbQuery,
    npbFirst,
    npbPrior,
    npbNext,
    npbLast,
    npbMultiInsert,
    npbInsert,
    npbDelete,
    npbEdit,
    npbPost,
    npbCancel,
    npbRefresh,
    npbQuit
};
using TNavigatePlusBtnSet = unsigned; // bits 1 << TNavigatePlusBtn
constexpr TNavigatePlusBtnSet AllNavPlusBtns = 8191;

using ENavPlusClick = std::function<void(QObject* Sender, TNavigatePlusBtn Button)>;
using ENavPlusBeforeAction = std::function<void(QObject* Sender, TNavigatePlusBtn Button, bool& CanAction)>;

class TDBNavigatorPlus;

class TNavPlusButton : public QToolButton {
    Q_OBJECT
public:
    TNavPlusButton(TNavigatePlusBtn index, TDBNavigatorPlus* nav);
    TNavigatePlusBtn Index() const { return index_; }
    // Whether the navigator's EnabledButtons allows the button.
    bool Allowed() const { return allowed_; }
    void SetAllowed(bool v);
    // The enabled state the navigator asks for (kept while not allowed).
    void SetWanted(bool v);

private:
    TNavigatePlusBtn index_;
    bool allowed_ = true;
    bool wanted_ = true;
};

class TDBNavigatorPlus : public QFrame {
    Q_OBJECT
public:
    explicit TDBNavigatorPlus(QWidget* parent = nullptr);
    ~TDBNavigatorPlus() override;

    void SetDataSource(TDataSource* ds);
    TDataSource* DataSource() const;
    TNavigatePlusBtnSet VisibleButtons() const { return visible_; }
    void SetVisibleButtons(TNavigatePlusBtnSet v);
    TNavigatePlusBtnSet EnabledButtons() const { return enabled_; }
    void SetEnabledButtons(TNavigatePlusBtnSet v);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool v);
    // Captions and custom hints (Big5), one per button.
    void SetButtonCaptions(const std::vector<std::string>& captions);
    const std::vector<std::string>& ButtonCaptions() const { return captions_; }
    void SetHints(const std::vector<std::string>& hints);
    const std::vector<std::string>& Hints() const { return hints_; }
    static std::vector<std::string> BuiltInHints();
    bool ConfirmDelete = true;
    QWidget* DefaultActive = nullptr;
    bool InQuery() const { return query_; }
    bool MultiInserting() const { return multi_; }

    ENavPlusBeforeAction BeforeAction;
    ENavPlusClick OnClick;
    std::function<void(QObject*)> OnQuery;

    TNavPlusButton* Button(TNavigatePlusBtn b) const { return buttons_[b]; }
    void BtnClick(TNavigatePlusBtn b);
    void ResetButtons();

    // The data link's notices.
    void ActiveChanged();
    void DataChanged();
    void EditingChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    class Link;
    void InitHints();
    void Set(TNavigatePlusBtn b, bool on);
    bool LinkActive() const;

    std::unique_ptr<Link> link_;
    std::array<TNavPlusButton*, 13> buttons_{};
    TNavigatePlusBtnSet visible_ = AllNavPlusBtns & ~(1u << npbRefresh);
    TNavigatePlusBtnSet enabled_ = AllNavPlusBtns;
    bool showCaption_ = true;
    std::vector<std::string> captions_;
    std::vector<std::string> hints_;
    bool query_ = false;
    bool multi_ = false;
    int focused_ = npbFirst;
};
