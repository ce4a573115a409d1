#pragma once
// The serial IC-card reader driver: a serial-port layer (Sio*), the reader's
// block protocol with T=1 card commands, and the DES and MAC routines used
// around the card. Outside programs load the shared library Kardo1 and call
// these functions by name.
//
// Ports are numbered 0 to 15: port n is COM<n+1>, the device named for it in
// the setting VKR_SERIAL_PORTS ("COM1=/dev/ttyUSB0;COM2=/dev/ttyS1"), else
// /dev/ttyS<n>.
//
// Keys, blocks and replies cross the interface as upper-case hexadecimal
// text, two digits a byte; text written here is not terminated unless a
// function says so. One thread is to use the library at a time.

#ifdef __cplusplus
extern "C" {
#endif

#define KARDO1_API __attribute__((visibility("default")))

// Results of the serial layer.
enum {
    SIO_BAD_PORT = -1,      // port number outside 0 to 15
    SIO_NOT_OPEN = -3,      // port not open
    SIO_NO_DATA = -100,     // SioGetc: nothing waiting
    SIO_BAD_COMMAND = -101, // unknown command character
    SIO_SYSTEM_ERROR = -103 // a system call failed; SioWinError tells which
};

// A length or buffer outside the limits a function states; nothing is sent,
// nothing written.
enum { KARDO1_BAD_LENGTH = -5 };

// ------------------------------------------------------------ serial layer

// Opens the port exclusively with 9600 bits/s, 8 data bits, even parity, one
// stop bit, DTR and RTS on, no flow control; reads return at once. 0, or -103
// (the port is then closed again).
KARDO1_API int SioReset(int port, int inQueue, int outQueue);
// Restores the read time-outs found at opening and closes the port: non-zero
// on success.
KARDO1_API int SioDone(int port);
// parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stopBits 0 one, 1 one and a
// half, 2 two: 0, or -103 when the settings cannot be applied.
KARDO1_API int SioParms(int port, int parity, int stopBits, int dataBits);
// code 0..9: 110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200
// bits/s; a larger value is the speed itself. Non-zero on success, 0 on failure.
KARDO1_API int SioBaud(int port, int code);
// 'H' hardware handshake, 'S' XON/XOFF, 'N' none (other characters keep the
// flow settings): 0, or -103 when the settings cannot be applied.
KARDO1_API int SioFlow(int port, int mode);
KARDO1_API int SioPutc(int port, int byte);
// The number written, or -103.
KARDO1_API int SioPuts(int port, const char* buffer, int count);
// A byte 0..255, -100 when none waits, -103 when the read fails.
KARDO1_API int SioGetc(int port);
// The number read (0 when none waits), or -103.
KARDO1_API int SioGets(int port, char* buffer, int count);
// Keeps a byte for the next SioGetc/SioGets (0 keeps none).
KARDO1_API int SioUnGetc(int port, int byte);
KARDO1_API int SioRxClear(int port);
// Leaves queued output in place.
KARDO1_API int SioTxClear(int port);
KARDO1_API int SioRxQue(int port);
KARDO1_API int SioTxQue(int port);
// Line errors since the last call (1 input overflow, 2 overrun, 4 parity,
// 8 framing, 0x10 break) ANDed with mask.
KARDO1_API int SioStatus(int port, int mask);
// 'S' raise, 'C' drop (non-zero on success), 'R' read back (DTR 1, RTS 2).
KARDO1_API int SioDTR(int port, int command);
KARDO1_API int SioRTS(int port, int command);
// The modem-status bit: CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80 (0 when off).
KARDO1_API int SioCTS(int port);
KARDO1_API int SioDSR(int port);
KARDO1_API int SioRI(int port);
KARDO1_API int SioDCD(int port);
// 'A' start a break, 'C' end it (non-zero on success), 'D' 0.
KARDO1_API int SioBrkSig(int port, int command);
// Direct processor port input is not offered: -103 on an open port.
KARDO1_API int SioRead(int port, int offset);
KARDO1_API int SioInfo(int what);
// Writes the text of the last kept system error (terminated, within size)
// when buffer is given; returns that error number.
KARDO1_API int SioWinError(char* buffer, int size);
KARDO1_API int SioDebug(int port);

// --------------------------------------------------- hexadecimal and frames

// Digits to bytes in place (an odd last digit is a high half); returns count.
KARDO1_API int Pack(char* buffer, int count);
// Pack, then copies count/2 bytes to output; returns count/2.
KARDO1_API int Pack_Dat(char* buffer, char* output, int count);
// Bytes to digits in place (the buffer holds 2 * count bytes); returns count.
KARDO1_API int Unpack(char* buffer, int count);
// Packs the text in place and returns the XOR of its count/2 bytes.
KARDO1_API int Lrcf(char* text, int count);

KARDO1_API int init_reader(int port);
KARDO1_API int exit_reader(int port);
// One reader frame of at most 512 digits (the LRC is added here). The reply
// (at most 516 digits) as NAD PCB LEN INF, or NAD PCB LEN LRC when LEN is 0:
// the count of digits written; 0 when the reader does not answer within 2 s;
// -1 on a wrong LRC or a reply cut short; -5 for a frame over the limit.
KARDO1_API int Free800(int port, const char* frame, int count, char* reply);
KARDO1_API int Free900(int port, const char* frame, int count, char* reply);
// Poll and cancel of the reader: 0, or -1 without an answer.
KARDO1_API int sc_poll(int port, char* reply, int unused);
KARDO1_API int sc_can(int port);
// A card command of at most 315 bytes in T=1 information blocks (60 bytes,
// then the rest). The reply's information field (at most 255 bytes) goes to
// reply: its length; -1 no answer, a wrong LRC or a reply cut short; -2 an
// unexpected block; -6..-9 the reader's error blocks; -5 over the limit.
KARDO1_API int FreeSR(int port, const unsigned char* command, int count, unsigned char* reply);
// The card command CLA INS P1 P2 [Lc data] [Le] (Lc, Le 0: absent). data holds
// 2 * Lc digits going in and receives 2 * Le digits coming out (the buffer must
// hold 511 bytes when Le is given; a shorter answer is terminated after its
// digits). 0 with SW1 and SW2 set; a failure gives -9 (no Lc, no Le),
// -10 or the exchange's code (Le only), -11 (Lc only), -12 (Lc and Le),
// also when the reply carries no status word.
KARDO1_API int T1_apdu(int port, int cla, int ins, int p1, int p2, int lc, char* data, int le,
                       unsigned char* sw1, unsigned char* sw2);

// ------------------------------------------------------------ DES and MACs

// mode 1 encipher, 0 decipher one block under a 16-digit key; returns the
// mode (-1 for another mode, nothing written). The key and block texts are
// not changed.
KARDO1_API int Des(int mode, const char* key, const char* block, char* output);
// Three-key triple DES of one block (key of 48 digits: K1 K2 K3).
KARDO1_API int Tdes_Encipher(const char* key, const char* block, char* output);
KARDO1_API int Tdes_Decipher(const char* key, const char* block, char* output);
// D(K1, block) D(K2, block) D(K3, block): 48 digits.
KARDO1_API int Tdes_Divert(const char* key, const char* block, char* output);
// CBC-MACs of hexadecimal data of at most 256 digits (padding included):
// triple DES with 0x00 padding, single DES with 0xFF, single DES with 0x00.
// Return count/2, or -5.
KARDO1_API int Tdes_Mac(const char* key, const char* start, const char* data, int count, char* output);
KARDO1_API int Pmac(const char* key, const char* start, const char* data, int count, char* output);
KARDO1_API int Pmac1(const char* key, const char* start, const char* data, int count, char* output);
// CBC-MAC with single DES and 0xFF padding over at most 256 data bytes
// (padding included): count, or -5.
KARDO1_API int Fmac(const char* key, const char* start, const unsigned char* data, int count, char* output);
// E(key, V xor B1 xor ... xor Bn) over data bytes (at most 256, padding
// included, 0xFF padding): count, or -5.
KARDO1_API int Pmac2(const char* key, const char* value, const unsigned char* data, int count, char* output);
// Pmac2 over the first count (at most 124) bytes of a message made of the
// record's first 61 characters and the 63 bytes of its next 126 digits:
// 512, or -5.
KARDO1_API int Pmac3(const char* key, const char* value, const char* record, int count, char* output);
KARDO1_API int Xorf(const char* a, const char* b, char* output);
// Every key byte made of odd parity.
KARDO1_API int adjparity(const char* key, char* output);
// The session value mixed from two blocks with the factors of the setting
// VKR_SESSION_AUTH_BYTE (two hexadecimal digits, default 11): 0, or -1 for
// a setting that is not two digits.
KARDO1_API int Session_Auth(const char* a, const char* b, char* output);

#ifdef __cplusplus
}
#endif
