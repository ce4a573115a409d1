/*
 * Moves over database rows one record at a time and keeps the controls bound to them in step. A
 * data set holds the current record in one buffer; its fields have no values of their own but read
 * and write a slot of that buffer, converting between text, numbers and flags on the way. An edit
 * runs from Edit or Append, through the field setters, to Post, which hands the buffer and the
 * per-field change flags to DoUpdate or DoInsert; Cancel puts the saved buffer back. Each step is
 * announced to the attached data sources, which pass it on to their links.
 */
#include "platform/bde/DB.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/bde/LocalSql.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

// SQLite's extended result codes keep the primary code in the low eight bits, so the mask lets
// detailed variants match too: SQLITE_IOERR_READ is 266, and 266 & 0xff is 10, SQLITE_IOERR.
bool EDBEngineError::IsStorageFault() const {
    const int prim = code_ & 0xff;
    return prim == SQLITE_FULL || prim == SQLITE_READONLY || prim == SQLITE_CANTOPEN || prim == SQLITE_IOERR;
}

// The test is on the message text, not on the code, so the text raised for a duplicate key must
// stay in step with this literal.
bool EDBEngineError::IsKeyViolation() const {
    return vkr::SameText(Message(), "Key violation.");
}

namespace vkr {

namespace {

// nearbyint follows the current rounding mode, which by default sends ties to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
int64_t RoundHalfEven(double d) {
    return static_cast<int64_t>(std::nearbyint(d));
}

} // namespace

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3.
std::string FloatToStr(double v) {
    // This also catches negative zero, which printf would write as "-0".
    if (v == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string s = buf;
    size_t e = s.find('E');
    if (e != std::string::npos) {
        // 1.5E+20 -> 1.5E20, 1E-07 -> 1E-7
        std::string mant = s.substr(0, e);
        std::string ex = s.substr(e + 1);
        bool neg = !ex.empty() && ex[0] == '-';
        if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.erase(0, 1);
        // Stops at one digit, so the exponent can never become empty.
        while (ex.size() > 1 && ex[0] == '0')
            ex.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "") + ex;
    }
    return s;
}

double StrToFloat(const std::string& text) {
    std::string s = vkr::TrimWhiteSpace(text);
    bool ok = !s.empty();
    // strtod alone would also take "inf", "nan" and hexadecimal such as "0x10"; this character
    // check refuses them first.
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' ||
              c == 'E'))
            ok = false;
    double v = 0;
    if (ok) {
        char* end = nullptr;
        errno = 0;
        v = std::strtod(s.c_str(), &end);
        // The whole text must be consumed: "1-2" passes the character check, but strtod stops
        // before "-2". ERANGE refuses values a double cannot hold, such as 1E999.
        ok = end && *end == '\0' && errno != ERANGE;
    }
    if (!ok) throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

// Accepts an optional sign and decimal digits only, so "12.0", a lone "-" and blank text all raise
// EConvertError, as does a number beyond 64 bits.
int64_t StrToInt(const std::string& text) {
    std::string s = vkr::TrimWhiteSpace(text);
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool ok = i < s.size();
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) ok = false;
    int64_t v = 0;
    if (ok) {
        errno = 0;
        v = std::strtoll(s.c_str(), nullptr, 10);
        ok = errno != ERANGE;
    }
    if (!ok) throw EConvertError("'" + text + "' is not a valid integer value");
    return v;
}

} // namespace vkr

using vkr::Value;

// ---------------------------------------------------------------- TField

TField::TField(TDataSet* dataSet, std::string fieldName, TFieldType dataType, int size, int fieldNo)
    : dataSet_(dataSet), fieldName_(std::move(fieldName)), dataType_(dataType),
      size_(dataType == ftString ? size : 0), fieldNo_(fieldNo) {}

// A negative displayWidth_ means that no width was set; an explicit 0 is honoured.
int TField::DisplayWidth() const {
    if (displayWidth_ >= 0) return displayWidth_;
    if (dataType_ == ftString) return size_;
    return 10;
}

