#include "components/services/InfoCenter.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Files.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const FieldTypeStr[30] = {
    "Unknown",    "String",   "Smallint", "Integer",    "Word",      "Boolean",     "Float",   "Currency",
    "BCD",        "Date",     "Time",     "DateTime",   "Bytes",     "VarBytes",    "AutoInc", "Blob",
    "Memo",       "Graphic",  "FmtMemo",  "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor",  "FixedChar",
    "WideString", "Largeint", "ADT",      "Array",      "Reference", "DataSet"};

namespace {

std::string Quoted(const char* utf8Head, const std::string& big5Value) {
    return vkr::B5(utf8Head) + "\"" + big5Value + "\".";
}

// A file name as it appears in a message.
std::string NameForMessage(const std::string& path) {
    return vkr::Utf8ToBig5(path);
}

[[noreturn]] void RaiseOpenError(const std::string& fileName) {
    throw Exception(Quoted("無法開啟指定的檔案", NameForMessage(fileName)));
}

bool ParseInt32(const std::string& text, std::int32_t& out) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const char* b = text.data() + i;
    const char* e = text.data() + text.size();
    if (b < e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

bool ParseDouble(const std::string& text, double& out) {
    std::string t = vkr::TrimControlChars(text);
    if (t.empty()) return false;
    const char* b = t.data();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

std::string FormatFloat(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    return buf;
}

// Days from 1899-12-30 to the civil date y-m-d.
long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569; // 1970-01-01 is day 25569
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    z -= 25569;
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool ValidDate(int y, int m, int d) {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= len[m - 1] + (m == 2 && leap ? 1 : 0);
}

// "yyyy/MM/dd", "yyyy/MM/dd hh:nn[:ss]" or "hh:nn[:ss]".
bool ParseDateTime(const std::string& text, TDateTime& out) {
    std::string t = vkr::TrimControlChars(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int n = 0;
    double days = 0;
    std::size_t timeAt = std::string::npos;
    if (std::sscanf(t.c_str(), "%d/%d/%d%n", &y, &mo, &d, &n) == 3) {
        if (!ValidDate(y, mo, d)) return false;
        days = static_cast<double>(DaysFromCivil(y, mo, d));
        if (static_cast<std::size_t>(n) == t.size()) {
            out = days;
            return true;
        }
        if (t[static_cast<std::size_t>(n)] != ' ') return false;
        timeAt = static_cast<std::size_t>(n) + 1;
    } else {
        timeAt = 0;
    }
    std::string tt = t.substr(timeAt);
    n = 0;
    int got = std::sscanf(tt.c_str(), "%d:%d:%d%n", &h, &mi, &s, &n);
    if (got != 3) {
        s = 0;
        n = 0;
        if (std::sscanf(tt.c_str(), "%d:%d%n", &h, &mi, &n) != 2) return false;
    }
    if (static_cast<std::size_t>(n) != tt.size() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    const double frac = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    out = days < 0 ? days - frac : days + frac;
    return true;
}

std::string FormatDateTime(TDateTime v) {
    const double whole = std::floor(v);
    int y, m, d;
    CivilFromDays(static_cast<long>(whole), y, m, d);
    long secs = std::lround((v - whole) * 86400.0);
    if (secs >= 86400) secs = 86399;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02ld:%02ld:%02ld", y, m, d, secs / 3600, secs / 60 % 60,
                  secs % 60);
    return buf;
}

} // namespace

// --- variant -----------------------------------------------------------------

std::string TParsingVariant::AsText() const {
    switch (v_.index()) {
    case 1:
        return std::to_string(std::get<1>(v_));
    case 2:
        return std::get<2>(v_) ? "True" : "False";
    case 3:
        return FormatFloat(std::get<3>(v_));
    case 4:
        return std::get<4>(v_);
    default:
        return "";
    }
}

std::int32_t TParsingVariant::AsInteger() const {
    switch (v_.index()) {
    case 1:
        return std::get<1>(v_);
    case 2:
        return std::get<2>(v_) ? -1 : 0;
    case 3: {
        const double r = std::nearbyint(std::get<3>(v_));
        return (r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<std::int32_t>(r) : 0;
    }
    case 4: {
        std::int32_t v = 0;
        return ParseInt32(std::get<4>(v_), v) ? v : 0;
    }
    default:
        return 0;
    }
}

bool TParsingVariant::AsBoolean() const {
    switch (v_.index()) {
    case 1:
        return std::get<1>(v_) != 0;
    case 2:
        return std::get<2>(v_);
    case 3:
        return std::get<3>(v_) != 0.0;
    case 4: {
        const std::string u = vkr::UpperAscii(std::get<4>(v_));
        return u == "TRUE" || u == "Y";
    }
    default:
        return false;
    }
}

double TParsingVariant::AsReal() const {
    switch (v_.index()) {
    case 1:
        return std::get<1>(v_);
    case 2:
        return std::get<2>(v_) ? -1.0 : 0.0;
    case 3:
        return std::get<3>(v_);
    case 4: {
        double d = 0;
        return ParseDouble(std::get<4>(v_), d) ? d : 0.0;
    }
    default:
        return 0.0;
    }
}

// --- field routines ------------------------------------------------------

std::string FillStr(int n, char c) {
    return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string();
}

std::string LeftCalcStr(const std::string& s, int n, char c) {
    if (n <= 0) return std::string();
    const std::size_t w = static_cast<std::size_t>(n);
    if (s.size() >= w) return s.substr(0, w);
    return std::string(w - s.size(), c) + s;
}

std::string RightCalcStr(const std::string& s, int n, char c) {
    if (n <= 0) return std::string();
    const std::size_t w = static_cast<std::size_t>(n);
    if (s.size() >= w) return s.substr(0, w);
    std::string r = s;
    r.append(w - s.size(), c);
    return r;
}

// --- field definitions ------------------------------------------------------

bool TParsingFieldDef::IsAcceptedType(TFieldType t) {
    switch (static_cast<int>(t)) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftWideString:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

void TParsingFieldDef::SetFieldType(TFieldType t) {
    if (!IsAcceptedType(t)) {
        MessageDlg(
            vkr::B5("您僅可於TParsingFieldDef中定義欄位型態為ftString, ftWideString, ftBoolean, ftCurrency, "
                    "ftDate, ftTime, ftDateTime, ftFloat, ftWord, ftSmallint, ftInteger, ftLargeInt."),
            mtError, mbOK, 0);
        return;
    }
    fieldType_ = t;
}

int TParsingFieldDef::Index() const {
    const auto& items = collection_->items_;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return static_cast<int>(i);
    return -1;
}

void TParsingFieldDef::SetIndex(int index) {
    auto& items = collection_->items_;
    const int cur = Index();
    if (cur < 0 || index < 0 || index >= static_cast<int>(items.size()) || index == cur) return;
    auto item = std::move(items[static_cast<std::size_t>(cur)]);
    items.erase(items.begin() + cur);
    items.insert(items.begin() + index, std::move(item));
    collection_->Update();
}

std::string TParsingFieldDef::GetDisplayName() const {
    const int t = static_cast<int>(fieldType_);
    const char* typeName = (t >= 0 && t < 30) ? FieldTypeStr[t] : "Unknown";
    return fieldName_ + " <" + std::to_string(size_) + " " + typeName + ">";
}

TParsingFieldDef* TParsingFieldDefs::Add() {
    auto item = std::unique_ptr<TParsingFieldDef>(new TParsingFieldDef(this));
    unsigned start = 1;
    for (const auto& it : items_)
        start += it->size_;
    item->startPos_ = start;
    item->fieldName_ = owner_->RecordFormatName() + "_" + std::to_string(items_.size());
    items_.push_back(std::move(item));
    Update();
    return items_.back().get();
}

TParsingFieldDef* TParsingFieldDefs::Add(const std::string& name, unsigned size, TParsingAlignment align,
                                         char fill, TFieldType type) {
    TParsingFieldDef* d = Add();
    d->SetFieldName(name);
    d->SetSize(size);
    d->SetAlignment(align);
    d->SetFillChar(fill);
    d->SetFieldType(type);
    return d;
}

void TParsingFieldDefs::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
    Update();
}

void TParsingFieldDefs::Clear() {
    items_.clear();
    Update();
}

void TParsingFieldDefs::Assign(const TParsingFieldDefs& source) {
    if (&source == this) return;
    items_.clear();
    for (const auto& it : source.items_) {
        auto copy = std::unique_ptr<TParsingFieldDef>(new TParsingFieldDef(*it));
        copy->collection_ = this;
        items_.push_back(std::move(copy));
    }
    Update();
}

void TParsingFieldDef::SetSize(unsigned s) {
    size_ = s;
    collection_->layoutKnown_ = false;
}

void TParsingFieldDefs::Measure() const {
    unsigned expect = 1;
    bool contiguous = true;
    for (const auto& it : items_) {
        if (it->startPos_ != expect) contiguous = false;
        expect += it->size_;
    }
    contiguous_ = contiguous;
    totalSize_ = expect - 1;
    layoutKnown_ = true;
}

void TParsingFieldDefs::Update() {
    layoutKnown_ = false;
    if (owner_ && owner_->fields_) owner_->fields_->ResetFields();
}

// --- fields --------------------------------------------------------------

std::string TParsingField::PlainText() const {
    const std::string& text = owner_->plainText_;
    const std::size_t start = def_->StartPos() - 1;
    if (def_->StartPos() == 0 || start >= text.size()) return std::string();
    return text.substr(start, def_->Size());
}

std::string TParsingField::GetFillPlainText() const {
    const int n = static_cast<int>(def_->Size());
    return def_->Alignment() == paRight ? LeftCalcStr(PlainText(), n, def_->FillChar())
                                        : RightCalcStr(PlainText(), n, def_->FillChar());
}

namespace {

// Appends the value cut to size and padded away from its side.
void AppendPadded(std::string& out, const char* p, std::size_t n, std::size_t size, TParsingAlignment align,
                  char fill) {
    if (n > size) n = size;
    if (align == paRight) out.append(size - n, fill);
    out.append(p, n);
    if (align != paRight) out.append(size - n, fill);
}

} // namespace

void TParsingField::SetPlainText(const std::string& value) {
    const std::string& cur = owner_->plainText_;
    if (!value.empty() && value.data() >= cur.data() && value.data() < cur.data() + cur.size()) {
        // A value taken from the record text itself is copied before the
        // record text is rebuilt.
        const std::string copy = value;
        SetText(copy.data(), copy.size());
        return;
    }
    SetText(value.data(), value.size());
}

void TParsingField::SetText(const char* value, std::size_t valueSize) {
    TCustomInfoParsing* o = owner_;
    std::string& cur = o->plainText_;
    const TParsingFieldDefs& defs = *o->fieldDefs_;
    const int count = defs.Count();

    // When the record text is complete and the fields lie one after the other,
    // every other field's filled text is its slice: only this field changes.
    if (defs.Contiguous() && cur.size() == defs.TotalSize()) {
        std::string text = std::move(cur);
        const std::size_t size = def_->Size();
        const std::size_t n = std::min(size, valueSize);
        char* dst = text.data() + (def_->StartPos() - 1);
        if (def_->Alignment() == paRight) {
            std::memset(dst, def_->FillChar(), size - n);
            std::memcpy(dst + (size - n), value, n);
        } else {
            std::memcpy(dst, value, n);
            std::memset(dst + n, def_->FillChar(), size - n);
        }
        o->SetPlainText(std::move(text));
        return;
    }

    std::string text;
    text.reserve(defs.TotalSize());
    for (int i = 0; i < count; ++i) {
        const TParsingFieldDef* d = defs.Items(i);
        if (d == def_) {
            AppendPadded(text, value, valueSize, d->Size(), d->Alignment(), d->FillChar());
        } else {
            const std::size_t start = d->StartPos() - 1;
            std::size_t n = 0;
            const char* p = nullptr;
            if (d->StartPos() > 0 && start < cur.size()) {
                p = cur.data() + start;
                n = std::min<std::size_t>(d->Size(), cur.size() - start);
            }
            AppendPadded(text, p, n, d->Size(), d->Alignment(), d->FillChar());
        }
    }
    o->SetPlainText(std::move(text));
}

std::string TParsingField::AsString() const {
    std::string s = PlainText();
    if (!def_->AutoFilterFillChar()) return s;
    const char fill = def_->FillChar();
    if (def_->Alignment() == paRight) {
        std::size_t i = 0;
        while (i < s.size() && s[i] == fill)
            ++i;
        return s.substr(i);
    }
    s.erase(std::remove(s.begin(), s.end(), fill), s.end());
    return s;
}

std::int32_t TParsingField::AsInteger() const {
    // The filtered value is built on the stack: amounts are read often.
    const std::string& text = owner_->plainText_;
    const std::size_t start = def_->StartPos() - 1;
    if (def_->StartPos() == 0 || start >= text.size()) return 0;
    const std::size_t n = std::min<std::size_t>(def_->Size(), text.size() - start);
    if (n > 64) {
        std::int32_t v = 0;
        return ParseInt32(AsString(), v) ? v : 0;
    }
    const char* p = text.data() + start;
    char buf[64];
    std::size_t len = 0;
    const char fill = def_->FillChar();
    if (!def_->AutoFilterFillChar()) {
        std::memcpy(buf, p, n);
        len = n;
    } else if (def_->Alignment() == paRight) {
        std::size_t i = 0;
        while (i < n && p[i] == fill)
            ++i;
        len = n - i;
        std::memcpy(buf, p + i, len);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != fill) buf[len++] = p[i];
    }
    std::size_t i = 0;
    while (i < len && buf[i] == ' ')
        ++i;
    const char* b = buf + i;
    const char* e = buf + len;
    if (b < e && *b == '+') ++b;
    if (b == e) return 0;
    std::int32_t v = 0;
    auto r = std::from_chars(b, e, v);
    return (r.ec == std::errc() && r.ptr == e) ? v : 0;
}

void TParsingField::SetAsInteger(std::int32_t value) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    SetText(buf, static_cast<std::size_t>(r.ptr - buf));
}

double TParsingField::AsFloat() const {
    double v = 0;
    return ParseDouble(AsString(), v) ? v : 0.0;
}

void TParsingField::SetAsFloat(double value) {
    SetAsString(FormatFloat(value));
}

double TParsingField::AsCurrency() const {
    double v = 0;
    if (!ParseDouble(AsString(), v)) return 0.0;
    return std::round(v * 10000.0) / 10000.0;
}

void TParsingField::SetAsCurrency(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", std::round(value * 10000.0) / 10000.0);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    SetAsString(s);
}

TDateTime TParsingField::AsDateTime() const {
    TDateTime v = 0;
    return ParseDateTime(AsString(), v) ? v : 0.0;
}

void TParsingField::SetAsDateTime(TDateTime value) {
    SetAsString(FormatDateTime(value));
}

bool TParsingField::AsBoolean() const {
    const std::string s = AsString();
    if (s.empty()) return false;
    if ((s.size() == 1 && (s[0] == 'Y' || s[0] == 'y')) || s[0] == 'T' || s[0] == 't') return true;
    static const std::string yes = vkr::B5("是");
    static const std::string right = vkr::B5("對");
    return s == yes || s == right;
}

void TParsingField::SetAsBoolean(bool value) {
    SetAsString(value ? "Y" : "N");
}

TParsingVariant TParsingField::Value() const {
    switch (static_cast<int>(def_->FieldType())) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        return TParsingVariant(AsInteger());
    case ftBoolean:
        return TParsingVariant(AsBoolean());
    case ftFloat:
        return TParsingVariant(AsFloat());
    case ftCurrency:
        return TParsingVariant(AsCurrency());
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TParsingVariant(AsDateTime());
    default:
        return TParsingVariant(AsString());
    }
}

void TParsingField::SetValue(const TParsingVariant& value) {
    switch (static_cast<int>(def_->FieldType())) {
    case ftString:
    case ftWideString:
        SetAsString(value.AsText());
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
        SetAsInteger(value.AsInteger());
        break;
    case ftBoolean:
        SetAsBoolean(value.AsBoolean());
        break;
    case ftFloat:
        SetAsFloat(value.AsReal());
        break;
    case ftCurrency:
        SetAsCurrency(value.AsReal());
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        SetAsDateTime(value.AsReal());
        break;
    default:
        break;
    }
}

bool TParsingField::IsNull() const {
    return def_->Size() == 0 || AsString().empty();
}

void TParsingField::Clear() {
    SetPlainText(FillStr(static_cast<int>(def_->Size()), def_->FillChar()));
}

TParsingField* TParsingFields::Fields(int i) const {
    if (i < 0 || i >= Count()) throw Exception(Quoted("錯誤的欄位索引", std::to_string(i)));
    return fields_[static_cast<std::size_t>(i)].get();
}

TParsingField* TParsingFields::FindField(const std::string& name) const {
    for (const auto& f : fields_)
        if (f->FieldName() == name) return f.get();
    return nullptr;
}

TParsingField* TParsingFields::FieldByName(const std::string& name) const {
    TParsingField* f = FindField(name);
    if (!f) throw Exception(Quoted("錯誤的欄位名稱", name));
    return f;
}

TParsingField* TParsingFields::FieldByNumber(int n) const {
    if (n > Count() - 1) throw Exception(Quoted("錯誤的欄位編號", std::to_string(n)));
    if (n < 0) throw Exception("List index out of bounds (" + std::to_string(n) + ")");
    return fields_[static_cast<std::size_t>(n)].get();
}

void TParsingFields::GetFieldNames(std::vector<std::string>& list) const {
    list.clear();
    for (const auto& f : fields_)
        list.push_back(f->FieldName());
}

void TParsingFields::Clear() {
    // Clearing the fields one by one ends in every field holding its fill
    // characters; the record text is built once, as the last of those steps
    // would leave it.
    std::string text = std::move(owner_->plainText_); // its buffer is reused
    text.clear();
    for (const auto& f : fields_) {
        const TParsingFieldDef* d = f->FieldDef();
        text.append(d->Size(), d->FillChar());
    }
    owner_->SetPlainText(std::move(text));
}

void TParsingFields::PreparePlainText() {
    std::string& cur = owner_->plainText_;
    const TParsingFieldDefs& defs = *owner_->fieldDefs_;
    if (defs.Contiguous() && cur.size() == defs.TotalSize()) {
        // Every field is whole and in its place: the text is already as the
        // loop below would build it.
        owner_->SetPlainText(std::move(cur));
        return;
    }
    std::string text;
    text.reserve(owner_->GetRecordSize());
    for (const auto& f : fields_) {
        const TParsingFieldDef* d = f->FieldDef();
        const std::size_t start = d->StartPos() - 1;
        std::size_t n = 0;
        const char* p = nullptr;
        if (d->StartPos() > 0 && start < cur.size()) {
            p = cur.data() + start;
            n = std::min<std::size_t>(d->Size(), cur.size() - start);
        }
        AppendPadded(text, p, n, d->Size(), d->Alignment(), d->FillChar());
    }
    owner_->SetPlainText(std::move(text));
}

void TParsingFields::ResetFields() {
    fields_.clear();
    TParsingFieldDefs* defs = owner_->FieldDefs();
    for (int i = 0; i < defs->Count(); ++i)
        fields_.push_back(std::make_unique<TParsingField>(owner_, defs->Items(i)));
}

// --- record component ----------------------------------------------------

TCustomInfoParsing::TCustomInfoParsing()
    : fieldDefs_(std::make_unique<TParsingFieldDefs>(this)), fields_(std::make_unique<TParsingFields>(this)) {
}

TCustomInfoParsing::~TCustomInfoParsing() {
    fields_.reset();
    fieldDefs_.reset();
}

void TCustomInfoParsing::SetRecordFormatName(const std::string& name) {
    if (name == recordFormatName_) return;
    const std::string prefix = recordFormatName_ + "_";
    for (int i = 0; i < fieldDefs_->Count(); ++i) {
        TParsingFieldDef* d = fieldDefs_->Items(i);
        if (d->FieldName().compare(0, prefix.size(), prefix) == 0)
            d->SetFieldName(name + "_" + std::to_string(i));
    }
    recordFormatName_ = name;
}

void TCustomInfoParsing::SetPlainText(std::string text) {
    plainText_ = std::move(text);
}

unsigned TCustomInfoParsing::GetRecordSize() const {
    return fieldDefs_->TotalSize();
}

bool TCustomInfoParsing::IsNull() const {
    for (int i = 0; i < fields_->Count(); ++i)
        if (!fields_->Fields(i)->IsNull()) return false;
    return true;
}

// --- position lists ------------------------------------------------------

namespace vkr {

void TPosList::Add(std::int64_t position) {
    if (!items_.empty() && position <= items_.back()) sorted_ = false;
    items_.push_back(position);
}

void TPosList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

int TPosList::FindRecNo(std::int64_t position) const {
    if (sorted_) {
        auto it = std::lower_bound(items_.begin(), items_.end(), position);
        return (it != items_.end() && *it == position) ? static_cast<int>(it - items_.begin()) : -1;
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == position) return static_cast<int>(i);
    return -1;
}

int TPosList::GetRecNo(std::int64_t position) const {
    const int i = FindRecNo(position);
    if (i >= 0) return i;
    if (!items_.empty() && items_.back() < position) return Count() - 1;
    return 0;
}

std::int64_t TPosList::Items(int index) const {
    if (items_.empty()) return 0;
    if (index < 0) return items_.front();
    if (index >= Count()) return items_.back();
    return items_[static_cast<std::size_t>(index)];
}

int TPosList::CountAtOrBefore(std::int64_t position) const {
    if (sorted_)
        return static_cast<int>(std::upper_bound(items_.begin(), items_.end(), position) - items_.begin());
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [&](std::int64_t p) { return p <= position; }));
}

} // namespace vkr

