#include "core/text/text.h"
#include "core/text/textview.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

namespace ferian {

namespace {

struct CaseTables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  std::array<bool, 256> cyrillic{};
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t{};
  for (int i = 0; i < 256; ++i) {
    t.upper[i] = static_cast<unsigned char>(i);
    t.lower[i] = static_cast<unsigned char>(i);
  }
  auto pair = [&t](int up, int lo) {
    t.upper[lo] = static_cast<unsigned char>(up);
    t.lower[up] = static_cast<unsigned char>(lo);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
  for (int c = 0xC0; c <= 0xDF; ++c) {
    pair(c, c + 32);
    t.cyrillic[c] = true;
    t.cyrillic[c + 32] = true;
  }
  pair(0xA8, 0xB8);  // Ё ё
  t.cyrillic[0xA8] = true;
  t.cyrillic[0xB8] = true;
  // The other Cyrillic letters of the code page, as Windows folds them.
  pair(0x80, 0x90);  // Ђ ђ
  pair(0x81, 0x83);  // Ѓ ѓ
  pair(0x8A, 0x9A);  // Љ љ
  pair(0x8C, 0x9C);  // Њ њ
  pair(0x8D, 0x9D);  // Ќ ќ
  pair(0x8E, 0x9E);  // Ћ ћ
  pair(0x8F, 0x9F);  // Џ џ
  pair(0xA1, 0xA2);  // Ў ў
  pair(0xA3, 0xBC);  // Ј ј
  pair(0xA5, 0xB4);  // Ґ ґ
  pair(0xAA, 0xBA);  // Є є
  pair(0xAF, 0xBF);  // Ї ї
  pair(0xB2, 0xB3);  // І і
  pair(0xBD, 0xBE);  // Ѕ ѕ
  return t;
}

constexpr CaseTables kCase = MakeCaseTables();

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

}  // namespace

// ---- code pages -----------------------------------------------------------

char CodePointToWin1251(char32_t cp) {
  const int b = detail::CodePointTo1251(cp);
  return b < 0 ? '?' : static_cast<char>(b);
}

char32_t Win1251ToCodePoint(unsigned char byte) {
  if (byte < 0x80) return byte;
  const char32_t cp = detail::kCp1251High[byte - 0x80];
  return cp == 0 ? U'?' : cp;
}

namespace {

// UTF-8 to Windows-1251, every byte written passed through the table (the
// identity, or the upper case). Every character takes at least one byte of
// UTF-8 and gives one byte, so the output may overwrite the input it has read
// (out == in converts in place). Returns the output length.
std::size_t Utf8ToWin1251Mapped(const char* in, std::size_t n, char* out, const unsigned char* table) {
  char* w = out;
  std::size_t i = 0;
  if (n >= 3 && U(in[0]) == 0xEF && U(in[1]) == 0xBB && U(in[2]) == 0xBF) i = 3;
  while (i < n) {
    // Runs of ASCII (the markup of a document, most of its bytes) eight at a
    // time: the bytes are taken into a room of their own first, since the
    // output may overwrite the input.
    while (i + 8 <= n) {
      unsigned char bytes[8];
      std::memcpy(bytes, in + i, 8);
      std::uint64_t word = 0;
      std::memcpy(&word, bytes, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      for (int k = 0; k < 8; ++k) w[k] = static_cast<char>(table[bytes[k]]);
      w += 8;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b0 = U(in[i]);
    if (b0 < 0x80) {
      *w++ = static_cast<char>(table[b0]);
      ++i;
      continue;
    }
    // Two bytes, as every Cyrillic letter takes.
    if ((b0 & 0xE0) == 0xC0 && i + 1 < n && (U(in[i + 1]) & 0xC0) == 0x80) {
      const auto cp = static_cast<char32_t>(((b0 & 0x1F) << 6) | (U(in[i + 1]) & 0x3F));
      *w++ = static_cast<char>(table[U(CodePointToWin1251(cp))]);
      i += 2;
      continue;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      cp = b0 & 0x07;
    } else {
      *w++ = static_cast<char>(table[U('?')]);
      ++i;
      continue;
    }
    bool ok = (i + extra) < n;
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const unsigned char bk = U(in[i + k]);
      if ((bk & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (bk & 0x3F);
    }
    if (!ok) {
      *w++ = static_cast<char>(table[U('?')]);
      ++i;
      continue;
    }
    *w++ = static_cast<char>(table[U(CodePointToWin1251(cp))]);
    i += extra + 1;
  }
  return static_cast<std::size_t>(w - out);
}

constexpr auto kIdentity = [] {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  return t;
}();

}  // namespace

std::string Utf8ToWin1251(std::string_view utf8) {
  std::string out(utf8);
  out.resize(Utf8ToWin1251Mapped(out.data(), out.size(), out.data(), kIdentity.data()));
  return out;
}

void Utf8ToWin1251UpperInPlace(std::string& text) {
  text.resize(Utf8ToWin1251Mapped(text.data(), text.size(), text.data(), kCase.upper.data()));
}

std::string Win1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    const char32_t cp = Win1251ToCodePoint(U(ch));
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const unsigned char b0 = U(bytes[i]);
    std::size_t extra;
    if (b0 < 0x80) extra = 0;
    else if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2) extra = 1;
    else if ((b0 & 0xF0) == 0xE0) extra = 2;
    else if ((b0 & 0xF8) == 0xF0 && b0 <= 0xF4) extra = 3;
    else return false;
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((U(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

namespace {

// The characters outside the letters that code pages 866 and 1251 share:
// Є є Ї ї Ў ў ° · ¤ (866 byte, 1251 byte).
constexpr unsigned char kSharedSigns[][2] = {
    {0xF2, 0xAA}, {0xF3, 0xBA}, {0xF4, 0xAF}, {0xF5, 0xBF}, {0xF6, 0xA1},
    {0xF7, 0xA2}, {0xF8, 0xB0}, {0xFA, 0xB7}, {0xFD, 0xA4},
};

struct TOemTables {
  unsigned char toAnsi[256];
  unsigned char toOem[256];
};

TOemTables MakeOemTables() {
  TOemTables t{};
  for (int b = 0; b < 256; ++b) {
    t.toAnsi[b] = static_cast<unsigned char>(b);
    t.toOem[b] = static_cast<unsigned char>(b);
  }
  for (int b = 128; b <= 175; ++b) t.toAnsi[b] = static_cast<unsigned char>(b + 64);  // А..п
  for (int b = 224; b <= 239; ++b) t.toAnsi[b] = static_cast<unsigned char>(b + 16);  // р..я
  t.toAnsi[240] = 168;  // Ё
  t.toAnsi[241] = 184;  // ё
  t.toAnsi[252] = 185;  // №
  t.toAnsi[255] = ' ';  // the DOS no-break space
  for (int b = 192; b <= 239; ++b) t.toOem[b] = static_cast<unsigned char>(b - 64);
  for (int b = 240; b <= 255; ++b) t.toOem[b] = static_cast<unsigned char>(b - 16);
  t.toOem[160] = ' ';
  t.toOem[185] = 252;
  // Ё and ё keep their bytes on the way to 866.
  for (const auto& pair : kSharedSigns) {
    t.toAnsi[pair[0]] = pair[1];
    t.toOem[pair[1]] = pair[0];
  }
  return t;
}

const TOemTables& OemTables() {
  static const TOemTables tables = MakeOemTables();
  return tables;
}

std::string Translate(std::string_view text, const unsigned char (&table)[256]) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(table[U(ch)]);
  return out;
}

}  // namespace

std::string OemToAnsiText(std::string_view text) { return Translate(text, OemTables().toAnsi); }

std::string AnsiToOemText(std::string_view text) { return Translate(text, OemTables().toOem); }

void OemToAnsiInPlace(std::string& text) {
  const unsigned char(&table)[256] = OemTables().toAnsi;
  for (char& ch : text) ch = static_cast<char>(table[U(ch)]);
}

// ---- case -----------------------------------------------------------------

char UpCaseChar(char c) { return static_cast<char>(kCase.upper[U(c)]); }
char LoCaseChar(char c) { return static_cast<char>(kCase.lower[U(c)]); }
bool IsLatinLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsCyrillicLetter(char c) { return kCase.cyrillic[U(c)]; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

namespace {

// Upper-cases text in place: eight characters at a time while they are all
// Latin (the letters 'a' to 'z' lose 0x20 together), the case table for the
// rest.
// Every byte below 0x80, so the sums stay within their bytes: the high bit
// of each marks a byte from 'a' on, and one beyond 'z'.
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
inline std::uint64_t UpperLatinWord(std::uint64_t w) {
  const std::uint64_t fromA = w + 0x1F1F1F1F1F1F1F1FULL;
  const std::uint64_t beyondZ = w + 0x0505050505050505ULL;
  return w - ((fromA & ~beyondZ & kHigh) >> 2);
}

void UpperCaseBytes(char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((w & kHigh) == 0) {
      w = UpperLatinWord(w);
      std::memcpy(p + i, &w, 8);
    } else {
      for (std::size_t k = i; k < i + 8; ++k) p[k] = static_cast<char>(kCase.upper[U(p[k])]);
    }
  }
  // The rest of a text of eight characters or more as the last eight of it,
  // when they are all Latin: those upper-cased already stay as they are.
  if (i < n && n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    if ((w & kHigh) == 0) {
      w = UpperLatinWord(w);
      std::memcpy(p + n - 8, &w, 8);
      return;
    }
  }
  for (; i < n; ++i) p[i] = static_cast<char>(kCase.upper[U(p[i])]);
}

}  // namespace

std::string AnsiUpperCase(std::string_view text) {
  std::string out(text);
  UpperCaseBytes(out.data(), out.size());
  return out;
}

void AnsiUpperCaseInPlace(std::string& text) { UpperCaseBytes(text.data(), text.size()); }

std::size_t TUpperCasedHash::operator()(std::string_view s) const noexcept {
  // The length and the upper-cased bytes of the first 8 and the last 16
  // characters, mixed eight bytes at a time: long names of one document
  // share their beginnings and differ at their ends, and the equality
  // settles the rest.
  const auto word = [](const char* p, std::size_t n) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{kCase.upper[U(p[i])]} << (8 * i);
    return w;
  };
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
  const auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 29;
  };
  if (s.size() <= 24) {
    for (std::size_t i = 0; i < s.size(); i += 8) mix(word(s.data() + i, std::min<std::size_t>(8, s.size() - i)));
  } else {
    mix(word(s.data(), 8));
    mix(word(s.data() + s.size() - 16, 8));
    mix(word(s.data() + s.size() - 8, 8));
  }
  return static_cast<std::size_t>(h);
}

bool TUpperCasedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (kCase.upper[U(a[i])] != kCase.upper[U(b[i])]) return false;
  return true;
}

std::size_t FindUpperCased(std::string_view text, std::string_view upperSub, std::size_t from) {
  if (upperSub.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (text.size() < upperSub.size()) return std::string_view::npos;
  const unsigned char first = U(upperSub[0]);
  for (std::size_t i = from; i + upperSub.size() <= text.size(); ++i) {
    if (kCase.upper[U(text[i])] != first) continue;
    std::size_t k = 1;
    while (k < upperSub.size() && kCase.upper[U(text[i + k])] == U(upperSub[k])) ++k;
    if (k == upperSub.size()) return i;
  }
  return std::string_view::npos;
}

std::string AnsiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(kCase.lower[U(ch)]);
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return out;
}

namespace {
template <typename Fold>
int CompareFolded(std::string_view a, std::string_view b, Fold fold) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = fold(U(a[i]));
    const int cb = fold(U(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
int FoldLatin(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int FoldAnsi(unsigned char c) { return kCase.upper[c]; }
}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareFolded(a, b, FoldLatin) == 0;
}
bool AnsiSameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareFolded(a, b, FoldAnsi) == 0;
}
int CompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, FoldLatin); }
int AnsiCompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, FoldAnsi); }
int CompareStr(std::string_view a, std::string_view b) {
  return CompareFolded(a, b, [](unsigned char c) { return static_cast<int>(c); });
}

