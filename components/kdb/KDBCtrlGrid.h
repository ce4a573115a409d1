#pragma once
// The read-only grid of a panel's dataset.

#include "components/kdb/KDBCtrlBase.h"

// A read-only grid showing the panel's dataset.
class TKDBGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TKDBGrid(QWidget* parent = nullptr);
    ~TKDBGrid() override;
    void SetKDBPanel(TKDBPanel* panel);
    TKDBPanel* KDBPanel() const { return panel_; }
    // Reloads the rows from the dataset.
    void Refresh();
    // The columns shown, in order, each with its title ("" for the field's
    // label); none given shows every field.
    struct Column {
        std::string Field, Title;
    };
    std::vector<Column> Columns;

protected:
    bool event(QEvent* e) override;

private:
    class Link;
    std::unique_ptr<Link> link_;
    TKDBPanel* panel_ = nullptr;
};
