#pragma once
// A single-line edit that filters keys by a check kind and checks its text
// when the user leaves it: required input, a number within bounds, an e-mail
// address, a national ID or resident number, or a business number (BAN).

#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

enum TCheckKind { ckNormal, ckNumber, ckEMail, ckIDN, ckBAN };

class TSmartEdit;
using TOnInputDataError = std::function<void(TSmartEdit* Sender, int ErrCode, const std::string& ErrMsg)>;
using TOnCheck = std::function<void(TSmartEdit* Sender, int& ErrorNo)>;

namespace vkr {
// The edit's own identifier tests (they differ from the common library's).
bool SmartIdCheck(const std::string& text);
bool SmartBanCheck(const std::string& text);
// The text of an error code (Big5; empty above 7).
std::string SmartErrorText(int code);
} // namespace vkr

// True when s consists only of Big5 double-byte characters.
bool CheckBIG5(const std::string& s);

class TSmartEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TSmartEdit(QWidget* parent = nullptr);

    std::string Text() const;
    void SetText(const std::string& big5);

    Qt::Alignment Alignment() const { return alignment(); }
    void SetAlignment(Qt::Alignment a) { setAlignment(a); }
    int Percision() const { return percision_; }
    void SetPercision(int p);
    std::string Caption; // put in front of messages (Big5)
    TCheckKind CheckKind() const { return kind_; }
    void SetCheckKind(TCheckKind k);
    std::vector<std::string> HistoryList;
    bool HistoryHint = false;
    long double MaxNumber() const { return max_; }
    void SetMaxNumber(long double v);
    long double MinNumber() const { return min_; }
    void SetMinNumber(long double v);
    bool DataReadOnly() const { return dataReadOnly_; }
    void SetDataReadOnly(bool v);
    bool Required = false;
    TOnInputDataError OnInputDataError;
    TOnCheck OnCheck;
    std::function<void(QObject*)> OnChange;

    int CheckError();
    bool CheckPass() { return CheckError() == 0; }
    int GetLastErrCode() const { return lastError_; }
    bool OnlyBIG5() const { return CheckBIG5(Text()); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Changed();

    int percision_ = 0;
    TCheckKind kind_ = ckNormal;
    long double max_ = 0, min_ = 0;
    bool dataReadOnly_ = false;
    int lastError_ = 0;
    bool changing_ = false;
};
