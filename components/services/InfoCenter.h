#pragma once
// Fixed-width record layouts and the files made of such records.
//
// A layout is an ordered list of named fields, each with a byte width, the
// side its value keeps and a fill character. TCustomInfoParsing holds the text
// of one current record and gives access to its fields through TParsingField
// objects; TFileParsing moves that record through a file; TFileMultiParsing
// and TRecordParsing do the same for files whose records use several layouts.
//
// Texts are std::string of Big5 bytes and every width counts bytes, so a
// value cut to its field width may split a double-byte character: the files
// are written exactly as the layout says. File names are paths of the file
// system (UTF-8); in messages they appear in Big5.

#include "platform/bde/DB.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class TCustomInfoParsing;
class TFileMultiParsing;
class TRecordParsing;

enum TParsingAlignment { paLeft, paRight };

// The type names shown with a field (without their "ft" prefix).
extern const char* const FieldTypeStr[30];

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// A value of any field type, as Value reads and writes it.
class TParsingVariant {
public:
    TParsingVariant() = default;
    TParsingVariant(std::int32_t v) : v_(v) {}
    TParsingVariant(bool v) : v_(v) {}
    TParsingVariant(double v) : v_(v) {}
    TParsingVariant(std::string v) : v_(std::move(v)) {}
    TParsingVariant(const char* v) : v_(std::string(v)) {}

    bool IsEmpty() const { return v_.index() == 0; }
    bool IsInteger() const { return v_.index() == 1; }
    bool IsBoolean() const { return v_.index() == 2; }
    bool IsReal() const { return v_.index() == 3; }
    bool IsText() const { return v_.index() == 4; }

    // Conversions between the kinds; a text that does not convert gives 0.
    std::string AsText() const;
    std::int32_t AsInteger() const;
    bool AsBoolean() const;
    double AsReal() const;

    bool operator==(const TParsingVariant&) const = default;

private:
    std::variant<std::monostate, std::int32_t, bool, double, std::string> v_;
};

// --- field routines -------------------------------------------------------

// n copies of c (empty for n <= 0).
std::string FillStr(int n, char c);
// The first n bytes of s, padded in front with c to n bytes.
std::string LeftCalcStr(const std::string& s, int n, char c);
// The first n bytes of s, padded behind with c to n bytes.
std::string RightCalcStr(const std::string& s, int n, char c);

// --- layout ---------------------------------------------------------------

class TParsingFieldDefs;

// One field of a layout.
class TParsingFieldDef {
public:
    TParsingAlignment Alignment() const { return alignment_; }
    void SetAlignment(TParsingAlignment a) { alignment_ = a; }
    TFieldType FieldType() const { return fieldType_; }
    // A type outside the accepted list is refused with an error box and the
    // previous type is kept.
    void SetFieldType(TFieldType t);
    char FillChar() const { return fillChar_; }
    void SetFillChar(char c) { fillChar_ = c; }
    bool AutoFilterFillChar() const { return autoFilter_; }
    void SetAutoFilterFillChar(bool b) { autoFilter_ = b; }
    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name) { fieldName_ = std::move(name); }
    unsigned Size() const { return size_; }
    void SetSize(unsigned s);
    // 1-based position of the first byte; fixed when the item is created.
    unsigned StartPos() const { return startPos_; }
    // Position in the collection.
    int Index() const;
    void SetIndex(int index);
    // "<FieldName> <<Size> <type name>>", e.g. "BAN <8 String>".
    std::string GetDisplayName() const;

    // True for the field types a record field may have.
    static bool IsAcceptedType(TFieldType t);

private:
    friend class TParsingFieldDefs;
    explicit TParsingFieldDef(TParsingFieldDefs* owner) : collection_(owner) {}

    TParsingFieldDefs* collection_;
    TParsingAlignment alignment_ = paLeft;
    TFieldType fieldType_ = ftString;
    char fillChar_ = ' ';
    bool autoFilter_ = true;
    std::string fieldName_;
    unsigned size_ = 0;
    unsigned startPos_ = 1;
};

// The field definitions of one record component.
class TParsingFieldDefs {
public:
    explicit TParsingFieldDefs(TCustomInfoParsing* owner) : owner_(owner) {}
    TParsingFieldDefs(const TParsingFieldDefs&) = delete;
    TParsingFieldDefs& operator=(const TParsingFieldDefs&) = delete;

