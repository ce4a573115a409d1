#pragma once
// The return check (job VKR220): for each chosen taxpayer the return media
// file <BAN>.TET against the master data and the return rules, the
// direct-deduction schedule <BAN>.T01 of a taxpayer on the direct-deduction
// method, and the year-end adjustment file <BAN>.T07 of a 403 filed alone or
// as a head office's consolidated return. Findings are message boxes, the
// previews of the error reports, the text error list <BAN>.ERR of the
// adjustment file, the schedule error file <BAN>.ER2 and failure lists in
// the log folder.
//
// CheckData and CheckDataT07 are also the cross-check's (and through it the
// upload preparation's) return check.
//
// Errors: CheckData and CheckDataT07 show their own findings and answer
// false; EVkrCancel reaches the caller; an unexpected failure of CheckData
// is raised as Exception "申報書資料[<BAN>.TET](ERR9998)…原錯誤訊息<message>".
// RunVkr220 catches what escapes a taxpayer's check, notes it and ends the
// loop.

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonErrors.h"

#include <memory>
#include <string>
#include <vector>

class TFileParsing;
class TCustomInfoParsing;

namespace chk {

// The form type of the return record CheckData examined last (callers set
// 999 before the call).
extern int GiDATA_TP;
// Figures of the adjustment file being checked.
extern std::string GsNO_CREDIT_RATE, GsADJ_TAX, GsBGYYMM, GsEDYYMM, GsBeginDate;
// The row year-months of the adjustment file seen so far.
extern std::vector<std::string> slDataYM;

// The adjustment error list <BAN>.ERR: lines of 352 characters + CR LF.
class TAdjustErrList {
public:
    // Deletes every <folder><BAN>.ERR* and starts the list.
    void Begin(const std::string& folder, const std::string& ban);
    // The head block of the first page.
    void Report_Head(const std::string& ban, int& Page_No);
    // A detail line of an adjustment record (raw record text) with its
    // error codes (negative field codes) and its number counted from 1.
    void PrintError(const TCustomInfoParsing& rec, const std::vector<int>& codes, int recordNo);
    void PrintFoot(int errCnt);
    // A line of free text padded to 352 characters.
    void fpPrintLn(const std::string& text);
    // Writes the list file.
    void Close();
    const std::string& FileName() const { return file_; }

private:
    std::string file_;
    std::string bytes_;
};

class TDMVKRWD220 {
public:
    TDMVKRWD220();
    ~TDMVKRWD220();

    void RunVkr220();
    bool CheckData(const std::string& APath, const std::string& ABan, const TBanRec* aBanSet);
    bool CheckDataT07(const std::string& APath, const std::string& ABan, const TBanRec* aBanSet);
    bool CheckFile(const std::string& APath, const std::string& ABan, const TBanRec& aBanSet);
    // Tests the current adjustment record; 0 when it passed, else the sum of
    // 100 × each error code; codes receives the codes found.
    int CheckDataDetail(const TCustomInfoParsing& rec, const TBanRec& aBanSet, std::vector<int>& codes);

    // The TOTAL_PAID_MK and FLG_TMS of the return record read last.
    const std::string& LastTotalPaidMk() const { return lastTotalPaid_; }
    const std::string& LastFlgTms() const { return lastFlgTms_; }
    // The record count of <path><BAN>.T07 (0 without the file), for the
    // apply record.
    static int AdjustRecordCount(const std::string& path, const std::string& ban);

private:
    void CheckRecord(TFileParsing& fp, const std::string& APath, const std::string& ABan, const TBanRec* m,
                     int recCount, int recIndex, TRtn& errors);
    bool ScheduleCheck(const std::string& APath, const std::string& ABan, const TBanRec& m,
                       const TCustomInfoParsing& rtn, TRtn& errors, const TRtn& boxes);

    std::string lastTotalPaid_, lastFlgTms_;
    // declarant values of the master data, padded
    std::string mDECL_MK_, mIDN_, mNAME_, mTEL_, mCER_;
    bool askHsn_ = true, convertHsn_ = false;
    int flg1Count_ = 0, flg5Count_ = 0;
};

// The schedule checks of one schedule record (.T01 buffer) into its error
// record (.ER2 buffer, filled from the schedule first): true when a test
// failed.
bool CheckDeduDatas(const TCustomInfoParsing& dedu, TCustomInfoParsing& err);
// Compares the schedule with the return's boxes; appends the mismatching box
// numbers to errors and marks them in err. True when one mismatched.
bool CheckDeduWithTaxRtn(const TCustomInfoParsing& dedu, TCustomInfoParsing& err, TRtn& errors,
                         const TRtn& boxes);
// Fills an error record from a schedule record (values as plain text).
void FillDeduError(const TCustomInfoParsing& dedu, TCustomInfoParsing& err);
// A record buffer of the schedule error layout (1,108 characters).
std::unique_ptr<TCustomInfoParsing> NewDeduErrorRecord();
// Shows the schedule error report for every error record of the file and
// deletes the file; true when it held one.
bool PrtDEDUError(const std::string& errFile);

// The year's adjustment tax (Mode other than "0") or ratio (Mode "0") of
// <APath><ABan>.T07; 0 without a usable file.
double FnGetAdjuTaxValueFromT07Applyer(const std::string& APath, const std::string& ABan,
                                       const std::string& Mode);
// Boxes 105 and 109 against the adjustment file and the traveller-refund
// statistics row; sResult "" when consistent.
void Chk109And105WithT07_T04(const TBanRec& aBanSet, const std::string& sFilePath, double f105, double f109,
                             double fAdjuTax, std::string& sResult);

// Registers the jobs VKR220 and VKR230 with the check program.
void RegisterReturnJobs();

} // namespace chk
