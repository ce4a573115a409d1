#pragma once
// Structured text data files: each line (or fixed-length block) of a data
// file is a record of one of several record types. TStructRecord is one
// record type: its field definitions come from a field-definition file
// (*.dfs) or from definition lines held with it; it collects the records that
// belong to it, splits the current one into typed fields (TXField), checks
// values against their types and checks a unique key. TStructFile reads a data
// file and hands every record to its registered record types; in two-way mode
// it caches the whole file and keeps a change log that can be committed or
// rolled back. Nothing is ever written back to the data file.
//
// Texts are Big5 bytes; lengths count bytes. Errors are vkr Exception with
// the Big5 messages named at each operation.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class TStructRecord;
class TStructFile;

enum TXFDataType { dtString, dtNumber, dtDate };

// One field definition; FieldName and DataType upper case.
struct TRecordDef {
    std::string FieldName;
    std::string DataType; // "STRING", "NUMBER" or "DATE"
    int DataLength = 1;
    std::string Caption;
};

// One field of the current record.
class TXField {
public:
    TXField(const TRecordDef& def, TStructRecord* owner);

    const std::string& FieldName() const { return name_; }
    TXFDataType DataType() const { return type_; }
    int DataLength() const { return length_; }
    const std::string& Caption() const { return caption_; }
    TStructRecord* Owner() const { return owner_; }

    const std::string& GetAsString() const { return text_; }
    // A text no longer than DataLength is stored as it is; a longer one is
    // ignored.
    void SetAsString(const std::string& s);
    // Negative numbers carry their last digit as a sign character; 0 for a
    // text that is no whole number.
    std::int64_t GetAsInteger() const;
    // Zero-padded to DataLength; raises "數字長度過大:<v>" when it does not fit.
    void SetAsInteger(std::int64_t v);
    // The text padded to DataLength (blanks behind for text, zeros in front
    // for numbers); empty for dates.
    std::string GetText() const;
    bool HasSignBit() const;
    std::string ConvertSignBit() const;
    // The decimal text of a negative v with its last digit as sign character.
    static std::string ConvertMinus(std::int64_t v);
    // The text from its first character other than "0" (a text of zeros
    // only keeps one "0"), without trailing blanks; the field keeps the
    // shortened text.
    std::string BeautifyString();
    bool ValueMatchDataType() const;
    void ResetField() { text_.clear(); }
    void FillFieldWithChar(char c) { text_.assign(static_cast<std::size_t>(length_), c); }

private:
    std::string name_;
    TXFDataType type_;
    int length_;
    std::string caption_;
    std::string text_;
    TStructRecord* owner_;
};

class TStructRecord {
public:
    TStructRecord();
    ~TStructRecord();
    TStructRecord(const TStructRecord&) = delete;
    TStructRecord& operator=(const TStructRecord&) = delete;

    // --- settings -------------------------------------------------------
    TStructFile* StructFile() const { return structFile_; }
    // Registers this type with the data file (and leaves the old one).
    void SetStructFile(TStructFile* file);
    const std::string& FieldFileName() const { return fieldFileName_; }
    // A different name deactivates; an existing file becomes FieldDefineText
    // and is loaded.
    void SetFieldFileName(const std::string& name);
    const std::vector<std::string>& FieldDefineText() const { return defineText_; }
    // Copies the lines; loads nothing (LoadFromComponentText does).
    void SetFieldDefineText(const std::vector<std::string>& lines);
    const std::string& Unique() const { return unique_; }
    void SetUnique(const std::string& names);
    bool CheckFieldValue = false;
    bool MaintainData = true;
    bool AddReferenceLineNo = true;
    bool LoadDataFromDFS() const { return loadDataFromDfs_; }
    // Reloads the definitions from the file.
    void SetLoadDataFromDFS(bool b);
    bool FetchUniqueError = false;

    // Before a line is taken; accept may be set false.
    std::function<void(TStructRecord&, int lineNo, const std::string& text, bool& accept)> OnRecordFetch;
    std::function<void(TStructRecord&, const std::string& record)> OnRecordScroll;
    std::function<void(TStructRecord&, const std::string& record)> OnDataRequest;

