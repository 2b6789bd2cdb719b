// Short byte strings compared and copied in a few words without a library
// call: for the short texts compared over and over
// (box ids, kinds, table names, field values), where a call costs more than
// the comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace ferian {

// Whether n bytes at a and at b are alike: up to 32 by overlapping words or
// halves, in line.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n > 16 && n <= 32) {
    std::uint64_t a1, a2, a3, a4, b1, b2, b3, b4;
    std::memcpy(&a1, a, 8);
    std::memcpy(&b1, b, 8);
    std::memcpy(&a2, a + 8, 8);
    std::memcpy(&b2, b + 8, 8);
    std::memcpy(&a3, a + n - 16, 8);
    std::memcpy(&b3, b + n - 16, 8);
    std::memcpy(&a4, a + n - 8, 8);
    std::memcpy(&b4, b + n - 8, 8);
    return ((a1 ^ b1) | (a2 ^ b2) | (a3 ^ b3) | (a4 ^ b4)) == 0;
  }
  if (n >= 8 && n <= 16) {
    std::uint64_t a1, a2, b1, b2;
    std::memcpy(&a1, a, 8);
    std::memcpy(&b1, b, 8);
    std::memcpy(&a2, a + n - 8, 8);
    std::memcpy(&b2, b + n - 8, 8);
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
  }
  if (n >= 4 && n < 8) {
    std::uint32_t a1, a2, b1, b2;
    std::memcpy(&a1, a, 4);
    std::memcpy(&b1, b, 4);
    std::memcpy(&a2, a + n - 4, 4);
    std::memcpy(&b2, b + n - 4, 4);
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
  }
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  // (Longer: eight bytes at a time, the last eight overlapping.)
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    std::uint64_t a1, b1;
    std::memcpy(&a1, a + i, 8);
    std::memcpy(&b1, b + i, 8);
    differ |= a1 ^ b1;
  }
  std::uint64_t a2, b2;
  std::memcpy(&a2, a + n - 8, 8);
  std::memcpy(&b2, b + n - 8, 8);
  return (differ | (a2 ^ b2)) == 0;
}

// Two byte strings alike (their lengths and bytes).
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

// Copies n bytes, n at most sixteen, by two overlapping words or halves.
[[gnu::always_inline]] inline void CopyShortBytes(char* to, const char* from, std::size_t n) {
  if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    const char first = from[0], middle = from[n / 2], end = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = end;
  }
}

}  // namespace ferian
