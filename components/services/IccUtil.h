#pragma once
// The IC card reader wrapper: drives a serial-port card reader through the
// reader's own library, loaded at run time by file name (the program folder
// first, then the system library folder): it finds the port the reader hangs
// on, opens the card, verifies a PIN and reads a file of the card.
//
// The reader library's entry points (results are status numbers, 9000 is
// success):
//   int EG_open_comm(unsigned char port);            port 1 to 6
//   int EG_close_comm(void);
//   int EG_open_icc(void);
//   int EG_close_icc(void);
//   int EG_ver_pin(unsigned char pinBlock[8]);
//   int EG_read_icc(unsigned char fileId[2], unsigned char* out, int offset, int count);
//
// Errors: reader failures never raise; they leave their number in Status
// (-1 the library could not be loaded or bound, -2 it could not be released)
// and the call returns false. Changing ComPort while the card is open, or the
// library name while it is loaded, raises Exception.

#include "components/services/GCADll.h"

#include <cstdint>
#include <string>

// 0: no port chosen, Open looks for the reader; 1 to 6: COM1 to COM6.
using TICCComPort = int;

class TSRC120ICCardReader {
public:
    TSRC120ICCardReader();
    // Closes what is still open (card, port, library).
    ~TSRC120ICCardReader();
    TSRC120ICCardReader(const TSRC120ICCardReader&) = delete;
    TSRC120ICCardReader& operator=(const TSRC120ICCardReader&) = delete;

    TICCComPort ComPort() const { return FComPort; }
    // Values outside 0 to 6 are not taken.
    void SetComPort(TICCComPort value);
    const std::string& DLLFileName() const { return FDLLFileName; }
    // Keeps only the file name.
    void SetDLLFileName(const std::string& value);
    bool Active() const { return FActive; }
    void SetActive(bool value);

    int Status() const { return FStatus; }
    // Kept in memory only; wiped when replaced and at the end.
    const std::string& PinCode() const { return FPinCode; }
    void SetPinCode(const std::string& pin);
    // The bytes of the last file read.
    TParamRecord& Data() { return FData; }

    bool Open();
    bool Close();
    bool OpenDLL();
    bool CloseDLL();
    bool OpenCommPort();
    bool CloseCommPort();
    bool OpenICC();
    bool CloseICC();
    bool VerifyPin();
    bool ReadFile(std::uint8_t fileId1, std::uint8_t fileId2);

    // The text of a status followed by " (#<status>)" (Big5).
    std::string GetErrorMessage(int code) const;

private:
    using OpenCommFn = int (*)(unsigned char);
    using VoidFn = int (*)();
    using VerPinFn = int (*)(unsigned char*);
    using ReadFn = int (*)(unsigned char*, unsigned char*, int, int);

    bool Result(int status);
    bool Unbound();

    void* FHandle = nullptr;
    bool FActive = false;
    bool FPortOpen = false;
    int FStatus = 0;
    TICCComPort FComPort = 0;
    std::string FDLLFileName;
    std::string FPinCode;
    TParamRecord FData;
    OpenCommFn FOpenComm = nullptr;
    VoidFn FCloseComm = nullptr;
    VoidFn FOpenIcc = nullptr;
    VoidFn FCloseIcc = nullptr;
    VerPinFn FVerPin = nullptr;
    ReadFn FReadIcc = nullptr;
};
