// A value against one of the card boxes' short lists of codes.
#pragma once

#include <string_view>

#include "core/text/listmatch.h"

namespace ferian {

// A short list of codes, split at blanks, commas and semicolons, with
// whether a word of it is a mask (known once, when the list is split).
class TFewWords {
 public:
  explicit TFewWords(std::string_view list);
  const TWordList& List() const { return list_; }
  bool HasMasks() const { return masks_; }

 private:
  TWordList list_;
  bool masks_ = false;
};

// Whether the value is in the list, as the list's HasMatch answers: a value
// of digits and capital Latin letters alone is compared with the list's
// words themselves when none of them is a mask; any other value, or a list
// with a mask, is asked of the list.
bool InFewWords(std::string_view value, const TFewWords& words);

}  // namespace ferian
