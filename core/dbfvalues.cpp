/*
 * Rounds number texts digit by digit and rearranges date texts by character position. A number
 * already in rounded form comes straight back; any other is parsed to a double, printed with 20
 * decimals and cut at the wanted digit. Dates pass through YYYYMMDD, whose text order is calendar
 * order, before they are checked or compared. Unreadable input gives 0 or an empty text, not an
 * error.
 */
#include "core/dbfvalues.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/datetime.h"
#include "core/text.h"

namespace ferian::dbfvalues {

namespace {

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

// The reader with '.' as the decimal separator: the whole text must be a number.
bool ReadNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  // Checked before strtod, which would otherwise also take leading spaces, hexadecimal, "inf" and
  // "nan".
  for (char c : text)
    if (!IsNumberChar(c)) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // Leftover characters, as in "1-2", and overflow to infinity, as with 1e999, both make the text
  // unreadable.
  return end == text.c_str() + text.size() && std::isfinite(value);
}

// A text already in the form the rounding would write: an optional minus, no
// leading zeros, exactly `decimals` digits after the point, few enough digits
// for a double to hold them exactly. Rounding gives it back unchanged.
bool IsRoundedForm(std::string_view t, int decimals) {
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  const std::size_t intStart = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  const std::size_t intDigits = i - intStart;
  if (intDigits == 0 || (intDigits > 1 && t[intStart] == '0')) return false;
  std::size_t fracDigits = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    const std::size_t fracStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    fracDigits = i - fracStart;
    if (fracDigits == 0) return false;
  }
  // With decimals 2, "12.30" passes, while "12.3" and "012.30" go through the rounding.
  return i == t.size() && static_cast<int>(fracDigits) == decimals && intDigits + fracDigits <= 15;
}

std::string Fixed(double value, int decimals) {
  // The largest double has 309 digits before the point; with sign, point and 20 decimals that is
  // 331 characters.
  char buf[400];
  std::snprintf(buf, sizeof(buf), "%.*f", decimals, value);
  return buf;
}

}  // namespace

double TextToFloat(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return 0;
  double value = 0;
  if (ReadNumber(t, value)) return value;
  const std::size_t dot = t.find('.');
  if (dot != std::string::npos) {
    t[dot] = ',';
  } else {
    // A comma is tried as the separator only when the text has no point: "1,5" reads as 1.5,
    // "1.234,5" gives 0.
    const std::size_t comma = t.find(',');
    if (comma == std::string::npos) return 0;
    t[comma] = '.';
  }
  return ReadNumber(t, value) ? value : 0;
}

std::string RoundValueText(std::string_view text, int decimals) {
  if (decimals < 0) decimals = 0;
  const std::string trimmed = Trim(text);
  if (IsRoundedForm(trimmed, decimals)) return trimmed;
  const double value = TextToFloat(trimmed);
  if (!std::isfinite(value)) return "";
  std::string s = Trim(Fixed(value, 20));
  const bool negative = !s.empty() && s[0] == '-';
  // The sign is set aside so that halves round away from zero: -2.5 to 0 decimals gives -3.
  if (negative) s.erase(0, 1);
  // Positions as the rounding rule counts them: 1-based.
  const std::size_t p = s.find('.') + 1;
  // p is the place of the point and i that of the first dropped digit. For 12.345 to 2 decimals p
  // is 3 and i is 6, the 5, so 12.34 goes up to 12.35.
  const std::size_t i = p + static_cast<std::size_t>(decimals) + 1;
  bool roundUp = false;
  if (i <= s.size()) {
    const char dropped = s[i - 1];
    // A dropped 4 followed by five or more nines counts as a 5. The text 1.005 is held as
    // 1.00499999999999989..., and to 2 decimals still gives 1.01.
    if (dropped == '4') {
      std::size_t j = i + 1;
      while (j < s.size() && s[j - 1] == '9') ++j;
      roundUp = (j - i > 5) || (j > 17);
    } else {
      roundUp = dropped >= '5';
    }
  }
  std::string cut = s.substr(0, std::min(s.size(), p + static_cast<std::size_t>(decimals)));
  const std::size_t have = cut.size() - p;
  if (have < static_cast<std::size_t>(decimals)) cut.append(decimals - have, '0');
  // Adding one unit of the last place lets the carry run through: 9.995 is cut to 9.99 and becomes
  // 10.00.
  if (roundUp) cut = Fixed(std::strtod(cut.c_str(), nullptr) + std::pow(10.0, -decimals), decimals);
  // With 0 decimals the cut ends in the point, as in "2.", which must go.
  if (!cut.empty() && cut.back() == '.') cut.pop_back();
  return negative ? "-" + cut : cut;
}

std::string YmdToDisplayDate(std::string_view ymd) {
  if (ymd.size() != 8) return "";
  std::string out;
  out.reserve(10);
  out.append(ymd.substr(6, 2)).append(1, '.').append(ymd.substr(4, 2)).append(1, '.');
  out.append(ymd.substr(0, 4));
  return out;
}

std::string DateTextToYmd(std::string_view text) {
  auto isSep = [](char c) { return c == ' ' || c == '-' || c == '.' || c == '/'; };
  std::string t(text);
  if (t.size() == 7 && (t[1] == '-' || t[1] == '.' || t[1] == '/')) t.insert(0, 1, '0');
  if (t.size() == 8) {
    const std::string yy = t.substr(6, 2);
    const long long year = StrToIntDef(yy, -1);
    // 71 gives 1971 and 70 gives 2070; a year that is no number falls to -1 and so to "20".
    const std::string century = (year > 70) ? "19" : "20";
    return century + yy + t.substr(3, 2) + t.substr(0, 2);
  }
  if (t.size() == 10) {
    if (isSep(t[2]) && isSep(t[5])) return t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2);
    if (isSep(t[4]) && isSep(t[7])) return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
  }
  return "";
}

bool IsValidDateText(std::string_view text) {
  const std::string ymd = DateTextToYmd(text);
  if (ymd.size() != 8) return false;
  // DateTextToYmd moves characters without checking that they are digits, so letters can still
  // arrive here.
  for (char c : ymd)
    if (c < '0' || c > '9') return false;
  const int year = static_cast<int>(StrToIntDef(ymd.substr(0, 4), 0));
  const int month = static_cast<int>(StrToIntDef(ymd.substr(4, 2), 0));
  const int day = static_cast<int>(StrToIntDef(ymd.substr(6, 2), 0));
  return year >= 1 && IsValidDate(year, month, day);
}

bool CompareDateTexts(std::string_view a, std::string_view b, bool notAfter) {
  // An unreadable date becomes an empty text, which sorts before every YYYYMMDD; two unreadable
  // ones compare as equal, true in both directions.
  const std::string ya = DateTextToYmd(a);
  const std::string yb = DateTextToYmd(b);
  return notAfter ? ya <= yb : ya >= yb;
}

}  // namespace ferian::dbfvalues
