// A value against one of the card boxes' short lists of codes.
#pragma once

#include <string_view>

#include "core/text/listmatch.h"

namespace ferian {

// Whether the value is in the list (split at blanks, commas and
// semicolons), as the list's HasMatch answers: a value of digits and
// capital Latin letters alone is compared with the list's words themselves
// when none of them is a mask; any other value, or a list with a mask, is
// asked of the list.
bool InFewWords(std::string_view value, const TWordList& list);

}  // namespace ferian