bool TField::IsNumeric() const {
    switch (dataType_) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

TAlignment TField::Alignment() const {
    if (alignmentSet_) return alignment_;
    return IsNumeric() ? taRightJustify : taLeftJustify;
}

// The reference points into the data set's buffer, so it must not be kept across a move, a post or
// a close. A slot beyond the buffer, as on a closed data set, reads as null.
const Value& TField::GetValue() const {
    static const Value kNull;
    size_t i = static_cast<size_t>(Index());
    if (i >= dataSet_->buffer_.size()) return kNull;
    return dataSet_->buffer_[i];
}

// Empty text counts as null, which agrees with the setters: they store null for an empty string.
bool TField::IsNull() const {
    const Value& v = GetValue();
    return v.IsNull() || (v.kind == Value::Text && v.s.empty());
}

std::string TField::AsString() const {
    const Value& v = GetValue();
    switch (v.kind) {
    case Value::Null:
        return {};
    case Value::Int:
        if (dataType_ == ftBoolean) return v.i ? "True" : "False";
        return std::to_string(v.i);
    case Value::Real:
        // An integer column can still hold a real value; it is shown rounded, so 2.5 reads as "2".
        if (dataType_ == ftInteger || dataType_ == ftSmallint) return std::to_string(vkr::RoundHalfEven(v.d));
        return vkr::FloatToStr(v.d);
    case Value::Text:
        if (dataType_ == ftString) return std::string(vkr::TrimSpaces(v.s, vkr::TrimEnds::Right));
        return v.s;
    }
    return {};
}

// Null and blank text both read as 0, so a caller that must tell them from a real zero has to ask
// IsNull. Other text that is not a number raises EConvertError.
double TField::AsFloat() const {
    const Value& v = GetValue();
    switch (v.kind) {
    case Value::Int:
        return static_cast<double>(v.i);
    case Value::Real:
        return v.d;
    case Value::Text:
        if (vkr::TrimWhiteSpace(v.s).empty()) return 0;
        return vkr::StrToFloat(v.s);
    default:
        return 0;
    }
}

// Text must be a whole number here: "3.0" raises, though AsFloat accepts it. A stored real is
// rounded instead, with ties going to even.
int64_t TField::AsInteger() const {
    const Value& v = GetValue();
    switch (v.kind) {
    case Value::Int:
        return v.i;
    case Value::Real:
        return vkr::RoundHalfEven(v.d);
    case Value::Text:
        if (vkr::TrimWhiteSpace(v.s).empty()) return 0;
        return vkr::StrToInt(v.s);
    default:
        return 0;
    }
}

// Text is matched against a short list of true words and everything else is false, so unlike the
// numeric getters this never raises on odd text.
bool TField::AsBoolean() const {
    const Value& v = GetValue();
    if (v.kind == Value::Text)
        return vkr::SameText(v.s, "True") || v.s == "1" || vkr::SameText(v.s, "T") || vkr::SameText(v.s, "Y");
    return AsFloat() != 0;
}

// Every setter ends here, so this is the one place that checks the state, validates, flags the
// change and tells the controls. Setters convert first, so a failed conversion leaves the buffer
// untouched.
void TField::Store(Value v) {
    TDataSet& ds = *dataSet_;
    bool calc = FieldKind != fkData;
    if (calc) {
        // A calculated field may be written in any state while OnCalcFields runs; otherwise it
        // needs edit or insert mode like a stored field.
        if (!ds.inCalc_ && ds.state_ != dsEdit && ds.state_ != dsInsert)
            ds.DatabaseError("Dataset not in edit or insert mode");
    } else {
        if (ds.state_ != dsEdit && ds.state_ != dsInsert)
            ds.DatabaseError("Dataset not in edit or insert mode");
        if (ReadOnly) ds.DatabaseError("Field '" + fieldName_ + "' cannot be modified");
    }
    size_t i = static_cast<size_t>(Index());
    if (i >= ds.buffer_.size()) ds.buffer_.resize(i + 1);
    // Results of OnCalcFields skip the change flags and events. The handler runs on each fetch,
    // and marking the record modified there would make plain scrolling look like an edit.
    if (calc && ds.inCalc_) {
        ds.buffer_[i] = std::move(v);
        return;
    }
    // The handler must see the new value through the field, so it is put in the buffer first. If
    // the handler throws, the old value returns and neither the flags nor OnChange have been
    // touched.
    if (OnValidate) {
        Value old = std::move(ds.buffer_[i]);
        ds.buffer_[i] = std::move(v);
        try {
            OnValidate(*this);
        } catch (...) {
            ds.buffer_[i] = std::move(old);
            throw;
        }
    } else {
        ds.buffer_[i] = std::move(v);
    }
    // Post passes these flags along with the data, so a write that bypassed this line would not be
    // reported as changed.
    if (i < ds.changed_.size()) ds.changed_[i] = true;
    ds.modified_ = true;
    if (OnChange) OnChange(*this);
    ds.Notify(deFieldChange, this);
}

void TField::SetAsString(const std::string& s) {
    switch (dataType_) {
    case ftString: {
        std::string t(vkr::TrimSpaces(s, vkr::TrimEnds::Right));
        // The limit is counted in bytes, not characters; a size of 0 means no limit.
        if (size_ > 0 && t.size() > static_cast<size_t>(size_))
            t = std::string(vkr::Big5Prefix(t, static_cast<size_t>(size_)));
        // The cut can expose a space in the middle of the text: "AB CD" in a field of size 3
        // becomes "AB " and then "AB".
        t = std::string(vkr::TrimSpaces(t, vkr::TrimEnds::Right));
        Store(t.empty() ? Value() : Value::FromText(t));
        break;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        // Blank text stores null rather than 0, so clearing a numeric entry empties the field.
        if (vkr::TrimWhiteSpace(s).empty())
            Store(Value());
        else
            Store(Value::FromReal(vkr::StrToFloat(s)));
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        if (vkr::TrimWhiteSpace(s).empty())
            Store(Value());
        else
            Store(Value::FromInt(vkr::StrToInt(s)));
        break;
    case ftBoolean:
        // Text that is not recognised, blank included, stores 0 rather than null.
        Store(Value::FromInt(vkr::SameText(s, "True") || vkr::SameText(s, "T") || s == "1" ? 1 : 0));
        break;
    default:
        Store(s.empty() ? Value() : Value::FromText(s));
        break;
    }
}

// Fields of whole-number type round ties to even, so setting 2.5 stores 2; text fields receive the
// FloatToStr form.
void TField::SetAsFloat(double v) {
    switch (dataType_) {
    case ftString:
        SetAsString(vkr::FloatToStr(v));
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftBoolean:
        Store(Value::FromInt(vkr::RoundHalfEven(v)));
        break;
    default:
        Store(Value::FromReal(v));
        break;
    }
}

void TField::SetAsInteger(int64_t v) {
    switch (dataType_) {
    case ftString:
        SetAsString(std::to_string(v));
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        Store(Value::FromReal(static_cast<double>(v)));
        break;
    default:
        Store(Value::FromInt(v));
        break;
    }
}

void TField::SetAsBoolean(bool v) {
    if (dataType_ == ftString)
        SetAsString(v ? "True" : "False");
    else
        SetAsInteger(v ? 1 : 0);
}

void TField::Clear() {
    Store(Value());
}

// Converts by the kind of the incoming value and then by the type of this field: an integer 3 put
// into a string field is stored as "3".
void TField::SetValue(const Value& v) {
    switch (v.kind) {
    case Value::Null:
        Store(Value());
        break;
    case Value::Int:
        SetAsInteger(v.i);
        break;
    case Value::Real:
        SetAsFloat(v.d);
        break;
    case Value::Text:
        if (IsBlob())
            Store(v.s.empty() ? Value() : v);
        else
            SetAsString(v.s);
        break;
    }
}

// ---------------------------------------------------------------- data links and sources

TDataLink::~TDataLink() {
    // Leaves the source's list, so that it does not go on calling a destroyed link.
    SetDataSource(nullptr);
}

// Both sides are updated before ActiveChanged runs, so the link already sees the new data set when
// it reacts.
void TDataLink::SetDataSource(TDataSource* ds) {
    if (dataSource_ == ds) return;
    if (dataSource_) dataSource_->RemoveLink(this);
    dataSource_ = ds;
    if (ds) ds->AddLink(this);
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}
bool TDataLink::Active() const {
    return DataSet() && DataSet()->Active();
}
bool TDataLink::Editing() const {
    return DataSet() && (DataSet()->State() == dsEdit || DataSet()->State() == dsInsert);
}

TDataSource::~TDataSource() {
    // Links are still attached at this point, so they hear through ActiveChanged that their data
    // is gone. Only then are their pointers cleared, directly, because RemoveLink would change the
    // list while it is being walked.
    SetDataSet(nullptr);
    for (auto* l : links_)
        l->dataSource_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* ds) {
    if (dataSet_ == ds) return;
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = ds;
    if (ds) ds->AddDataSource(this);
    // Taken over here because the links are told directly below; the next deUpdateState is then
    // compared with the state of the new data set.
    lastState_ = State();
    for (auto* l : links_)
        l->ActiveChanged();
}

TDataSetState TDataSource::State() const {
    return dataSet_ ? dataSet_->State() : dsInactive;
}

// Does nothing unless the data set is browsing, so controls may call it before each change without
// disturbing an edit already begun.
void TDataSource::Edit() {
    if (AutoEdit && dataSet_ && dataSet_->State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::AddLink(TDataLink* l) {
    links_.push_back(l);
}
void TDataSource::RemoveLink(TDataLink* l) {
    links_.erase(std::remove(links_.begin(), links_.end(), l), links_.end());
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
    // Events arriving while the source is disabled are dropped, not queued.
    if (!Enabled) return;
    // Handlers may add or remove links, so the loops walk a copy of the list.
    auto links = links_;
    switch (event) {
    case deUpdateState: {
        TDataSetState s = State();
        if (s == lastState_) return;
        // True only when opening or closing: dsInactive to dsBrowse calls both ActiveChanged and
        // EditingChanged, while dsBrowse to dsEdit calls EditingChanged alone.
        bool activeChanged = (s == dsInactive) != (lastState_ == dsInactive);
        lastState_ = s;
        if (OnStateChange) OnStateChange(*this);
        for (auto* l : links) {
            if (activeChanged) l->ActiveChanged();
            l->EditingChanged();
        }
        break;
    }
    case deFieldChange:
    case deRecordChange:
        // A null field tells the receiver that the whole record may have changed.
        if (OnDataChange) OnDataChange(*this, event == deFieldChange ? field : nullptr);
        for (auto* l : links)
            l->RecordChanged(event == deFieldChange ? field : nullptr);
        break;
    case deDataSetChange:
        if (OnDataChange) OnDataChange(*this, nullptr);
        for (auto* l : links)
            l->DataSetChanged();
        break;
    case deDataSetScroll:
        if (OnDataChange) OnDataChange(*this, nullptr);
        for (auto* l : links)
            l->DataSetScrolled();
        break;
    case deUpdateRecord:
        if (OnUpdateData) OnUpdateData(*this);
        for (auto* l : links)
            l->UpdateData();
        break;
    case deLayoutChange:
    case deFieldListChange:
        for (auto* l : links)
            l->LayoutChanged();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TDataSet

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
    // Sources can outlive the data set; without this they would keep a dangling pointer and use it
    // in State().
    for (auto* s : sources_)
        s->dataSet_ = nullptr;
}

void TDataSet::AddDataSource(TDataSource* ds) {
    sources_.push_back(ds);
}
void TDataSet::RemoveDataSource(TDataSource* ds) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), ds), sources_.end());
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
    Notify(event, field);
}

void TDataSet::Notify(TDataEvent e, TField* f) {
    if (disableCount_ > 0) {
        // While controls are disabled, events shrink to a single pending flag. deUpdateRecord
        // still goes through because it asks controls to hand over their input before a post, and
        // holding it back would lose that input.
        if (e != deUpdateRecord) {
            pendingChange_ = true;
            return;
        }
    }
    auto sources = sources_;
    for (auto* s : sources)
        s->DataEvent(e, f);
}

// Calls nest: at a count of 2 the first call only lowers it to 1, and the second sends the events.
// However many were held back, one state event and one data event stand in for them.
void TDataSet::EnableControls() {
    if (disableCount_ > 0 && --disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        Notify(deUpdateState);
        Notify(deDataSetChange);
    }
}

void TDataSet::DatabaseError(const std::string& msg) const {
    if (Name.empty()) throw EDatabaseError(msg);
    throw EDatabaseError(Name + ": " + msg);
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive) DatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive) DatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset");
}