// --- file storage ------------------------------------------------------------

namespace vkr {
namespace {

constexpr char CR = 13, LF = 10, CTRLZ = 26;
constexpr std::size_t kWindow = 256 * 1024;

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    const bool ok = vkr::ReadToEnd(fd, out);
    ::close(fd);
    return ok;
}

std::string TempFolder() {
    for (const char* var : {"TEMP", "TMP", "TMPDIR"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            std::string s = v;
            if (s.back() != '/') s += '/';
            return s;
        }
    }
    return "/tmp/";
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Index of the first byte at or after p that is below 0x20 (a candidate for
// CR, LF, Ctrl-Z or NUL), or size. Eight bytes are tested at a time.
std::size_t NextControl(const char* d, std::size_t size, std::size_t p) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (p + 8 <= size) {
        std::uint64_t x;
        std::memcpy(&x, d + p, 8);
        if (((x - ones * 0x20) & ~x & highs) != 0) break;
        p += 8;
    }
    while (p < size && static_cast<unsigned char>(d[p]) >= 0x20)
        ++p;
    return p;
}

// Reads one line at p into a record of rs bytes (see the normalisation rules:
// leading line ends skipped, NUL and 0xFF stored as fill, the tail of a long
// line dropped, CR LF in the last two bytes). True when more lines follow.
bool ReadLine(const char* d, std::size_t size, std::size_t& p, std::size_t rs, char fill, char* out) {
    std::memset(out, fill, rs);
    while (p < size && (d[p] == CR || d[p] == LF))
        ++p;
    std::size_t stored = 0;
    int ended = 0; // 0 end of data, 1 line end, 2 Ctrl-Z
    while (p < size) {
        // Copy the run of ordinary bytes up to the next control byte.
        const std::size_t q = NextControl(d, size, p);
        if (stored < rs) {
            const std::size_t n = std::min(q - p, rs - stored);
            std::memcpy(out + stored, d + p, n);
            char* const end = out + stored + n;
            for (char* x = out + stored; (x = static_cast<char*>(std::memchr(x, 0xFF, end - x))) != nullptr;)
                *x++ = fill;
            stored += n;
        }
        p = q;
        if (p >= size) break;
        const char c = d[p];
        if (c == CR || c == LF) {
            ended = 1;
            break;
        }
        if (c == CTRLZ) {
            ended = 2;
            break;
        }
        if (stored < rs) out[stored++] = c == 0 ? fill : c;
        ++p;
    }
    if (ended == 1)
        while (p < size && (d[p] == CR || d[p] == LF))
            ++p;
    if (rs >= 2) {
        out[rs - 2] = CR;
        out[rs - 1] = LF;
    }
    return ended == 1 && p < size;
}

// The normalised text of a whole file.
std::string Normalise(const std::string& src, std::size_t rs, char fill) {
    std::string out;
    std::string rec(rs, fill);
    std::size_t p = 0;
    bool more = true;
    while (more) {
        more = ReadLine(src.data(), src.size(), p, rs, fill, rec.data());
        out.append(rec);
    }
    return out;
}

// Creates a new file in folder named prefix + n in hexadecimal + ".TMP" for
// the first n that is free. Returns the open descriptor, -1 on failure.
int CreateNumberedTemp(const std::string& folder, const char* prefix, std::string& name) {
    if (folder.empty() || folder.size() >= 1024) return -1;
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%X.TMP", prefix, n);
        name = folder + buf;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

} // namespace

// Writes a new content for target into a temporary file beside it and renames
// it over the target, so that a crash leaves either the old or the new file.
// fill(fd) writes the content and answers whether it succeeded.
static bool ReplaceFile(const std::string& target, const std::function<bool(int)>& fill) {
    std::string tmpl = FolderOf(target) + ".~" + target.substr(target.rfind('/') + 1) + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
    bool ok = fill(fd) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmpl.c_str(), target.c_str()) == 0) return true;
    ::unlink(tmpl.c_str());
    return false;
}

