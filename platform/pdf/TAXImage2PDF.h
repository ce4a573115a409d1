#pragma once
// Saving a prepared report as a PDF that opens only with a password: the
// pages are rendered into page images in a scratch folder of this run (inside
// the user's private temporary folder), the images become the PDF, and the
// scratch folder goes again, whether or not the PDF was made. Texts are Big5.

#include <string>
#include <vector>

class TQuickRep;

// Saves the report (prepared when it is not yet) as isFileName; the pages are
// rendered at iiMagnify times their layout size and declared at iiDPI. An
// empty password makes a PDF without one. True when the PDF was made.
bool QReportSavePDF(TQuickRep& iqrptQReport, const std::string& isFileName, const std::string& isPassword,
                    int iiDPI, int iiMagnify, int iiOption);
// Writes one image per page into isDirPath as <isFileName>_<nnnn>.bmp (the
// folder is made and emptied first) and adds the names to islFImages, each
// once. isImageFormat is not used. Always true.
bool QReportToImages(std::vector<std::string>& islFImages, TQuickRep& iqrptReport,
                     const std::string& isDirPath, const std::string& isImageFormat, int iiMagnify,
                     const std::string& isFileName);
// The PDF isFileName of the listed images. A failure to write it shows
// "產生PDF時發生錯誤…" and gives false.
bool FImagesSavePDF(const std::vector<std::string>& islFImages, const std::string& isFileName,
                    const std::string& isPassword, int iiDPI, int iiOption);

// isStr added at the end (append) or the front until the text is at least
// iiLen long; with cut the first (append) or last iiLen characters are kept.
std::string PadStr(const std::string& isText, const std::string& isStr, int iiLen, bool append, bool cut);
// Deletes the files of the folder that match the filter; "*.*" deletes the
// whole folder with its subfolders.
void DelDirectory(const std::string& isDirPath, const std::string& isFilter);

namespace vkr {
// A new, empty scratch folder for one PDF inside the private temporary
// folder (mode 0700), ending in "/"; "" when it cannot be made.
std::string NewPdfScratchFolder();
} // namespace vkr