void TDataSet::SetState(TDataSetState s) {
    if (state_ == s) return;
    state_ = s;
    modified_ = false;
    Notify(deUpdateState);
}

// When names and types match, the stored fields are kept, so TField pointers and handlers held
// elsewhere survive a close and reopen. Otherwise they are destroyed and such pointers must be
// looked up again.
void TDataSet::BuildFields(const std::vector<ColumnInfo>& cols) {
    bool same = fields_.size() == cols.size();
    for (size_t i = 0; same && i < cols.size(); ++i)
        same = vkr::SameText(fields_[i]->FieldName(), cols[i].name) && fields_[i]->DataType() == cols[i].type;
    if (!same) {
        fields_.clear();
        for (size_t i = 0; i < cols.size(); ++i)
            fields_.push_back(std::make_unique<TField>(this, cols[i].name, cols[i].type, cols[i].size,
                                                       static_cast<int>(i + 1)));
    }
    fieldPtrs_.clear();
    for (auto& f : fields_)
        fieldPtrs_.push_back(f.get());
    // calculated fields follow the stored ones
    for (size_t i = 0; i < calcFields_.size(); ++i) {
        // Calculated fields are rebuilt at each open because their numbers depend on the stored
        // columns: after five stored columns the first gets number 6. The pointer returned by
        // AddCalcField is therefore valid only until the next Open; afterwards use FieldByName.
        auto& c = calcFields_[i];
        auto n = std::make_unique<TField>(this, c->FieldName(), c->DataType(), c->Size(),
                                          static_cast<int>(fields_.size() + i + 1));
        n->FieldKind = fkCalculated;
        n->OnChange = c->OnChange;
        n->SetDisplayLabel(c->DisplayLabel());
        c = std::move(n);
        fieldPtrs_.push_back(c.get());
    }
}

