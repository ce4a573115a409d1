/*
 * Answers whether a taxpayer's media file still matches the fingerprint kept for it in the
 * registry. The T02, T07 and T09 tests share one path: find the file, read the stored value,
 * settle an empty file by that kind's own rule, otherwise compute the fingerprint and compare. The
 * T08 test takes the same steps by itself because its answer has the opposite sense.
 */
#include "check/returns/CrcRegister.h"

#include "check/filing/FilingRecords.h"
#include "entry/invoices/MediaLayouts.h"
#include "platform/win/Registry.h"

#include <filesystem>

namespace chk {

namespace {

// The media file <folder><BAN>.<ext> as it lies on disk (any case), "" when
// there is none.
std::string MediaFile(const std::string& folder, const std::string& ban, const std::string& ext) {
    return vkr::ExistingFile(vkr::JoinPath(folder, ban + "." + ext));
}

bool IsEmptyFile(const std::string& file) {
    std::error_code ec;
    // A size that cannot be read does not count as empty, so such a file goes on to the
    // comparison.
    return std::filesystem::file_size(file, ec) == 0 && !ec;
}

// The common form of the tests: no file false; an empty file emptyAnswer
// (or, with emptyValue, value == emptyValue); otherwise value == fingerprint.
bool Unchanged(const std::string& folder, const std::string& ban, const std::string& ext,
               const std::string& valueName, int emptyAnswer, const char* emptyValue = nullptr) {
    try {
        const std::string file = MediaFile(folder, ban, ext);
        if (file.empty()) return false;
        const std::string value = ReadCRCFromReg(valueName);
        if (IsEmptyFile(file)) {
            // A given emptyValue decides before emptyAnswer is looked at, which is why T07 can
            // pass -1 there.
            if (emptyValue) return value == emptyValue;
            if (emptyAnswer >= 0) return emptyAnswer == 1;
        }
        return value == CrcOfFile(file);
    } catch (...) {
        return false;
    }
}

} // namespace

std::string CrcOfFile(const std::string& file) {
    try {
        return FileFingerprint(file, std::string());
    } catch (...) {
        return std::string();
    }
}

void DelCRCReg(const std::string& name) {
    try {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        if (!reg.KeyExists(kCrcKey) || !reg.OpenKey(kCrcKey, false)) return;
        if (reg.ValueExists(name)) reg.DeleteValue(name);
    } catch (...) {
    }
}

bool CheckZtxHasModify(const std::string& folder, const std::string& ban) {
    // The 0 makes an empty T02 count as changed, whatever the register holds.
    return Unchanged(folder, ban, "T02", ban + "ZTX", 0);
}

bool CheckT07HasModify(const std::string& folder, const std::string& ban) {
    return Unchanged(folder, ban, "T07", ban + ".T07", -1, "00000000");
}

bool CheckT09HasModify(const std::string& folder, const std::string& ban) {
    // The 1 makes an empty T09 count as unchanged, even with no stored value.
    return Unchanged(folder, ban, "T09", ban + "AUC", 1);
}

bool CheckT08HasModify(const std::string& folder, const std::string& ban) {
    try {
        const std::string file = MediaFile(folder, ban, "T08");
        // False means "not changed" here, so a missing or empty T08 raises no alarm.
        if (file.empty() || IsEmptyFile(file)) return false;
        return ReadCRCFromReg(ban + "FAR") != CrcOfFile(file);
    } catch (...) {
        return false;
    }
}

std::string GetT08RegData(const std::string&, const std::string& ban) {
    try {
        return ReadCRCFromReg(ban + "FAR");
    } catch (...) {
        return std::string();
    }
}

} // namespace chk
