#include "db/sqlite/sqliteext.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "db/sqlite/casetables.h"
#include "db/sqlite/sqliteapi.h"

namespace ferian {

namespace {

// ---- reading and producing UTF-16 values ----------------------------------

std::u16string_view Units(const void* data, int bytes) {
  // An empty view stands for a missing value as well as for an empty text; callers that must tell
  // NULL apart check IsNull first.
  if (!data || bytes <= 0) return {};
  return {static_cast<const char16_t*>(data), static_cast<std::size_t>(bytes) / 2};
}

std::u16string_view TextArg(sqlite3_value* v) {
  // The text is fetched before its size, because this call may convert the value and the byte
  // count has to describe the converted form. The view points into the engine's memory and lasts
  // only until the value is converted again or the callback returns.
  const void* data = sqlite3_value_text16le(v);
  return Units(data, sqlite3_value_bytes16(v));
}

bool IsNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// Hands a text to the engine in memory of its own, freed with sqlite3_free.
void ResultText(sqlite3_context* ctx, std::u16string_view text) {
  const std::size_t bytes = text.size() * 2;
  sqlite3* db = sqlite3_context_db_handle(ctx);
  // A limit of -1 only reads the current setting. The setting is an int, so a size that passes
  // this check also fits the int cast at the end.
  if (bytes > static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1))) {
    sqlite3_result_error_toobig(ctx);
    return;
  }
  // The two extra bytes keep the request above zero for an empty text; sqlite3_malloc64 returns
  // null for zero bytes, which would be reported as lack of memory.
  void* mem = sqlite3_malloc64(bytes + 2);
  if (!mem) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  if (bytes) std::memcpy(mem, text.data(), bytes);
  // The engine takes over the memory here and releases it with sqlite3_free, so it must not be
  // freed or used afterwards.
  sqlite3_result_text16le(ctx, mem, static_cast<int>(bytes), sqlite3_free);
}

void ResultError(sqlite3_context* ctx, const char* message) { sqlite3_result_error(ctx, message, -1); }

char16_t Fold(char16_t u) { return LowerTable()[u]; }

// First 0-based place of part in text, folded; npos when absent.
std::size_t FindFolded(std::u16string_view text, std::u16string_view part, std::size_t from) {
  // An empty part is found at once at the starting place, which makes instr return 1 for it.
  if (part.empty()) return from <= text.size() ? from : std::u16string_view::npos;
  if (part.size() > text.size()) return std::u16string_view::npos;
  // The sum is compared, not text.size() - part.size() with a moving start, so a start beyond the
  // end simply finds nothing.
  for (std::size_t i = from; i + part.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < part.size() && Fold(text[i + k]) == Fold(part[k])) ++k;
    if (k == part.size()) return i;
  }
  return std::u16string_view::npos;
}

// ---- the functions --------------------------------------------------------

void FnLike(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
  const auto* info = static_cast<const TLikeInfo*>(sqlite3_user_data(ctx));
  // The engine passes "X LIKE Y" as like(Y, X), so the pattern is the first argument and the text
  // the second.
  const std::u16string pattern(TextArg(argv[0]));
  const std::u16string text(TextArg(argv[1]));
  sqlite3_result_int(ctx, MatchLikePattern(pattern, text, *info) ? 1 : 0);
}

void FnInstr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
  std::u16string text, part;
  // Bytes are taken raw only when both values are blobs; a blob paired with another type is read
  // as text like its partner.
  if (sqlite3_value_type(argv[0]) == SQLITE_BLOB && sqlite3_value_type(argv[1]) == SQLITE_BLOB) {
    // Raw contents as 16-bit units (an odd last byte is left out).
    auto blobUnits = [](sqlite3_value* v) {
      const int bytes = sqlite3_value_bytes(v);
      const void* data = sqlite3_value_blob(v);
      std::u16string units(static_cast<std::size_t>(bytes) / 2, u'\0');
      if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
      return units;
    };
    text = blobUnits(argv[0]);
    part = blobUnits(argv[1]);
  } else {
    text = TextArg(argv[0]);
    part = TextArg(argv[1]);
  }
  const std::size_t at = FindFolded(text, part, 0);
  // SQL positions count from 1 and 0 means absent: looking for "ВЕТ" in "Привет" finds index 3 and
  // returns 4.
  sqlite3_result_int(ctx, at == std::u16string_view::npos ? 0 : static_cast<int>(at) + 1);
}