TField* TDataSet::AddCalcField(const std::string& name, TFieldType type, int size) {
    // An extra field changes the number of buffer slots, so it may only be added while no record
    // is loaded.
    CheckInactive();
    auto f = std::make_unique<TField>(this, name, type, size, static_cast<int>(fieldPtrs_.size() + 1));
    f->FieldKind = fkCalculated;
    calcFields_.push_back(std::move(f));
    fieldPtrs_.push_back(calcFields_.back().get());
    return calcFields_.back().get();
}

void TDataSet::ClearBuffer() {
    buffer_.assign(fieldPtrs_.size(), Value());
    changed_.assign(fieldPtrs_.size(), false);
}

void TDataSet::CalcFields() {
    if (calcFields_.empty() || !OnCalcFields) return;
    buffer_.resize(fieldPtrs_.size());
    // Results are reset first, so a field the handler leaves alone reads as null and not as the
    // value of the previous record.
    for (size_t i = fields_.size(); i < buffer_.size(); ++i)
        buffer_[i] = Value();
    // Lets Store accept calculated fields in any state. It must be cleared on both ways out, or
    // later writes would skip the state check and the events.
    inCalc_ = true;
    try {
        OnCalcFields(*this);
    } catch (...) {
        inCalc_ = false;
        throw;
    }
    inCalc_ = false;
}

