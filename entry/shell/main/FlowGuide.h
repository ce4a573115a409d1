#pragma once
// The filing flow guide's logic: the stored picture size (Flow.ini in the
// program folder), the picture for a size and date, the hot areas over the
// picture's step boxes and their layout at each size, and the command lines
// of the check program's jobs.

#include <string>
#include <vector>

namespace vkr {

// Flow.ini: [FlowSize] size.
void PdIfNotExistThenCreatFlowIni(const std::string& size);
void SetFlowSizeValue(const std::string& size);
std::string getFlowSizeValue();
std::string FlowIniFile();

// The picture of a size ("800" or "1024") on a ROC date; "" for another size.
std::string FlowPictureName(const std::string& size, const std::string& sysDate);
// The picture for a blank size: by the screen width.
std::string FlowPictureForWidth(int screenWidth, const std::string& sysDate);

// What a hot area does.
enum class FlowAction {
    MdiOnce,   // an MDI child opened once
    MdiNew,    // an MDI child opened at every click
    Modal,     // a modal screen
    Job,       // a check-program job not waited for
    WaitedJob, // a check-program job waited for (behind the OS gate)
    Web,       // a web page
    Special    // handled by the guide itself (payment, receipts, version check, close)
};

struct HotArea {
    const char* Name;
    int Step;                     // 0: no step of the picture
    int Left, Top, Width, Height; // at the 800 layout
    const char* Hint;             // UTF-8, "" for none
    FlowAction Action;
    const char* Target;  // the screen class, the job or the page
    const char* Caption; // UTF-8 caption drawn in the picture's box
};
const std::vector<HotArea>& FlowHotAreas();

struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const Rect&) const = default;
};
// An area's place at a size: the 800 layout, the 1024 layout scaled (the
// link labels 6 pixels lower), or nothing for any other size (nullopt-like:
// ok false).
Rect AreaAt(const HotArea& a, const std::string& size, bool* ok = nullptr);

inline constexpr double SizeBToAX = 1.2571785268414482;
inline constexpr double SizeBToAY = 1.257510729613734;

// The arguments of a check-program job: {job, gDATAYM}.
std::vector<std::string> CheckJobArgs(const std::string& job, const std::string& dataYM);
// The check program of the program folder.
std::string CheckProgramFile();
bool CheckProgramPresent();
// Why the steps of the check program are off: it is not in the program
// folder (Big5).
std::string CheckProgramMissingText();

// The explanations (Big5) shown before the year-end adjustment tables (OK)
// and before the payment method (OK opens it, Cancel skips the step).
std::string YearEndAdjustmentExplanation();
std::string PaymentStepExplanation();

// The web pages of the link areas: each is the program constant of its
// setting (FlowWebSetting: PAYTAX_URL, TAX_PORTAL_URL, FILING_RECORD_URL,
// EINVOICE_URL, the same the check program's links use), opened only over
// HTTPS; empty when the setting is empty or not an HTTPS address.
std::string FlowWebSetting(const std::string& target);
std::string FlowWebPage(const std::string& target, const std::string& sysDate);
// The tip of a link area without an address: the setting to fill in (Big5).
std::string FlowWebMissingText(const std::string& target);

} // namespace vkr
