/*
 * Reads date texts by length and separator position, then checks them against the calendar. The
 * validating functions share one path: the text becomes YYYYMMDD, then DD.MM.YYYY, and is then
 * split into numbers. An unknown layout turns into an empty text on the way, which the split
 * refuses by its length.
 */
#include "core/docdates.h"

#include "core/text.h"

namespace ferian::docdates {
namespace {

bool IsDateSeparator(char c) { return c == ' ' || c == '-' || c == '.' || c == '/'; }

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// Reads DD.MM.YYYY into its parts; false when it is not a real date.
bool SplitDisplayDate(std::string_view display, int& year, int& month, int& day) {
  if (display.size() != 10) return false;
  // The points are not checked, since the callers pass what YmdToDisplayDate built.
  const std::string_view dd = display.substr(0, 2), mm = display.substr(3, 2), yyyy = display.substr(6, 4);
  if (!AllDigits(dd) || !AllDigits(mm) || !AllDigits(yyyy)) return false;
  day = static_cast<int>(StrToIntDef(dd, 0));
  month = static_cast<int>(StrToIntDef(mm, 0));
  year = static_cast<int>(StrToIntDef(yyyy, 0));
  // The parts are already filled when the calendar check fails, so they count only on true.
  return year >= 1 && IsValidDate(year, month, day);
}

}  // namespace

std::string DateTextToYmd(std::string_view text) {
  std::string s(text);
  if (s.size() == 7 && IsDateSeparator(s[1]) && s[1] != ' ') s.insert(s.begin(), '0');
  if (s.size() == 8) {
    const std::string yy = s.substr(6, 2);
    long long year = 0;
    const bool numeric = TryStrToInt(yy, year) && AllDigits(yy);
    // A year that is not two digits gets "20" here and is refused later by the split.
    const std::string century = numeric && year > 70 ? "19" : "20";
    return century + yy + s.substr(3, 2) + s.substr(0, 2);
  }
  if (s.size() == 10) {
    // The separator places tell day-first from year-first: 2024-03-05 has them at 4 and 7 and
    // gives 20240305.
    if (IsDateSeparator(s[2]) && IsDateSeparator(s[5])) return s.substr(6, 4) + s.substr(3, 2) + s.substr(0, 2);
    if (IsDateSeparator(s[4]) && IsDateSeparator(s[7])) return s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2);
  }
  return {};
}

std::string YmdToDisplayDate(std::string_view ymd) {
  if (ymd.size() != 8) return {};
  std::string out;
  out.reserve(10);
  out.append(ymd.substr(6, 2)).append(".").append(ymd.substr(4, 2)).append(".").append(ymd.substr(0, 4));
  return out;
}

bool IsValidDateText(std::string_view text) {
  int year = 0, month = 0, day = 0;
  return SplitDisplayDate(YmdToDisplayDate(DateTextToYmd(text)), year, month, day);
}

bool NormalizeDateText(std::string_view text, std::string& display) {
  display = YmdToDisplayDate(DateTextToYmd(text));
  int year = 0, month = 0, day = 0;
  if (SplitDisplayDate(display, year, month, day)) return true;
  // An impossible date such as 31.02.2024 has a display form by now, which must not reach the
  // caller.
  display.clear();
  return false;
}

bool DateTextToDate(std::string_view text, TDateTime& date) {
  int year = 0, month = 0, day = 0;
  if (!SplitDisplayDate(YmdToDisplayDate(DateTextToYmd(text)), year, month, day)) return false;
  return TryEncodeDate(year, month, day, date);
}

}  // namespace ferian::docdates
