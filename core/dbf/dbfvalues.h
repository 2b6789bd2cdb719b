// The number form of DBF values as they are read and written: rounded half up
// to the field's decimals by the shared rounding (core/numdates.h), with a
// short cut for the numbers that are stored already rounded, which most are.
// Dates and the other number readings use core/numdates.h directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferian::dbfvalues {

// The number in the text rounded half up to the decimals (floating-point noise
// such as 12.3449999 repaired), written back in fixed notation.
std::string RoundValueText(std::string_view text, int decimals);
// Whether a trimmed text is already in the form RoundValueText writes (then it
// comes back unchanged): an optional minus, no leading zeros, exactly
// `decimals` digits after the point, few enough digits for a double to hold
// them exactly. (Inline: every number field read asks it.)
[[gnu::always_inline]] inline bool IsRoundedForm(std::string_view t, int decimals) {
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

}  // namespace ferian::dbfvalues