    // A new item at the end, named "<RecordFormatName>_<Index>", starting
    // right after the fields the collection holds now.
    TParsingFieldDef* Add();
    // The usual way a layout is declared: one call per field, in order.
    TParsingFieldDef* Add(const std::string& name, unsigned size, TParsingAlignment align = paLeft,
                          char fill = ' ', TFieldType type = ftString);
    void Delete(int index);
    void Clear();
    // Copies every item of source (start positions included).
    void Assign(const TParsingFieldDefs& source);

    int Count() const { return static_cast<int>(items_.size()); }
    TParsingFieldDef* Items(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
    TCustomInfoParsing* Owner() const { return owner_; }

    // The sum of the field sizes.
    unsigned TotalSize() const {
        if (!layoutKnown_) Measure();
        return totalSize_;
    }
    // True when every field starts right after the one before it (the first
    // at byte 1), so that a record of TotalSize bytes holds every field whole.
    bool Contiguous() const {
        if (!layoutKnown_) Measure();
        return contiguous_;
    }

private:
    friend class TParsingFieldDef;
    void Update();
    void Measure() const;

    TCustomInfoParsing* owner_;
    std::vector<std::unique_ptr<TParsingFieldDef>> items_;
    // The layout's shape, worked out again after any change of sizes or order.
    mutable bool layoutKnown_ = false;
    mutable bool contiguous_ = true;
    mutable unsigned totalSize_ = 0;
};

// --- fields of the current record ----------------------------------------

// Run-time access to one field of the owner's current record.
class TParsingField {
public:
    TParsingField(TCustomInfoParsing* owner, TParsingFieldDef* def) : owner_(owner), def_(def) {}

    TParsingFieldDef* FieldDef() const { return def_; }
    const std::string& FieldName() const { return def_->FieldName(); }
    int FieldNo() const { return def_->Index(); }
    unsigned Size() const { return def_->Size(); }

    // The raw slice of the record text (shorter or empty when the record text
    // is shorter).
    std::string PlainText() const;
    // Writing rebuilds the whole record text (the value cut to Size bytes and
    // padded with FillChar away from its side).
    void SetPlainText(const std::string& value);

    std::string AsString() const;
    void SetAsString(const std::string& value) { SetPlainText(value); }
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    // Currency values are kept to four decimals.
    double AsCurrency() const;
    void SetAsCurrency(double value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    TParsingVariant Value() const;
    void SetValue(const TParsingVariant& value);

    bool IsNull() const;
    // Every byte to the fill character.
    void Clear();

    // The slice passed through LeftCalcStr/RightCalcStr: exactly Size bytes.
    std::string GetFillPlainText() const;

private:
    // SetPlainText for n bytes at p.
    void SetText(const char* p, std::size_t n);

    TCustomInfoParsing* owner_;
    TParsingFieldDef* def_;
};

// The owner's field objects, one per field definition, in order.
class TParsingFields {
public:
    explicit TParsingFields(TCustomInfoParsing* owner) : owner_(owner) {}

    int Count() const { return static_cast<int>(fields_.size()); }
    // Raises "錯誤的欄位索引"<i>"." when there is no field i.
    TParsingField* Fields(int i) const;
    TParsingField* operator[](int i) const { return Fields(i); }
    // Exact, case-sensitive name; nullptr when there is none.
    TParsingField* FindField(const std::string& name) const;
    // Raises "錯誤的欄位名稱"<name>"." when there is none.
    TParsingField* FieldByName(const std::string& name) const;
    // Raises "錯誤的欄位編號"<n>"." beyond the last field.
    TParsingField* FieldByNumber(int n) const;
    void GetFieldNames(std::vector<std::string>& list) const;
    void Clear();
    void PreparePlainText();
    void ResetFields();

private:
    TCustomInfoParsing* owner_;
    std::vector<std::unique_ptr<TParsingField>> fields_;
};

// --- record component ----------------------------------------------------

// A layout with the text of one current record. On its own it is a record
// buffer without storage; the file components add the storage.
//
// Errors:
// - Exception (Big5 text with the index, name or number): a field asked for
//   by an index, name or number the layout does not have.
// - a field type the layout cannot hold is refused with a message and the
//   old type stays; a field whose text is no number reads as 0, never raises.
class TCustomInfoParsing {
public:
    TCustomInfoParsing();
    virtual ~TCustomInfoParsing();
    TCustomInfoParsing(const TCustomInfoParsing&) = delete;
    TCustomInfoParsing& operator=(const TCustomInfoParsing&) = delete;

