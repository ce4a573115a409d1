#pragma once
// Datasets, fields and data sources: the record-at-a-time view of the local
// tables that every screen, check and job works through.
//
// Texts are Big5 bytes (std::string); conversion to the UTF-8 stored in the
// database files happens inside this layer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exception.h"

// A database error raised by a dataset (wrong state, unknown field, bad value).
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// An error reported by the storage engine (SQL error, key violation, busy file).
// The message of a duplicate key is exactly "Key violation.".
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(std::string message, int code = 0) : EDatabaseError(std::move(message)), code_(code) {}
    // The engine's result code (0 when the error did not come from the engine).
    int ErrorCode() const noexcept { return code_; }
    bool IsKeyViolation() const;
    // A database folder that cannot be written, a full disk or a disk
    // error: trying again does not help.
    bool IsStorageFault() const;

private:
    int code_;
};

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl
};

// Options of TDataSet::Locate.
enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

namespace vkr {

// One stored value: null, integer, real or bytes (Big5 text or blob bytes).
struct Value {
    enum Kind : unsigned char { Null, Int, Real, Text };
    Kind kind = Null;
    int64_t i = 0;
    double d = 0;
    std::string s;

    static Value FromInt(int64_t v) {
        Value r;
        r.kind = Int;
        r.i = v;
        return r;
    }
    static Value FromReal(double v) {
        Value r;
        r.kind = Real;
        r.d = v;
        return r;
    }
    static Value FromText(std::string v) {
        Value r;
        r.kind = Text;
        r.s = std::move(v);
        return r;
    }
    bool IsNull() const { return kind == Null; }
};
using Row = std::vector<Value>;

// Delphi-style number texts: FloatToStr (15 significant digits, no trailing
// zeros) and the strict parsers behind AsFloat/AsInteger.
std::string FloatToStr(double v);
double StrToFloat(const std::string& s);
int64_t StrToInt(const std::string& s);

} // namespace vkr

class TDataSet;
class TDataSource;

// A field definition: what a table is created with, or what a dataset's
// persistent fields describe.
struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftString;
    int Size = 0;
    bool Required = false;
};

// One column of a dataset's current record.
//
// Errors:
// - EConvertError: a text that is no number read as a number, or set into a
//   numeric field.
// - EDatabaseError: a value set while the dataset is neither editing nor
//   inserting, or into a read-only field ("Field '<name>' cannot be
//   modified").
class TField {
public:
    TField(TDataSet* dataSet, std::string fieldName, TFieldType dataType, int size, int fieldNo);

    TDataSet* DataSet() const { return dataSet_; }
    const std::string& FieldName() const { return fieldName_; }
    TFieldType DataType() const { return dataType_; }
    // Declared width in bytes for text fields (Char(n)); 0 for other types.
    int Size() const { return size_; }
    // 1-based position of the field in the dataset.
    int FieldNo() const { return fieldNo_; }
    int Index() const { return fieldNo_ - 1; }
    TFieldKind FieldKind = fkData;

    // Metadata the data-entry controls use.
    std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    std::string EditMask;
    std::string DisplayFormat;
    double MaxValue = 0;
    double MinValue = 0;
    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    TAlignment Alignment() const;
    void SetAlignment(TAlignment a) {
        alignment_ = a;
        alignmentSet_ = true;
    }
    bool IsNumeric() const;
    bool IsBlob() const { return dataType_ >= ftBlob && dataType_ <= ftTypedBinary; }

    // Values of the current record. Reading a null gives "", 0 or false.
    bool IsNull() const;
    std::string AsString() const;
    double AsFloat() const;
    int64_t AsInteger() const;
    bool AsBoolean() const;
    // Writing needs the dataset in edit or insert mode (calculated fields may
    // be written while the dataset computes them).
    void SetAsString(const std::string& v);
    void SetAsFloat(double v);
    void SetAsInteger(int64_t v);
    void SetAsBoolean(bool v);
    void Clear();
    // Raw stored value (for copying rows between datasets).
    const vkr::Value& GetValue() const;
    void SetValue(const vkr::Value& v);

