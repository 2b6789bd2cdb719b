/*
 * Splits one SELECT into sections and joins them again. ParseSelect walks the tokens of
 * NextSqlToken, and when a section keyword appears outside parentheses it stores the text since
 * the previous keyword through Store. BuildSelect writes the sections back in statement order.
 * Callers replace a section between the two calls; a failed parse leaves the sections partly
 * filled.
 */
#include "db/grid/sqlparser.h"

#include "applib/strings.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/sqltokens.h"

namespace ferian::db {

namespace {

bool StartsSection(TSqlToken c) {
  switch (c) {
    case TSqlToken::Select:
    case TSqlToken::From:
    case TSqlToken::Where:
    case TSqlToken::GroupBy:
    case TSqlToken::Having:
    case TSqlToken::OrderBy: return true;
    default: return false;
  }
}

// More '(' than ')' between from and to, quoted runs not counted.
bool InsideParentheses(std::string_view text, std::size_t from, std::size_t to) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = from; i < to && i < text.size(); ++i) {
    const char c = text[i];
    // A doubled quote closes the run and opens it again at once, so 'it''s (' counts no
    // parenthesis.
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') quote = c;
    else if (c == '(') ++depth;
    else if (c == ')') --depth;
  }
  return depth > 0;
}

void Store(TSQLParser& p, TSqlToken section, const std::string& text) {
  std::string* slot = nullptr;
  switch (section) {
    case TSqlToken::Select: slot = &p.Select; break;
    case TSqlToken::From: slot = &p.From; break;
    case TSqlToken::Where: slot = &p.Where; break;
    case TSqlToken::GroupBy: slot = &p.GroupBy; break;
    case TSqlToken::Having: slot = &p.Having; break;
    case TSqlToken::OrderBy: slot = &p.OrderBy; break;
    default:
      // Reached when text stands before the first section keyword, as in a statement that opens
      // with WITH.
      throw ESqlParserError("Ошибка при разборе SQL-запроса: нет ни одной \"значимой\" секции!?"_w);
  }
  // A section may be filled once. A UNION is refused this way, because its second SELECT would
  // fill the select list again.
  if (!slot->empty())
    throw ESqlParserError("Ошибка при разборе SQL-запроса: повторяется секция ("_w +
                          SqlSectionName(static_cast<int>(section)) + ")!");
  *slot = text;
}

}  // namespace

std::string SqlSectionName(int sectionClass) {
  // The order has to follow the numbers of TSqlToken, since Store passes the class as a plain
  // number.
  static const char* const kNames[] = {
      "stUnknown",   "stTableName", "stFieldName", "stAscending", "stDescending", "stSelect",   "stFrom",
      "stWhere",     "stGroupBy",   "stHaving",    "stUnion",     "stPlan",       "stOrderBy",  "stForUpdate",
      "stEnd",       "stPredicate", "stValue",     "stIsNull",    "stIsNotNull",  "stLike",     "stAnd",
      "stOr",        "stNumber",    "stAllFields", "stComment",   "stDistinct"};
  if (sectionClass < 0 || sectionClass >= static_cast<int>(std::size(kNames))) return {};
  return kNames[sectionClass];
}

void TSQLParser::ClearSections() {
  Select.clear();
  From.clear();
  Where.clear();
  GroupBy.clear();
  Having.clear();
  OrderBy.clear();
  Limit.clear();
}

void TSQLParser::ParseSelect(std::string_view sql) {
  ClearSections();
  const std::string text = Trim(sql);
  if (text.empty()) return;
  TSqlToken current = TSqlToken::Other;
  std::size_t sectionStart = 0;
  std::size_t pos = 0;
  for (;;) {
    const TSqlTokenText token = NextSqlToken(text, pos, current);
    bool atEnd = token.Class == TSqlToken::End;
    std::string limit;
    // LIMIT is known by its text, not by a class. Depth is counted from the section's start, which
    // itself lies outside parentheses.
    if (!atEnd && applib::IsSameText(token.Text, "LIMIT") && !InsideParentheses(text, sectionStart, token.Start)) {
      // LIMIT ends the statement only when no section keyword follows it.
      std::size_t ahead = pos;
      // Reads ahead on its own position, so the main scan loses nothing. In "SELECT limit FROM t"
      // the FROM ahead shows that limit is a column.
      for (;;) {
        const TSqlTokenText next = NextSqlToken(text, ahead, TSqlToken::OrderBy);
        if (StartsSection(next.Class)) break;
        if (next.Class == TSqlToken::End) {
          atEnd = true;
          limit = Trim(std::string_view(text).substr(token.End));
          break;
        }
      }
    }
    if (!atEnd && !StartsSection(token.Class)) continue;
    if (!atEnd && InsideParentheses(text, sectionStart, token.Start)) continue;
    const std::string part = Trim(std::string_view(text).substr(sectionStart, token.Start - sectionStart));
    // The text belongs to the keyword before it, so it is stored before current moves on.
    if (!part.empty()) Store(*this, current, part);
    if (atEnd) {
      if (!limit.empty()) Limit = limit;
      return;
    }
    current = token.Class;
    sectionStart = token.End;
  }
}

std::string TSQLParser::BuildSelect() const {
  const std::string select = Trim(Select);
  const std::string from = Trim(From);
  // Both are checked here because ParseSelect passes over an empty section silently.
  if (select.empty() || from.empty())
    throw ESqlParserError("Не могу сформировать SQL-запрос: Не указаны обязательные секции!"_w);
  std::string sql = "SELECT " + select;
  const std::pair<const char*, const std::string*> sections[] = {
      {"FROM ", &From},         {"WHERE ", &Where},       {"GROUP BY ", &GroupBy},
      {"HAVING ", &Having},     {"ORDER BY ", &OrderBy},  {"LIMIT ", &Limit}};
  for (const auto& [keyword, section] : sections) {
    const std::string t = Trim(*section);
    if (!t.empty()) sql += LineBreak + keyword + t;
  }
  return sql;
}

}  // namespace ferian::db
