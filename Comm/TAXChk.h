#pragma once
// Process checks.

#include <string>

// True when the program runs as a 32-bit process on 64-bit Windows; False
// where the system offers no such test. Raises Exception "Bad process handle"
// when the test fails.
bool ChkWOW64Bit();

// The number of running processes whose program file name equals the file
// name part of isProPath (or the whole of it), compared without regard to
// case; a name "x.exe" also counts programs named "x".
int ChkProExecute(const std::string& isProPath);
