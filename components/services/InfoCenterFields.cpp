// The record engine (InfoCenter.h): field definitions, the fields of the
// current record and the record component TCustomInfoParsing.

#include "components/services/InfoCenter.h"
#include "components/services/InfoCenterDetail.h"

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

using namespace infocenter_detail;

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

// A refused type shows a dialog and leaves the old type in place. Nothing is thrown, so the caller
// carries on with the definition as it was.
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

// The position is not stored but searched by identity on each call. The result is -1 when the
// collection does not hold this definition.
int TParsingFieldDef::Index() const {
    const auto& items = collection_->items_;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return static_cast<int>(i);
    return -1;
}

// index is the final position: with A B C D, moving A to 2 gives B C A D. Bad indexes are ignored.
// Start positions do not move with the item, so fields of sizes 2 and 3 at 1 and 3, once swapped,
// no longer count as contiguous.
void TParsingFieldDef::SetIndex(int index) {
    auto& items = collection_->items_;
    const int cur = Index();
    if (cur < 0 || index < 0 || index >= static_cast<int>(items.size()) || index == cur) return;
    // Ownership is taken out first, because erasing a slot that still owned the definition would
    // destroy this very object.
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

// The new field starts right after the sum of the sizes before it: sizes 4 and 6 give 11. The
// default name takes the count before insertion, so the third definition of format R is R_2.
// Update then rebuilds the field objects, so TParsingField pointers fetched earlier are dead.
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

// Add() places the field from the earlier sizes only, so setting the size afterwards moves nothing
// here but counts for the next Add. A refused type does not undo the addition: the definition
// stays in the list with its default type.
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

// Later definitions keep their start positions. With sizes 2, 3, 4 at 1, 3, 6, deleting the middle
// one leaves 1 and 6, which Measure reports as not contiguous. An index out of range is ignored.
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
    // Without this test, assigning a list to itself would clear the source before it is copied.
    if (&source == this) return;
    items_.clear();
    for (const auto& it : source.items_) {
        auto copy = std::unique_ptr<TParsingFieldDef>(new TParsingFieldDef(*it));
        // The copy must point to its new list; otherwise Index would search the source and SetSize
        // would mark the source's layout as stale.
        copy->collection_ = this;
        items_.push_back(std::move(copy));
    }
    Update();
}

// Only the cached layout is dropped. The start positions of following fields stay as they are, and
// the field objects need no rebuild because they read the size through their definition.
void TParsingFieldDef::SetSize(unsigned s) {
    size_ = s;
    collection_->layoutKnown_ = false;
}

// Contiguous means that, in list order, each start position is 1 plus the sizes before it: sizes
// 4, 6, 3 at 1, 5, 11 qualify, with a total of 13. The total is the sum of the sizes even when
// there are gaps, not the end of the last field.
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
    // The owner's fields may be gone already: its destructor releases them before the definitions.
    if (owner_ && owner_->fields_) owner_->fields_->ResetFields();
}

// --- fields --------------------------------------------------------------

std::string TParsingField::PlainText() const {
    const std::string& text = owner_->plainText_;
    // Start positions count from 1. A position of 0 wraps around here, and the next line rejects
    // it before start is used.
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
    // The cut comes first so that size - n cannot wrap. With size 5 and fill '0', a right-aligned
    // "123" becomes "00123", while "1234567" keeps its head, "12345", whatever the alignment.
    if (n > size) n = size;
    if (align == paRight) out.append(size - n, fill);
    out.append(p, n);
    if (align != paRight) out.append(size - n, fill);
}

// Appends the field's part of the record text cur, padded to the field's size
// (a field past the text's end, or without a place, is all fill).
void AppendFieldOf(std::string& out, const std::string& cur, const TParsingFieldDef* d) {
    const std::size_t start = d->StartPos() - 1;
    std::size_t n = 0;
    const char* p = nullptr;
    if (d->StartPos() > 0 && start < cur.size()) {
        p = cur.data() + start;
        n = std::min<std::size_t>(d->Size(), cur.size() - start);
    }
    AppendPadded(out, p, n, d->Size(), d->Alignment(), d->FillChar());
}

} // namespace

void TParsingField::SetPlainText(const std::string& value) {
    const std::string& cur = owner_->plainText_;
    // In SetText the fill could overwrite such a value before it is read, since the fast path
    // edits the record text in place.
    if (!value.empty() && value.data() >= cur.data() && value.data() < cur.data() + cur.size()) {
        // A value taken from the record text itself is copied before the
        // record text is rebuilt.
        const std::string copy = value;
        SetText(copy.data(), copy.size());
        return;
    }
    SetText(value.data(), value.size());
}

