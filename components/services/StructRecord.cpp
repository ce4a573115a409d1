// The record types of structured data files: field definitions, typed
// fields, stored records, type and key checks, and the fixed report lines.

#include "components/services/StructFile.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <unordered_set>

namespace {

// Fills only the first placeholder: "%" and the character after it give way to arg, and a text
// without one comes back unchanged. Searching the converted bytes works because "%" cannot be the
// second byte of a Big5 character.
std::string Msg(const char* utf8, const std::string& arg) {
    std::string m = vkr::B5(utf8);
    const auto p = m.find("%");
    if (p != std::string::npos) m.replace(p, 2, arg);
    return m;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The sign characters of the last digit of a negative number.
const char kSignChars[] = "!JKLMNOPQR";

// The position in kSignChars is the digit, so "!" gives 0, "J" gives 1 and "L" gives 3. The bound
// of 10 keeps the string's closing NUL out of the search; any other character gives -1.
int SignDigit(char c) {
    for (int d = 0; d < 10; ++d)
        if (kSignChars[d] == c) return d;
    return -1;
}

// A whole number: leading blanks, an optional sign, digits to the end.
bool ParseWhole(const std::string& s, std::int64_t& out) {
    // Blanks are skipped only in front; a blank after the sign or behind the digits makes the
    // parse fail. out is written only on success.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    std::uint64_t v = 0;
    // The negative range reaches one further than the positive one, so the smallest 64-bit value
    // still parses.
    const std::uint64_t limit = neg ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                    : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) return false;
        const unsigned d = static_cast<unsigned>(s[i] - '0');
        // Tests before multiplying, so v never wraps. With v = 922337203685477580 and the positive
        // limit, a next digit 7 still fits, while 8 lowers the quotient to 922337203685477579 and
        // is refused.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    out = neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    return true;
}

bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Expects digits only, because std::stoi raises on other text; ValueMatchDataType tests that
// first. The length decides how many digits form the year, and a length other than 6, 7 or 8
// passes unchecked. "1130229" is year 113 + 1911 = 2024, a leap year, so day 29 is accepted;
// "990229" is 2010 and fails.
bool ValidRocDate(const std::string& digits) {
    int yl = 0;
    if (digits.size() == 8)
        yl = 4;
    else if (digits.size() == 7)
        yl = 3;
    else if (digits.size() == 6)
        yl = 2;
    else
        return true;
    const int year = std::stoi(digits.substr(0, static_cast<std::size_t>(yl))) + 1911;
    const int month = std::stoi(digits.substr(static_cast<std::size_t>(yl), 2));
    const int day = std::stoi(digits.substr(static_cast<std::size_t>(yl) + 2, 2));
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const int last = kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
    return day <= last;
}

std::string Blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

} // namespace

// --- TXField ----------------------------------------------------------------

TXField::TXField(const TRecordDef& def, TStructRecord* owner)
    : name_(def.FieldName), type_(dtString), length_(def.DataLength), caption_(def.Caption),
      text_(static_cast<std::size_t>(def.DataLength), ' '), owner_(owner) {
    // A DataType other than these two leaves the field a dtString, so an unknown type name raises
    // no error.
    if (def.DataType == "NUMBER")
        type_ = dtNumber;
    else if (def.DataType == "DATE")
        type_ = dtDate;
}

// The text ends at its first NUL byte, and the length is tested after that cut. When the rest is
// still too long, the field keeps its previous text.
void TXField::SetAsString(const std::string& s) {
    const std::string v = s.substr(0, s.find('\0'));
    if (static_cast<int>(v.size()) <= length_) text_ = v;
}

// A sign character counts only when the text fills the whole field, so in a field of length 5
// "0012L" is negative but "12L" is not.
bool TXField::HasSignBit() const {
    if (static_cast<int>(text_.size()) != length_ || text_.empty()) return false;
    return SignDigit(text_.back()) >= 0;
}

