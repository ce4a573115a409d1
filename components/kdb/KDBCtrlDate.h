/*
 * Declares a date edit bound to a data set field, whose overrides load, store, clear, check and
 * query its text; CheckEmpty makes an empty date an error.
 */
#pragma once
// The bound date edit.

#include "components/kdb/DateEdit.h"
#include "components/kdb/KDBCtrlBase.h"

class TKDBDateEdit : public TKDBWidget<TCustomDateEdit, TKDBCheckedControl> {
    Q_OBJECT
public:
    explicit TKDBDateEdit(QWidget* parent = nullptr);
    ~TKDBDateEdit() override;
    bool CheckEmpty = false;

    void ResetData() override;
    void RewriteData() override;

protected:
    void KDBClearData() override { Clear(); }
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override;
    void KDBQueryData(TKDBMessage& msg) override;
};
