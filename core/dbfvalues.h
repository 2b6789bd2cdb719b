// The number and date forms that DBF values take when they are read, written,
// compared and sorted: numbers rounded half up to a field's decimals, dates
// as DD.MM.YYYY for display and YYYYMMDD for comparison. Thin forms of the
// shared number and date routines (core/numdates.h), with a short cut for the
// numbers that are stored already rounded, which most are.
#pragma once

#include <string>
#include <string_view>

namespace ferian::dbfvalues {

// A number text as a float: trimmed, empty gives 0, '.' or ',' as the decimal
// separator; 0 when unreadable.
double TextToFloat(std::string_view text);
// The number in the text rounded half up to the decimals (floating-point noise
// such as 12.3449999 repaired), written back in fixed notation.
std::string RoundValueText(std::string_view text, int decimals);
// YYYYMMDD -> DD.MM.YYYY; empty for any other length.
std::string YmdToDisplayDate(std::string_view ymd);
// A date text (DD.MM.YY, D.MM.YY, DD.MM.YYYY, YYYY-MM-DD) -> YYYYMMDD, or
// empty. A two-digit year above 70 means 19.., else 20...
std::string DateTextToYmd(std::string_view text);
bool IsValidDateText(std::string_view text);
// notAfter: true when a <= b; otherwise true when a >= b (comparison form).
bool CompareDateTexts(std::string_view a, std::string_view b, bool notAfter);

}  // namespace ferian::dbfvalues
