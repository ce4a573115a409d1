#pragma once
// A code picker for one field of a dataset: a data-aware edit for the code
// (ID) on the left and a list of all code names on the right, both read from
// the control's own query (free SQL or a whole table).

#include "platform/bde/DBTables.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A line edit showing and editing one field of a data source.
class TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;
    void SetDataSource(TDataSource* ds);
    TDataSource* DataSource() const;
    void SetDataField(const std::string& name);
    const std::string& DataField() const { return dataField_; }
    TField* Field() const;
    std::string Text() const;
    void SetText(const std::string& big5);
    // Shows the field's current value.
    void ShowField();

private:
    class Link;
    std::unique_ptr<Link> link_;
    std::string dataField_;
    bool showing_ = false;
};

class TCodeComboBox : public QWidget {
    Q_OBJECT
public:
    explicit TCodeComboBox(QWidget* parent = nullptr);
    ~TCodeComboBox() override;

    bool AutoEditWidth() const { return autoEditWidth_; }
    void SetAutoEditWidth(bool v);
    int EditWidth() const { return editWidth_; }
    void SetEditWidth(int w);
    void SetDataSource(TDataSource* ds) { edit_->SetDataSource(ds); }
    void SetDataField(const std::string& f) { edit_->SetDataField(f); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v);
    const std::string& CodeNameField() const { return codeNameField_; }
    void SetCodeNameField(const std::string& f);
    const std::string& CodeIDField() const { return codeIDField_; }
    void SetCodeIDField(const std::string& f);
    const std::string& CodeDatabaseName() const { return query_.DatabaseName; }
    void SetCodeDatabaseName(const std::string& n) { query_.DatabaseName = n; }
    std::string CodeSQL() const { return codeSQL_.Text(); }
    void SetCodeSQL(const std::string& sqlText);
    const std::string& CodeTableName() const { return codeTableName_; }
    void SetCodeTableName(const std::string& name);
    TParams& CodeParams() { return query_.Params(); }

    void GetCode();
    bool IDPass() const;
    void InitControl();
    // Loads the lists once the control's properties are set.
    void Loaded();

    TDBEdit* IDEdit() const { return edit_; }
    QComboBox* NameList() const { return combo_; }
    const std::vector<std::string>& IDList() const { return ids_; }

protected:
    bool event(QEvent* e) override;

private:
    void NameChosen();
    void IDTyped();

    TDBEdit* edit_;
    QComboBox* combo_;
    TQuery query_;
    TStrings codeSQL_;
    std::string codeTableName_, codeNameField_, codeIDField_;
    std::vector<std::string> ids_;
    bool autoEditWidth_ = true;
    int editWidth_ = 80;
    bool readOnly_ = false;
    bool busy_ = false;
};