// The storage of an open record file, in one of three modes: binary (records
// read and written in the file itself), writable text-line (the same over a
// normalised working copy, written back when closed) and read-only text-line
// (the whole file in memory with a list of line starts).
class RecordStore {
public:
    enum Mode { Binary, TextWritable, TextReadOnly };

    RecordStore(const std::string& fileName, std::size_t recordSize, bool readOnly, bool textLineMode)
        : fileName_(fileName), rs_(recordSize), readOnly_(readOnly) {
        mode_ = !textLineMode ? Binary : (readOnly ? TextReadOnly : TextWritable);
        if (textLineMode && rs_ < 2) RaiseOpenError(fileName_);
        if (rs_ == 0) RaiseOpenError(fileName_);
        if (mode_ == TextReadOnly) {
            if (!ReadWholeFile(fileName_, data_)) RaiseOpenError(fileName_);
            ListLineStarts();
            return;
        }
        workName_ = fileName_;
        if (mode_ == TextWritable) {
            workName_ = GetPrepareTextFile(fileName_, ' ', static_cast<unsigned>(rs_));
            if (workName_.empty()) RaiseOpenError(fileName_);
        }
        fd_ = ::open(workName_.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        struct stat st;
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            if (mode_ == TextWritable) ::unlink(workName_.c_str());
            RaiseOpenError(fileName_);
        }
        fileSize_ = st.st_size;
        buf_.resize(std::max(kWindow, rs_));
    }