// ---- Delphi-style helpers -------------------------------------------------

std::string Copy(std::string_view s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return {};
  const std::size_t start = static_cast<std::size_t>(index - 1);
  return std::string(s.substr(start, static_cast<std::size_t>(count)));
}

int Pos(std::string_view sub, std::string_view s) { return PosEx(sub, s, 1); }

int PosEx(std::string_view sub, std::string_view s, int offset) {
  if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
  const std::size_t at = s.find(sub, static_cast<std::size_t>(offset - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string_view TrimmedView(std::string_view s) { return TrimmedViewInLine(s); }

std::string Trim(std::string_view s) { return std::string(TrimmedView(s)); }

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && U(s[b]) <= 32) ++b;
  return std::string(s.substr(b));
}

std::string_view TrimmedRightView(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && U(s[e - 1]) <= 32) --e;
  return s.substr(0, e);
}

std::string TrimRight(std::string_view s) { return std::string(TrimmedRightView(s)); }

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}
bool EndsText(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && AnsiSameText(s.substr(s.size() - suffix.size()), suffix);
}
bool StartsStr(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          ReplaceFlags flags) {
  if (from.empty()) return std::string(s);
  const bool all = flags == ReplaceFlags::All || flags == ReplaceFlags::AllIgnoreCase;
  const bool icase = flags == ReplaceFlags::IgnoreCase || flags == ReplaceFlags::AllIgnoreCase;
  const std::string hay = icase ? AnsiUpperCase(s) : std::string(s);
  const std::string needle = icase ? AnsiUpperCase(from) : std::string(from);
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos <= s.size()) {
    const std::size_t at = hay.find(needle, pos);
    if (at == std::string::npos) break;
    out.append(s.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
    if (!all) break;
  }
  if (pos <= s.size()) out.append(s.substr(pos));
  return out;
}

