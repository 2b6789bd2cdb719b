#pragma once
// Text routines that form no string: hot paths (recording a finding, looking
// up a box label or a field by name) call them per question.
#include <cstddef>
#include <string_view>

namespace ferian {

// Trim (text.h) without a copy: the view without leading and trailing
// blanks and control characters.
std::string_view TrimmedView(std::string_view s);

// Where upperSub (upper case) lies in AnsiUpperCase(text) from position
// from on, without forming the upper-cased text; npos when it does not.
std::size_t FindUpperCased(std::string_view text, std::string_view upperSub, std::size_t from = 0);

// A hash and an equality of names without regard to case (AnsiUpperCase
// folding), for hashed tables looked up by a name in any case without
// upper-casing it first.
struct TUpperCasedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept;
};
struct TUpperCasedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// A hash of texts by their exact bytes, eight at a time, that looks up a
// std::string key by a std::string_view without a copy.
struct TExactTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept;
};

}  // namespace ferian