void TDataSet::Open() {
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(*this);
    std::vector<ColumnInfo> cols;
    DoOpen(cols);
    // The fields must exist before the first fetch, which sizes the buffer by their number.
    BuildFields(cols);
    // Set before the first fetch so that filter and calculation handlers meet an active data set;
    // the controls are told only once a record is loaded.
    state_ = dsBrowse;
    pos_ = -1;
    rowId_ = -1;
    try {
        hasRecord_ = SeekForward(0);
    } catch (...) {
        // A failure on the first record undoes the open, so the caller is not left with a
        // half-open data set.
        state_ = dsInactive;
        DoClose();
        throw;
    }
    if (!hasRecord_) ClearBuffer();
    bof_ = true;
    eof_ = !hasRecord_;
    modified_ = false;
    Notify(deUpdateState);
    Notify(deDataSetChange);
    if (AfterOpen) AfterOpen(*this);
}

// Nothing here posts a pending edit; it goes with the buffer, so callers must Post first to keep
// it.
void TDataSet::Close() {
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    DoClose();
    state_ = dsInactive;
    hasRecord_ = false;
    pos_ = rowId_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    buffer_.clear();
    Notify(deUpdateState);
    if (AfterClose) AfterClose(*this);
}

// Judges the record already in the buffer. The filter text is a separate route, handed out as SQL
// by CurrentSqlFilter.
bool TDataSet::Accept() {
    if (!filtered_ || !OnFilterRecord) return true;
    bool accept = true;
    OnFilterRecord(*this, accept);
    return accept;
}

bool TDataSet::FetchAt(int64_t pos) {
    if (pos < 0) return false;
    int64_t rid = -1;
    // Reads into a scratch row, so a failed fetch leaves the current record and position as they
    // were.
    if (!DoFetch(pos, scratch_, rid)) return false;
    // Adds the slots of the calculated fields, which CalcFields fills below.
    scratch_.resize(fieldPtrs_.size());
    buffer_.swap(scratch_);
    changed_.assign(fieldPtrs_.size(), false);
    rowId_ = rid;
    pos_ = pos;
    CalcFields();
    return true;
}

// On failure the buffer holds the last row tried, not the starting one. With rows 0 to 4 and none
// accepted after 1, a search from 2 ends with row 4 loaded, so callers must fetch their row again
// or clear the buffer.
bool TDataSet::SeekForward(int64_t from) {
    for (int64_t p = from;; ++p) {
        if (!FetchAt(p)) return false;
        if (Accept()) return true;
    }
}

bool TDataSet::SeekBackward(int64_t from) {
    for (int64_t p = from; p >= 0; --p) {
        if (!FetchAt(p)) continue;
        if (Accept()) return true;
    }
    return false;
}

// A pos_ of -1 with a record present means the row is known only by its id, as after Post. The
// lookup waits until a position is needed; a row that cannot be found counts as position 0.
void TDataSet::ResolvePosition() {
    if (pos_ >= 0 || !hasRecord_) return;
    pos_ = DoFindRow(rowId_);
    if (pos_ < 0) pos_ = 0;
}

