#pragma once
// Text routines that form no string: hot paths (recording a finding, looking
// up a box label or a field by name) call them per question.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ferian {

// Trim (text.h) without a copy: the view without leading and trailing
// blanks and control characters.
std::string_view TrimmedView(std::string_view s);
// TrimRight (text.h) without a copy.
std::string_view TrimmedRightView(std::string_view s);

// TrimmedView in line, eight bytes at a time, for the reads of stored
// fields (padded with blanks; a value usually starts at its first byte).
[[gnu::always_inline]] inline std::string_view TrimmedViewInLine(std::string_view s) {
  // The high bit of each byte of w above 32: the bytes that trimming keeps.
  const auto kept = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return (((w & 0x7F7F7F7F7F7F7F7Full) + 0x5F5F5F5F5F5F5F5Full) | w) & 0x8080808080808080ull;
  };
  const char* p = s.data();
  std::size_t e = s.size();
  for (;;) {
    if (e < 8) {
      while (e > 0 && static_cast<unsigned char>(p[e - 1]) <= 32) --e;
      break;
    }
    if (const std::uint64_t bytes = kept(p + e - 8)) {
      e = e - 8 + static_cast<std::size_t>(63 - std::countl_zero(bytes)) / 8 + 1;
      break;
    }
    e -= 8;
  }
  std::size_t b = 0;
  if (e > 0 && static_cast<unsigned char>(p[0]) <= 32) {
    for (;;) {
      if (b + 8 > e) {
        while (b < e && static_cast<unsigned char>(p[b]) <= 32) ++b;
        break;
      }
      if (const std::uint64_t bytes = kept(p + b)) {
        b += static_cast<std::size_t>(std::countr_zero(bytes)) / 8;
        break;
      }
      b += 8;
    }
  }
  return {p + b, e - b};
}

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
