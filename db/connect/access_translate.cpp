/*
 * Rewrites an Access statement for SQLite in one pass over its characters, and brings date texts
 * into one form that sorts as text. TTranslator::Run chooses a branch by the character at pos_;
 * the branch copies or rewrites into out_, and lastWord_ remembers what came before, so that TOP
 * and ORDER BY are recognised in their places. What belongs at the end of a SELECT, its LIMIT and
 * the collation of its last ORDER BY term, waits under its bracket depth until CloseLevel writes
 * it. On the way the names and the mark for writing are gathered for the caller to act on.
 * AccessDateText serves the date literals here and also the engine's parameters, copied cells and
 * Now, so dates from these sources compare as equal texts.
 */
#include "db/connect/access_translate.h"

#include <cstdio>
#include <map>

#include "core/text/text.h"
#include "db/connect/dbconnection.h"

namespace ferian::db {

namespace {

bool IsWordChar(char c) {
  // Bytes from 0x80 up count as letters, so that Cyrillic names in Windows-1251 stay whole.
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || u >= 0x80;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects digits only and doesn't check for overflow; TopClause lets through at most nine, and
// 999999999 fits an int.
int NumberOf(std::string_view s) {
  int value = 0;
  for (char c : s) value = value * 10 + (c - '0');
  return value;
}

// Reads digits (1..max) at pos.
bool ReadInt(std::string_view s, std::size_t& pos, std::size_t maxDigits, int& value) {
  // Stops after maxDigits even if more digits follow: from "12345" with 4 it takes 1234 and leaves
  // the 5, which the caller then finds where a separator should be.
  const std::size_t start = pos;
  value = 0;
  while (pos < s.size() && pos - start < maxDigits && s[pos] >= '0' && s[pos] <= '9') value = value * 10 + (s[pos++] - '0');
  return pos > start;
}

void SkipBlanks(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

bool ValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years below 100 are refused, so "1/2/20" is an error and not a guess at the century. With the
  // upper bound, a year has at most four digits, which "%04d" pads to a fixed width.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

// "HH:MM[:SS] [AM|PM]" from pos to the end.
bool ReadTime(std::string_view s, std::size_t& pos, bool allowAmPm, int& hour, int& minute, int& second) {
  // Leaves pos behind what it read; the callers decide whether anything may follow. Seconds are
  // optional and default to 0.
  second = 0;
  if (!ReadInt(s, pos, 2, hour) || pos >= s.size() || s[pos++] != ':' || !ReadInt(s, pos, 2, minute)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!ReadInt(s, pos, 2, second)) return false;
  }
  SkipBlanks(s, pos);
  if (allowAmPm && pos + 2 <= s.size()) {
    const std::string marker = UpperCase(s.substr(pos, 2));
    if (marker == "AM" || marker == "PM") {
      if (hour < 1 || hour > 12) return false;
      // 12 counts as 0 before the half of the day is added: 12:15 AM is 00:15, 12:15 PM is 12:15
      // and 1 PM is 13.
      hour = hour % 12 + (marker == "PM" ? 12 : 0);
      pos += 2;
    }
  }
  return hour <= 23 && minute <= 59 && second <= 59;
}

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string Canonical(int year, int month, int day, int hour, int minute, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  std::string out = text;
  // Midnight is left out, so a plain date and the same date at 00:00:00 give the same text. It
  // sorts before the later times of that day, being a prefix of them.
  if (hour || minute || second) out += " " + Two(hour) + ":" + Two(minute) + ":" + Two(second);
  return out;
}

bool IsKeyword(std::string_view word, const char* keyword) { return SameText(word, keyword); }

}  // namespace

bool AccessDateText(std::string_view input, std::string& canonical) {
  const std::string text = Trim(input);
  const std::string_view s(text);
  std::size_t pos = 0;
  // Day zero of Jet's calendar, used when the text has only a time: "8:30 PM" becomes "1899-12-30
  // 20:30:00".
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  int first = 0;
  // The first number is read before its meaning is known; the separator after it decides between
  // hour, year, month and day.
  if (!ReadInt(s, pos, 4, first)) return false;
  if (pos < s.size() && s[pos] == ':') {  // a time alone
    pos = 0;
    if (!ReadTime(s, pos, true, hour, minute, second) || pos != s.size()) return false;
    canonical = Canonical(year, month, day, hour, minute, second);
    return true;
  }
  bool amPm = false;
  if (pos < s.size() && s[pos] == '-') {  // YYYY-MM-DD
    year = first;
    ++pos;
    if (!ReadInt(s, pos, 2, month) || pos >= s.size() || s[pos++] != '-' || !ReadInt(s, pos, 2, day)) return false;
  } else if (pos < s.size() && s[pos] == '/') {  // M/D/YYYY
    month = first;
    ++pos;
    if (!ReadInt(s, pos, 2, day) || pos >= s.size() || s[pos++] != '/' || !ReadInt(s, pos, 4, year)) return false;
    // AM and PM are accepted after this form and after a time alone, not after the other two.
    amPm = true;
  } else if (pos < s.size() && s[pos] == '.') {  // D.M.YYYY
    day = first;
    ++pos;
    if (!ReadInt(s, pos, 2, month) || pos >= s.size() || s[pos++] != '.' || !ReadInt(s, pos, 4, year)) return false;
  } else {
    return false;
  }
  if (!ValidDate(year, month, day)) return false;
  if (pos < s.size()) {
    if (s[pos] != ' ' && s[pos] != 'T') return false;
    ++pos;
    SkipBlanks(s, pos);
    if (!ReadTime(s, pos, amPm, hour, minute, second)) return false;
    // Fractions of a second (an ISO text may carry them) are dropped: Jet keeps whole seconds.
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    }
    if (pos != s.size()) return false;
  }
  canonical = Canonical(year, month, day, hour, minute, second);
  return true;
}

namespace {

// Serves a single statement text: Run moves its results out, so an object can't be used twice.
class TTranslator {
 public:
  explicit TTranslator(std::string_view sql) : in_(sql) {}

