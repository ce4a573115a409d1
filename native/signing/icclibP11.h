#pragma once
// The card layer: a status-word interface to the user's smart card through
// the card maker's PKCS#11 module and the PC/SC service. Every operation
// answers 0x9000 for success or a failure code; the module is loaded for one
// card operation of a class and unloaded at its end. The state is
// process-wide and not locked: card operations must not overlap.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace icclibP11 {

using Status = std::uint32_t;
inline constexpr Status kOk = 0x9000;

struct Session {
    long Slot = -1;
    unsigned long Handle = 0;
};

Status CheckReaders();
// The smart-card service of this user: a context of user scope and its reader
// list; the PC/SC result of the step that fails, 0 when both succeed.
Status CheckSmartCardService();
Status OpenModule(int& index);
Status SelectSlotByDialog(int& index);
Status FindSlotByReaderName(const std::string& reader, int& index);
Status OpenSession(int index, Session*& session);
Status CloseSession(Session*& session);
Status CloseModule();
Status LoginUser(Session* session, const char* pin, unsigned long pinLen);
Status ChangeUserPin(Session* session, const char* oldPin, unsigned long oldLen, const char* newPin,
                     unsigned long newLen);
// buffer may be null: then only length is given.
Status ReadCertificate(Session* session, int index, unsigned char* buffer, unsigned long& length);
Status SignHash(Session* session, int keyIndex, const unsigned char* hash, unsigned long hashLen,
                unsigned char* buffer, unsigned long& length, const char* pin, unsigned long pinLen);
Status Decrypt(Session* session, int keyIndex, const unsigned char* input, unsigned long inputLen,
               unsigned char* buffer, unsigned long& length, const char* pin, unsigned long pinLen);
Status GetTokenSerial(Session* session, char* buffer, unsigned long& length);

} // namespace icclibP11

namespace vkr::card {

// The file of a PKCS#11 module named the Windows way ("MelvoPKCS11.dll"):
// the entry of $VKR_PKCS11_MODULES ("name=path;name=path", names compared
// without regard to case), else the name itself.
std::string Pkcs11ModulePath(const std::string& name);
// The PC/SC library: $VKR_PCSC_LIBRARY, else "libpcsclite.so.1".
std::string PcscLibraryPath();

// Chooses one of several readers holding a card; answers the index or -1
// for a cancellation. The default is the selection window
// (ChooseCardInDialog); SetCardChooser puts another in its place and gives
// back the one before. Without a chooser the first is not guessed: the
// choice counts as cancelled. Silent mode never asks.
using CardChooser = std::function<int(const std::vector<std::string>& readers)>;
CardChooser SetCardChooser(CardChooser chooser);

// The text of a fixed-length, blank-padded PKCS#11 field.
std::string FixedField(const unsigned char* field, std::size_t size);

} // namespace vkr::card
