#include "core/dbf/dbfvalues.h"

#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian::dbfvalues {

namespace {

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
  return i == t.size() && static_cast<int>(fracDigits) == decimals && intDigits + fracDigits <= 15;
}

}  // namespace

std::string RoundValueText(std::string_view text, int decimals) {
  if (decimals < 0) decimals = 0;
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  const std::string_view trimmed = text.substr(b, e - b);
  // Most stored numbers are already in the rounded form: no float round trip for them.
  if (IsRoundedForm(trimmed, decimals)) return std::string(trimmed);
  std::string value(trimmed);
  ferian::RoundValueText(value, TRoundMode::HalfUp, decimals);
  return value;
}

}  // namespace ferian::dbfvalues
