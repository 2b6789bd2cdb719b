// Our collations and SQL functions on a SQLite connection: the SQL Server
// collations the declaration program's databases name (Cyrillic_General_CI_AS,
// Cyrillic_General_CS_AS) and the scalar functions that statements written
// for SQL Server expect (len, replicate, newid, isnumeric, ceiling, floor,
// _left, _right), with LIKE, instr, upper, lower and replace folding Cyrillic
// like Latin.
#pragma once

#include <string_view>

#include "db/sqlite/sqliteexec.h"

struct sqlite3;

namespace ferian {

// The pattern rules of LIKE.
struct TLikeInfo {
  char16_t matchAll = u'%';
  char16_t matchOne = u'_';
  // No real pattern holds U+0001, so bracket sets never occur.
  char16_t matchSet = 1;
  bool noCase = true;
};

// The process-wide SQLite support: case tables and LIKE rules. The SQLite
// library is linked into the program, so there is no module to look up.
class TSQLiteLibrary {
 public:
  // The one instance, created on first use.
  static TSQLiteLibrary& Instance();

  // Builds the case tables and sets LikeInfo (once; later calls do nothing).
  void BindEntryPoints();
  bool Bound() const { return bound_; }

  // Switches on foreign keys and case-insensitive LIKE, registers the two
  // collations and the thirteen functions on the handle. Repeated on every
  // preparation (a registration of the same name replaces the old one).
  // A failing pragma or registration raises ESQLiteError.
  void RegisterExtensions(sqlite3* db);

  const TLikeInfo& LikeInfo() const { return likeInfo_; }

 private:
  TSQLiteLibrary() = default;
  bool bound_ = false;
  TLikeInfo likeInfo_;
};

// The LIKE match of a UTF-16 text against a pattern, case folded through
// LowerTable when info.noCase. Linear in the pattern times the text: '%'
// splits the pattern into fixed-length pieces, each matched at its leftmost
// place, which answers as the backtracking walk does without its cost.
bool MatchLikePattern(std::u16string_view pattern, std::u16string_view text, const TLikeInfo& info);

// The collations' comparison of two UTF-16 texts given as bytes (-1, 0, +1).
int CompareCyrillicCI(const void* a, int aBytes, const void* b, int bBytes);
int CompareCyrillicCS(const void* a, int aBytes, const void* b, int bBytes);

}  // namespace ferian