    ~RecordStore() {
        if (fd_ >= 0) {
            Flush();
            ::close(fd_);
        }
    }

    Mode GetMode() const { return mode_; }
    std::int64_t Pos() const { return pos_; }
    std::int64_t FileSize() const {
        return mode_ == TextReadOnly ? static_cast<std::int64_t>(data_.size()) : fileSize_;
    }
    const std::string& WorkName() const { return workName_; }
    TPosList& Deleted() { return deleted_; }

    // --- navigation ---
    void First() {
        if (mode_ == TextReadOnly) {
            SetLine(0);
            return;
        }
        pos_ = 0;
        SkipForward();
    }
    void Next() {
        if (mode_ == TextReadOnly) {
            SetLine(line_ + 1);
            return;
        }
        if (pos_ + static_cast<std::int64_t>(rs_) < fileSize_) {
            pos_ += static_cast<std::int64_t>(rs_);
            SkipForward();
        }
    }
    void Prior() {
        if (mode_ == TextReadOnly) {
            SetLine(line_ - 1);
            return;
        }
        if (pos_ > 0) {
            pos_ = std::max<std::int64_t>(0, pos_ - static_cast<std::int64_t>(rs_));
            SkipBackward();
        }
    }
    void Last() {
        if (mode_ == TextReadOnly) {
            SetLine(lines_.Count() - 1);
            return;
        }
        // The last whole record (a partial record at the end is not one).
        const std::int64_t rs = static_cast<std::int64_t>(rs_);
        pos_ = fileSize_ >= rs ? (fileSize_ - rs) / rs * rs : 0;
        SkipBackward();
    }
    void ToEnd() {
        pos_ = fileSize_;
        const int i = deleted_.FindRecNo(pos_);
        if (i >= 0) deleted_.Delete(i);
    }

