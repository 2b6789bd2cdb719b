// The crash report's last field read: a field's name noted over the one
// noted before, in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/text/samebytes.h"

namespace ferian {

namespace lastfield_detail {

// A name longer than sixteen bytes (no field's name is): assigned.
[[gnu::noinline]] inline void NoteLongName(std::string& last, const std::string& name) {
  last.assign(name);
}

}  // namespace lastfield_detail

// The last field's name. A name shorter than sixteen bytes (every table
// field's name) lies in the note's own room, a longer one in a text of its
// own. Reads as its name (View).
class TLastFieldName {
 public:
  std::string_view View() const { return size_ < kRoom ? std::string_view(room_, size_) : std::string_view(long_); }
  operator std::string_view() const { return View(); }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void assign(std::string_view name) {
    if (name.size() < kRoom) {
      std::memcpy(room_, name.data(), name.size());
    } else {
      long_.assign(name);
    }
    size_ = name.size();
  }
  TLastFieldName& operator=(std::string_view name) {
    assign(name);
    return *this;
  }
  // A field's name noted: a short name by one copy of sixteen bytes of its
  // text's room (a text of capacity 15 or more holds that many bytes from
  // its start) and its length; the bytes past the name are never read.
  [[gnu::always_inline]] void Note(const std::string& name) {
    const std::size_t n = name.size();
    if (n < kRoom && name.capacity() >= kRoom - 1) [[likely]] {
      std::memcpy(room_, name.data(), kRoom);
      size_ = n;
      return;
    }
    assign(name);
  }
  friend bool operator==(const TLastFieldName& a, std::string_view b) { return a.View() == b; }
  friend std::string operator+(std::string text, const TLastFieldName& name) {
    text.append(name.View());
    return text;
  }

 private:
  static constexpr std::size_t kRoom = 16;
  char room_[kRoom] = {};
  std::size_t size_ = 0;
  std::string long_;  // a name of kRoom bytes or more
};

// Notes name as the last field read.
[[gnu::always_inline]] inline void NoteLastFieldName(TLastFieldName& last, const std::string& name) {
  last.Note(name);
}

// The same over a text (a name kept as text, such as a reference's name
// restored in place). Most names are a few letters: a shorter one cuts the
// last one, a longer one gains its extra bytes one by one (in the text's
// room, which a name of a few letters fits: no call), and the name is
// copied over in place.
[[gnu::always_inline]] inline void NoteLastFieldName(std::string& last, const std::string& name) {
  const std::size_t n = name.size();
  if (n > 16) return lastfield_detail::NoteLongName(last, name);
  std::size_t had = last.size();
  if (n < had) last.erase(n);
  for (; had < n; ++had) last.push_back('\0');
  CopyShortBytes(last.data(), name.data(), n);
}

}  // namespace ferian
