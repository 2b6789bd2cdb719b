/*
 * Cuts SQL text into classified tokens, one per call. The caller holds all state between calls:
 * the position, which moves past each token, and the previous token's class, which settles some
 * words, such as a table name after FROM. Quoted runs, comments, numbers and predicates are
 * classified where the scan meets them, while plain words go to a keyword classifier. The
 * classifier may call the tokenizer again to join keywords such as ORDER BY, so the two are
 * mutually recursive.
 */
#include "db/connect/sqltokens.h"

#include "core/text/text.h"

namespace ferian::db {

namespace {

// The closing parenthesis is not a separator, so it stays in the word before it: "x)" is one word.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '('; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsPredicateChar(char c) { return c == '<' || c == '=' || c == '>'; }

// Whether the next token's text is word; when it is, pos moves past it and
// the word is added to text.
bool NextTokenIs(std::string_view sql, std::size_t& pos, TSqlToken section, std::string_view word,
                 std::string& text) {
  // Reading goes through a copy of the position, so on a mismatch neither pos nor text changes and
  // the caller can try another word.
  std::size_t ahead = pos;
  const TSqlTokenText next = NextSqlToken(sql, ahead, section);
  if (!SameText(next.Text, word)) return false;
  text += ' ';
  text += next.Text;
  pos = ahead;
  return true;
}

TSqlToken ClassifyWord(std::string_view sql, std::size_t& pos, TSqlToken section, bool dotStart,
                       std::string& word) {
  if (word.empty()) return TSqlToken::End;
  if (word == "*" && section == TSqlToken::Select) return TSqlToken::AllFields;
  // A word after a dot is a field name even when it spells a keyword, so this must come before the
  // keyword tests: in t.Order the second word is a field.
  if (dotStart) return TSqlToken::FieldName;
  const auto is = [&word](std::string_view keyword) { return SameText(word, keyword); };
  if (is("DISTINCT") && section == TSqlToken::Select) return TSqlToken::Distinct;
  if (is("ASC") || is("ASCENDING")) return TSqlToken::Ascending;
  if (is("DESC") || is("DESCENDING")) return TSqlToken::Descending;
  if (is("SELECT")) return TSqlToken::Select;
  if (is("AND")) return TSqlToken::And;
  if (is("OR")) return TSqlToken::Or;
  if (is("LIKE")) return TSqlToken::Like;
  if (is("IS")) {
    if (NextTokenIs(sql, pos, section, "NULL", word)) return TSqlToken::IsNull;
    // For IS NOT x the first look-ahead succeeds and has already moved pos and extended the word
    // when the second fails. Both are put back, so the token is IS alone and NOT is read by the
    // next call.
    const std::size_t savedPos = pos;
    const std::string savedWord = word;
    if (NextTokenIs(sql, pos, section, "NOT", word) && NextTokenIs(sql, pos, section, "NULL", word))
      return TSqlToken::IsNotNull;
    pos = savedPos;
    word = savedWord;
    return TSqlToken::Value;
  }
  if (is("FROM")) return TSqlToken::From;
  if (is("WHERE")) return TSqlToken::Where;
  // Without BY after it, GROUP falls through to the last line and is named like an ordinary word;
  // FOR and ORDER do the same.
  if (is("GROUP") && NextTokenIs(sql, pos, section, "BY", word)) return TSqlToken::GroupBy;
  if (is("HAVING")) return TSqlToken::Having;
  if (is("UNION")) return TSqlToken::Union;
  if (is("PLAN")) return TSqlToken::Plan;
  if (is("FOR") && NextTokenIs(sql, pos, section, "UPDATE", word)) return TSqlToken::ForUpdate;
  if (is("ORDER") && NextTokenIs(sql, pos, section, "BY", word)) return TSqlToken::OrderBy;
  if (is("NULL")) return TSqlToken::Value;
  return section == TSqlToken::From ? TSqlToken::TableName : TSqlToken::FieldName;
}

}  // namespace

TSqlTokenText NextSqlToken(std::string_view sql, std::size_t& pos, TSqlToken section) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t start = kNone;
  bool dotStart = false;
  TSqlTokenText out;
  const auto finish = [&](TSqlToken cls) {
    out.Class = cls;
    out.Start = start;
    out.End = pos;
    if (out.Text.empty()) out.Text.assign(sql.substr(start, pos - start));
    return out;
  };
  // A word ends: its class may look ahead (which moves pos past the words read).
  const auto finishWord = [&]() {
    // The text is copied before classifying, because the classifier appends look-ahead words to
    // it. End is set again afterwards: for "order  by" it goes from 5 to 9, while the text becomes
    // "order by" with one blank.
    out.Start = start;
    out.End = pos;
    out.Text.assign(sql.substr(start, pos - start));
    out.Class = ClassifyWord(sql, pos, section, dotStart, out.Text);
    out.End = pos;
    return out;
  };
  while (true) {
    if (pos >= sql.size()) {
      // A word cut off by the end of the text is returned first; the next call then gives the
      // empty end token.
      if (start != kNone) return finishWord();
      out.Class = TSqlToken::End;
      out.Start = out.End = pos = sql.size();
      return out;
    }
    const char c = sql[pos];
    switch (c) {
      case '"':
      case '\'':
      case '`':
      case '[': {
        // A word already begun keeps its start, so N'abc' is one token with its prefix.
        if (start == kNone) start = pos;
        const char close = c == '[' ? ']' : c;
        const std::size_t closing = sql.find(close, pos + 1);
        if (closing == std::string_view::npos) {
          ++pos;  // an unmatched opening character is an ordinary one
          break;
        }
        pos = closing + 1;
        if (dotStart) return finish(TSqlToken::FieldName);
        // The dot is only looked at, not consumed. [a].[b] gives [a] as a table name with pos at
        // 3; the next call skips the dot and returns [b] as a field name.
        if (pos < sql.size() && sql[pos] == '.') return finish(TSqlToken::TableName);
        return finish(TSqlToken::Value);
      }
      case '/': {
        if (start == kNone) start = pos;
        ++pos;
        if (pos < sql.size() && sql[pos] == '*') {
          const std::size_t close = sql.find("*/", pos + 1);
          pos = close == std::string_view::npos ? sql.size() : close;
          return finish(TSqlToken::Comment);
        }
        if (pos < sql.size() && sql[pos] == '/') {
          while (pos < sql.size() && sql[pos] != '\r' && sql[pos] != '\n') ++pos;
          return finish(TSqlToken::Comment);
        }
        break;
      }
      case '.':
        // pos stays on the dot, so the next call starts there and sets dotStart for the word that
        // follows.
        if (start != kNone) return finish(TSqlToken::TableName);
        dotStart = true;
        ++pos;
        break;
      default:
        if (IsSeparator(c)) {
          if (start != kNone) return finishWord();
          while (pos < sql.size() && IsSeparator(sql[pos])) ++pos;
          break;
        }
        // The start test keeps these characters inside a word already begun: "a = 1" gives three
        // tokens, but "a=1" is one word.
        if (start == kNone && IsPredicateChar(c)) {
          start = pos;
          while (pos < sql.size() && IsPredicateChar(sql[pos])) ++pos;
          return finish(TSqlToken::Predicate);
        }
        if (start == kNone && IsDigit(c)) {
          start = pos;
          while (pos < sql.size() && (IsDigit(sql[pos]) || sql[pos] == '.')) ++pos;
          return finish(TSqlToken::Number);
        }
        if (start == kNone) start = pos;
        ++pos;
        break;
    }
  }
}

}  // namespace ferian::db