void MapCase(sqlite3_context* ctx, sqlite3_value* arg, const char16_t* table) {
  if (IsNull(arg)) return sqlite3_result_null(ctx);
  // Works on a copy, since the argument's memory belongs to the engine. One unit is replaced by
  // one unit, so the length never changes.
  std::u16string text(TextArg(arg));
  for (auto& u : text) u = table[u];
  ResultText(ctx, text);
}
void FnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) { MapCase(ctx, argv[0], UpperTable()); }
void FnLower(sqlite3_context* ctx, int, sqlite3_value** argv) { MapCase(ctx, argv[0], LowerTable()); }

// The length argument of _left and _right: an integer value or a text holding
// a whole number, not negative; false for anything else.
bool LengthArg(sqlite3_value* v, long long& n) {
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_INTEGER) {
    n = sqlite3_value_int64(v);
  } else if (type == SQLITE_TEXT) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const std::string t = TrimSql(text ? text : "");
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars accepts a minus sign but no plus, so a plus is stepped over by hand.
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, n);
    // The whole text must be used up: " +12 " gives 12, while "12a", "1.5" and a number beyond 64
    // bits are refused.
    if (t.empty() || ec != std::errc() || end != last) return false;
  } else {
    return false;
  }
  return n >= 0;
}

void LeftRight(sqlite3_context* ctx, sqlite3_value** argv, bool right) {
  if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
  long long n = 0;
  if (!LengthArg(argv[1], n))
    return ResultError(ctx, right ? "Error: Invalid length parameter passed to the _right function."
                                  : "Error: Invalid length parameter passed to the _left function.");
  const std::u16string_view text = TextArg(argv[0]);
  // The comparison is made in long long before n is narrowed, so a huge length just means the
  // whole text. For "abcd" and 3 the count is 3, giving "abc" on the left and "bcd" on the right.
  const std::size_t count = n >= static_cast<long long>(text.size()) ? text.size() : static_cast<std::size_t>(n);
  ResultText(ctx, right ? text.substr(text.size() - count) : text.substr(0, count));
}
void FnRight(sqlite3_context* ctx, int, sqlite3_value** argv) { LeftRight(ctx, argv, true); }
void FnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) { LeftRight(ctx, argv, false); }

// A whole number as a 32-bit result; values beyond its range are held at its ends.
int ToInt32(double v) {
  // Converting NaN or an out-of-range double to int is undefined in C++, so these cases are
  // settled before the cast.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

void FnCeiling(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0])) return sqlite3_result_null(ctx);
  const double x = sqlite3_value_double(argv[0]);
  double whole = std::trunc(x);
  // trunc already rounds negative numbers up, so only positive fractions need a step: 2.1 gives 2
  // and then 3, while -2.1 stays at -2.
  if (x > 0 && whole != x) whole += 1;
  sqlite3_result_int(ctx, ToInt32(whole));
}

void FnFloor(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0])) return sqlite3_result_null(ctx);
  const double x = sqlite3_value_double(argv[0]);
  double whole = std::trunc(x);
  // The mirror of FnCeiling: -2.1 truncates to -2 and then becomes -3, while 2.9 stays at 2.
  if (x < 0 && whole != x) whole -= 1;
  sqlite3_result_int(ctx, ToInt32(whole));
}

void FnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_BLOB:
      // A blob is measured in bytes, not in units.
      return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
    default:
      // Counts UTF-16 units of the text form: trailing blanks count, a surrogate pair counts as
      // two, and the number 12.5 has length 4.
      return sqlite3_result_int(ctx, sqlite3_value_bytes16(argv[0]) / 2);
  }
}