// Takes pointer and length so that callers can pass a stack buffer without a terminator. The value
// must not lie inside the record text; SetPlainText sees to that for its callers.
void TParsingField::SetText(const char* value, std::size_t valueSize) {
    TCustomInfoParsing* o = owner_;
    std::string& cur = o->plainText_;
    const TParsingFieldDefs& defs = *o->fieldDefs_;
    const int count = defs.Count();

    // When the record text is complete and the fields lie one after the other,
    // every other field's filled text is its slice: only this field changes.
    if (defs.Contiguous() && cur.size() == defs.TotalSize()) {
        // From here until SetPlainText hands the text back, the record text is moved out and must
        // not be read.
        std::string text = std::move(cur);
        const std::size_t size = def_->Size();
        const std::size_t n = std::min(size, valueSize);
        // The slice lies inside the text, because the fields are contiguous and the text has
        // exactly their total size.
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

    // The slow path also completes a short or empty record. With a right-aligned field of size 4
    // filled with '0' and a left-aligned one of size 3 filled with spaces, setting the second to
    // "ab" on an empty text gives "0000ab ".
    std::string text;
    text.reserve(defs.TotalSize());
    for (int i = 0; i < count; ++i) {
        const TParsingFieldDef* d = defs.Items(i);
        if (d == def_)
            AppendPadded(text, value, valueSize, d->Size(), d->Alignment(), d->FillChar());
        else
            AppendFieldOf(text, cur, d);
    }
    o->SetPlainText(std::move(text));
}

// Right-aligned values lose only the leading fill: "00420" gives "420", and "00000" gives an empty
// string. Otherwise the fill character is removed wherever it stands, inside the value too: "AB C
// " gives "ABC". With the filter off the raw slice is returned.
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

// Follows the same filter rules as AsString, so a change there must be repeated here. Empty,
// malformed or overflowing text gives 0, not an error.
std::int32_t TParsingField::AsInteger() const {
    // The filtered value is built on the stack: amounts are read often.
    const std::string& text = owner_->plainText_;
    const std::size_t start = def_->StartPos() - 1;
    if (def_->StartPos() == 0 || start >= text.size()) return 0;
    const std::size_t n = std::min<std::size_t>(def_->Size(), text.size() - start);
    // Longer fields do not fit the stack buffer and take the general path.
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
    // std::from_chars accepts a minus sign but no plus sign, so the plus is skipped by hand.
    if (b < e && *b == '+') ++b;
    if (b == e) return 0;
    std::int32_t v = 0;
    auto r = std::from_chars(b, e, v);
    // The whole rest must be digits: "12a" or "12 " gives 0, not 12.
    return (r.ec == std::errc() && r.ptr == e) ? v : 0;
}

// The longest value, -2147483648, has 11 characters. std::to_chars writes no terminator, hence the
// explicit length. In a right-aligned field of size 4 filled with '0', -5 is stored as "00-5", and
// with the filter on AsInteger strips the zeros and reads -5 again.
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

// Rounds to four decimals, so 1.23456 reads as 1.2346. Text that does not parse gives 0.
double TParsingField::AsCurrency() const {
    double v = 0;
    if (!ParseDouble(AsString(), v)) return 0.0;
    return std::round(v * 10000.0) / 10000.0;
}

void TParsingField::SetAsCurrency(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", std::round(value * 10000.0) / 10000.0);
    std::string s = buf;
    // The decimal point stops this loop, so zeros of the whole part survive: 200 goes from
    // "200.0000" to "200." and then "200", and 1.5 ends as "1.5".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.00001 rounds to negative zero and would otherwise be stored with
    // its sign.
    if (s == "-0") s = "0";
    SetAsString(s);
}

// Text that is not a date gives 0, so callers cannot tell it from a stored value of 0.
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
    // Y counts only when it stands alone, while any text beginning with T is true: "True" is true,
    // "Yes" is false. The empty case is handled above because s[0] is read here.
    if ((s.size() == 1 && (s[0] == 'Y' || s[0] == 'y')) || s[0] == 'T' || s[0] == 't') return true;
    // Field texts are Big5 bytes, so the words are converted once and compared in that encoding.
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
    // Text types and any type not listed above are read as text.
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
    // A type without a case leaves the record text unchanged, although Value would read it as
    // text.
    default:
        break;
    }
}

// With the filter on, a field holding nothing but fill is null, so a zero in a right-aligned field
// filled with '0' counts as null. With the filter off the fill itself is a value, and only a field
// past the end of the text or of size 0 is null.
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

// The match is exact, and the first of several equal names wins. A missing name gives null here,
// whereas FieldByName throws.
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
    // On an empty list this test catches 0 and above; negative numbers get the message of the next
    // line.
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
    // A moved-from string has unspecified content, so it must be emptied before the fills are
    // appended.
    text.clear();
    for (const auto& f : fields_) {
        const TParsingFieldDef* d = f->FieldDef();
        text.append(d->Size(), d->FillChar());
    }
    owner_->SetPlainText(std::move(text));
}

// Brings the record text to its full width: missing parts become fill and anything past the last
// field is dropped. The loop builds a separate string because each field is still read from the
// old text.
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
    for (const auto& f : fields_)
        AppendFieldOf(text, cur, f->FieldDef());
    owner_->SetPlainText(std::move(text));
}

// Builds one field per definition in the same order, so an index means the same in both lists. The
// old field objects are destroyed, but the record text is left alone.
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
    // Fields hold plain pointers to their definitions, so they go first.
    fields_.reset();
    fieldDefs_.reset();
}

// Names with the old prefix, hand-given ones included, are renumbered by current position: going
// from REC to NEW, REC_5 at position 2 becomes NEW_2. Other names stay. An empty old name gives
// the prefix "_", which matches the default names Add made before a format name was set.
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

// The length is not checked. Readers cope with a short text, and PreparePlainText or a field
// assignment brings it to full width.
void TCustomInfoParsing::SetPlainText(std::string text) {
    plainText_ = std::move(text);
}

// This is the width the definitions call for, not the length of the current text.
unsigned TCustomInfoParsing::GetRecordSize() const {
    return fieldDefs_->TotalSize();
}

// A record without fields counts as null.
bool TCustomInfoParsing::IsNull() const {
    for (int i = 0; i < fields_->Count(); ++i)
        if (!fields_->Fields(i)->IsNull()) return false;
    return true;
}
