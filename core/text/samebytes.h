// Whether two byte strings are the same, a short one compared in a few
// words without a library call: for the texts compared per finding (box
// ids, kinds, table names), where a call costs more than the comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace ferian {

[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* const p = a.data();
  const char* const q = b.data();
  if (n >= 8 && n <= 16) {
    std::uint64_t p1, p2, q1, q2;
    std::memcpy(&p1, p, 8);
    std::memcpy(&p2, p + n - 8, 8);
    std::memcpy(&q1, q, 8);
    std::memcpy(&q2, q + n - 8, 8);
    return ((p1 ^ q1) | (p2 ^ q2)) == 0;
  }
  if (n >= 4 && n < 8) {
    std::uint32_t p1, p2, q1, q2;
    std::memcpy(&p1, p, 4);
    std::memcpy(&p2, p + n - 4, 4);
    std::memcpy(&q1, q, 4);
    std::memcpy(&q2, q + n - 4, 4);
    return ((p1 ^ q1) | (p2 ^ q2)) == 0;
  }
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != q[i]) return false;
    return true;
  }
  return std::memcmp(p, q, n) == 0;
}

}  // namespace ferian