    const std::string& RecordFormatName() const { return recordFormatName_; }
    // Renames the default field names "<old>_<n>" to "<new>_<index>".
    void SetRecordFormatName(const std::string& name);
    TParsingFieldDefs* FieldDefs() { return fieldDefs_.get(); }
    void SetFieldDefs(const TParsingFieldDefs& defs) { fieldDefs_->Assign(defs); }
    TParsingFields* Fields() { return fields_.get(); }

    const std::string& PlainText() const { return plainText_; }
    // Stores the record text as given (no cutting or padding).
    virtual void SetPlainText(std::string text);
    unsigned RecordSize() const { return GetRecordSize(); }
    bool Bof() const { return GetBof(); }
    bool Eof() const { return GetEof(); }
    bool Active() const { return GetActive(); }
    void SetActive(bool value) { DoSetActive(value); }

    TParsingField* FindField(const std::string& name) const { return fields_->FindField(name); }
    TParsingField* FieldByName(const std::string& name) const { return fields_->FieldByName(name); }
    TParsingField* FieldByNumber(int n) const { return fields_->FieldByNumber(n); }
    void GetFieldNames(std::vector<std::string>& list) const { fields_->GetFieldNames(list); }

    virtual bool GetBof() const { return true; }
    virtual bool GetEof() const { return true; }
    virtual bool GetActive() const { return true; }
    virtual void DoSetActive(bool) {}
    virtual unsigned GetRecordSize() const;
    virtual void Open() { PreparePlainText(); }
    virtual void Close() { PreparePlainText(); }
    virtual void Append() { PreparePlainText(); }
    virtual void Delete() { PreparePlainText(); }
    virtual void First() { PreparePlainText(); }
    virtual void Last() { PreparePlainText(); }
    virtual void Next() { PreparePlainText(); }
    virtual void Prior() { PreparePlainText(); }
    virtual bool IsNull() const;
    virtual void Clear() { fields_->Clear(); }
    virtual void PreparePlainText() { fields_->PreparePlainText(); }
    virtual void Post() { PreparePlainText(); }
    virtual void Cancel() {}

protected:
    // Hands over the record text's buffer (the text is left empty), so that a
    // new record text can be built in it without getting fresh memory.
    std::string TakePlainText() { return std::move(plainText_); }

private:
    friend class TParsingFieldDefs;
    friend class TParsingField;
    friend class TParsingFields;

    std::string recordFormatName_ = "Untitled";
    std::unique_ptr<TParsingFieldDefs> fieldDefs_;
    std::unique_ptr<TParsingFields> fields_;
    std::string plainText_;
};

// --- storage shared by the file components --------------------------------

namespace vkr {

// An ordered list of stream positions (records marked deleted, line starts).
class TPosList {
public:
    void Add(std::int64_t position);
    void Delete(int index);
    void Clear() {
        items_.clear();
        sorted_ = true;
    }
    int Count() const { return static_cast<int>(items_.size()); }
    int FindRecNo(std::int64_t position) const;
    int GetRecNo(std::int64_t position) const;
    std::int64_t Items(int index) const;
    // Entries at or before position.
    int CountAtOrBefore(std::int64_t position) const;
    bool Contains(std::int64_t position) const { return FindRecNo(position) >= 0; }

private:
    std::vector<std::int64_t> items_;
    bool sorted_ = true; // entries ascending: look-ups may bisect
};

class RecordStore;

} // namespace vkr

// Normalises a text file into a new working copy in the temporary folder:
// every line cut or padded to ARecordSize bytes and ended with CR LF. Returns
// the copy's name, "" when anything fails.
std::string GetPrepareTextFile(const std::string& AFileName, char AFillChar, unsigned ARecordSize);
// Normalises the file in place (the new content replaces the old one in one
// step). False, with the file untouched, when that fails.
bool ResetTextFile(const std::string& AFileName, char AFillChar, unsigned ARecordSize);

// A file of fixed-width records, one layout for all of them.
//
// Errors (besides those of TCustomInfoParsing; all Exception, Big5 texts
// naming the file):
// - "無法開啟指定的檔案": a file missing (and not to be created), unreadable,
//   or a record size the mode cannot use.
// - "無法寫入檔案": a record that cannot be written.
// - "進行檔案重整時產生錯誤": the file cannot be rewritten when it is closed
//   (deleted records dropped, a text file's working copy written back); the
//   file is not replaced then.
class TFileParsing : public TCustomInfoParsing {
public:
    TFileParsing();
    ~TFileParsing() override;

