/*
 * Builds a date field from three line edits, whose texts are the only store of the date. The
 * getters parse those texts on each call, with -1 for a blank or non-numeric one, and the
 * whole-date setters split their input into three numbers and pass them to the member setters. A
 * changed text reaches OnChange through DateChanged, so setting a whole date can notify once per
 * member. Layout and painting have to agree: AdjustBounds puts the edits over the digits that
 * paintEvent draws from PatternText, and runs again when the size, font, format or set of used
 * members changes.
 */
#include "components/kdb/DateEdit.h"

#include "platform/core/Big5.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <cstdio>

namespace {

// StrToIntDef(s, -1): an optional sign and decimal digits, nothing else.
int ToIntDef(const std::string& s) {
    if (s.empty()) return -1;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return -1;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
        // Tested after each digit, so v stays far below the long long limit however long the text
        // is. The text "-1" gives the same result as a failure.
        if (v > 2147483647LL) return -1;
    }
    return int(neg ? -v : v);
}

// substr throws when pos lies past the end; a text that is too short yields an empty part instead,
// which ToIntDef turns into -1.
std::string Sub(const std::string& s, std::size_t pos, std::size_t n) {
    return pos < s.size() ? s.substr(pos, n) : std::string();
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, since m - 1 indexes the table; IsValidDate checks the month before calling.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

} // namespace

TDateMemberEdit::TDateMemberEdit(TUseDateItem kind, TCustomDateEdit* owner) : QLineEdit(owner), kind_(kind) {
    setAlignment(Qt::AlignRight);
}

int TDateMemberEdit::Value() const {
    return ToIntDef(text().toStdString());
}

