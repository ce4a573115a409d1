#pragma once
// Certificate-card helpers of the common unit: the card holder's ID, and
// Base64 of files and texts for form posts.

#include <string>

// The holder ID of the certificate card in the reader ("" after telling the
// user what went wrong). Registers the signature component on first use.
std::string chkCaPW();

// Base64 of a file (iiType 0: isSou names it) or of the text isSou (any other
// iiType). iiEnDe 0 encodes (standard alphabet, no line breaks), 1 decodes.
// With isDes the result is written to that file as a text line and the
// result is isDes; otherwise the result is the text itself. ibDelete deletes
// the source file afterwards. Names are Big5. A file that cannot be read
// raises EFileErr.
std::string B64EnDecode(const std::string& isSou, const std::string& isDes, int iiEnDe, int iiType,
                        bool ibDelete);

// Base64 text made safe as a form value: CR, LF, "+", "/" and "=" become
// "%0D", "%0A", "%2B", "%2F" and "%3D".
std::string transB64Code(const std::string& intStr);