  TAccessStatement Run() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '\'') {
        CopyQuoted('\'');
      } else if (c == '"') {
        DoubleQuotedText();
      } else if (c == '[') {
        BracketedName();
      } else if (c == '#') {
        DateLiteral();
      } else if (c == '-' && Peek(1) == '-') {
        // Comments are copied without looking inside, so that a quote or bracket in one doesn't
        // upset the reading.
        const std::size_t end = in_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? in_.size() : end;
        out_.append(in_.substr(pos_, stop - pos_));
        pos_ = stop;
      } else if (c == '/' && Peek(1) == '*') {
        const std::size_t end = in_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) throw EDbError("Unterminated comment in the statement");
        out_.append(in_.substr(pos_, end + 2 - pos_));
        pos_ = end + 2;
      } else if (c == '(') {
        ++depth_;
        out_ += c;
        ++pos_;
        lastWord_.clear();
      } else if (c == ')') {
        // Called before the depth goes down, so that the LIMIT of a subquery lands inside its
        // brackets.
        CloseLevel(depth_);
        if (depth_ > 0) --depth_;
        out_ += c;
        ++pos_;
        lastWord_ = ")";
      } else if (c == ';') {
        CloseLevel(0);
        depth_ = 0;
        out_ += c;
        ++pos_;
        statementStart_ = true;
        lastWord_.clear();
      } else if (c == ',') {
        // Only a comma at the depth of the ORDER BY ends a term; those in IIf(a, b, c) are one
        // level deeper.
        if (orderDepth_ == depth_ && inOrder_) EndOrderTerm();
        out_ += c;
        ++pos_;
        if (inOrder_ && orderDepth_ == depth_) termStart_ = out_.size();
        lastWord_ = ",";
      } else if (IsWordChar(c)) {
        Word();
      } else {
        out_ += c;
        ++pos_;
        // Blanks don't count as the last word, so "ORDER   BY" is still seen as a pair.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') lastWord_ = std::string(1, c);
      }
    }
    CloseLevel(0);
    result_.Sql = std::move(out_);
    return std::move(result_);
  }

 private:
  char Peek(std::size_t ahead) const { return pos_ + ahead < in_.size() ? in_[pos_ + ahead] : '\0'; }

  void AddName(const std::string& name) {
    if (name.empty()) return;
    for (const std::string& known : result_.Names)
      if (AnsiSameText(known, name)) return;
    result_.Names.push_back(name);
  }

  void CopyQuoted(char quote) {
    const std::size_t start = pos_++;
    for (;;) {
      if (pos_ >= in_.size()) throw EDbError("Unterminated text in the statement");
      if (in_[pos_] == quote) {
        // A doubled quote is a quote within the text and doesn't end it.
        if (Peek(1) == quote) {
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      ++pos_;
    }
    out_.append(in_.substr(start, pos_ - start));
    lastWord_ = "'";
  }

  // Jet reads "..." as a text ("" standing for one double quote).
  void DoubleQuotedText() {
    ++pos_;
    std::string text;
    for (;;) {
      if (pos_ >= in_.size()) throw EDbError("Unterminated text in the statement");
      const char c = in_[pos_];
      if (c == '"') {
        if (Peek(1) == '"') {
          text += '"';
          pos_ += 2;
          continue;
        }
        ++pos_;
        break;
      }
      text += c;
      ++pos_;
    }
    // Single quotes inside have to be doubled now: "it's" becomes 'it''s'.
    out_ += "'" + StringReplace(text, "'", "''") + "'";
    lastWord_ = "'";
  }

  void BracketedName() {
    const std::size_t end = in_.find(']', pos_);
    if (end == std::string_view::npos) throw EDbError("Unterminated name in brackets in the statement");
    // Recorded without the brackets, for the search among the tables; the text keeps them, as
    // SQLite reads [name] too.
    AddName(std::string(in_.substr(pos_ + 1, end - pos_ - 1)));
    out_.append(in_.substr(pos_, end + 1 - pos_));
    pos_ = end + 1;
    lastWord_ = "]";
  }

  void DateLiteral() {
    const std::size_t end = in_.find('#', pos_ + 1);
    if (end == std::string_view::npos) throw EDbError("Unterminated date literal in the statement");
    const std::string_view body = in_.substr(pos_ + 1, end - pos_ - 1);
    std::string canonical;
    // #1/2/2020# becomes '2020-01-02', month first. An unreadable date stops the statement here,
    // since as a text it would merely compare wrongly.
    if (!AccessDateText(body, canonical))
      throw EDbError("Syntax error in date in query expression '#" + std::string(body) + "#'");
    out_ += "'" + canonical + "'";
    pos_ = end + 1;
    lastWord_ = "'";
  }

  void Word() {
    const std::size_t start = pos_;
    while (pos_ < in_.size() && IsWordChar(in_[pos_])) ++pos_;
    const std::string word(in_.substr(start, pos_ - start));
    const std::string previous = lastWord_;
    lastWord_ = word;
    // The first word of each statement decides: anything but SELECT counts as writing. INTO does
    // so anywhere, for SELECT ... INTO creates a table.
    if (statementStart_) {
      statementStart_ = false;
      if (!IsKeyword(word, "SELECT")) result_.Writes = true;
    }
    if (IsKeyword(word, "INTO")) result_.Writes = true;
    if (IsKeyword(word, "TOP") &&
        (IsKeyword(previous, "SELECT") || IsKeyword(previous, "DISTINCT") || IsKeyword(previous, "ALL"))) {
      TopClause();
      return;
    }
    if (IsKeyword(word, "TRUE")) {
      out_ += "-1";
      return;
    }
    if (IsKeyword(word, "FALSE")) {
      out_ += "0";
      return;
    }
    if (IsKeyword(word, "BY") && IsKeyword(previous, "ORDER")) {
      out_ += word;
      inOrder_ = true;
      orderDepth_ = depth_;
      termStart_ = out_.size();
      return;
    }
    if (IsKeyword(word, "IsNull") && NextIsParenthesis()) {
      // ISNULL is an operator keyword of SQLite: Jet's function goes by another name.
      out_ += kAccessIsNullFunction;
      return;
    }
    out_ += word;
    // Keywords, columns and aliases are recorded along with tables; the caller keeps those it
    // knows as tables.
    if (!IsDigits(word)) AddName(word);
  }

  bool NextIsParenthesis() const {
    std::size_t p = pos_;
    while (p < in_.size() && (in_[p] == ' ' || in_[p] == '\t' || in_[p] == '\r' || in_[p] == '\n')) ++p;
    return p < in_.size() && in_[p] == '(';
  }

  // TOP n (after SELECT and its DISTINCT or ALL): kept for the end of the SELECT.
  void TopClause() {
    std::size_t p = pos_;
    while (p < in_.size() && (in_[p] == ' ' || in_[p] == '\t' || in_[p] == '\r' || in_[p] == '\n')) ++p;
    const std::size_t start = p;
    while (p < in_.size() && IsWordChar(in_[p])) ++p;
    const std::string_view count = in_.substr(start, p - start);
    // Nine digits at most, so that NumberOf stays within an int.
    if (!IsDigits(count) || count.size() > 9) throw EDbError("The TOP clause needs a whole number of rows");
    std::size_t q = p;
    while (q < in_.size() && (in_[q] == ' ' || in_[q] == '\t' || in_[q] == '\r' || in_[q] == '\n')) ++q;
    std::size_t r = q;
    while (r < in_.size() && IsWordChar(in_[r])) ++r;
    if (IsKeyword(in_.substr(q, r - q), "PERCENT")) throw EDbError("TOP ... PERCENT is not supported for Access databases");
    // The word TOP and its count leave the text; the rest of the line follows.
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    // Kept under the current depth, so a subquery's count doesn't disturb the outer one. "SELECT
    // TOP 5 * FROM t" goes on as "SELECT * FROM t" and gets " LIMIT 5" from CloseLevel.
    limits_[depth_] = NumberOf(count);
    pos_ = p;
    lastWord_ = "TOP";
  }

  void EndOrderTerm() {
    // Before a trailing ASC or DESC, else at the end of the term.
    std::size_t end = out_.size();
    while (end > termStart_ && (out_[end - 1] == ' ' || out_[end - 1] == '\r' || out_[end - 1] == '\n' || out_[end - 1] == '\t')) --end;
    // Looks back over the finished output, from its end to termStart_, for the term's last word.
    // "b DESC" becomes "b", the collation, then "DESC", because SQLite wants COLLATE before the
    // direction.
    std::size_t wordStart = end;
    while (wordStart > termStart_ && IsWordChar(out_[wordStart - 1])) --wordStart;
    const std::string last = out_.substr(wordStart, end - wordStart);
    const std::string collate = std::string(" COLLATE ") + kAccessTextCollation;
    if (end == termStart_) return;
    if ((SameText(last, "ASC") || SameText(last, "DESC")) && wordStart > termStart_) {
      std::size_t before = wordStart;
      while (before > termStart_ && out_[before - 1] == ' ') --before;
      out_.insert(before, collate);
    } else {
      out_.insert(end, collate);
    }
  }

  // The end of the SELECT at this depth: its ORDER BY term and its LIMIT.
  void CloseLevel(int depth) {
    // The collation goes in first, at the end of out_; after the LIMIT is written, that end would
    // no longer be the end of the term.
    if (inOrder_ && orderDepth_ == depth) {
      EndOrderTerm();
      inOrder_ = false;
    }
    const auto found = limits_.find(depth);
    if (found != limits_.end()) {
      while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\r' || out_.back() == '\n' || out_.back() == '\t'))
        out_.pop_back();
      out_ += " LIMIT " + std::to_string(found->second);
      limits_.erase(found);
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
  TAccessStatement result_;
  int depth_ = 0;
  bool statementStart_ = true;
  // The last word or sign read, blanks left out; texts, bracketed names and closing brackets leave
  // a sign of their own, so a word before them isn't taken for the previous one.
  std::string lastWord_;
  std::map<int, int> limits_;
  bool inOrder_ = false;
  int orderDepth_ = 0;
  // Offset in out_, not in in_, where the current ORDER BY term begins.
  std::size_t termStart_ = 0;
};

}  // namespace

// The translator keeps only a view of sql, which has to live until this call returns.
TAccessStatement TranslateAccessSql(std::string_view sql) { return TTranslator(sql).Run(); }

}  // namespace ferian::db
