// A small writer of Jet 4 database files (the format of Access 2000-2003
// ".mdb" files), for test fixtures and the kit only: the registers and price
// databases that the checks open as Access databases. It writes tables of
// text, integer, double, date and memo columns, their rows and the
// definitions of their indexes, in the layout that libmdb (mdbtools) reads:
// the database page with its scrambled block, the catalogue table
// MSysObjects, one definition page per table, data pages, long-value pages
// for long memos and the tables' page usage maps. Index trees are not
// written (each index points at an empty leaf page): readers that walk the
// rows never need them, and nothing here searches through an index.
//
// Texts (names and values) are Windows-1251, as everywhere in the libraries;
// they are stored as UCS-2.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferian::jet {

class EJetWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TJetType { Text, Integer, Double, Date, Memo };

struct TJetColumn {
  std::string Name;
  TJetType Type = TJetType::Text;
  int Length = 255;  // characters of a Text column (1..255)
};

struct TJetIndex {
  std::string Name;
  std::vector<std::string> Columns;  // up to 10
  bool Primary = false;
  bool Unique = false;
};

// A value: none is NULL. Integers as decimal text, doubles as decimal text
// ("12.5", "-1E3"), dates as "YYYY-MM-DD[ HH:MM:SS]" or "DD.MM.YYYY[ HH:MM:SS]".
using TJetValue = std::optional<std::string>;

struct TJetTable {
  std::string Name;
  std::vector<TJetColumn> Columns;
  std::vector<TJetIndex> Indexes;
  std::vector<std::vector<TJetValue>> Rows;
};

// The file's bytes. Throws EJetWriteError for a value that does not fit its
// column, a malformed number or date, a table definition beyond one page or
// a table beyond the pages one usage map covers (about 1.9 MB of rows).
std::string BuildJetDatabase(const std::vector<TJetTable>& tables);
// Writes the file (a temporary file renamed over the old one).
void WriteJetDatabase(const std::string& path, const std::vector<TJetTable>& tables);

// The tables of a readable description (UTF-8, one statement per line; '#'
// starts a comment line, blank lines are skipped):
//
//   table NAME
//   field NAME text [LENGTH] | integer | double | date | memo
//   index NAME [primary] [unique] COLUMN[,COLUMN...]
//   row V1 | V2 | ...
//
// A row's values are trimmed; missing trailing values are empty. An empty
// value is an empty text in text and memo columns and NULL elsewhere; "\N"
// is NULL everywhere. Escapes: \| a bar, \\ a backslash, \n a line break
// (CR LF), \s a blank that is not trimmed. Throws EJetWriteError naming the line.
std::vector<TJetTable> ParseJetDescription(std::string_view utf8Text);

// Days since 30.12.1899 with the time as the fraction (Access's date value)
// of "YYYY-MM-DD[ HH:MM:SS]" or "DD.MM.YYYY[ HH:MM:SS]"; false when malformed.
bool JetDateValue(std::string_view text, double& value);

}  // namespace ferian::jet