void FnNewId(sqlite3_context* ctx, int, sqlite3_value**) {
  unsigned char bytes[16];
  sqlite3_randomness(sizeof bytes, bytes);
  // The upper half of byte 6 is set to 4, the version for random identifiers; the line after sets
  // the top two bits of byte 8 to binary 10, the variant. The other 122 bits stay random.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // random GUID
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give the usual groups of 8-4-4-4-12 hexadecimal digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back(u'-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  ResultText(ctx, out);
}

// A floating-point number with a full stop as the decimal separator:
// optional blanks and sign, digits with at most one point, an optional exponent.
bool ReadsAsFloat(std::string_view s) {
  const std::string t = TrimSql(s);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  bool digits = false, point = false;
  // Stops at the first character that is neither a digit nor the first point, so a second point is
  // left over and fails the final check.
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') digits = true;
    else if (t[i] == '.' && !point) point = true;
    else break;
  }
  // Digits may stand on either side of the point: "5." and ".5" pass, while "." and "+" do not.
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool expDigits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      expDigits = true;
      ++i;
    }
    if (!expDigits) return false;
  }
  // Anything left unread refuses the text, as in "1.2.3" or "12 kg".
  return i == t.size();
}

void FnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_result_int(ctx, 1);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
      return sqlite3_result_int(ctx, ReadsAsFloat(text ? text : "") ? 1 : 0);
    }
    // NULL and blobs answer 0, so unlike most functions here this one does not return NULL for
    // NULL.
    default:
      return sqlite3_result_int(ctx, 0);
  }
}

void FnReplicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0]) || IsNull(argv[1])) return sqlite3_result_null(ctx);
  const std::u16string_view text = TextArg(argv[0]);
  const long long n = sqlite3_value_int64(argv[1]);
  // Returning early for an empty text also keeps the division below from dividing by zero.
  if (text.empty() || n <= 0) return ResultText(ctx, {});
  sqlite3* db = sqlite3_context_db_handle(ctx);
  const auto limit = static_cast<unsigned long long>(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1));
  // Dividing the limit avoids a product that could overflow. With a limit of 100 bytes and a text
  // of 3 units, 100 / 6 allows 16 copies.
  if (static_cast<unsigned long long>(n) > limit / (text.size() * 2)) return sqlite3_result_error_toobig(ctx);
  std::u16string out;
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (long long i = 0; i < n; ++i) out += text;
  ResultText(ctx, out);
}

void FnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (IsNull(argv[0])) return sqlite3_result_null(ctx);
  // With nothing to search for, the first argument goes back unchanged, keeping its type. This
  // comes before the check of the third argument, so a NULL replacement does not matter in that
  // case.
  if (IsNull(argv[1]) || TextArg(argv[1]).empty()) return sqlite3_result_value(ctx, argv[0]);
  if (IsNull(argv[2])) return sqlite3_result_null(ctx);
  const std::u16string text(TextArg(argv[0]));
  const std::u16string from(TextArg(argv[1]));
  const std::u16string to(TextArg(argv[2]));
  sqlite3* db = sqlite3_context_db_handle(ctx);
  const auto limit = static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1));
  std::u16string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t at = FindFolded(text, from, pos);
    if (at == std::u16string::npos) break;
    out.append(text, pos, at - pos);
    out += to;
    // The search resumes after the match in the source text, so inserted text is never searched
    // again: replacing "aa" by "b" in "aaa" gives "ba".
    pos = at + from.size();
    // Checked in every round so that a growing result stops early; the tail added after the loop
    // is covered by the check in ResultText.
    if (out.size() * 2 > limit) return sqlite3_result_error_toobig(ctx);
  }
  out.append(text, pos, std::u16string::npos);
  ResultText(ctx, out);
}

// ---- collations -----------------------------------------------------------

