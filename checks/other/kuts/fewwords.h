// A value against one of the card boxes' short lists of codes.
#pragma once

#include <cstdint>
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
  // Whether the list has the word of the one character (the lists are
  // mostly of such words: a type, a category, a first digit).
  bool HasOneCharWord(char c) const {
    const auto byte = static_cast<unsigned char>(c);
    return (oneChar_[byte >> 6] >> (byte & 63)) & 1;
  }

 private:
  TWordList list_;
  bool masks_ = false;
  std::uint64_t oneChar_[4] = {};  // the words of one character, by their byte
};

// Whether the value is in the list, as the list's HasMatch answers: a value
// of digits and capital Latin letters alone is compared with the list's
// words themselves when none of them is a mask; any other value, or a list
// with a mask, is asked of the list.
bool InFewWords(std::string_view value, const TFewWords& words);

}  // namespace ferian