    bool Bof() const {
        if (mode_ == TextReadOnly) return pos_ <= lines_.Items(0);
        return pos_ == 0;
    }
    bool Eof() const {
        if (mode_ == TextReadOnly) return pos_ >= lines_.Items(lines_.Count() - 1);
        return pos_ >= fileSize_ - static_cast<std::int64_t>(rs_);
    }
    int RecordCount() const {
        if (mode_ == TextReadOnly) return lines_.Count();
        // Only marks that stand on a whole record count: the mark of a
        // cancelled append lies beyond the end of the file.
        const std::int64_t rs = static_cast<std::int64_t>(rs_);
        int marks = 0;
        for (int i = 0; i < deleted_.Count(); ++i)
            if (deleted_.Items(i) + rs <= fileSize_) ++marks;
        return static_cast<int>(fileSize_ / rs) - marks;
    }
    int RecNo() const {
        if (mode_ == TextReadOnly) return line_;
        return static_cast<int>(pos_ / static_cast<std::int64_t>(rs_)) - deleted_.CountAtOrBefore(pos_);
    }

    // The record text at the current position, into rec (its buffer reused).
    void Current(std::string& rec) {
        if (mode_ == TextReadOnly) {
            rec.resize(rs_);
            std::size_t p = static_cast<std::size_t>(
                std::min<std::int64_t>(pos_, static_cast<std::int64_t>(data_.size())));
            ReadLine(data_.data(), data_.size(), p, rs_, ' ', rec.data());
            return;
        }
        const char* p = nullptr;
        const std::size_t n = Read(pos_, rs_, p);
        const void* nul = n ? std::memchr(p, 0, n) : nullptr;
        rec.assign(p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : n);
    }