void TDataSet::Scrolled() {
    if (AfterScroll) AfterScroll(*this);
    Notify(deDataSetScroll);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) {
        // Controls write their pending input first, since that is what may set modified_. A new or
        // edited record that is still unmodified is then cancelled rather than posted.
        Notify(deUpdateRecord);
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::First() {
    CheckBrowseMode();
    if (BeforeScroll) BeforeScroll(*this);
    hasRecord_ = SeekForward(0);
    if (!hasRecord_) ClearBuffer();
    bof_ = true;
    eof_ = !hasRecord_;
    Scrolled();
}

void TDataSet::Last() {
    CheckBrowseMode();
    if (BeforeScroll) BeforeScroll(*this);
    int64_t n = DoCount();
    // With no rows this starts at -1 and fails at once.
    hasRecord_ = SeekBackward(n - 1);
    if (!hasRecord_) ClearBuffer();
    eof_ = true;
    bof_ = !hasRecord_;
    Scrolled();
}

void TDataSet::Next() {
    CheckBrowseMode();
    // eof_ is set by a move that finds no further row, not by standing on the last one, so a loop
    // that tests eof_ and then calls Next still handles the last record.
    if (eof_ || !hasRecord_) {
        eof_ = true;
        return;
    }
    if (BeforeScroll) BeforeScroll(*this);
    ResolvePosition();
    int64_t keepPos = pos_;
    if (SeekForward(pos_ + 1)) {
        bof_ = false;
        eof_ = false;
    } else {
        // back to the record we were on (a filter may have moved the buffer)
        if (pos_ != keepPos) FetchAt(keepPos);
        eof_ = true;
        bof_ = false;
    }
    Scrolled();
}

void TDataSet::Prior() {
    CheckBrowseMode();
    if (bof_ || !hasRecord_) {
        bof_ = true;
        return;
    }
    if (BeforeScroll) BeforeScroll(*this);
    ResolvePosition();
    int64_t keepPos = pos_;
    if (SeekBackward(pos_ - 1)) {
        bof_ = false;
        eof_ = false;
    } else {
        if (pos_ != keepPos) FetchAt(keepPos);
        bof_ = true;
        eof_ = false;
    }
    Scrolled();
}

// Counts only steps that reached a record. From row 4 of 5, MoveBy(3) reaches row 5, then hits the
// end, and returns 1.
int64_t TDataSet::MoveBy(int64_t distance) {
    int64_t moved = 0;
    while (distance > 0 && !eof_) {
        Next();
        if (!eof_) ++moved;
        --distance;
    }
    while (distance < 0 && !bof_) {
        Prior();
        if (!bof_) --moved;
        ++distance;
    }
    return moved;
}

// A closed data set counts as empty, while a new record not yet posted does not.
bool TDataSet::IsEmpty() {
    return !Active() || (!hasRecord_ && state_ != dsInsert);
}

int64_t TDataSet::RecordCount() {
    CheckActive();
    return DoCount();
}

int64_t TDataSet::RecNo() {
    if (!Active() || !hasRecord_) return 0;
    ResolvePosition();
    return pos_ + 1;
}

void TDataSet::Append() {
    CheckBrowseMode();
    CheckCanModify();
    if (BeforeInsert) BeforeInsert(*this);
    // The position is worked out only when needed again (an append loop must
    // not look for its last row each time).
    saved_.swap(buffer_);
    // May itself be -1 when the last record was just posted; Cancel then restores -1 and
    // ResolvePosition finds the row by rowId_, which is left alone here.
    insertPos_ = hasRecord_ ? pos_ : -1;
    ClearBuffer();
    state_ = dsInsert;
    modified_ = false;
    Notify(deUpdateState);
    bof_ = false;
    eof_ = true;
    if (OnNewRecord) OnNewRecord(*this);
    // Defaults set by OnNewRecord do not count as user input, so an untouched new record is
    // dropped by CheckBrowseMode. Their change flags stay set, so they still reach DoInsert if the
    // record is posted.
    modified_ = false;
    Notify(deDataSetChange);
    if (AfterInsert) AfterInsert(*this);
}

// Differs from Append only in the final eof_; the handlers called inside Append still see it as
// true.
void TDataSet::Insert() {
    Append();
    eof_ = false;
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    CheckActive();
    // With no record to change, editing starts a new one instead.
    if (!hasRecord_) {
        Insert();
        return;
    }
    CheckCanModify();
    if (BeforeEdit) BeforeEdit(*this);
    // A copy, not a swap as in Append, because editing goes on from the current values while
    // Cancel needs the old ones.
    saved_ = buffer_;
    changed_.assign(fieldPtrs_.size(), false);
    state_ = dsEdit;
    modified_ = false;
    Notify(deUpdateState);
    Notify(deRecordChange);
    if (AfterEdit) AfterEdit(*this);
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert) DatabaseError("Dataset not in edit or insert mode");
    // Controls deliver their input before BeforePost, so that handler checks the final values and
    // can still change them.
    Notify(deUpdateRecord);
    if (BeforePost) BeforePost(*this);
    // The stored columns come first in the buffer; calculated ones follow.
    if (buffer_.size() < fields_.size()) buffer_.resize(fields_.size());
    if (changed_.size() < fields_.size()) changed_.resize(fields_.size());
    const vkr::Row& data = buffer_;
    const std::vector<bool>& changed = changed_;
    if (state_ == dsInsert) {
        // If the write throws, the state, buffer and flags below are untouched, so the user can
        // correct the record and post again.
        rowId_ = DoInsert(data, changed);
        pos_ = -1;
        hasRecord_ = true;
    } else {
        // A true result drops the known position, and the row is looked up by id when next needed.
        if (DoUpdate(rowId_, data, changed)) pos_ = -1;
    }
    bof_ = eof_ = false;
    changed_.assign(fieldPtrs_.size(), false);
    state_ = dsBrowse;
    modified_ = false;
    // Recomputed from the posted values, including whatever BeforePost changed.
    CalcFields();
    Notify(deUpdateState);
    Notify(deDataSetChange);
    if (AfterPost) AfterPost(*this);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    if (BeforeCancel) BeforeCancel(*this);
    bool wasInsert = state_ == dsInsert;
    buffer_ = saved_;
    changed_.assign(fieldPtrs_.size(), false);
    // Append left hasRecord_ and rowId_ alone, so the earlier record becomes current again; if
    // there was none, both ends are set. A cancelled edit keeps its flags.
    if (wasInsert) {
        bof_ = !hasRecord_;
        eof_ = !hasRecord_;
        if (hasRecord_) pos_ = insertPos_;
    }
    state_ = dsBrowse;
    modified_ = false;
    Notify(deUpdateState);
    Notify(deDataSetChange);
    if (AfterCancel) AfterCancel(*this);
}

