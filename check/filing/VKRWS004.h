#pragma once
// The receipt re-issue: when a filing went through but its receipt could
// not be fetched (QRY_SEN "1" in VKRDB1_LAST_UPLOAD), the user asks the
// filing service again. The checks make sure the filed media files are
// still the ones in the folder; then the request <BAN>.RGD is written and
// the upload program is started in re-issue mode.
//
// Errors: the database layer's errors reach the caller; every failed test
// is a message and an answer of false.

#include <string>

namespace chk {

class TWS004Core {
public:
    // The period the window shows: the ROC year-month ("YYYMM") of the
    // month before today (Gregorian "YYYYMMDD").
    static std::string PeriodShown(const std::string& todayYYYYMMDD);
    // The media folder: the default folder, or path with a trailing
    // separator.
    static std::string GetDir(bool defaultFolder, const std::string& path);
    // True when the file's fingerprint ("00000000" when missing or empty)
    // equals stored.
    static bool CheckModify(const std::string& file, const std::string& stored);
    static void AddUploadPathToReg(const std::string& folder);

    // "確認": the tests, the request and the start of the upload program;
    // true when the upload program was started (the window then closes).
    bool Button1Click(const std::string& ban, const std::string& folder);
};

} // namespace chk