// Reads one code point; false for a lone or reversed surrogate or a cut unit.
bool ReadCodePoint(const unsigned char*& p, int& left, char32_t& cp) {
  if (left < 2) return false;
  // Built from single bytes, low byte first, so the data need not be aligned for char16_t.
  const char16_t u = static_cast<char16_t>(p[0] | (p[1] << 8));
  if (u < 0xD800 || u > 0xDFFF) {
    cp = u;
    p += 2;
    left -= 2;
    return true;
  }
  if (u > 0xDBFF || left < 4) return false;
  const char16_t low = static_cast<char16_t>(p[2] | (p[3] << 8));
  if (low < 0xDC00 || low > 0xDFFF) return false;
  cp = ((static_cast<char32_t>(u & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
  p += 4;
  left -= 4;
  return true;
}

// Compares by code point because unit order differs: U+1F600 starts with unit 0xD83D, below
// 0xFFFD, yet as a code point it sorts above U+FFFD.
int CompareCodePoints(const void* a, int aBytes, const void* b, int bBytes, bool noCase) {
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  const char16_t* lower = LowerTable();
  while (aBytes > 0 && bBytes > 0) {
    char32_t ca = 0, cb = 0;
    if (!ReadCodePoint(pa, aBytes, ca)) return -1;
    if (!ReadCodePoint(pb, bBytes, cb)) return 1;
    if (noCase) {
      // The table covers single units only, so code points from 0x10000 up are compared as they
      // are.
      if (ca < 0x10000) ca = lower[ca];
      if (cb < 0x10000) cb = lower[cb];
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // One side has run out with all before it equal, so the shorter text sorts first.
  if (aBytes == bBytes) return 0;
  return aBytes < bBytes ? -1 : 1;
}

// SQLite passes each size before its pointer, while the comparison takes the pointer first; this
// adapter swaps them.
int CollateCI(void*, int aBytes, const void* a, int bBytes, const void* b) {
  return CompareCyrillicCI(a, aBytes, b, bBytes);
}
int CollateCS(void*, int aBytes, const void* a, int bBytes, const void* b) {
  return CompareCyrillicCS(a, aBytes, b, bBytes);
}

// Fixed-length piece of a pattern matched at one place of the text.
bool PieceMatches(std::u16string_view piece, std::u16string_view text, std::size_t at, const TLikeInfo& info) {
  for (std::size_t k = 0; k < piece.size(); ++k) {
    if (piece[k] == info.matchOne) continue;
    char16_t p = piece[k], t = text[at + k];
    if (info.noCase) {
      p = Fold(p);
      t = Fold(t);
    }
    if (p != t) return false;
  }
  return true;
}

}  // namespace

int CompareCyrillicCI(const void* a, int aBytes, const void* b, int bBytes) {
  return CompareCodePoints(a, aBytes, b, bBytes, true);
}
int CompareCyrillicCS(const void* a, int aBytes, const void* b, int bBytes) {
  return CompareCodePoints(a, aBytes, b, bBytes, false);
}

bool MatchLikePattern(std::u16string_view pattern, std::u16string_view text, const TLikeInfo& info) {
  // Split at the runs of '%'; every piece has a fixed length ('_' is one unit).
  std::vector<std::u16string_view> pieces;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last piece is closed too. "a%b" gives "a" and
  // "b", "%" gives two empty pieces, and an empty pattern gives one empty piece.
  for (std::size_t i = 0; i <= pattern.size(); ++i) {
    if (i == pattern.size() || pattern[i] == info.matchAll) {
      pieces.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  if (pieces.size() == 1)
    return pattern.size() == text.size() && PieceMatches(pattern, text, 0, info);
  const std::u16string_view first = pieces.front();
  const std::u16string_view last = pieces.back();
  // The first and last pieces are tied to the ends of the text; only those between may move.
  if (text.size() < first.size() || !PieceMatches(first, text, 0, info)) return false;
  std::size_t pos = first.size();
  for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
    const std::u16string_view piece = pieces[k];
    bool found = false;
    // Taking the earliest place for each middle piece is enough, since it leaves the most text for
    // the pieces after it.
    for (; pos + piece.size() <= text.size(); ++pos) {
      if (PieceMatches(piece, text, pos, info)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    pos += piece.size();
  }
  // The last piece may not overlap what is already matched: "ab%bc" refuses "abc", because only
  // one unit is left after "ab". pos never exceeds the text size, so the subtraction cannot wrap.
  if (text.size() - pos < last.size()) return false;
  return PieceMatches(last, text, text.size() - last.size(), info);
}

TSQLiteLibrary& TSQLiteLibrary::Instance() {
  static TSQLiteLibrary library;
  return library;
}

void TSQLiteLibrary::BindEntryPoints() {
  if (bound_) return;
  UpperTable();  // builds both case tables
  // Set only on the first call, because connections registered later hold pointers to this same
  // object.
  likeInfo_ = TLikeInfo{};
  bound_ = true;
}

void TSQLiteLibrary::RegisterExtensions(sqlite3* db) {
  BindEntryPoints();
  // SQLite keeps this setting per connection, so it is repeated for each one.
  SqlExec(db, "PRAGMA foreign_keys = ON");
  // Has to come before the registrations below; run later, it would put the engine's own like back
  // in place of FnLike.
  SqlExec(db, "PRAGMA case_sensitive_like = false");
  // Stops at the first failure with an exception; registrations made before it stay on the
  // connection.
  auto check = [db](int rc) {
    if (rc != SQLITE_OK) throw ESQLiteError(sqlite3_errmsg(db));
  };
  check(sqlite3_create_collation(db, "Cyrillic_General_CI_AS", SQLITE_UTF16, nullptr, CollateCI));
  check(sqlite3_create_collation(db, "Cyrillic_General_CS_AS", SQLITE_UTF16, nullptr, CollateCS));
  struct TFunction {
    const char* name;
    int args;
    int representation;
    bool likeInfo;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static const TFunction kFunctions[] = {
      {"like", 2, SQLITE_UTF16, true, FnLike},         {"instr", 2, SQLITE_UTF16, true, FnInstr},
      {"upper", 1, SQLITE_UTF16, false, FnUpper},      {"lower", 1, SQLITE_UTF16, false, FnLower},
      {"_right", 2, SQLITE_UTF16, false, FnRight},     {"_left", 2, SQLITE_UTF16, false, FnLeft},
      {"ceiling", 1, SQLITE_ANY, false, FnCeiling},    {"floor", 1, SQLITE_ANY, false, FnFloor},
      {"len", 1, SQLITE_UTF16, false, FnLen},          {"newid", 0, SQLITE_UTF16, false, FnNewId},
      {"isnumeric", 1, SQLITE_UTF16, false, FnIsNumeric}, {"replicate", 2, SQLITE_UTF16, false, FnReplicate},
      {"replace", 3, SQLITE_UTF16, false, FnReplace},
  };
  for (const auto& f : kFunctions) {
    // The connection keeps this bare pointer, so the library object must outlive every use of the
    // function. FnLike reads it as const, and the cast only satisfies the void* parameter.
    void* userData = f.likeInfo ? const_cast<TLikeInfo*>(&likeInfo_) : nullptr;
    check(sqlite3_create_function(db, f.name, f.args, f.representation, userData, f.fn, nullptr, nullptr));
  }
  // PRAGMA case_sensitive_like registers the engine's two-argument like on
  // this connection for UTF-8; on a UTF-8 database the engine prefers the
  // function of its own text representation, so ours is registered for UTF-8
  // as well (it reads its arguments as UTF-16 either way).
  check(sqlite3_create_function(db, "like", 2, SQLITE_UTF8, const_cast<TLikeInfo*>(&likeInfo_), FnLike, nullptr,
                                nullptr));
}

}  // namespace ferian
