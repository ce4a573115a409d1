#pragma once
// The printed error reports of the return check and the cross-check, on the
// report kit, A4 landscape, shown in the kit's preview: the return error
// lists of forms 401, 403 and 404 (every box with its value, a faulty box
// with "*"), the error list of the 403 schedules from a schedule error
// record, and the comparison of the media-file statistics with the return.
//
// Errors: the report kit's errors reach the caller.

#include "Comm/VkrCommonErrors.h"

#include <string>
#include <vector>

class TCustomInfoParsing;

namespace chk {

// The version line of the reports: "版本 " + gVersion / 100 ("%.2f") + DATE_TIME.
std::string ReportVersionLine();

// The boxes a form's error list shows, by form type 1, 3 or 4.
const std::vector<int>& ReportBoxes(int dataTp);

// The font size of the taxpayer's name on a form's error list: smaller for a
// name longer than 15 (401), 10 (403) or 18 (404) bytes.
int NameFontSize(int dataTp, const std::string& name);

// Opens the error list of the form type of the return record rec holds
// (nothing for another type).
void PrtRtnError(const TCustomInfoParsing& rec, const TRtn& TaxRtnData, const TRtn& Errors);
// The schedule error list of one schedule error record.
void ShowDeduErrorReport(const TCustomInfoParsing& errRec);
// The comparison report of a return record with its 200 texts.
void PrintError230(const TCustomInfoParsing& rec, const std::vector<std::string>& RptData);

} // namespace chk