    // Writes one record of exactly the record size at the current position.
    void WriteCurrent(const std::string& text) {
        if (readOnly_ || fd_ < 0) return;
        if (text.size() >= rs_) {
            Write(pos_, text.data(), rs_);
            return;
        }
        std::string rec = text;
        rec.resize(rs_, ' ');
        Write(pos_, rec.data(), rs_);
    }

    void MarkDeleted() {
        if (!deleted_.Contains(pos_)) deleted_.Add(pos_);
    }

    // Removes the marked records and, for a working copy, puts the result in
    // place of the file. Raises on failure (the file keeps its old content).
    void Finish() {
        if (mode_ == TextReadOnly || readOnly_) return;
        const int atEnd = deleted_.FindRecNo(fileSize_);
        if (atEnd >= 0) deleted_.Delete(atEnd);
        bool ok = Flush();
        const bool compact = deleted_.Count() > 0;
        if (ok && (compact || mode_ == TextWritable)) {
            ok = ReplaceFile(fileName_, [this](int out) { return CopyLive(out); });
        }
        ::close(fd_);
        fd_ = -1;
        if (!ok) throw Exception(Quoted("進行檔案重整時產生錯誤", NameForMessage(workName_)));
        if (mode_ == TextWritable) ::unlink(workName_.c_str());
    }

private:
    // Read-only text-line mode: the current line, clamped to the list.
    void SetLine(int i) {
        line_ = std::max(0, std::min(i, lines_.Count() - 1));
        pos_ = lines_.Items(line_);
    }

    void SkipForward() {
        if (deleted_.Count() == 0) return;
        while (pos_ < fileSize_ && deleted_.Contains(pos_))
            pos_ += static_cast<std::int64_t>(rs_);
    }
    void SkipBackward() {
        if (deleted_.Count() == 0) return;
        while (pos_ > 0 && deleted_.Contains(pos_))
            pos_ = std::max<std::int64_t>(0, pos_ - static_cast<std::int64_t>(rs_));
        // Every record before was deleted: settle on the first live one.
        if (deleted_.Contains(pos_)) SkipForward();
    }

    void ListLineStarts() {
        const char* d = data_.data();
        const std::size_t size = data_.size();
        std::size_t p = 0;
        while (p < size) {
            while (p < size && (d[p] == CR || d[p] == LF))
                ++p;
            if (p >= size || d[p] == CTRLZ) break;
            lines_.Add(static_cast<std::int64_t>(p));
            while (p < size) {
                p = NextControl(d, size, p);
                if (p >= size || d[p] == CR || d[p] == LF || d[p] == CTRLZ) break;
                ++p;
            }
            if (p < size && d[p] == CTRLZ) break;
        }
    }

    // Makes [at, at+n) readable from the window; p points at it. Answers the
    // bytes available (fewer at the end of the file).
    std::size_t Read(std::int64_t at, std::size_t n, const char*& p) {
        if (at < 0 || at >= fileSize_) return 0;
        n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), fileSize_ - at));
        if (!(at >= winStart_ &&
              at + static_cast<std::int64_t>(n) <= winStart_ + static_cast<std::int64_t>(winLen_))) {
            if (!Flush()) throw Exception(Quoted("無法寫入檔案", NameForMessage(fileName_)));
            winStart_ = at;
            winLen_ = 0;
            while (winLen_ < buf_.size()) {
                const ssize_t r = ::pread(fd_, buf_.data() + winLen_, buf_.size() - winLen_,
                                          winStart_ + static_cast<std::int64_t>(winLen_));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                winLen_ += static_cast<std::size_t>(r);
            }
            n = std::min(n, winLen_);
        }
        p = buf_.data() + (at - winStart_);
        return n;
    }

    void Write(std::int64_t at, const char* data, std::size_t n) {
        const std::int64_t winEnd = winStart_ + static_cast<std::int64_t>(winLen_);
        const bool fits =
            at >= winStart_ && at <= winEnd &&
            at + static_cast<std::int64_t>(n) <= winStart_ + static_cast<std::int64_t>(buf_.size());
        if (!fits) {
            if (!Flush()) throw Exception(Quoted("無法寫入檔案", NameForMessage(fileName_)));
            winStart_ = at;
            winLen_ = 0;
        }
        const std::size_t off = static_cast<std::size_t>(at - winStart_);
        std::memcpy(buf_.data() + off, data, n);
        winLen_ = std::max(winLen_, off + n);
        if (!dirty_) {
            dirtyFrom_ = off;
            dirtyTo_ = off + n;
            dirty_ = true;
        } else {
            dirtyFrom_ = std::min(dirtyFrom_, off);
            dirtyTo_ = std::max(dirtyTo_, off + n);
        }
        fileSize_ = std::max(fileSize_, at + static_cast<std::int64_t>(n));
    }

    bool Flush() {
        if (!dirty_) return true;
        dirty_ = false;
        return vkr::PWriteFully(fd_, buf_.data() + dirtyFrom_, dirtyTo_ - dirtyFrom_,
                                winStart_ + static_cast<std::int64_t>(dirtyFrom_));
    }

    // Writes the unmarked records of the working file, in order, to out (a
    // partial record at the end is kept as it is).
    bool CopyLive(int out) {
        std::string chunk;
        chunk.reserve(kWindow + rs_);
        const std::int64_t rs = static_cast<std::int64_t>(rs_);
        std::vector<char> rec(rs_);
        for (std::int64_t at = 0; at < fileSize_; at += rs) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(rs, fileSize_ - at));
            if (deleted_.Count() && deleted_.Contains(at)) continue;
            std::size_t got = 0;
            while (got < want) {
                const ssize_t r =
                    ::pread(fd_, rec.data() + got, want - got, at + static_cast<std::int64_t>(got));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) return false;
                got += static_cast<std::size_t>(r);
            }
            chunk.append(rec.data(), want);
            if (chunk.size() >= kWindow) {
                if (!vkr::WriteFully(out, chunk.data(), chunk.size())) return false;
                chunk.clear();
            }
        }
        return vkr::WriteFully(out, chunk.data(), chunk.size());
    }

    std::string fileName_;
    std::string workName_;
    std::size_t rs_;
    bool readOnly_;
    Mode mode_;
    int fd_ = -1;
    std::int64_t fileSize_ = 0;
    std::int64_t pos_ = 0;
    TPosList deleted_;
    // read-only text-line mode
    std::string data_;
    TPosList lines_;
    int line_ = 0;
    // the window of the file held in memory
    std::vector<char> buf_;
    std::int64_t winStart_ = 0;
    std::size_t winLen_ = 0;
    bool dirty_ = false;
    std::size_t dirtyFrom_ = 0, dirtyTo_ = 0;
};

} // namespace vkr