std::string TXField::ConvertSignBit() const {
    // A lone "-" is no number for ParseWhole, so an empty text ends as 0 in GetAsInteger.
    if (text_.empty()) return "-";
    std::string t = text_;
    const int d = SignDigit(t.back());
    if (d >= 0) t.back() = static_cast<char>('0' + d);
    return "-" + t;
}

std::string TXField::ConvertMinus(std::int64_t v) {
    // Negating in unsigned arithmetic keeps the smallest 64-bit value defined, where -v would
    // overflow. For example, -123 becomes "12L" and -120 becomes "12!".
    const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string t = std::to_string(mag);
    t.back() = kSignChars[t.back() - '0'];
    return t;
}

std::int64_t TXField::GetAsInteger() const {
    std::int64_t v = 0;
    if (!ParseWhole(HasSignBit() ? ConvertSignBit() : text_, v)) return 0;
    return v;
}

void TXField::SetAsInteger(std::int64_t v) {
    const std::string t = v < 0 ? ConvertMinus(v) : std::to_string(v);
    if (static_cast<int>(t.size()) > length_) throw Exception(Msg("數字長度過大:%d", std::to_string(v)));
    // Filling the whole width is what lets HasSignBit recognise the value again: -123 in a field
    // of length 5 is stored as "0012L" and reads back as -123.
    text_ = std::string(static_cast<std::size_t>(length_) - t.size(), '0') + t;
}

std::string TXField::GetText() const {
    // The size is compared first because the subtraction is unsigned and would wrap for a text
    // longer than the field.
    const std::size_t pad = text_.size() < static_cast<std::size_t>(length_) ? length_ - text_.size() : 0;
    switch (type_) {
    case dtString:
        return text_ + std::string(pad, ' ');
    case dtNumber:
        return std::string(pad, '0') + text_;
    default:
        return {};
    }
}

