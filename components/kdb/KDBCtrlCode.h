#pragma once
// The bound code picker.

#include "components/kdb/KDBCtrlBase.h"
#include "components/kdb/KDBCtrlEdit.h"

// The code picker: an edit for the code and a list of the code names, both
// read from a code table.
class TKDBCodeComboBox : public TKDBWidget<QWidget, TKDBCheckedControl> {
    Q_OBJECT
public:
    explicit TKDBCodeComboBox(QWidget* parent = nullptr);
    ~TKDBCodeComboBox() override;

    bool Active() const { return active_; }
    void SetActive(bool v);
    bool CheckEmpty = false;
    bool MustInCodes = true;
    bool AutoEditWidth() const { return autoEditWidth_; }
    void SetAutoEditWidth(bool v);
    int EditWidth() const { return editWidth_; }
    void SetEditWidth(int w);
    const std::string& CodeDatabaseName() const { return query_.DatabaseName; }
    void SetCodeDatabaseName(const std::string& n) { query_.DatabaseName = n; }
    const TStrings& CodeSQL() const { return codeSQL_; }
    void SetCodeSQL(const std::string& sqlText);
    const std::string& CodeTableName() const { return codeTableName_; }
    void SetCodeTableName(const std::string& name);
    TParams& CodeParams() { return query_.Params(); }
    const std::string& CodeNameField() const { return codeNameField_; }
    void SetCodeNameField(const std::string& f) { codeNameField_ = f; }
    const std::string& CodeIDField() const { return codeIDField_; }
    void SetCodeIDField(const std::string& f);
    const std::vector<std::string>& CodeIDList() const { return codes_; }
    std::vector<std::string> CodeNameList() const;
    bool EditReadOnly() const { return edit_->isReadOnly(); }
    void SetEditReadOnly(bool v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);

    std::string CodeID() const { return edit_->Text(); }
    void SetCodeID(const std::string& code) { edit_->SetText(code); }
    std::string CodeName() const;
    void SetCodeName(const std::string& name);

    TNotifyEvent OnChange;
    TNotifyEvent BeforeGetCode, AfterGetCode;
    std::function<void(QObject* Sender, int Key)> OnKeyUp;

    void GetCode();
    // A fixed list of codes and their names in place of the statement's rows.
    void SetCodeList(const std::vector<std::string>& ids, const std::vector<std::string>& names);
    void InitControl();
    bool IDPass() const;
    void ResetCodeID();
    // Loads the lists once the control's properties are set.
    void Loaded();

    void ResetData() override;
    void RewriteData() override;
    TBig5LineEdit* CodeEdit() const { return edit_; }
    QComboBox* NameList() const { return combo_; }
    // Room for the code, and beside it for the list with its arrow and a
    // name, so a layout does not squeeze the names away.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void KDBClearData() override;
    bool CheckValue(std::string& msg) override;
    std::string QueryValue() override { return CodeID(); }
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void EditChanged();
    void ListChanged();
    std::string Statement() const;

    TBig5LineEdit* edit_;
    QComboBox* combo_;
    TQuery query_;
    TStrings codeSQL_;
    std::string codeTableName_, codeNameField_, codeIDField_;
    std::vector<std::string> codes_;
    bool active_ = false;
    bool autoEditWidth_ = true;
    int editWidth_ = 80;
    bool tabStop_ = true;
    bool busy_ = false;
};