    // Events: OnValidate may raise to refuse a value; OnChange runs after.
    std::function<void(TField&)> OnValidate;
    std::function<void(TField&)> OnChange;

    TFieldDef Def() const { return TFieldDef{fieldName_, dataType_, size_, Required}; }

private:
    void Store(vkr::Value v);

    TDataSet* dataSet_;
    std::string fieldName_;
    TFieldType dataType_;
    int size_;
    int fieldNo_;
    std::string displayLabel_;
    int displayWidth_ = -1;
    TAlignment alignment_ = taLeftJustify;
    bool alignmentSet_ = false;
};

// A bookmark: the stored row it points at (empty when none).
struct TBookmark {
    int64_t Row = -1;
    int64_t Pos = -1;
    bool Valid() const { return Row >= 0 || Pos >= 0; }
};

// Receives every notification of a dataset through a data source.
class TDataLink {
public:
    virtual ~TDataLink();
    void SetDataSource(TDataSource* ds);
    TDataSource* DataSource() const { return dataSource_; }
    TDataSet* DataSet() const;
    bool Active() const;
    bool Editing() const;

    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled() {}
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void EditingChanged() {}
    virtual void UpdateData() {}
    virtual void LayoutChanged() {}

private:
    friend class TDataSource;
    TDataSource* dataSource_ = nullptr;
};

// Connects a dataset to the controls that show it and tells them what changed.
class TDataSource {
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet* ds) { SetDataSet(ds); }
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* ds);
    TDataSetState State() const;
    bool Enabled = true;
    bool AutoEdit = true;
    // Puts the dataset into edit mode when AutoEdit allows it.
    void Edit();

    // Field is the changed field for a field change, else null.
    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnStateChange;
    std::function<void(TDataSource&)> OnUpdateData;

    // Called by the dataset.
    void DataEvent(TDataEvent event, TField* field);

private:
    friend class TDataLink;
    friend class TDataSet;
    void AddLink(TDataLink* l);
    void RemoveLink(TDataLink* l);

    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
    TDataSetState lastState_ = dsInactive;
};

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