// The leading zeros go from the field itself, but the trailing blanks only from the returned copy:
// "00120 " leaves "120 " in the field and returns "120". A field of length 1 keeps its text.
std::string TXField::BeautifyString() {
    if (length_ > 1 && text_ != " ") {
        const auto p = text_.find_first_not_of('0');
        if (p == std::string::npos)
            text_ = text_.empty() ? text_ : "0";
        else
            text_ = text_.substr(p);
    }
    std::string out = text_;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

bool TXField::ValueMatchDataType() const {
    // A blank field matches every type. Returning here also guarantees a last character for the
    // sign test below.
    if (vkr::TrimSpaces(text_).empty()) return true;
    if (type_ == dtString) return true;
    std::string digits = text_;
    if (type_ == dtNumber) {
        // Only the last character may be a sign character, whatever the length of the text. A
        // leading "-" or blank makes the number fail.
        if (SignDigit(digits.back()) >= 0) digits.pop_back();
        return std::all_of(digits.begin(), digits.end(), IsDigit);
    }
    return std::all_of(digits.begin(), digits.end(), IsDigit) && ValidRocDate(digits);
}

// --- TStructRecord: definitions --------------------------------------------

TStructRecord::TStructRecord() = default;

TStructRecord::~TStructRecord() {
    // The loop runs over a copy, so watchers_ may change while the files forget this type.
    const std::vector<TStructFile*> watchers = watchers_;
    for (TStructFile* f : watchers)
        f->Forget(this);
}

// Setting the same file again does nothing, so the type is not registered twice. The old file is
// left while structFile_ still points to it, and the new one is joined once structFile_ has been
// switched.
void TStructRecord::SetStructFile(TStructFile* file) {
    if (file == structFile_) return;
    if (structFile_) structFile_->DelFeedBack(this);
    structFile_ = file;
    if (file) file->AddFeedBack(this);
}

void TStructRecord::SetFieldFileName(const std::string& name) {
    // Only a changed name drops the loaded definitions and records at this point; setting the same
    // name again still reloads below when the file can be opened.
    if (name != fieldFileName_ && active_) SetActiveRecord(false);
    fieldFileName_ = name;
    std::ifstream in(name, std::ios::binary);
    if (name.empty() || !in) return;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    defineText_ = vkr::SplitTextLines(all);
    // Loads from the file again and not from defineText_, so the rules for files apply: an empty
    // line does not end the definition.
    SetActiveRecord(true);
}

void TStructRecord::SetFieldDefineText(const std::vector<std::string>& lines) {
    if (lines != defineText_) defineText_ = lines;
}

void TStructRecord::SetLoadDataFromDFS(bool b) {
    // The flag has to change before the reload, since LoadLines reads it to decide whether lines
    // after the "*" line become records. A successful reload also drops the records fetched so
    // far.
    loadDataFromDfs_ = b;
    if (!fieldFileName_.empty()) SetActiveRecord(true);
}

void TStructRecord::SetUnique(const std::string& names) {
    unique_ = names;
    // Before any fields are loaded this takes nothing, and LoadLines takes the keys later. Once
    // fields exist, an unknown name raises here.
    TakeKeyFields();
}

void TStructRecord::SetActiveRecord(bool on) {
    if (!on) {
        DropAll();
        return;
    }
    std::ifstream in(fieldFileName_, std::ios::binary);
    if (fieldFileName_.empty() || !in) return;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadLines(vkr::SplitTextLines(all), false);
}

void TStructRecord::LoadFromComponentText() {
    if (defineText_.empty()) return;
    LoadLines(defineText_, true);
}

void TStructRecord::Loaded() {
    if (!defineText_.empty()) LoadFromComponentText();
    // LoadLines already takes the key fields; this call serves a type that has no definition text
    // but was loaded another way.
    TakeKeyFields();
}

// keyFields_ points into fields_, so both must be emptied together. Pointers handed out by
// FieldByName and FieldByIndex end here too.
void TStructRecord::DropAll() {
    defs_.clear();
    fields_.clear();
    keyFields_.clear();
    recordName_.clear();
    recordLength_ = 0;
    active_ = false;
    Clear();
}

void TStructRecord::LoadLines(const std::vector<std::string>& lines, bool fromText) {
    DropAll();
    // The source line number follows the fields read from the definition.
    auto addLineNoField = [this] {
        // The size comparison lets the field be added only once, although the helper runs at the
        // "*" line and again at the end. The field stays outside defs_, and code elsewhere
        // recognises it by fields_ being longer than defs_.
        if (AddReferenceLineNo && fields_.size() == defs_.size())
            fields_.push_back(
                std::make_unique<TXField>(TRecordDef{"FromLineNo", "NUMBER", 5, vkr::B5("原始行數")}, this));
    };
    bool data = false;
    int lineNo = 0;
    for (const std::string& raw : lines) {
        ++lineNo;
        const std::string trimmed(vkr::TrimSpaces(raw));
        // Only held text stops at an empty line. In a file, empty lines are skipped among the
        // definitions but become records after the "*" line.
        if (fromText && trimmed.empty()) break;
        if (data) {
            if (!loadDataFromDfs_) continue;
            // Without this each data line would replace the one before it. The setting stays on
            // after loading.
            MaintainData = true;
            try {
                AddRecord(lineNo, raw);
            } catch (const std::exception&) {
                throw Exception(fromText ? Msg("載入資料\"%s\"時發生錯誤", raw)
                                         : Msg("載入資料%s時發生錯誤", raw));
            }
            continue;
        }
        if (trimmed.empty() || raw[0] == '#') continue;
        if (raw[0] == '*') {
            data = true;
            addLineNoField();
            // Must be set before the first data line: GetCurrentRecord returns "" for an inactive
            // type, and AddRecord would then fill the fields with empty texts.
            active_ = true;
            continue;
        }
        if (trimmed[0] == '[') {
            // Drops the first and the last character of the trimmed line, so "[ORDER]" gives
            // "ORDER".
            recordName_ = trimmed.size() >= 2 ? trimmed.substr(1, trimmed.size() - 2) : std::string();
            continue;
        }
        // In "NAME,STRING,10,Title" the commas are at 4, 11 and 14. The third is required even for
        // an empty caption; later commas belong to the caption, which is kept untrimmed.
        const auto c1 = raw.find(',');
        if (c1 == std::string::npos) throw Exception(Msg("找不到欄位名稱定義%s第1個逗點", "Field Name"));
        const auto c2 = raw.find(',', c1 + 1);
        if (c2 == std::string::npos) throw Exception(Msg("找不到欄位型態定義%s第2個逗點", "Field Data Type"));
        const auto c3 = raw.find(',', c2 + 1);
        if (c3 == std::string::npos) throw Exception(Msg("找不到欄位長度%s第3個逗點", "Field Data Length"));
        TRecordDef def;
        def.FieldName = vkr::UpperAscii(vkr::TrimSpaces(raw.substr(0, c1)));
        def.DataType = vkr::UpperAscii(vkr::TrimSpaces(raw.substr(c1 + 1, c2 - c1 - 1)));
        std::int64_t len = 0;
        const std::string lenText(vkr::TrimSpaces(raw.substr(c2 + 1, c3 - c2 - 1)));
        const bool isNumber = ParseWhole(lenText, len) && lenText.find(' ') == std::string::npos;
        // Lengths from 1 to 1048576 are accepted. A text that is no number is reported as 0.
        if (!isNumber || len <= 0 || len > 1 << 20)
            throw Exception(Msg("欄位長度%d必需為大於0之整數", std::to_string(isNumber ? len : 0)));
        def.DataLength = static_cast<int>(len);
        def.Caption = raw.substr(c3 + 1);
        defs_.push_back(def);
        fields_.push_back(std::make_unique<TXField>(def, this));
        // Sums the defined fields only. AddRecord cuts records to this length, so the added line
        // number field must not count.
        recordLength_ += def.DataLength;
    }
    addLineNoField();
    active_ = true;
    TakeKeyFields();
}

// --- fields -----------------------------------------------------------------

TXField* TStructRecord::FieldByName(const std::string& name) const {
    for (const auto& f : fields_)
        if (f->FieldName() == name) return f.get();
    // The second pass ignores case, so "fromlineno" finds the added field "FromLineNo". The exact
    // pass comes first so that it can still be told apart from a defined field "FROMLINENO".
    const std::string up = vkr::UpperAscii(name);
    for (const auto& f : fields_)
        if (vkr::UpperAscii(f->FieldName()) == up) return f.get();
    throw Exception(Msg("找不到欄位名稱:%s", name));
}

TXField* TStructRecord::FieldByIndex(int i) const {
    if (i < 0 || i >= FieldCount()) throw Exception(Msg("欄位索引值%d不符合", std::to_string(i)));
    return fields_[static_cast<std::size_t>(i)].get();
}

std::string TStructRecord::GetFieldNameByIndex(int i) const {
    return GetFieldDefine(i).FieldName;
}

TRecordDef TStructRecord::GetFieldDefine(int i) const {
    if (i < 0 || i >= FieldCount()) throw Exception(Msg("輸入索引值: %d 不在資料長度內", std::to_string(i)));
    const TXField& f = *fields_[static_cast<std::size_t>(i)];
    if (static_cast<std::size_t>(i) < defs_.size()) return defs_[static_cast<std::size_t>(i)];
    // Reached only for the added line number field, which has no entry in defs_.
    return {f.FieldName(), "NUMBER", f.DataLength(), f.Caption()};
}

std::string TStructRecord::ListAllField() const {
    std::string out;
    for (int i = 0; i < FieldCount(); ++i) {
        const TRecordDef d = GetFieldDefine(i);
        out += d.FieldName + ":" + d.DataType + ":" + std::to_string(d.DataLength) + ":" + d.Caption + "\r";
    }
    return out;
}

std::string TStructRecord::FieldNameAndData() const {
    std::string out = "Record No:" + std::to_string(recNo_) + "\r";
    for (const auto& f : fields_)
        out += f->FieldName() + ":" + f->GetAsString() + "\r";
    return out;
}

// --- records ----------------------------------------------------------------

int TStructRecord::CurrentLineNo() const {
    // recNo_ starts at 1, and 0 means no record. lineNos_ is filled only while AddReferenceLineNo
    // is on, so it can be shorter than records_; the result is then 0.
    if (recNo_ < 1 || recNo_ > static_cast<int>(lineNos_.size())) return 0;
    return lineNos_[static_cast<std::size_t>(recNo_ - 1)];
}

std::string TStructRecord::GetCurrentRecord() const {
    if (!active_ || count_ == 0 || recNo_ < 1 || recNo_ > static_cast<int>(records_.size())) return {};
    return records_[static_cast<std::size_t>(recNo_ - 1)];
}

// The new record becomes the current one and fills the fields. With MaintainData off, a single
// record is kept and replaced each time, while errors_ goes on collecting. The line number must be
// stored before FillFields, which copies it into its field.
void TStructRecord::AddRecord(int lineNo, const std::string& text) {
    std::string rec = text.substr(0, static_cast<std::size_t>(recordLength_));
    if (MaintainData) {
        records_.push_back(std::move(rec));
        if (AddReferenceLineNo) lineNos_.push_back(lineNo);
        count_ = static_cast<int>(records_.size());
        recNo_ = count_;
    } else {
        records_.assign(1, std::move(rec));
        if (AddReferenceLineNo) lineNos_.assign(1, lineNo);
        count_ = 1;
        recNo_ = 1;
    }
    FillFields();
    if (CheckFieldValue)
        for (const auto& f : fields_)
            if (!f->ValueMatchDataType()) errors_.push_back(MismatchText(*f));
}

std::string TStructRecord::MismatchText(const TXField& f) const {
    return std::to_string(AddReferenceLineNo ? CurrentLineNo() : 0) + vkr::B5("行") + f.Caption() +
           vkr::B5("之欄位資料不符合所定義之型態:") + f.GetAsString();
}

// Cuts the current record by the defined widths. With widths 3, 5 and 2, the record "ABC12" gives
// "ABC", "12" and "". The test against the record's size is needed because substr raises for a
// start beyond the end. Without a current record the defined fields become empty.
void TStructRecord::FillFields() {
    const std::string rec = GetCurrentRecord();
    std::size_t pos = 0;
    for (std::size_t i = 0; i < defs_.size() && i < fields_.size(); ++i) {
        const auto len = static_cast<std::size_t>(defs_[i].DataLength);
        fields_[i]->SetAsString(pos < rec.size() ? rec.substr(pos, len) : std::string());
        pos += len;
    }
    // The field is 5 wide, so SetAsInteger raises for a line number above 99999.
    if (AddReferenceLineNo && fields_.size() > defs_.size()) fields_.back()->SetAsInteger(CurrentLineNo());
}

void TStructRecord::Update() {
    if (recNo_ < 1 || recNo_ > static_cast<int>(records_.size())) return;
    std::string joined;
    // Each field keeps its width, so that a shorter value does not move the
    // fields after it.
    for (std::size_t i = 0; i < defs_.size() && i < fields_.size(); ++i) {
        // Works from the fields as they stand, so changes must be written back before the cursor
        // moves and FillFields overwrites them. The line number field is not part of the record.
        std::string t = fields_[i]->GetAsString();
        t.resize(static_cast<std::size_t>(defs_[i].DataLength), ' ');
        joined += t;
    }
    records_[static_cast<std::size_t>(recNo_ - 1)] =
        joined.substr(0, static_cast<std::size_t>(recordLength_));
}

// Definitions and key fields stay, so new records can be added at once. Emptying keysSeen_ makes
// earlier keys count as new again.
void TStructRecord::Clear() {
    records_.clear();
    errors_.clear();
    lineNos_.clear();
    keysSeen_.clear();
    count_ = 0;
    recNo_ = 0;
    for (const auto& f : fields_)
        f->ResetField();
}

void TStructRecord::ClearFieldList() {
    DropAll();
}

void TStructRecord::RecordFetch(int lineNo, const std::string& text, bool& notTaken) {
    bool accept = true;
    if (OnRecordFetch) OnRecordFetch(*this, lineNo, text, accept);
    // A refused line leaves notTaken as the caller set it.
    if (!accept) return;
    AddRecord(lineNo, text);
    // The key is read from the fields, so the record must be added first; on a duplicate it is
    // already stored when the exception leaves. Keys are remembered here only while
    // FetchUniqueError is on.
    if (FetchUniqueError && !UniqueValue()) {
        std::string captions;
        for (const TXField* f : keyFields_)
            captions += (captions.empty() ? "" : ",") + f->Caption();
        std::string m = vkr::B5("第%d行資料:[%s]鍵值資料重覆");
        m.replace(m.find("%d"), 2, std::to_string(lineNo));
        m.replace(m.find("%s"), 2, captions);
        throw Exception(m);
    }
    notTaken = false;
}

void TStructRecord::RecordScroll() {
    if (OnRecordScroll) OnRecordScroll(*this, GetCurrentRecord());
}

void TStructRecord::RecordRequest() {
    if (OnDataRequest) OnDataRequest(*this, GetCurrentRecord());
}

void TStructRecord::RequireActive() const {
    if (!active_) throw Exception(Msg("尚未開啟%s記錄資料", fieldFileName_));
}

void TStructRecord::First() {
    RequireActive();
    // Stands on the first record with eof_ false, which Walk needs to enter its loop; without
    // records eof_ is true and the loop is skipped.
    if (count_ > 0) {
        recNo_ = 1;
        FillFields();
        RecordScroll();
        eof_ = false;
    } else {
        eof_ = true;
    }
    bof_ = true;
}

void TStructRecord::Last() {
    RequireActive();
    if (count_ > 0) {
        recNo_ = count_;
        FillFields();
        RecordScroll();
        eof_ = true;
        bof_ = false;
    } else {
        eof_ = bof_ = true;
    }
}

void TStructRecord::Next() {
    if (count_ > 0) {
        // eof_ is raised by a step beyond the last record, not by arriving there. With 3 records,
        // the third Next after First sets it and the cursor stays on 3. Unlike First, this does
        // not raise on an inactive type.
        if (recNo_ >= count_) {
            eof_ = true;
        } else {
            ++recNo_;
            FillFields();
            RecordScroll();
        }
        bof_ = count_ == 1;
    } else if (active_) {
        bof_ = eof_ = true;
    }
}

void TStructRecord::Prior() {
    if (count_ > 0) {
        // Mirrors Next: bof_ is set by a step before the first record, and the cursor stays on 1.
        if (recNo_ <= 1) {
            bof_ = true;
        } else {
            --recNo_;
            FillFields();
            RecordScroll();
        }
        eof_ = count_ == 1;
    } else if (active_) {
        bof_ = true;
    }
}

template <class F> void TStructRecord::Walk(F each) {
    // Visits each record once and raises when the type is inactive. Every step refills the fields,
    // discarding changes not written back, and calls RecordScroll. The cursor is left on the last
    // record.
    for (First(); !eof_; Next())
        each();
}

// --- checks -----------------------------------------------------------------

void TStructRecord::TakeKeyFields() {
    keyFields_.clear();
    if (unique_.empty() || fields_.empty()) return;
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto p = unique_.find(';', start);
        parts.emplace_back(vkr::TrimSpaces(unique_.substr(start, p == std::string::npos ? p : p - start)));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // One closing ";" is allowed: "ID;DATE;" gives the keys ID and DATE. An empty name
        // elsewhere is looked up like any other.
        if (i + 1 == parts.size() && parts[i].empty()) break;
        keyFields_.push_back(FieldByName(parts[i]));
    }
}