std::string GetPrepareTextFile(const std::string& AFileName, char AFillChar, unsigned ARecordSize) {
    try {
        std::string src;
        if (ARecordSize == 0 || !vkr::ReadWholeFile(AFileName, src)) return std::string();
        const std::string out = vkr::Normalise(src, ARecordSize, AFillChar);
        std::string name;
        const int fd = vkr::CreateNumberedTemp(vkr::TempFolder(), "~FP", name);
        if (fd < 0) return std::string();
        const bool ok = vkr::WriteFully(fd, out.data(), out.size());
        if (::close(fd) != 0 || !ok) {
            ::unlink(name.c_str());
            return std::string();
        }
        return name;
    } catch (...) {
        return std::string();
    }
}

bool ResetTextFile(const std::string& AFileName, char AFillChar, unsigned ARecordSize) {
    try {
        std::string src;
        if (ARecordSize == 0 || !vkr::ReadWholeFile(AFileName, src)) return false;
        const std::string out = vkr::Normalise(src, ARecordSize, AFillChar);
        return vkr::ReplaceFile(AFileName,
                                [&](int fd) { return vkr::WriteFully(fd, out.data(), out.size()); });
    } catch (...) {
        return false;
    }
}

namespace {

// Makes a missing file (empty) when allowed; raises the open error when the
// file is still missing.
void EnsureFile(const std::string& name, bool allowCreate) {
    if (!vkr::FileExists(name) && allowCreate && !name.empty()) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
    }
    if (!vkr::FileExists(name)) RaiseOpenError(name);
}

} // namespace

// --- TFileParsing --------------------------------------------------------

TFileParsing::TFileParsing() = default;

TFileParsing::~TFileParsing() {
    try {
        Close();
    } catch (...) {
    }
}

void TFileParsing::SetFileName(const std::string& name) {
    if (name == fileName_) return;
    Close();
    fileName_ = name;
}

void TFileParsing::SetReadOnly(bool b) {
    if (!store_) readOnly_ = b;
}

void TFileParsing::SetTextLineMode(bool b) {
    if (!store_) textLineMode_ = b;
}

bool TFileParsing::GetActive() const {
    return store_ != nullptr;
}

void TFileParsing::DoSetActive(bool value) {
    if (value)
        Open();
    else
        Close();
}

void TFileParsing::Open() {
    if (store_) {
        Close();
        if (store_) return;
    }
    EnsureFile(fileName_, allowCreate_);
    try {
        store_ = std::make_unique<vkr::RecordStore>(fileName_, RecordSize(), readOnly_, textLineMode_);
    } catch (...) {
        store_.reset();
        RaiseOpenError(fileName_);
    }
    appending_ = false;
    First();
}

void TFileParsing::Close() {
    if (!store_) return;
    std::unique_ptr<vkr::RecordStore> store = std::move(store_);
    appending_ = false;
    store->Finish();
}

void TFileParsing::ResetPlainText() {
    if (!store_) {
        SetPlainText(std::string());
        savedText_.clear();
        return;
    }
    std::string text = TakePlainText(); // its buffer is reused
    store_->Current(text);
    savedText_ = text;
    SetPlainText(std::move(text));
}

int TFileParsing::GetRecordCount() const {
    return store_ ? store_->RecordCount() : 0;
}
int TFileParsing::GetRecNo() const {
    return store_ ? store_->RecNo() : 0;
}
bool TFileParsing::GetBof() const {
    return store_ ? store_->Bof() : true;
}
bool TFileParsing::GetEof() const {
    return store_ ? store_->Eof() : true;
}

void TFileParsing::First() {
    if (store_) store_->First();
    ResetPlainText();
}

void TFileParsing::Next() {
    if (store_) store_->Next();
    ResetPlainText();
}

void TFileParsing::Prior() {
    if (store_) store_->Prior();
    ResetPlainText();
}

void TFileParsing::Last() {
    if (store_) store_->Last();
    ResetPlainText();
}

void TFileParsing::Append() {
    if (readOnly_ || !store_) return;
    appending_ = true;
    store_->ToEnd();
    Fields()->Clear();
}

