#pragma once
// The steps of the certificate diskette wizard: read the certificate and its
// private key from diskettes, take the password, check the three together
// through a certificate wrapper and, when asked, that the certificate belongs
// to the expected holder. The wizard's window is a screen unit
// (components/services/screens/GCAInitForm.h).

#include <string>

class TGCACtrl;

namespace vkr {

// The root folder that stands for a diskette drive ('A' or 'B'):
// $VKR_DRIVE_A / $VKR_DRIVE_B, else /media/floppy0/ and /media/floppy1/.
std::string DiskDriveRoot(char drive);
// The first file of a folder whose extension matches ext (".cer"), in the
// order the directory search returns them, ignoring case; "" when none.
std::string FirstFileWithExtension(const std::string& folder, const std::string& ext);

// The steps of the wizard without its window, so that they can be driven
// directly.
class GCACheckKeySteps {
public:
    enum class Outcome { Stay, Advance, StartOver, Cancel, Finish };
    struct Result {
        Outcome Kind = Outcome::Stay;
        std::string Message; // Big5; shown as an error box when not empty
    };

    GCACheckKeySteps(TGCACtrl& ctrl, std::string checkId, int maxErrorPasswdCount);

    int Step() const { return step_; }
    int Attempts() const { return attempts_; }
    void Restart();
    // The Next button: runs the step's action on the chosen drive with the
    // typed password and moves on as the result says.
    Result Next(char drive, const std::string& password);
    // The Prior button.
    void Prior();

private:
    Result StartOver(const std::string& message);

    TGCACtrl& ctrl_;
    std::string checkId_;
    int maxErrors_;
    int step_ = 0;
    int attempts_ = 1;
};

} // namespace vkr
