#pragma once
// What the reader protocol needs of the serial layer beyond its exports:
// waiting for input with a time-out, and the device behind a port number.

#include <string>

namespace kardo1 {

// The device of port n: its entry in VKR_SERIAL_PORTS ("COM<n+1>=path;..."),
// else /dev/ttyS<n>.
std::string PortDevice(int port);

// The next byte within ms milliseconds: 0..255; SIO_NO_DATA when none came in
// time; another negative serial-layer code when the port cannot be read.
int ReadByteWithin(int port, int ms);

// True when input (or a pushed-back byte) is waiting within ms milliseconds;
// false at once for a port that is not open.
bool WaitInput(int port, int ms);

} // namespace kardo1
