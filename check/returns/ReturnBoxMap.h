#pragma once
// The box vector of a return record: the amounts of one record of <BAN>.TET
// by the box numbers of the printed return (elements 0 to 117, 117 = boxes 48
// + 49), so that the checks can name box 7 plus box 15 and compare a return
// with the vector the statistics give.
//
// Errors: a field whose text unSigned cannot read shows its message and
// counts 0; ERtnIniErr from unSigned and the record buffer's unknown-field
// error reach the caller, the partly filled vector is discarded.

#include "Comm/VkrCommonErrors.h"

#include <memory>
#include <string>

class TCustomInfoParsing;

namespace chk {

// The fields of the box map, element → field name ("" where the element is
// not read), indexes 0 to 117.
const char* BoxField(int element);

// The 118 box values of the record text that reader holds (raw slices,
// decoded with unSigned, in the reading order of the map).
TRtn InitTAX_RTN(const TCustomInfoParsing& reader);

// A record buffer with the layout of a return record (".TET"), of a
// direct-deduction schedule record (".T01") or of an adjustment record
// (".T07").
std::unique_ptr<TCustomInfoParsing> NewReturnRecord(const std::string& ext);

// The raw slice of a named field of the record the buffer holds.
std::string Raw(const TCustomInfoParsing& rec, const char* field);

} // namespace chk
