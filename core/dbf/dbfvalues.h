// The number form of DBF values as they are read and written: rounded half up
// to the field's decimals by the shared rounding (core/numdates.h), with a
// short cut for the numbers that are stored already rounded, which most are.
// Dates and the other number readings use core/numdates.h directly.
#pragma once

#include <string>
#include <string_view>

namespace ferian::dbfvalues {

// The number in the text rounded half up to the decimals (floating-point noise
// such as 12.3449999 repaired), written back in fixed notation.
std::string RoundValueText(std::string_view text, int decimals);
// Whether a trimmed text is already in the form RoundValueText writes (then it
// comes back unchanged).
bool IsRoundedForm(std::string_view trimmed, int decimals);

}  // namespace ferian::dbfvalues
