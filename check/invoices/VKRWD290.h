#pragma once
// The zero-rate sales list check of VKR290: for each taxpayer the user ticks,
// its purchase/sale files must still be the ones that passed the purchase
// and sale check; the records of its <BAN>.T02 are checked against the
// master data, the period, the field rules of the list and the zero-rate
// sales of its .TXT; the error list is shown (and kept as <BAN>.er2 when a
// record is marked); a taxpayer without a blocking error gets its "ZT"
// statistics rows and the fingerprint <BAN>ZTX.
//
// The sales of the .TXT are found through an index built once per taxpayer.
// The findings of one taxpayer's records are shown in one message box, not
// one box per record.
//
// Errors: database errors end the run; the summary is shown in every case.

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonErrors.h"

#include <string>
#include <vector>

namespace chk {

// True when the fingerprint <BAN> equals that of <folder><BAN>.TXT (any
// case); false when the file is missing.
bool CheckTxtHasModify(const std::string& folder, const std::string& ban);
// False when <folder><BAN>.T03 is missing; true when it is empty; otherwise
// whether the fingerprint <BAN>m equals that of the file.
bool CheckT03HasModify(const std::string& folder, const std::string& ban);

// The outcome of one taxpayer's records.
struct TZtxResult {
    bool clean = true;              // no record carries a mark
    bool passed = true;             // no blocking error
    bool stop = false;              // the whole run stops
    std::vector<std::string> lines; // the error list
};

class TVKRWD290 {
public:
    // The rows "<seq> | <BAN> | <registration number> | <name>" of the .T02
    // files of a folder; filter 0 all, 1 without a receipt of the filing
    // month, 2 with one.
    std::vector<std::string> GetFiles(const std::string& path, int filter);
    // The run on the chosen BANs of the folder.
    void Run(const std::string& folder, const std::vector<std::string>& bans);

    // The records of one taxpayer; txt is null for a branch whose head office
    // files its purchases and sales. The county-code update rewrites the
    // .T02 of folder.
    TZtxResult CheckZtxFile(const std::string& ban, TBanRec& rec, std::vector<std::string>& t02,
                            const std::string& folder, const std::vector<std::string>* txt);
    bool InserteDB_STAT(const std::string& ban);
    void deleteDB_STAT(const std::string& ban);

    // Results of the last run.
    std::vector<std::string> Passed, Failed;
    std::string FailFile;
    std::string Summary;

private:
    void Finish();
    std::string folder_;
    bool countyShown_ = false, oldCountyShown_ = false;
};

} // namespace chk