std::string TStructRecord::CurrentKey() const {
    std::string key;
    for (const TXField* f : keyFields_)
        key += f->GetAsString();
    return key;
}

bool TStructRecord::UniqueValue() {
    if (keyFields_.empty()) return true;
    // Asking also remembers the key, so a second call for the same record returns false.
    return keysSeen_.insert(CurrentKey()).second;
}

bool TStructRecord::CheckUnique() {
    duplicates_.clear();
    if (keyFields_.empty() || !active_) return true;
    bool ok = true;
    // A set of its own keeps this check independent of the keys remembered by UniqueValue. The
    // first holder of a key is not listed: for keys A, B, A, A the third and fourth records are.
    std::unordered_set<std::string> seen;
    Walk([&] {
        if (seen.insert(CurrentKey()).second) return;
        ok = false;
        if (AddReferenceLineNo && fields_.size() > defs_.size())
            duplicates_.push_back(fields_.back()->BeautifyString());
        else
            duplicates_.push_back(GetCurrentRecord());
    });
    return ok;
}

bool TStructRecord::ExistErrorDataType() {
    // Also discards the messages AddRecord collected, so the list afterwards describes only the
    // records now held.
    errors_.clear();
    if (!active_) return false;
    Walk([&] {
        for (const auto& f : fields_)
            if (!f->ValueMatchDataType()) errors_.push_back(MismatchText(*f));
    });
    return !errors_.empty();
}