// The common part of tables and queries: a cursor over rows, the current
// record buffer, its state and the events around every change.
//
// Errors:
// - EDatabaseError, its text led by the dataset's Name: an operation the state
//   does not allow (on a closed or an open dataset, on a read-only one, a post
//   outside edit or insert, an edit or delete of an empty dataset), an unknown
//   field name ("Field '<name>' not found"), key fields and values of a Locate
//   that do not match, a bookmark whose record is gone ("Record not found"), a
//   filter that cannot be read.
// - EDBEngineError: what the storage engine refuses (see TDatabase), among it
//   a duplicate key ("Key violation.").
// - whatever an event handler raises reaches the caller; a failed Open leaves
//   the dataset closed.
class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    std::string Name;

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool a) { a ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    // Navigation. Bof is true after First (or a Prior that found nothing),
    // Eof after Last (or a Next that found nothing); both on an empty set.
    void First();
    void Last();
    void Next();
    void Prior();
    int64_t MoveBy(int64_t distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty();
    int64_t RecordCount();
    // 1-based number of the current record in the (unfiltered) order, 0 when unknown.
    int64_t RecNo();

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    void Refresh();
    bool Modified() const { return modified_; }
    virtual bool CanModify() const { return true; }

    // Fields of the current record.
    TField* FieldByName(const std::string& name) const;
    TField* FindField(const std::string& name) const;
    const std::vector<TField*>& Fields() const { return fieldPtrs_; }
    int FieldCount() const { return static_cast<int>(fieldPtrs_.size()); }
    void GetFieldNames(std::vector<std::string>& names) const;
    // Field definitions that Open uses instead of the stored columns (the
    // persistent fields of a dataset); empty = all stored columns.
    std::vector<TFieldDef> FieldDefs;
    // Adds a calculated field, filled by OnCalcFields.
    TField* AddCalcField(const std::string& name, TFieldType type, int size = 0);

    // Filters: Filter is an expression such as BAN = '12345678' AND HSN_CD <> "A"
    // (quoted constants are passed to the engine as parameters);
    // OnFilterRecord decides per record. Both act while Filtered is true.
    void SetFilter(const std::string& filter);
    const std::string& Filter() const { return filter_; }
    void SetFiltered(bool f);
    bool Filtered() const { return filtered_; }
    TFilterRecordEvent OnFilterRecord;

    // Moves to the first record whose keyFields (separated by ";") hold the
    // values; false (and no move) when there is none.
    bool Locate(const std::string& keyFields, const std::vector<std::string>& values,
                TLocateOptions options = 0);

    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& b);
    void FreeBookmark(TBookmark&) {}
    bool BookmarkValid(const TBookmark& b);

    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Events, as the screens and the data module use them.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

    // Called by TDataSource.
    void AddDataSource(TDataSource* ds);
    void RemoveDataSource(TDataSource* ds);
    void DataEvent(TDataEvent event, TField* field = nullptr);

protected:
    // What a concrete dataset supplies. Positions are 0-based in the
    // dataset's order with the SQL filter applied.
    struct ColumnInfo {
        std::string name;
        TFieldType type;
        int size;
    };
    virtual void DoOpen(std::vector<ColumnInfo>& columns) = 0;
    virtual void DoClose() = 0;
    // Fills row with the record at pos; false when pos is past the end.
    virtual bool DoFetch(int64_t pos, vkr::Row& row, int64_t& rowId) = 0;
    virtual int64_t DoCount() = 0;
    // Writes: return the stored row's id.
    virtual int64_t DoInsert(const vkr::Row& row, const std::vector<bool>& assigned) = 0;
    // True when the row may have moved in the order (or out of the filter).
    virtual bool DoUpdate(int64_t rowId, const vkr::Row& row, const std::vector<bool>& changed) = 0;
    // Removes the row; positions after it move up by one.
    virtual void DoDelete(int64_t rowId) = 0;
    // After a write: the position of rowId in the order (-1 when filtered out).
    virtual int64_t DoFindRow(int64_t rowId) = 0;
    // After a write: positions may have moved.
    virtual void DoInvalidate() {}
    // The position of the current record (-1 when not known yet).
    int64_t CurrentPos() const { return pos_; }
    // Where the SQL filter changed.
    virtual void DoFilterChanged() {}
    // Throws unless the dataset may be changed.
    virtual void CheckCanModify() const;

    void CheckActive() const;
    void CheckInactive() const;
    [[noreturn]] void DatabaseError(const std::string& msg) const;
    // The SQL form of the current filter (empty when none or not filtered).
    struct SqlFilter {
        std::string where;
        std::vector<vkr::Value> params;
    };
    SqlFilter CurrentSqlFilter() const;
    // Reloads after a change of filter, range or statement, keeping the state.
    void Reopen();

private:
    friend class TField;
    bool Accept();
    bool FetchAt(int64_t pos);
    bool SeekForward(int64_t from);
    bool SeekBackward(int64_t from);
    void ResolvePosition();
    void SetState(TDataSetState s);
    void ClearBuffer();
    void CalcFields();
    void Notify(TDataEvent e, TField* f = nullptr);
    void BuildFields(const std::vector<ColumnInfo>& cols);
    void Scrolled();

    TDataSetState state_ = dsInactive;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool hasRecord_ = false;
    int64_t pos_ = -1;       // position of the current record; -1 = unknown
    int64_t rowId_ = -1;     // stored row of the current record
    int64_t insertPos_ = -1; // where an insert started (for Cancel)
    vkr::Row buffer_;
    vkr::Row saved_;
    vkr::Row scratch_; // the row a fetch fills, swapped with the buffer
    std::vector<bool> changed_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<TField*> fieldPtrs_;
    std::vector<std::unique_ptr<TField>> calcFields_;
    std::vector<TDataSource*> sources_;
    std::string filter_;
    bool filtered_ = false;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    bool inCalc_ = false;
};
