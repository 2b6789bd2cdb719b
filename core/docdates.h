// Date texts of documents: the forms the declaration program writes (DD.MM.YY,
// DD.MM.YYYY, YYYY-MM-DD and their relatives) read into the comparison form
// YYYYMMDD and the display form DD.MM.YYYY. Used where document values and
// the format-version dates are read.
#pragma once

#include <string>
#include <string_view>

#include "core/datetime.h"

namespace ferian::docdates {

// The comparison form YYYYMMDD of a date text, or empty for an unknown layout.
// A two-digit year above 70 means 19.., otherwise 20...
std::string DateTextToYmd(std::string_view text);
// YYYYMMDD as DD.MM.YYYY; empty for any other length.
std::string YmdToDisplayDate(std::string_view ymd);
// True when the text is a real calendar date in one of the known layouts.
bool IsValidDateText(std::string_view text);
// The display form of a valid date text and true; otherwise empty and false.
bool NormalizeDateText(std::string_view text, std::string& display);
// The date of a valid date text; false otherwise.
bool DateTextToDate(std::string_view text, TDateTime& date);

}  // namespace ferian::docdates
