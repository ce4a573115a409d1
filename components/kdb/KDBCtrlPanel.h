#pragma once
// The panel: the container of an entry screen bound to one dataset, its
// record operations, its actions and its query mode.

#include "components/kdb/KDBCtrlBase.h"

class TKDBExtAction : public QAction {
    Q_OBJECT
public:
    TKDBExtAction(TKDBActionType type, TKDBPanel* panel);
    TKDBActionType ActionType() const { return type_; }
    TKDBPanel* KDBPanel() const { return panel_; }
    bool Execute();

private:
    TKDBActionType type_;
    TKDBPanel* panel_;
};

// The container of an entry screen.
class TKDBPanel : public QFrame {
    Q_OBJECT
public:
    explicit TKDBPanel(QWidget* parent = nullptr);
    ~TKDBPanel() override;

    TDataSet* DataSet() const { return dataSource_->DataSet(); }
    void SetDataSet(TDataSet* ds);
    TDataSource* DataSource() const { return dataSource_.get(); }

    bool ConfirmDelete = true;
    bool GoEnter = true;
    bool QueryNull = false;
    std::string About() const { return "KDBControls"; }

    TShortCut ShortCut(TKDBActionType t) const;
    void SetShortCut(TKDBActionType t, TShortCut sc);
    TShortCut ShortCutAppend() const { return ShortCut(cactAppend); }
    TShortCut ShortCutClearShow() const { return ShortCut(cactClearShow); }

    TKDBStateType State() const { return state_; }
    bool InQuery() const { return inQuery_; }
    void SetInQuery(bool value);
    bool InClear() const { return inClear_; }
    bool Bof() const;
    bool Eof() const;
    bool IsEmpty() const;
    std::string LastErrorMsg;

    // Events.
    TCheckEvent BeforeScroll;
    TNotifyEvent AfterScroll;
    TCheckEvent BeforeAppend, BeforeUpdate, BeforeDelete, BeforeQuery, BeforeClear;
    TNotifyEvent AfterAppend, AfterUpdate, AfterDelete, AfterQuery, AfterClear;
    TNotifyEvent BeforeResetData, AfterResetData, BeforeRewriteData, AfterRewriteData;
    TActionSuccessEvent OnActionSuccess;
    TCheckErrorResult OnCheckErrorResult;
    TErrorEvent OnError;
    TInQueryChangeEvent InQueryChange;
    TFilterRecordEvent OnFilterRecord;
    TWarningEvent OnWarning;

    // Operations.
    void ResetData();
    void ResetState();
    void RewriteData();
    void ClearData();
    bool HasError();
    void DBAppend();
    void DBUpdate();
    void DBDelete();
    void DBShow();
    void DBClear();
    void DBClearShow();
    void DBFirst();
    void DBPrior();
    void DBNext();
    void DBLast();
    void DBQuery();
    void Warning(QWidget* control, const std::string& msg);
    void FocusNext();
    void FocusPrior();
    void BroadcastMsg(std::uint32_t msg, long param = 0);
    // Called once the screen has built its controls: clears them when there
    // is no open dataset.
    void Loaded();

    // Query mode.
    void AddQueryFilter(TField* field, const std::string& value);
    void ResetQueryFilter();
    struct FilterEntry {
        std::string Value;
        TField* Field;
    };
    const std::vector<FilterEntry>& QueryFilter() const { return filter_; }
    bool FilterCheck();
    bool FindFirst();
    bool FindPrior();
    bool FindNext();
    bool FindLast();
    bool FindRecord(bool restart, bool goForward);
    // The filter as an SQL condition with named parameters (:KDBQ0, :KDBQ1,
    // …) in place of the values; empty for an empty filter. The values come
    // from GetExtendedQueryParams, in order; BindExtendedQueryParams sets them
    // on a query whose statement holds the condition.
    std::string GetExtendedQuerySQL() const;
    std::vector<std::string> GetExtendedQueryParams() const;
    void BindExtendedQueryParams(TQuery& query) const;

    TKDBExtAction* Action(TKDBActionType t) const;
    const std::vector<TKDBExtAction*>& Actions() const { return actions_; }

    // Whether an operation of the panel is running (data-source
    // notifications are ignored meanwhile).
    bool Updating() const { return updating_; }
    bool Destroying() const { return destroying_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TKDBExtAction;
    struct Operation;
    void DataChanged();
    void StateChanged();
    void CheckedWrite(TKDBStateType state, const TCheckEvent& before, const TNotifyEvent& after,
                      const char* failText);
    void Move(TKDBStateType state);
    bool Find(bool restart, bool forward);
    void RefreshNavigators();
    void AttachActions();

    std::unique_ptr<TDataSource> dataSource_;
    std::vector<FilterEntry> filter_;
    std::vector<TKDBExtAction*> actions_;
    std::array<TShortCut, 10> shortcuts_{};
    TKDBStateType state_ = csttNone;
    bool updating_ = false;
    bool inQuery_ = false;
    bool inClear_ = false;
    bool searchBof_ = false;
    bool searchEof_ = false;
    bool destroying_ = false;
};
