// The sections of one SELECT statement (select list, FROM, WHERE, GROUP BY,
// HAVING, ORDER BY and a trailing LIMIT), each replaceable on its own, and
// the statement built again from them. Keywords inside parentheses (a
// subquery) start no section.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ferian::db {

class ESqlParserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSQLParser {
 public:
  std::string LineBreak = "\r\n";
  std::string Select;
  std::string From;
  std::string Where;
  std::string GroupBy;
  std::string Having;
  std::string OrderBy;
  std::string Limit;

  void ClearSections();
  // Fills the sections; throws ESqlParserError (the sections then partly filled).
  void ParseSelect(std::string_view sql);
  // "SELECT " + select list, then each non-empty section on its own line.
  std::string BuildSelect() const;
};

// The tokenizer's class names ("stUnknown" .. "stDistinct") by number.
std::string SqlSectionName(int sectionClass);

}  // namespace ferian::db