std::string IntToStr(long long value) { return std::to_string(value); }

bool TryStrToInt(std::string_view s, long long& value) {
  if (s.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  unsigned long long acc = 0;
  const unsigned long long limit = 9223372036854775807ULL + (neg ? 1ULL : 0ULL);
  for (; i < s.size(); ++i) {
    if (!IsDigitChar(s[i])) return false;
    const auto digit = static_cast<unsigned>(s[i] - '0');
    // Tested before the step, so that no multiplication wraps around.
    if (acc > (limit - digit) / 10) return false;
    acc = acc * 10 + digit;
  }
  value = neg ? static_cast<long long>(0 - acc) : static_cast<long long>(acc);
  return true;
}

long long StrToIntDef(std::string_view s, long long def) {
  long long v = 0;
  return TryStrToInt(s, v) ? v : def;
}

bool TryStrToFloat(std::string_view s, double& value) {
  const std::string t = Trim(s);
  if (t.empty() || t.size() > 64) return false;
  char buf[72];
  std::size_t n = 0;
  for (char ch : t) {
    if (ch == ',') ch = '.';
    const bool allowed = IsDigitChar(ch) || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E';
    if (!allowed) return false;
    buf[n++] = ch;
  }
  buf[n] = '\0';
  // from_chars reads a point whatever the C locale says (a window toolkit may
  // have switched the process to a locale with a decimal comma).
  const char* first = buf;
  if (*first == '+') {  // from_chars takes no plus sign
    ++first;
    if (*first == '+' || *first == '-') return false;
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(first, buf + n, v);
  if (end != buf + n || ec != std::errc() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloatDef(std::string_view s, double def) {
  double v = 0;
  return TryStrToFloat(s, v) ? v : def;
}

std::vector<std::string> SplitText(std::string_view s, std::string_view delims) {
  std::vector<std::string> items;
  if (delims.size() == 1) {
    // One delimiter: memchr from one to the next.
    std::size_t start = 0;
    for (;;) {
      const void* hit = start < s.size() ? std::memchr(s.data() + start, delims[0], s.size() - start) : nullptr;
      const std::size_t end = hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
      items.emplace_back(s.substr(start, end - start));
      if (hit == nullptr) return items;
      start = end + 1;
    }
  }
  // Several: a table of them (asking delims.find per character costs a
  // library call each).
  std::array<bool, 256> isDelim{};
  for (const char d : delims) isDelim[U(d)] = true;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (isDelim[U(s[i])]) {
      items.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  items.emplace_back(s.substr(start));
  return items;
}

std::string JoinText(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(sep);
    out.append(items[i]);
  }
  return out;
}

std::size_t TExactTextHash::operator()(std::string_view s) const noexcept {
  const auto word = [](const char* p, std::size_t n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    return w;
  };
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
  const auto mix = [&h](std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 29;
  };
  for (std::size_t i = 0; i < s.size(); i += 8) mix(word(s.data() + i, std::min<std::size_t>(8, s.size() - i)));
  return static_cast<std::size_t>(h);
}

}  // namespace ferian
