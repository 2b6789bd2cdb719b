/*
 * Converts text between UTF-8 and UTF-16 and looks up the upper- or lower-case form of single
 * UTF-16 units. Both case tables live in one static object, so the first call to either table
 * getter fills both. The conversions work one code point at a time and put U+FFFD where the input
 * cannot be decoded, instead of reporting an error. Comparison without regard to case decodes both
 * texts, folds each unit through the lower-case table and compares the results.
 */
#include "db/sqlite/casetables.h"

#include <array>

namespace ferian {

namespace {

// Every unit starts out mapped to itself and the pair lists then overwrite the units that change,
// so a lookup needs no special case for digits or signs.
struct TCaseTables {
  std::array<char16_t, 65536> upper{};
  std::array<char16_t, 65536> lower{};
  TCaseTables() {
    // The counter is wider than char16_t, which would wrap from 65535 to 0 and never end the loop.
    for (unsigned u = 0; u < 65536; ++u) {
      upper[u] = static_cast<char16_t>(u);
      lower[u] = static_cast<char16_t>(u);
    }
    for (unsigned i = 0; i < detail::kUpperPairsCount; ++i)
      upper[detail::kUpperPairs[i].from] = detail::kUpperPairs[i].to;
    for (unsigned i = 0; i < detail::kLowerPairsCount; ++i)
      lower[detail::kLowerPairs[i].from] = detail::kLowerPairs[i].to;
  }
};

const TCaseTables& Tables() {
  static const TCaseTables tables;  // built once, thread-safe
  return tables;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 becomes 0xF600 here; its upper ten bits 0x3D give 0xD83D and its lower ten bits
    // 0x200 give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

const char16_t* UpperTable() { return Tables().upper.data(); }
const char16_t* LowerTable() { return Tables().lower.data(); }

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // One unit per input byte is enough: even a four-byte sequence gives only two units.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    // the announced continuation bytes must all be there
    bool ok = i + static_cast<std::size_t>(extra) < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\xFFFD');
      // Only one byte is skipped, so a good character after a broken lead byte survives: D1 41
      // gives U+FFFD and then A.
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i += 1 + extra;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // The reverse of AppendUtf16: 0xD83D 0xDE00 gives 0xF600 + 0x10000 = U+1F600.
      cp = (((cp & 0x3FF) << 10) | (units[i + 1] & 0x3FF)) + 0x10000;
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u16string FoldedUtf16(std::string_view utf8) {
  std::u16string units = Utf8ToUtf16(utf8);
  const char16_t* lower = LowerTable();
  for (auto& u : units) u = lower[u];
  return units;
}

bool SameTextUtf8(std::string_view a, std::string_view b) { return FoldedUtf16(a) == FoldedUtf16(b); }

}  // namespace ferian
