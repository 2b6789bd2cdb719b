#include "core/dbf/dbfvalues.h"

#include <algorithm>

#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian::dbfvalues {

namespace {

// A plain decimal text: an optional minus, digits, optionally a point and
// more digits. Its parts without the sign and the point.
bool SplitPlainDecimal(std::string_view t, bool& negative, std::string_view& intPart,
                       std::string_view& fraction) {
  std::size_t i = 0;
  negative = i < t.size() && t[i] == '-';
  if (negative) ++i;
  const std::size_t intStart = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  intPart = t.substr(intStart, i - intStart);
  fraction = {};
  if (i < t.size() && t[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    fraction = t.substr(fracStart, i - fracStart);
  }
  return i == t.size() && !(intPart.empty() && fraction.empty());
}

// Digits after the leading zeros: what a double could not keep beyond 15.
std::size_t SignificantDigits(std::string_view intPart, std::string_view fraction) {
  std::string digits(intPart);
  digits.append(fraction);
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? 0 : digits.size() - first;
}

// Rounds half up on the digits themselves, for numbers longer than a double
// holds: 9007199254740993 stays 9007199254740993.
std::string RoundDigitsHalfUp(bool negative, std::string_view intPart, std::string_view fraction,
                              int decimals) {
  std::size_t lead = 0;
  while (lead + 1 < intPart.size() && intPart[lead] == '0') ++lead;
  std::string text = intPart.empty() ? std::string("0") : std::string(intPart.substr(lead));
  const auto keep = static_cast<std::size_t>(decimals);
  const bool up = fraction.size() > keep && fraction[keep] >= '5';
  std::string kept(fraction.substr(0, std::min(keep, fraction.size())));
  kept.resize(keep, '0');
  if (decimals > 0) text += "." + kept;
  if (up) {
    int k = static_cast<int>(text.size()) - 1;
    for (; k >= 0; --k) {
      char& digit = text[static_cast<std::size_t>(k)];
      if (digit == '.') continue;
      if (digit != '9') {
        ++digit;
        break;
      }
      digit = '0';
    }
    if (k < 0) text.insert(0, "1");
  }
  return negative ? "-" + text : text;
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
  bool negative = false;
  std::string_view intPart, fraction;
  if (SplitPlainDecimal(trimmed, negative, intPart, fraction) &&
      SignificantDigits(intPart, fraction) > 15)
    return RoundDigitsHalfUp(negative, intPart, fraction, decimals);
  std::string value(trimmed);
  ferian::RoundValueText(value, TRoundMode::HalfUp, decimals);
  return value;
}

}  // namespace ferian::dbfvalues
