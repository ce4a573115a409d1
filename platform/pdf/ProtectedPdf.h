#pragma once
// A PDF of page images, grey scale, each page as large as its image at the
// given resolution; with a user password it is encrypted with AES-256 and
// needs that password to open. The owner password is made at random for
// every file (never empty, never the user's), so nobody holds it.
//
// Errors: Exception (Big5 text naming the file) when an image cannot be read
// or the PDF cannot be written; the target is then left as it was (the file
// is written beside it and renamed over it).

#include <string>
#include <vector>

namespace vkr {

void WriteImagesPdf(const std::vector<std::string>& imageFiles, const std::string& pdfPath,
                    const std::string& userPassword, int dpi);

// A random owner password of 64 hexadecimal digits that differs from the
// user password.
std::string RandomOwnerPassword(const std::string& userPassword);

} // namespace vkr