    bool AllowCreate() const { return allowCreate_; }
    void SetAllowCreate(bool b) { allowCreate_ = b; }
    const std::string& FileName() const { return fileName_; }
    // A new name closes an open file first.
    void SetFileName(const std::string& name);
    bool ReadOnly() const { return readOnly_; }
    // Ignored while open.
    void SetReadOnly(bool b);
    bool TextLineMode() const { return textLineMode_; }
    // Ignored while open.
    void SetTextLineMode(bool b);

    int RecordCount() const { return GetRecordCount(); }
    int RecNo() const { return GetRecNo(); }

    virtual void ResetPlainText();
    virtual int GetRecordCount() const;
    virtual int GetRecNo() const;

    bool GetBof() const override;
    bool GetEof() const override;
    bool GetActive() const override;
    void DoSetActive(bool value) override;
    void Open() override;
    void Close() override;
    void Append() override;
    void Delete() override;
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    void Post() override;
    void Cancel() override;

private:
    bool allowCreate_ = true;
    std::string fileName_;
    bool readOnly_ = false;
    bool textLineMode_ = true;
    std::unique_ptr<vkr::RecordStore> store_;
    std::string savedText_;
    bool appending_ = false;
};

// --- several layouts in one file ---------------------------------------

// Called with the layout that just received a record text; the handler may
// set ARedirect to another layout, which then takes the record.
using TParsingEvent =
    std::function<void(TRecordParsing* Sender, TParsingFields* AFields, TRecordParsing*& ARedirect)>;

// One record layout of a multi-layout file.
//
// Errors: those of TCustomInfoParsing; what ParsingEvent raises reaches the
// caller of SetPlainText.
class TRecordParsing : public TCustomInfoParsing {
public:
    TRecordParsing() = default;
    ~TRecordParsing() override;

    TParsingEvent ParsingEvent;

    void SetPlainText(std::string text) override;
    TFileMultiParsing* File() const { return file_; }

private:
    friend class TFileMultiParsing;
    TFileMultiParsing* file_ = nullptr;
    int redirectDepth_ = 0;
};

// A file of fixed-width records whose layout is chosen record by record.
//
// Errors: those of TFileParsing, and Exception "尚未設定 RecordParsing 屬性!"
// for a record operation before a layout is set.
class TFileMultiParsing {
public:
    TFileMultiParsing();
    virtual ~TFileMultiParsing();
    TFileMultiParsing(const TFileMultiParsing&) = delete;
    TFileMultiParsing& operator=(const TFileMultiParsing&) = delete;

    bool AllowCreate() const { return allowCreate_; }
    void SetAllowCreate(bool b) { allowCreate_ = b; }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool b);
    bool TextLineMode() const { return textLineMode_; }
    void SetTextLineMode(bool b);
    // The record length, line end included in text-line mode.
    unsigned RecordSize() const { return recordSize_; }
    void SetRecordSize(unsigned size);
    bool AutoRedirect() const { return autoRedirect_; }
    void SetAutoRedirect(bool b) { autoRedirect_ = b; }
    TRecordParsing* RecordParsing() const { return recordParsing_; }
    void SetRecordParsing(TRecordParsing* layout);

    bool Active() const { return GetActive(); }
    void SetActive(bool value) { DoSetActive(value); }
    bool Bof() const { return GetBof(); }
    bool Eof() const { return GetEof(); }
    int RecordCount() const { return GetRecordCount(); }
    int RecNo() const { return GetRecNo(); }

    virtual void ResetPlainText();
    virtual bool GetBof() const;
    virtual bool GetEof() const;
    virtual bool GetActive() const;
    virtual void DoSetActive(bool value);
    virtual int GetRecordCount() const;
    virtual int GetRecNo() const;

    void Open();
    void Close();
    void Append();
    void Delete();
    void First();
    void Last();
    void Next();
    void Prior();
    void Post();
    void Cancel();

private:
    friend class TRecordParsing;
    TRecordParsing* requireLayout() const;

    bool allowCreate_ = true;
    std::string fileName_;
    bool readOnly_ = false;
    bool textLineMode_ = true;
    unsigned recordSize_ = 0;
    bool autoRedirect_ = true;
    TRecordParsing* recordParsing_ = nullptr;
    std::unique_ptr<vkr::RecordStore> store_;
    std::string savedText_;
    bool appending_ = false;
};