void TDataSet::Delete() {
    CheckActive();
    // A new record has not been stored yet, so deleting it just means cancelling it.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (!hasRecord_) DatabaseError("Cannot perform this operation on an empty dataset");
    CheckCanModify();
    if (BeforeDelete) BeforeDelete(*this);
    // Must come before DoDelete, because the row cannot be found by its id afterwards.
    ResolvePosition();
    int64_t at = pos_;
    DoDelete(rowId_);
    state_ = dsBrowse;
    // The following row moves into the freed position: deleting position 2 of five rows brings the
    // former row 3 to 2. Deleting the last one, at 4, finds nothing there and steps back to 3 with
    // eof_ set.
    if (SeekForward(at)) {
        bof_ = at == 0;
        eof_ = false;
    } else if (SeekBackward(at - 1)) {
        eof_ = true;
        bof_ = false;
    } else {
        hasRecord_ = false;
        ClearBuffer();
        bof_ = eof_ = true;
    }
    modified_ = false;
    Notify(deUpdateState);
    Notify(deDataSetChange);
    if (AfterDelete) AfterDelete(*this);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoInvalidate();
    // Read after CheckBrowseMode, which may have posted a new record and so changed the current
    // row id.
    int64_t rid = rowId_;
    bool found = false;
    if (hasRecord_ && rid >= 0) {
        int64_t p = DoFindRow(rid);
        found = p >= 0 && FetchAt(p);
    }
    if (!found) {
        hasRecord_ = SeekForward(0);
        if (!hasRecord_) ClearBuffer();
        bof_ = true;
        eof_ = !hasRecord_;
    }
    Notify(deDataSetChange);
}

// Keeps the data set open and sends no open or close events; it applies the current filter and
// goes to the first accepted record.
void TDataSet::Reopen() {
    if (!Active()) return;
    CheckBrowseMode();
    DoFilterChanged();
    hasRecord_ = SeekForward(0);
    if (!hasRecord_) ClearBuffer();
    bof_ = true;
    eof_ = !hasRecord_;
    Notify(deDataSetChange);
}

