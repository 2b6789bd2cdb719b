// The crash report's last field read: a field's name noted over the one
// noted before, in place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ferian {

namespace lastfield_detail {

// Copies n bytes, n at most sixteen, by two overlapping words or halves.
[[gnu::always_inline]] inline void CopyShort(char* to, const char* from, std::size_t n) {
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

// A name longer than sixteen bytes (no field's name is): assigned.
[[gnu::noinline]] inline void NoteLongName(std::string& last, const std::string& name) {
  last.assign(name);
}

}  // namespace lastfield_detail

// Notes name as the last field read. Most names are a few letters: a shorter
// one cuts the last one, a longer one gains its extra bytes one by one (in
// the text's room, which a name of a few letters fits: no call), and the
// name is copied over in place.
[[gnu::always_inline]] inline void NoteLastFieldName(std::string& last, const std::string& name) {
  const std::size_t n = name.size();
  if (n > 16) return lastfield_detail::NoteLongName(last, name);
  std::size_t had = last.size();
  if (n < had) last.erase(n);
  for (; had < n; ++had) last.push_back('\0');
  lastfield_detail::CopyShort(last.data(), name.data(), n);
}

}  // namespace ferian
