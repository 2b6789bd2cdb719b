// The one key the checks compare box texts by where they search, count or
// look up reference rows.
#pragma once

#include <string>
#include <string_view>

#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

// A box's text as the searches, counts and reference rows of the checks
// compare it: trimmed, in capitals (Latin and Cyrillic). "ab123 " and "AB123"
// have one key; the key of a text holding "*" or "?" is that text, no mask.
inline std::string SearchKey(std::string_view text) { return AnsiUpperCase(TrimmedView(text)); }

// Whether two texts have one SearchKey.
inline bool SameSearchKey(std::string_view a, std::string_view b) {
  return AnsiSameText(TrimmedView(a), TrimmedView(b));
}

}  // namespace ferian