void TDateMemberEdit::keyPressEvent(QKeyEvent* e) {
    // Only digits and control keys reach the edit.
    const QString t = e->text();
    // Backspace, Enter and Ctrl combinations carry no text or a character below 32, so they go on
    // to QLineEdit.
    if (!t.isEmpty() && t[0].unicode() >= 32) {
        const bool digit = t[0] >= '0' && t[0] <= '9';
        // Typing replaces the selection, so selected characters do not count: with a limit of 3
        // and "113" fully selected, 3 - 3 = 0 and the digit goes in. A limit of 0 means no limit.
        const bool full = typedLimit_ > 0 && text().size() - selectedText().size() >= typedLimit_;
        if (!digit || full) {
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TDateMemberEdit::focusInEvent(QFocusEvent* e) {
    setAlignment(Qt::AlignLeft);
    QLineEdit::focusInEvent(e);
}

// Tidies the text when the focus leaves: a value in range is rewritten without leading zeros,
// "007" becoming "7", and anything else, such as month 13, is blanked. The day is tested against
// 31 alone; whether it fits the month is left to IsValidDate.
void TDateMemberEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    int v = Value();
    bool keep = false;
    switch (kind_) {
    case udiYear:
        keep = v >= 0 && v < 1000;
        break;
    case udiMonth:
        keep = v >= 1 && v <= 12;
        break;
    case udiDay:
        keep = v >= 1 && v <= 31;
        break;
    }
    QString normal = keep ? QString::number(v) : QString();
    if (text() != normal) setText(normal);
    setAlignment(Qt::AlignRight);
    update();
}

TCustomDateEdit::TCustomDateEdit(QWidget* parent) : QFrame(parent) {
    year_ = new TDateMemberEdit(udiYear, this);
    month_ = new TDateMemberEdit(udiMonth, this);
    day_ = new TDateMemberEdit(udiDay, this);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Qt passes a focus policy on to an existing focus proxy, so this must come before
    // setFocusProxy; in the other order the year edit itself would stop taking the focus.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(year_);
    InitControls();
    AdjustBounds();
}

TCustomDateEdit::~TCustomDateEdit() {
    // From here on the member setters do nothing and DateChanged no longer calls OnChange, while
    // the child edits are still to be destroyed.
    destroying_ = true;
}

void TCustomDateEdit::InitControls() {
    const int maxLen[] = {3, 2, 2};
    TDateMemberEdit* members[] = {year_, month_, day_};
    for (int i = 0; i < 3; ++i) {
        TDateMemberEdit* m = members[i];
        m->setVisible(true);
        m->SetTypedLimit(maxLen[i]);
        m->setFrame(false);
        m->setTextMargins(0, 0, 0, 0);
        // textChanged fires for changes made by the program as well as for typing, so the setters
        // notify too.
        connect(m, &QLineEdit::textChanged, this, [this]() { DateChanged(); });
    }
    setTabOrder(year_, month_);
    setTabOrder(month_, day_);
}

void TCustomDateEdit::DateChanged() {
    if (OnChange && !destroying_) OnChange(this);
}

int TCustomDateEdit::GetDateYear() const {
    return year_->Value();
}
int TCustomDateEdit::GetDateMonth() const {
    return month_->Value();
}
int TCustomDateEdit::GetDateDay() const {
    return day_->Value();
}

// -1 means blank, matching what Value returns for a blank edit. Other values are shown without a
// range check; focusOutEvent applies one later.
void TCustomDateEdit::SetDateYear(int v) {
    if (destroying_) return;
    year_->setText(v == -1 ? QString() : QString::number(v));
}

// A month out of range shows as blank, including the -1 of a failed parse and the 0 of "0000000".
void TCustomDateEdit::SetDateMonth(int v) {
    if (destroying_) return;
    month_->setText(v >= 1 && v <= 12 ? QString::number(v) : QString());
}

void TCustomDateEdit::SetDateDay(int v) {
    if (destroying_) return;
    day_->setText(v >= 1 && v <= 31 ? QString::number(v) : QString());
}

bool TCustomDateEdit::IsValidDate() const {
    // Widened before the addition, because a year near the int limit plus 1911 would overflow.
    // Year 113 gives 2024, a leap year, so day 29 of month 2 is valid; with 112 it is not.
    long long y = (long long)GetDateYear() + 1911;
    int m = GetDateMonth(), d = GetDateDay();
    if (y < 1 || y > 9999 || m < 1 || m > 12) return false;
    return d >= 1 && d <= DaysInMonth(int(y), m);
}

QDate TCustomDateEdit::GetDate() const {
    if (!IsValidDate()) return {};
    return QDate(GetDateYear() + 1911, GetDateMonth(), GetDateDay());
}

void TCustomDateEdit::SetDate(const QDate& d) {
    // A date before ROC year 1 has no ROC form: the control is cleared.
    if (!d.isValid() || d.year() <= 1911) {
        Clear();
        return;
    }
    // 2024 becomes 113. Each setter can call OnChange at once, so a handler may see the new year
    // beside the old month and day.
    SetDateYear(d.year() - 1911);
    SetDateMonth(d.month());
    SetDateDay(d.day());
}

// A blank member reads as -1 and is raised to 0: year 99 and month 1 without a day give "0990100".
std::string TCustomDateEdit::GetText() const {
    auto v = [](int x) { return x < 0 ? 0 : x; };
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.03d%.02d%.02d", v(GetDateYear()), v(GetDateMonth()), v(GetDateDay()));
    return buf;
}

// Cuts at fixed positions: "1130229" gives 113, 2 and 29, while "11302" leaves the day blank.
// Characters after the seventh are ignored.
void TCustomDateEdit::SetText(const std::string& s) {
    SetDateYear(ToIntDef(Sub(s, 0, 3)));
    SetDateMonth(ToIntDef(Sub(s, 3, 2)));
    SetDateDay(ToIntDef(Sub(s, 5, 2)));
}

// Writes all three members, even those hidden by SetUseDateItems. With dstSymbol, 113, 2 and 9
// give "113/02/09" when filled and "113/2/9" when not.
std::string TCustomDateEdit::GetFormatedText() const {
    std::string fmt;
    switch (formatType_) {
    case dstROC:
        fmt = fill_ ? "%.03d" + vkr::B5("年") + "%.02d" + vkr::B5("月") + "%.02d" + vkr::B5("日")
                    : "%d" + vkr::B5("年") + "%d" + vkr::B5("月") + "%d" + vkr::B5("日");
        break;
    case dstSymbol:
        fmt = fill_ ? "%.03d/%.02d/%.02d" : "%d/%d/%d";
        break;
    case dstNumber:
        fmt = fill_ ? "%.03d%.02d%.02d" : "%d%d%d";
        break;
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt.c_str(), GetDateYear(), GetDateMonth(), GetDateDay());
    return buf;
}

// The layout is recognized from the text, not from FormatType: two slashes, two commas, the three
// Big5 date characters, or else exactly seven bytes. Anything else clears the control.
void TCustomDateEdit::SetFormatedText(const std::string& s) {
    auto apply = [this](const std::string& y, const std::string& m, const std::string& d) {
        SetDateYear(ToIntDef(y));
        SetDateMonth(ToIntDef(m));
        SetDateDay(ToIntDef(d));
    };
    for (char sep : {'/', ','}) {
        std::size_t a = s.find(sep);
        if (a == std::string::npos) continue;
        // For "113/2/9" a is 3 and b is 5, which gives "113", "2" and "9". A single separator is
        // not enough, and the next layout is tried.
        std::size_t b = s.find(sep, a + 1);
        if (b == std::string::npos) continue;
        apply(s.substr(0, a), s.substr(a + 1, b - a - 1), s.substr(b + 1));
        return;
    }
    const std::string nian = vkr::B5("年"), yue = vkr::B5("月"), ri = vkr::B5("日"), minguo = vkr::B5("民國");
    // Byte searches on Big5 must not match across a character boundary.
    auto find = [](const std::string& text, const std::string& what) -> std::size_t {
        for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
            if (!vkr::IsBig5TrailAt(text, p)) return p;
        return std::string::npos;
    };
    if (find(s, nian) == std::string::npos || find(s, yue) == std::string::npos ||
        find(s, ri) == std::string::npos) {
        if (s.size() == 7)
            SetText(s);
        else
            Clear();
        return;
    }
    std::string rest = s;
    // The era name and whatever stands before it must go, since ToIntDef accepts only a sign and
    // digits.
    if (std::size_t p = find(rest, minguo); p != std::string::npos) rest.erase(0, p + minguo.size());
    std::size_t p = find(rest, nian);
    std::string y = rest.substr(0, p == std::string::npos ? rest.size() : p);
    rest.erase(0, p == std::string::npos ? rest.size() : p + nian.size());
    // The three characters are known to occur, but not in which order. If the month character
    // stood before the year one, it is gone from rest by now; the month then takes all that
    // remains and the day is left empty.
    p = find(rest, yue);
    std::string m = rest.substr(0, p == std::string::npos ? rest.size() : p);
    rest.erase(0, p == std::string::npos ? rest.size() : p + yue.size());
    p = find(rest, ri);
    std::string d = rest.substr(0, p == std::string::npos ? rest.size() : p);
    apply(y, m, d);
}

void TCustomDateEdit::Clear() {
    year_->clear();
    month_->clear();
    day_->clear();
}

void TCustomDateEdit::SetFocus() {
    year_->setFocus();
}

// A hidden member keeps its text, so GetText, IsValidDate and the other readers still use it.
void TCustomDateEdit::SetUseDateItems(TUseDateItems items) {
    if (items == useItems_) return;
    useItems_ = items;
    AdjustBounds();
}

void TCustomDateEdit::SetFormatType(TDateFormatType t) {
    formatType_ = t;
    AdjustBounds();
}

void TCustomDateEdit::SetAutoSize(bool v) {
    if (v == autoSize_) return;
    autoSize_ = v;
    AdjustBounds();
}

// ClickFocus takes the edits out of the Tab order but still lets the mouse enter them.
void TCustomDateEdit::SetTabStop(bool v) {
    if (v == tabStop_) return;
    tabStop_ = v;
    for (QLineEdit* m :
         {static_cast<QLineEdit*>(year_), static_cast<QLineEdit*>(month_), static_cast<QLineEdit*>(day_)})
        m->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

// The eights only take up room beneath the edits. The conditions for the separators mirror those
// in AdjustBounds, so a change in one place needs the same change in the other.
std::string TCustomDateEdit::PatternText() const {
    const bool y = useItems_ & (1u << udiYear), m = useItems_ & (1u << udiMonth),
               d = useItems_ & (1u << udiDay);
    std::string t;
    switch (formatType_) {
    case dstROC:
        if (y) t += " 888" + vkr::B5("年");
        if (m) t += " 88" + vkr::B5("月");
        if (d) t += " 88" + vkr::B5("日");
        break;
    case dstSymbol:
        if (y && (m || d)) t += "888/";
        if (m && d) t += "88/";
        break;
    case dstNumber:
        break;
    }
    return t;
}

void TCustomDateEdit::AdjustBounds() {
    // setFixedSize below can bring a resize event at once, and resizeEvent calls back here; the
    // flag ends that recursion.
    if (adjusting_) return;
    adjusting_ = true;
    QFontMetrics fm(font());
    const QRect cr = contentsRect();
    int x = cr.left();
    const int top = cr.top();
    const int h = fm.height();
    const bool useY = useItems_ & (1u << udiYear), useM = useItems_ & (1u << udiMonth),
               useD = useItems_ & (1u << udiDay);
    auto place = [&](TDateMemberEdit* e, bool used, const char* sample) {
        // An unused member gets width 0 and x does not move, so the next one closes the gap.
        if (!used) {
            e->setGeometry(x + 1, top + 1, 0, h);
            e->hide();
            return;
        }
        int w = fm.horizontalAdvance(QString::fromLatin1(sample));
        e->setGeometry(x + 1, top + 1, w, h);
        e->show();
        x += w;
    };
    auto sep = [&](const std::string& big5) { x += fm.horizontalAdvance(vkr::Big5ToQString(big5)); };
    place(year_, useY, " 888");
    if (useY) {
        if (formatType_ == dstROC)
            sep(vkr::B5("年"));
        else if (formatType_ == dstSymbol && (useM || useD))
            sep("/");
    }
    place(month_, useM, " 88");
    if (useM) {
        if (formatType_ == dstROC)
            sep(vkr::B5("月"));
        else if (formatType_ == dstSymbol && useD)
            sep("/");
    }
    place(day_, useD, " 88");
    if (useD && formatType_ == dstROC) sep(vkr::B5("日"));
    if (autoSize_) {
        const int k = 4 + 2 * frameWidth();
        setFixedSize(x + k, top + h + k);
    }
    update();
    adjusting_ = false;
}

// Qt paints children after their parent, so the edits cover the eights drawn here. The offset of 1
// matches the one AdjustBounds gives the edits.
void TCustomDateEdit::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setFont(font());
    QFontMetrics fm(font());
    const QRect cr = contentsRect();
    p.drawText(cr.left() + 1, cr.top() + 1 + fm.ascent(), vkr::Big5ToQString(PatternText()));
}

void TCustomDateEdit::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    AdjustBounds();
}

void TCustomDateEdit::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::FontChange) AdjustBounds();
}