TField* TDataSet::FindField(const std::string& name) const {
    // Stored fields come first in the list, so a stored column wins over a calculated field of the
    // same name.
    for (auto* f : fieldPtrs_)
        if (vkr::SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
    if (TField* f = FindField(name)) return f;
    // DatabaseError throws on each of its paths, so no return is needed here.
    DatabaseError("Field '" + name + "' not found");
}

void TDataSet::GetFieldNames(std::vector<std::string>& names) const {
    names.clear();
    for (auto* f : fieldPtrs_)
        names.push_back(f->FieldName());
}

void TDataSet::SetFilter(const std::string& filter) {
    if (filter == filter_) return;
    // Runs before the assignment, so a refused filter leaves the previous one in force.
    vkr::TranslateFilter(filter, "f"); // refuses a malformed filter at once
    filter_ = filter;
    // With filtering off the text is only kept; SetFiltered(true) applies it.
    if (filtered_) Reopen();
}

void TDataSet::SetFiltered(bool f) {
    if (f == filtered_) return;
    filtered_ = f;
    Reopen();
}

TDataSet::SqlFilter TDataSet::CurrentSqlFilter() const {
    SqlFilter r;
    if (!filtered_) return r;
    auto t = vkr::TranslateFilter(filter_, "vkrf");
    r.where = std::move(t.sql);
    r.params = std::move(t.params);
    return r;
}

// Scans from the first row through the same filter as scrolling, so the cost grows with the number
// of rows. It goes by fetched records, which lets calculated fields serve as keys.
bool TDataSet::Locate(const std::string& keyFields, const std::vector<std::string>& values,
                      TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> keys;
    size_t b = 0;
    // "NO;DATE" gives "NO" from 0 to 2 and "DATE" from 3 to 7, then b is 8 and the loop ends.
    // Empty names, as after a trailing semicolon, are skipped.
    while (b <= keyFields.size()) {
        size_t e = keyFields.find(';', b);
        if (e == std::string::npos) e = keyFields.size();
        std::string n = vkr::TrimWhiteSpace(keyFields.substr(b, e - b));
        if (!n.empty()) keys.push_back(FieldByName(n));
        b = e + 1;
    }
    if (keys.empty() || keys.size() != values.size())
        DatabaseError("Locate: the key fields and values do not match");
    bool ci = options & loCaseInsensitive;
    bool partial = options & loPartialKey;
    auto matches = [&]() {
        for (size_t k = 0; k < keys.size(); ++k) {
            TField* f = keys[k];
            const std::string& want = values[k];
            // Numbers are compared by value, so "1.0" finds 1, and the partial and case options
            // have no effect. An empty value finds null fields; text that is not a number matches
            // nothing instead of raising.
            if (f->IsNumeric()) {
                if (want.empty()) {
                    if (!f->IsNull()) return false;
                    continue;
                }
                double w;
                try {
                    w = vkr::StrToFloat(want);
                } catch (const EConvertError&) {
                    return false;
                }
                if (f->IsNull() || f->AsFloat() != w) return false;
                continue;
            }
            std::string have = f->AsString();
            std::string w = want;
            if (ci) {
                have = vkr::UpperAscii(have);
                w = vkr::UpperAscii(w);
            }
            // A partial key matches at the start only: "AB" finds "ABC" but not "CAB".
            if (partial ? have.compare(0, w.size(), w) != 0 : have != w) return false;
        }
        return true;
    };
    // The current position is kept when nothing matches.
    vkr::Row keep = buffer_;
    int64_t keepPos = pos_, keepRow = rowId_;
    bool keepBof = bof_, keepEof = eof_, keepHas = hasRecord_;
    for (int64_t p = 0;; ++p) {
        if (!FetchAt(p)) break;
        if (!Accept() || !matches()) continue;
        vkr::Row found = buffer_;
        int64_t fp = pos_, fr = rowId_;
        // The old values go back for the moment of BeforeScroll, so its handler reads the record
        // being left.
        buffer_ = keep;
        if (BeforeScroll) BeforeScroll(*this);
        buffer_ = std::move(found);
        // Set again because the handler may have moved the data set.
        pos_ = fp;
        rowId_ = fr;
        hasRecord_ = true;
        bof_ = eof_ = false;
        CalcFields();
        Scrolled();
        return true;
    }
    // The scan loaded other rows on its way, so buffer, position and flags are all restored
    // together.
    buffer_ = std::move(keep);
    pos_ = keepPos;
    rowId_ = keepRow;
    bof_ = keepBof;
    eof_ = keepEof;
    hasRecord_ = keepHas;
    return false;
}

TBookmark TDataSet::GetBookmark() {
    TBookmark b;
    if (!Active() || !hasRecord_) return b;
    // After a post the position may be unknown; resolving it first makes the bookmark carry both
    // the row id and a real position.
    ResolvePosition();
    b.Row = rowId_;
    b.Pos = pos_;
    return b;
}

bool TDataSet::BookmarkValid(const TBookmark& b) {
    if (!Active() || !b.Valid()) return false;
    // The id is preferred because positions shift when rows are added or removed; the position
    // serves only for rows without an id.
    if (b.Row >= 0) return DoFindRow(b.Row) >= 0;
    return b.Pos < DoCount();
}

void TDataSet::GotoBookmark(const TBookmark& b) {
    CheckBrowseMode();
    if (!b.Valid()) DatabaseError("Record not found");
    int64_t p = b.Row >= 0 ? DoFindRow(b.Row) : b.Pos;
    if (BeforeScroll) BeforeScroll(*this);
    // A failed fetch leaves the current record in place, though BeforeScroll has already run by
    // then.
    if (p < 0 || !FetchAt(p)) DatabaseError("Record not found");
    hasRecord_ = true;
    bof_ = eof_ = false;
    Scrolled();
}