// --- fixed report lines -------------------------------------------------------

namespace {

// A report line item: a field number, or -n for n blanks.
std::string Line(const TStructRecord& r, std::initializer_list<int> items) {
    // Field numbers start at 0, and FieldByIndex raises when the type has too few fields. Texts
    // are taken as held, without padding, so {3, -2} gives the text of field 3 and two blanks.
    std::string out;
    for (int it : items)
        out += it >= 0 ? r.FieldByIndex(it)->GetAsString() : Blanks(-it);
    return out;
}

} // namespace

std::string TStructRecord::FieldData001() {
    // Uses the current record only. The highest number is 19, so at least 20 fields are needed,
    // the added line number field included.
    return Line(*this, {3, 0, 17, 18, 8, 10, 11, 12, 13, -3, 15, -12, 6, 9, 14, 16, 19, -87, 7, -1});
}

std::string TStructRecord::FieldData050() {
    std::string out;
    // All records are joined without a separator, each closed by 37 blanks. No records give an
    // empty text.
    Walk([&] { out += Line(*this, {4, 5, 6, -37}); });
    return out;
}

std::string TStructRecord::FieldData110() {
    std::string out;
    // Field 9 comes before 7 and 8, so the order is not that of the definition. At least 21 fields
    // are needed as soon as there is a record.
    Walk([&] { out += Line(*this, {4, 5, 6, 9, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, -1}); });
    return out;
}

std::string TStructRecord::FieldData130_1() {
    // Depends on where the cursor stands: after a report that walks the records, this prints the
    // last one.
    return Line(*this, {-13, 3, -174});
}

std::string TStructRecord::FieldData130_2() {
    std::string out;
    // Line knows only fields and blanks, so the fixed "0" between fields 5 and 6 splits the record
    // into two calls.
    Walk([&] { out += Line(*this, {3, 4, 5}) + "0" + Line(*this, {6, 7, 8, -104}); });
    return out;
}