void TFileParsing::Post() {
    if (readOnly_) {
        appending_ = false;
        return;
    }
    PreparePlainText();
    savedText_ = PlainText();
    appending_ = false;
    if (store_) store_->WriteCurrent(PlainText());
}

void TFileParsing::Cancel() {
    if (readOnly_) return;
    if (appending_) {
        appending_ = false;
        Delete();
        return;
    }
    SetPlainText(savedText_);
}

void TFileParsing::Delete() {
    if (readOnly_ || !store_) return;
    store_->MarkDeleted();
    Next();
}

// --- several layouts -----------------------------------------------------

TRecordParsing::~TRecordParsing() {
    if (file_ && file_->recordParsing_ == this) file_->recordParsing_ = nullptr;
}

void TRecordParsing::SetPlainText(std::string text) {
    TCustomInfoParsing::SetPlainText(text);
    TFileMultiParsing* file = file_;
    if (!file || !file->AutoRedirect() || !ParsingEvent) return;
    TRecordParsing* redirect = this;
    ParsingEvent(this, Fields(), redirect);
    // A chain of redirections is followed to its end; handlers that send a
    // record round in a circle stop after a generous number of steps.
    if (!redirect || redirect == this || redirectDepth_ > 64) return;
    file->recordParsing_ = redirect;
    redirect->file_ = file;
    file_ = nullptr;
    redirect->redirectDepth_ = redirectDepth_ + 1;
    try {
        redirect->SetPlainText(std::move(text));
    } catch (...) {
        redirect->redirectDepth_ = 0;
        throw;
    }
    redirect->redirectDepth_ = 0;
}

TFileMultiParsing::TFileMultiParsing() = default;

TFileMultiParsing::~TFileMultiParsing() {
    try {
        Close();
    } catch (...) {
    }
    if (recordParsing_ && recordParsing_->file_ == this) recordParsing_->file_ = nullptr;
}

TRecordParsing* TFileMultiParsing::requireLayout() const {
    if (!recordParsing_) throw Exception(vkr::B5("尚未設定 RecordParsing 屬性!"));
    return recordParsing_;
}

void TFileMultiParsing::SetFileName(const std::string& name) {
    if (name == fileName_) return;
    Close();
    fileName_ = name;
}

void TFileMultiParsing::SetReadOnly(bool b) {
    if (!store_) readOnly_ = b;
}

void TFileMultiParsing::SetTextLineMode(bool b) {
    if (!store_) textLineMode_ = b;
}

void TFileMultiParsing::SetRecordSize(unsigned size) {
    if (!store_) recordSize_ = size;
}

void TFileMultiParsing::SetRecordParsing(TRecordParsing* layout) {
    if (recordParsing_ && recordParsing_ != layout && recordParsing_->file_ == this)
        recordParsing_->file_ = nullptr;
    recordParsing_ = layout;
    if (!layout) return;
    layout->file_ = this;
    ResetPlainText();
}

bool TFileMultiParsing::GetActive() const {
    return store_ != nullptr;
}
bool TFileMultiParsing::GetBof() const {
    return store_ ? store_->Bof() : true;
}
bool TFileMultiParsing::GetEof() const {
    return store_ ? store_->Eof() : true;
}
int TFileMultiParsing::GetRecordCount() const {
    return store_ ? store_->RecordCount() : 0;
}
int TFileMultiParsing::GetRecNo() const {
    return store_ ? store_->RecNo() : 0;
}

void TFileMultiParsing::DoSetActive(bool value) {
    if (value)
        Open();
    else
        Close();
}

void TFileMultiParsing::ResetPlainText() {
    if (!store_) return;
    std::string text;
    store_->Current(text);
    requireLayout()->SetPlainText(std::move(text));
    savedText_ = requireLayout()->PlainText();
}

void TFileMultiParsing::Open() {
    requireLayout();
    if (store_) {
        Close();
        if (store_) return;
    }
    EnsureFile(fileName_, allowCreate_);
    try {
        store_ = std::make_unique<vkr::RecordStore>(fileName_, recordSize_, readOnly_, textLineMode_);
    } catch (...) {
        store_.reset();
        RaiseOpenError(fileName_);
    }
    appending_ = false;
    First();
}

void TFileMultiParsing::Close() {
    if (!store_) return;
    std::unique_ptr<vkr::RecordStore> store = std::move(store_);
    appending_ = false;
    try {
        store->Finish();
    } catch (...) {
        throw Exception(Quoted("進行檔案重整時產生錯誤", NameForMessage(fileName_)));
    }
}

void TFileMultiParsing::First() {
    if (store_) {
        requireLayout();
        store_->First();
    }
    ResetPlainText();
}

void TFileMultiParsing::Next() {
    requireLayout();
    if (store_) store_->Next();
    ResetPlainText();
}

void TFileMultiParsing::Prior() {
    requireLayout();
    if (store_) store_->Prior();
    ResetPlainText();
}

void TFileMultiParsing::Last() {
    requireLayout();
    if (store_) store_->Last();
    ResetPlainText();
}

void TFileMultiParsing::Append() {
    if (readOnly_) return;
    TRecordParsing* layout = requireLayout();
    appending_ = true;
    if (store_) store_->ToEnd();
    layout->Clear();
}

void TFileMultiParsing::Post() {
    if (readOnly_) return;
    TRecordParsing* layout = requireLayout();
    savedText_ = layout->PlainText();
    appending_ = false;
    // A record text shorter than the record size is padded with blanks, so
    // that no bytes beyond the text reach the file.
    if (store_) store_->WriteCurrent(savedText_);
}

void TFileMultiParsing::Cancel() {
    if (readOnly_) return;
    TRecordParsing* layout = requireLayout();
    if (appending_) {
        appending_ = false;
        Delete();
        return;
    }
    layout->SetPlainText(savedText_);
}

void TFileMultiParsing::Delete() {
    if (readOnly_ || !store_) return;
    store_->MarkDeleted();
    Next();
}
