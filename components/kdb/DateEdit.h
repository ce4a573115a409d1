#pragma once
// A date entry in the ROC calendar: three small edits for the ROC year, the
// month and the day inside one framed control, with the separators painted
// between them. The text form is the seven-character "YYYMMDD"
// ("0000000" when empty); the ROC year is the Gregorian year minus 1911.

#include <QDate>
#include <QFrame>
#include <QLineEdit>

#include <functional>
#include <string>

enum TUseDateItem { udiYear, udiMonth, udiDay };
using TUseDateItems = unsigned; // bit (1 << TUseDateItem)
constexpr TUseDateItems AllDateItems = (1u << udiYear) | (1u << udiMonth) | (1u << udiDay);

enum TDateFormatType { dstROC, dstSymbol, dstNumber };

class TCustomDateEdit;

// One member edit (year, month or day).
class TDateMemberEdit : public QLineEdit {
    Q_OBJECT
public:
    TDateMemberEdit(TUseDateItem kind, TCustomDateEdit* owner);
    TUseDateItem Kind() const { return kind_; }
    // The integer of the text, -1 when empty or not a number.
    int Value() const;
    // The most characters that can be typed (a value set by the program may
    // be longer).
    void SetTypedLimit(int n) { typedLimit_ = n; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TUseDateItem kind_;
    int typedLimit_ = 0;
};

class TCustomDateEdit : public QFrame {
    Q_OBJECT
public:
    explicit TCustomDateEdit(QWidget* parent = nullptr);
    ~TCustomDateEdit() override;

    int GetDateYear() const;
    int GetDateMonth() const;
    int GetDateDay() const;
    void SetDateYear(int v);
    void SetDateMonth(int v);
    void SetDateDay(int v);

    bool IsValidDate() const;
    // The date when valid, else a null date.
    QDate GetDate() const;
    // A null date clears the control.
    void SetDate(const QDate& d);

    // "YYYMMDD"; an empty member counts as 0.
    std::string GetText() const;
    void SetText(const std::string& s);
    // The date with separators by FormatType (Big5).
    std::string GetFormatedText() const;
    void SetFormatedText(const std::string& s);
    void Clear();

    // Gives the focus to the year member.
    void SetFocus();

    TUseDateItems UseDateItem() const { return useItems_; }
    void SetUseDateItems(TUseDateItems items);
    TDateFormatType FormatType() const { return formatType_; }
    void SetFormatType(TDateFormatType t);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    bool FormatedTextFill() const { return fill_; }
    void SetFormatedTextFill(bool v) { fill_ = v; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);

    // The text painted behind the members, so that only the separators show.
    std::string PatternText() const;

    TDateMemberEdit* YearEdit() const { return year_; }
    TDateMemberEdit* MonthEdit() const { return month_; }
    TDateMemberEdit* DayEdit() const { return day_; }

    std::function<void(QObject* sender)> OnChange;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Called whenever a member's text changes.
    virtual void DateChanged();

    bool destroying_ = false;

private:
    void InitControls();
    void AdjustBounds();

    TDateMemberEdit* year_;
    TDateMemberEdit* month_;
    TDateMemberEdit* day_;
    TUseDateItems useItems_ = AllDateItems;
    TDateFormatType formatType_ = dstROC;
    bool autoSize_ = true;
    bool fill_ = true;
    bool tabStop_ = true;
    bool adjusting_ = false;
};
