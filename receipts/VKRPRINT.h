#pragma once
// The receipt print run: which taxpayers of a folder have receipt files of
// the filing month, and, for the taxpayers chosen, the receipt copies, the
// tax notices and the payment slips to the preview, the printer or to
// password-protected PDF files. Messages go through the interaction; texts
// are Big5.

#include <ctime>
#include <string>
#include <vector>

namespace vkr {

// Output modes of a run.
enum TPrintMode { pmNone = -1, pmPreview = 0, pmPrint = 1, pmPdf = 3 };

// What the three print boxes ask for, the dialog's caption and the file masks
// that go with it. With nothing asked the receipt copy is asked again.
struct PrintChoice {
    bool Receipt = true, Notice = true, Slip = true;
};
void NormalisePrintChoice(PrintChoice& c, std::string& caption, std::vector<std::string>& masks);

// A taxpayer that has a receipt or payment-slip file in the folder: the
// month in its file name (the filing month, or a later month when the filing
// was received later) and the file time.
struct ReceiptFileEntry {
    std::string Ban, Month, Time;
    std::string Folder; // where the files lie, ending in "/" (empty: the run's folder)
};
// Files "<8 digits><YYYMM>[b].b64" (extension in any case) of the folder that
// match a mask, whose month is applyYM or later; one entry per BAN (its
// latest month), sorted by BAN.
std::vector<ReceiptFileEntry> ListReceiptFiles(const std::string& folder,
                                               const std::vector<std::string>& masks,
                                               const std::string& applyYM);

// The receipts of a period in the receipts folder `root` (ending in "/"):
// those of the period's own folder, and those of a filing received late,
// which the upload stores in the folder of the month before its filing day:
// a later month's folder whose receipt names this period. One entry per BAN,
// the latest filing first.
std::vector<ReceiptFileEntry> ListPeriodReceipts(const std::string& root, const std::string& period,
                                                 const std::vector<std::string>& masks,
                                                 const std::string& applyYM);

struct PrintOptions {
    PrintChoice Choice;
    bool Reduced = false; // "縮印版"
    int Mode = pmNone;
    std::string Folder;    // the receipts folder, ending in "/" (path bytes)
    std::string PdfFolder; // where PDF files go, ending in "/" (path bytes)
    std::string Password;  // PDF password
    std::string ApplyYM;   // the filing month the names carry
};

struct PrintRunResult {
    std::vector<std::string> PdfWritten, PdfFailed;
    int ReceiptCopies = 0, Notices = 0, Slips = 0;
};

// Prints for each BAN, in order; `entries` names each BAN's file month (the
// apply month when a BAN is missing there). In PDF mode the closing message
// names every PDF written and every one that failed.
PrintRunResult RunReceiptPrint(const std::vector<std::string>& bans,
                               const std::vector<ReceiptFileEntry>& entries, const PrintOptions& options,
                               const std::tm& today);

// The PDF names of a run (path bytes).
std::string ReceiptCopyPdfName(const PrintOptions& o, const std::string& ban, const std::string& formCode,
                               const std::string& seq);
std::string NoticePdfName(const PrintOptions& o, const std::string& ban, const std::string& seq);
std::string SlipPdfName(const PrintOptions& o, const std::string& ban, const std::string& reportTitle);

} // namespace vkr
