#pragma once
// The purchase and sale check VKR210: every record of a taxpayer's <BAN>.TXT
// is tested (in invoice order), its findings are listed in <BAN>.ERR, the
// used-car (.T03) and court-auction (.T09) side files are checked with their
// own lists, the taxpayer's statistics rows of VKRDB2_STAT are rebuilt, the
// taxpayer is marked for the return forms and the fingerprints of the files
// that passed are stored under HKCU Software\Quvo\Vkr\CRC.
//
// The record pass keeps the sorted lines in memory and reads each record
// once; the duplicate scan and the look-ups of the side-file checks use
// indexes built once per file, so the cost grows linearly with the file.
//
// The job reaches the user through the message routines and the hooks below
// (picker, text viewer, notice box), which the check program's screens set.
// Texts are Big5; paths are paths of the file system.
//
// Errors: RunVkr210 catches what a taxpayer's step raises, lists the taxpayer
// as "出現Exception", shows the message and stops taking taxpayers. CheckFile
// raises EVkrCancel on a cancel and Exception with the general check failure
// text on any other failure after its length test; CheckMOTOFile and
// CheckAUCFile do the same. The user's media files are never left half
// rewritten: a county-code update is written back only after a pass that
// was not cancelled.

#include "Comm/TBanRec.h"
#include "Comm/VKRWU201.h"
#include "Comm/VkrCommonErrors.h"
#include "components/kdb/Crc32calc.h"

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace chk {

// ---- what the jobs of this folder ask of the screens -----------------------

struct TInvoiceCheckHooks {
    // The media-file picker: [folder, BAN…]; preview tells whether the
    // error lists are to be shown after each pass ("預覽錯誤清單").
    std::function<TArrayString(const std::vector<std::string>& masks, const std::string& caption,
                               bool& preview)>
        SelectFiles;
    // Shows a Big5 text file in the text viewer, modally.
    std::function<void(const std::string& file)> ShowTextFile;
    // Shows Big5 text in the text viewer, modally (the zero-rate error list).
    std::function<void(const std::string& text)> ShowText;
    // Opens the failure log for reading and waits until it is closed.
    std::function<void(const std::string& file)> OpenLog;
    // The notice box (kind 1: an OK button, text in blue).
    std::function<void(const std::string& text, const std::string& caption, int kind)> Notice;
    // The first serial number of a renumbering ("確定": the digits typed;
    // nullopt: "取消").
    std::function<std::optional<std::string>(const std::string& ban)> AskStartNumber;
};
TInvoiceCheckHooks& InvoiceCheckHooks();

// The general failure text of the record checks.
std::string CheckFailureText();
// Raises again what left a check: a cancel as a cancel, any other error as
// the general failure text followed by its message.
[[noreturn]] void RaiseCheckFailure(std::exception_ptr e);

// ---- the fingerprint store ------------------------------------------------------

// Writes value name = fingerprint under HKCU Software\Quvo\Vkr\CRC.
void AddCRCToReg(const std::string& ABan, const std::string& CRCCode);
// The stored fingerprint, "" when there is none.
std::string ReadCRCFromReg(const std::string& name);
// The register key of the fingerprints.
inline constexpr const char* kCrcKey = "Software\\Quvo\\Vkr\\CRC";

// ---- the .TXT record ------------------------------------------------------------

// The fields of a .TXT record, in order.
enum TTxtField {
    tfFORMAT_CD,
    tfVAT_LOSN_X9,
    tfSERIAL_NO_N7,
    tfDATA_YYMM_X5,
    tfP_FIELD1,
    tfP_FIELD2,
    tfP_FIELD3,
    tfSALE_AMT_N12,
    tfLEVY_TP,
    tfBUSI_TAX_N10,
    tfCREDIT_DED_CD,
    tfSPACE,
    tfSP_TAX_RATE,
    tfSUMY_MK,
    tfPCTS_MODE,
    kTxtFieldCount
};
inline constexpr unsigned kTxtRecordLength = 81;

// One .TXT line (81 bytes, without its line end) read by field.
class TTxtRecord {
public:
    TTxtRecord() = default;
    explicit TTxtRecord(std::string_view line) : line_(line) {}
    void Load(std::string_view line) { line_ = line; }
    std::string_view Line() const { return line_; }
    // The raw slice with its fill.
    std::string Plain(TTxtField f) const;
    // The same slice in place, for the tests that only read it.
    std::string_view View(TTxtField f) const;
    // The slice without its fill characters: every blank of a left-aligned
    // field, the leading zeros of the serial number; the invoice field keeps
    // its fill.
    std::string Text(TTxtField f) const;

private:
    std::string_view line_;
};

// ---- the error line of <BAN>.ERR ---------------------------------------------------

// The fields of the error line: the record's fifteen (SPACE of the record is
// the zero-wide elSpace0), then the position and the other invoice.
enum TErrLineField { elPLACE_NO_N4 = kTxtFieldCount, elSPACE, kErrLineFields };
inline constexpr int kErrTextLength = 174;

class TErrLine {
public:
    TErrLine() { Clear(); }
    // Every field empty.
    void Clear();
    // The record's fifteen fields as three blanks and the record's slice
    // (nothing past the line's end), the others empty. The line must outlive
    // the error line's use of it; a field is made a text of its own only when
    // it is asked for, so a record without findings costs no copies.
    void From(std::string_view line);
    std::string& operator[](int f) { return Field(f); }
    const std::string& operator[](int f) const { return Field(f); }
    // The 176-byte record: each field cut or padded to its width, then the
    // line end.
    std::string Record() const;
    std::string Enter = "\r\n";
    static int Width(int f);

private:
    std::string& Field(int f) const;
    mutable std::array<std::string, kErrLineFields> fields_;
    // bit f set: fields_[f] holds field f; otherwise it is made from line_
    mutable std::uint32_t made_ = ~0u;
    std::string_view line_;
};

// A 176-byte record holding a whole text (its first 174 bytes) and enter.
std::string ErrTextRecord(const std::string& text, const std::string& enter = "\r\n");

// ---- the error list writer ------------------------------------------------------------

// <default><BAN>.ERR with its page heads and continuation files <BAN>.ERR1, …
class TBSErrList {
public:
    struct Head {
        std::string Ban, Period, Phone, Name, Today, Version, DateTime;
    };
    ~TBSErrList();
    void Open(const std::string& stem, Head head); // stem: <default><BAN>
    void Close();
    // Closes the list after its last line, failing when it could not all be
    // written (the tail of a large block is only written here).
    void Finish();
    bool IsOpen() const { return out_.is_open(); }
    void Write(const std::string& record);
    void PrintLn(const std::string& text) { Write(ErrTextRecord(text)); }
    // Writes a page head and counts the page.
    void Report_Head();
    int Page_No = 0;
    int PrintCount = 0;
    int FileCount = 0;
    std::function<void(const std::string&)> OnNewFile; // logs the continuation file

private:
    void OpenFile(const std::string& path);
    std::vector<char> buffer_; // out_'s buffer; declared first, so it outlives the stream
    std::ofstream out_;
    std::string stem_;
    Head head_;
};

// ---- the job -----------------------------------------------------------------------------

class TDMVKRWD210 {
public:
    TDMVKRWD210();
    ~TDMVKRWD210();
    TDMVKRWD210(const TDMVKRWD210&) = delete;
    TDMVKRWD210& operator=(const TDMVKRWD210&) = delete;

    // The whole job.
    void RunVkr210();
    // The job on a chosen folder and BANs (what RunVkr210 does after the
    // picker).
    void RunChosen(const std::string& folder, const TArrayString& bans, bool showErr);
    // The cancel handler of the record passes.
    static void StopCheck();

    // One taxpayer's .TXT pass; true when it passed.
    bool CheckFile(const std::string& APath, const std::string& ABan, bool flag, TBanRec& aBanSet);
    // The outcome of a pass stored: its statistics and the fingerprint of its
    // file's bytes.
    bool InsertDB(const std::string& ABan, TBanRec& aBanSet, bool& canInsertDB, int ErrCnt,
                  const std::string& FileName, std::uint32_t fingerprint);

    // The record tests of the current record (see CurrentLine).
    int CheckMain(const std::string& ABan, TBanRec& aBanSet, bool& hasErr15, TArrayString& aBranchLosn);
    int CheckData(const std::string& AuditBAN, TArrayString& BranchLosn, TBanRec& aBanSet);
    int Show_Error(std::int64_t ErrorNum, bool Error, TBanRec& aBanSet);
    // Loads the sorted lines the record tests and the duplicate scan work on
    // and makes record i the current one.
    void SetSortedLines(const std::vector<std::string>& lines);
    void SetCurrent(size_t i);
    const std::vector<std::string_view>& SortedLines() const { return slBuySale; }
    // Reads the non-blank lines of a .TXT and sorts them by their text from
    // the 40th character on, letter case aside; equal keys keep file order.
    void LoadSorted(const std::string& FileName);
    // Starts a new error line from the current record.
    void setFields();
    TErrLine& ErrLine() { return errLine; }
    const std::string& ReINVO() const { return reInvo; }
    TRtn LastCodes; // the codes of the last CheckData, after rewriting

    // The error list of the current pass.
    void deleteErrLog(const std::string& sFileName);
    static std::vector<std::string> GetErrFile(const std::string& aPath);
    void PreviewErrList(int cnt, const std::string& ABan);
    void PrintError();
    bool PrintErr200();
    std::string printLosnErrFoot() const;
    void PrintFoot(const std::vector<std::string>& ErrTax, int PrintCnt, int ErrCnt, bool hErr15,
                   const std::vector<std::string>& ErrTax2);
    TBSErrList& ErrList() { return errList; }
    void OpenErrList(const std::string& ABan);

    // The statistics rows.
    void deleteDB_STAT();
    bool InserteDB_STAT(const std::string& ABan, TBanRec& aBanSet);
    void AddUsedCarStat();
    void PdInsertDB_STAT(const std::string& FileName);

    // The side files.
    bool CheckMOTOFile(const std::string& APath, const std::string& ABan, TBanRec& aBanSet);
    bool CheckAUCFile(const std::string& APath, const std::string& ABan, TBanRec& aBanSet);

    // The run's results (for the summary and the tests).
    std::vector<std::string> slCheckOK, slCheckFail;
    int isEmpty = 0;
    std::string sErrLogPath;

    bool CanTXT = true, CanT03 = false, CanT09 = false, CanInsertDB = false;

private:
    struct Note {
        std::string invoice;
    };
    void DuplicateScan();
    // The statistics groups, fed record by record by the pass.
    struct StatGroups;
    std::unique_ptr<StatGroups> stats_;
    void StatStart();
    void StatAdd(); // the current record
    void StatFed(); // every record of the pass was added
    void ReadTxttpRows();
    void ClearSortFiles(const std::string& stem);
    // LoadSorted's sorting of the file bytes already in sortBuffer.
    void SortLoaded();

    TCRC32Calc crcCheck;
    std::string sortBuffer;
    // the fingerprint of sortBuffer, worked out while the pass runs
    std::future<std::uint32_t> fingerprint_;
    std::vector<std::string_view> slBuySale;
    size_t fpRecNo = 0;
    size_t slRecNo = 0;
    // pending duplicate notes by the sorted record they belong to
    std::unordered_map<size_t, std::deque<std::string>> slSerial;
    TTxtRecord cur;
    // kept from one record to the next (CheckData)
    TRtn codes_;
    TSaleRecord saleRec;
    TPurchaseRecord purchaseRec;
    TErrLine errLine;
    std::string reInvo;
    TBSErrList errList;
    std::set<std::string> ErrLosnList;
    std::vector<std::string> ErrDelLosnList;
    std::string preBan;
    std::string curBan; // the taxpayer of the pass
    std::string errStem;
};

} // namespace chk