    // --- state ----------------------------------------------------------
    const std::string& RecordName() const { return recordName_; }
    int RecordLength() const { return recordLength_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    int Count() const { return count_; }
    bool ActiveRecord() const { return active_; }
    // True loads from FieldFileName (stays inactive when it is missing);
    // false drops definitions and records.
    void SetActiveRecord(bool on);
    int RecNo() const { return recNo_; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    const std::vector<std::string>& ErrorDataList() const { return errors_; }
    const std::vector<std::string>& DuplicateList() const { return duplicates_; }

    // Loads the definition lines held with the type, up to the first empty
    // line; the type becomes active.
    void LoadFromComponentText();
    // What a reader does once all settings are made: the definition text is
    // loaded when there is one, then the key fields are taken.
    void Loaded();

    // --- fields ---------------------------------------------------------
    // Exact name first, then without regard to case; "找不到欄位名稱:<name>".
    TXField* FieldByName(const std::string& name) const;
    // "欄位索引值<i>不符合".
    TXField* FieldByIndex(int i) const;
    // "輸入索引值: <i> 不在資料長度內".
    std::string GetFieldNameByIndex(int i) const;
    TRecordDef GetFieldDefine(int i) const;
    std::string ListAllField() const;
    std::string FieldNameAndData() const;

    // --- records --------------------------------------------------------
    void First();
    void Last();
    void Next();
    void Prior();
    // The current record; "" when inactive or empty.
    std::string GetCurrentRecord() const;
    void AddRecord(int lineNo, const std::string& text);
    void AddGarbageData(int lineNo, const std::string& text) { AddRecord(lineNo, text); }
    // Offers a line of the data file; notTaken becomes false when taken.
    void FetchData(int lineNo, const std::string& text, bool& notTaken) {
        RecordFetch(lineNo, text, notTaken);
    }
    // Writes the fields back into the current record.
    void Update();
    void RequestData() { RecordRequest(); }
    void Clear();
    void ClearFieldList();
    // The source line number of the current record (0 without one).
    int CurrentLineNo() const;

    // --- checks ---------------------------------------------------------
    bool CheckUnique();
    bool UniqueValue();
    bool ExistErrorDataType();
    bool MismatchValueExists() const { return !errors_.empty(); }
    const std::vector<std::string>& GetErrorDataList() const { return errors_; }

    // --- fixed report lines ---------------------------------------------
    std::string FieldData001();
    std::string FieldData050();
    std::string FieldData110();
    std::string FieldData130_1();
    std::string FieldData130_2();

protected:
    virtual void RecordFetch(int lineNo, const std::string& text, bool& notTaken);
    virtual void RecordScroll();
    virtual void RecordRequest();

private:
    friend class TStructFile;
    void LoadLines(const std::vector<std::string>& lines, bool fromText);
    void DropAll();
    void FillFields();
    void TakeKeyFields();
    std::string CurrentKey() const;
    std::string MismatchText(const TXField& f) const;
    void RequireActive() const;
    template <class F> void Walk(F each);

    TStructFile* structFile_ = nullptr;
    // The data files that refer to this type (registered, or as the type of
    // leaked or refused records); they forget it when it goes away.
    std::vector<TStructFile*> watchers_;
    std::string fieldFileName_;
    std::vector<std::string> defineText_;
    std::string unique_;
    bool loadDataFromDfs_ = true;

    std::string recordName_;
    int recordLength_ = 0;
    bool active_ = false;
    std::vector<TRecordDef> defs_;
    std::vector<std::unique_ptr<TXField>> fields_;
    std::vector<std::string> records_;
    std::vector<int> lineNos_;
    int count_ = 0;
    int recNo_ = 0;
    bool bof_ = true;
    bool eof_ = true;
    std::vector<std::string> errors_;
    std::vector<std::string> duplicates_;
    std::unordered_set<std::string> keysSeen_;
    std::vector<TXField*> keyFields_;
};

enum TFileMode { fmReadLine, fmFixedLength };
enum TOpMode { opInsertData, opAppendData, opDeleteData, opUpdateData, opNone };

// One entry of the change log: the cursor the change was made at, and the
// record as it was before an update or delete, or the new record of an insert
// or append (whole, so that a rollback restores it exactly).
struct TCacheRecord {
    std::int32_t RecNo = 0;
    TOpMode OpMode = opNone;
    std::string Data;
    bool operator==(const TCacheRecord&) const = default;
};

// The change log as kept in a file: every entry is written and flushed to the
// disk before the change counts, in a frame with its own checksum, so that a
// process killed half-way leaves every entry before the one being written
// whole. A frame that was cut off or damaged ends the log when it is read.
class TChangeLogFile {
public:
    TChangeLogFile() = default;
    ~TChangeLogFile();
    TChangeLogFile(const TChangeLogFile&) = delete;
    TChangeLogFile& operator=(const TChangeLogFile&) = delete;

    // Opens (creating) the file and drops anything after its last whole
    // entry. False when it cannot be opened.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Appends one entry and flushes it; raises when the disk refuses it.
    void Append(const TCacheRecord& entry);
    // Drops the last entry (or every entry).
    void DropLast();
    void Clear();
    // The whole entries of a log file, in order.
    static std::vector<TCacheRecord> Read(const std::string& path);

private:
    void Truncate(std::int64_t size);
    int fd_ = -1;
    std::string path_;
    std::vector<std::int64_t> starts_; // where each entry begins
    std::int64_t end_ = 0;
};

class TStructFile {
public:
    TStructFile();
    ~TStructFile();
    TStructFile(const TStructFile&) = delete;
    TStructFile& operator=(const TStructFile&) = delete;

    // --- settings -------------------------------------------------------
    bool BiDirection() const { return biDirection_; }
    // True turns the change log on; false turns it and CacheUpdate off.
    void SetBiDirection(bool b);
    TFileMode FileReadMode = fmReadLine;
    int FileRecordLength() const { return recordLength_; }
    void SetFileRecordLength(int n);
    const std::string& DataFileName() const { return dataFileName_; }
    // A different name closes an open file.
    void SetDataFileName(const std::string& name);
    TStructRecord* LeakedRecord() const { return leaked_; }
    void SetLeakedRecord(TStructRecord* r);
    TStructRecord* LoadingErrorRecord() const { return loadingError_; }
    void SetLoadingErrorRecord(TStructRecord* r);
    bool CacheUpdate = true;
    // Where the change log is also kept on disk ("" keeps it in memory
    // only). The file is emptied when the data file is opened and by Commit.
    std::string ChangeLogFileName;

    std::function<void(TStructFile&, int lineNo, const std::string& record)> OnDataScroll;
    std::function<void(TStructFile&, int lineNo, const std::string& record, bool& accept,
                       bool& forceTerminate)>
        OnLoadingRecord;

    // --- state ----------------------------------------------------------
    int Count() const { return count_; }
    int Cursor() const { return cursor_; }
    bool Active() const { return active_; }
    void SetActive(bool on);
    void Open();
    void Close() { SetActive(false); }
    // Reads the whole file; errors raise "<message>\r批次載入資料檔:<name>有誤".
    bool Execute();

    // Cached record i (0-based); "" beyond the cache.
    std::string Items(int i) const;
    void SetItems(int i, const std::string& text);
    std::string CurrentRecord() const;
    void SetCurrentRecord(const std::string& text);
    const std::vector<TCacheRecord>& ChangeLog() const { return log_; }

    void First();
    void Last();
    void Next();
    void Prior();
    bool Bof() const;
    bool Eof() const;
    void Append(const std::string& text);
    void Insert(const std::string& text);
    void Update(const std::string& text);
    void Delete();
    void Commit();
    void RollBack();
    void ClearRecord();
    void GetNextLine();

    void AddFeedBack(TStructRecord* type);
    void DelFeedBack(TStructRecord* type);
    const std::vector<TStructRecord*>& FeedBacks() const { return types_; }
    // A record type that goes away is forgotten here.
    void Forget(TStructRecord* type);

    void InsertDirtyInfo(TOpMode op, const std::string& data);
    void ClearDirtyInfo();

protected:
    virtual void RecordScroll();
    virtual void LoadingRecord(int lineNo, const std::string& text, bool& accept);

private:
    friend class TStructRecord;
    void Watch(TStructRecord* r);
    void Unwatch(TStructRecord* r);
    void DoOpen();
    void CloseFile();
    std::string Cut(const std::string& text) const;
    bool ReadOne(std::string& out);

    bool biDirection_ = false;
    bool logMode_ = false;
    bool rollingBack_ = false;
    int recordLength_ = 0;
    std::string dataFileName_;
    TStructRecord* leaked_ = nullptr;
    TStructRecord* loadingError_ = nullptr;
    std::vector<TStructRecord*> types_;

    bool active_ = false;
    int count_ = 0;
    int rejected_ = 0;
    int cursor_ = 0;
    bool stop_ = false;
    bool accepted_ = true;
    std::vector<std::string> cache_;
    std::string current_;
    std::string data_; // the data file's bytes
    std::size_t pos_ = 0;
    std::vector<TCacheRecord> log_;
    TChangeLogFile logFile_;
};
