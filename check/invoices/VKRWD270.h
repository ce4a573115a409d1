#pragma once
// The renumbering VKR270: the record serial numbers (characters 12 to 18)
// of the purchase and sale media files the user picks are rewritten so that
// each file is numbered consecutively from a number the user gives; every
// other byte of the file stays as it was.
//
// A file is rewritten through a temporary file beside it and put in place
// only when all its records are numbered, so a cancel or an error leaves the
// user's file as it was. "取消" in the start-number dialog leaves the file
// alone, and a numbering that would pass 9,999,999 is refused.
//
// Errors: RunVkr270 catches what a file raises, shows and logs the message
// and stops taking files.

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonErrors.h"

#include <string>

namespace chk {

class TDMVKRWD270 {
public:
    // The job: the picker, then each chosen file.
    void RunVkr270();
    // The job on a chosen folder and BANs.
    void RunChosen(const std::string& folder, const TArrayString& bans);
    // Renumbers <folder><BAN>.TXT; true when the file was rewritten.
    bool GET_START_NO(const std::string& folder, const std::string& BAN);
    static void StopCheck();
    // The next number to write.
    long SERIAL_NO = 0;
};

} // namespace chk
