// The SQL tokenizer the dialect rewriter and the SELECT parser share.
//
// Usage: start with pos = 0 and section = TSqlToken::Other, then call
// NextSqlToken until it answers TSqlToken::End, passing the class of the
// previous token as the section:
//
//   std::size_t pos = 0;
//   TSqlToken section = TSqlToken::Other;
//   for (;;) {
//     TSqlTokenText tok = NextSqlToken(sql, pos, section);
//     if (tok.Class == TSqlToken::End) break;
//     ... sql.substr(tok.Start, tok.End - tok.Start) is the token as written ...
//     section = tok.Class;
//   }
//
// The rules (what the rewriter relies on):
//  - Blanks, tabs, CR, LF, "(" and "," are skipped before a token and end a
//    started one (not consumed); so does the end of the text.
//  - A single quote, double quote or back-quote runs to the same quote
//    character (quotes kept); so does "[" to "]". Such a token is a field name
//    right after a ".", a table name when a "." follows it, a value otherwise;
//    an unmatched opening character is an ordinary character.
//  - "." ends a started token as a table name (and stays for the next call);
//    at the start of a token it is skipped and makes the next word a field name.
//  - "//" comments to the end of the line, "/*" up to (not including) "*/".
//  - At the start of a token a run of digits and "." is a number and a run of
//    "<", "=", ">" a predicate; inside a word they belong to the word.
//  - Every other character belongs to the word; a finished word is classified
//    (keywords without regard to case; "IS NULL", "IS NOT NULL", "GROUP BY",
//    "ORDER BY", "FOR UPDATE" by looking ahead).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferian::db {

// The token classes; the numbers are the ones the rewriter and the parser compare.
enum class TSqlToken : int {
  Other = 0,
  TableName = 1,
  FieldName = 2,
  Ascending = 3,
  Descending = 4,
  Select = 5,
  From = 6,
  Where = 7,
  GroupBy = 8,
  Having = 9,
  Union = 10,
  Plan = 11,
  OrderBy = 12,
  ForUpdate = 13,
  End = 14,
  Predicate = 15,
  Value = 16,
  IsNull = 17,
  IsNotNull = 18,
  Like = 19,
  And = 20,
  Or = 21,
  Number = 22,
  AllFields = 23,
  Comment = 24,
  Distinct = 25,
};

struct TSqlTokenText {
  TSqlToken Class = TSqlToken::End;
  // The token's text: the span as written, except that the look-ahead words
  // are joined by one blank ("IS NOT NULL", "ORDER BY").
  std::string Text;
  // The span of the input the token covers (Start == End for the end token).
  std::size_t Start = 0;
  std::size_t End = 0;
};

// Reads the token that begins at or after pos; pos moves past it.
TSqlTokenText NextSqlToken(std::string_view sql, std::size_t& pos, TSqlToken section);

}  // namespace ferian::db
