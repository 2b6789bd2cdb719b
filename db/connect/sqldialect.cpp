/*
 * Turns SQL Server statements into PostgreSQL ones in a single left-to-right pass over their
 * tokens, and writes literals, expressions and typed values in the form a database kind
 * understands. When a connection is about to execute, its hook derives the kind from the
 * connection text and hands the statement to the rewriter, which copies the input through and
 * swaps tokens on the way. The builders that bracket names leave the brackets in for PostgreSQL
 * too and rely on that later pass to turn them into quoted names. Variants are first sorted into a
 * TSqlValue and then written by VariantToSqlLiteral. Apart from the constant function table, calls
 * share no state.
 */
#include "db/connect/sqldialect.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbconnection.h"
#include "db/connect/dbvalues.h"
#include "db/connect/sqltokens.h"

namespace ferian::db {

namespace {

// ---- function families ---------------------------------------------------------

struct TFamilyRow {
  // Indexed by kind - 1, so kind 5 (PostgreSQL) is the last entry.
  std::array<const char*, 5> PerKind;  // kinds 1-5; nullptr: none
  // One more spelling that TranslateFunction accepts as input; it is not given back as a result.
  const char* AlsoRecognised;           // nullptr: none
};

// The rows must stand in the order of TSqlFunctionFamily, because FamilyRow uses the enum's value
// as the index. The rewriter cuts the function name out of the SQL Server entry at its "(", so
// that entry must keep the form NAME().
constexpr TFamilyRow kFamilies[] = {
    {{"GETDATE()", "Now()", "GETDATE()", "strftime('%Y-%m-%d %H:%M:%f','now','localtime')", "LOCALTIMESTAMP(3)"},
     "Now$()"},
    {{"NEWID()", "GenGUID()", "NEWID()", nullptr, "uuid_generate_v4()"}, "gen_random_uuid()"},
    {{"SUSER_SNAME()", nullptr, nullptr, nullptr, "session_user"}, nullptr},
    {{"HOST_NAME()", nullptr, nullptr, nullptr, "inet_client_addr()"}, nullptr},
};

const TFamilyRow& FamilyRow(TSqlFunctionFamily family) { return kFamilies[static_cast<int>(family)]; }

// ---- rewriting -----------------------------------------------------------------

bool IsOperatorChar(char c) {
  return c == '*' || c == '+' || c == '-' || c == '/' || c == '<' || c == '=' || c == '>';
}

// The length test keeps a lone quote, which is both first and last character, from passing as a
// quoted text.
bool InSingleQuotes(std::string_view token) {
  return token.size() >= 2 && token.front() == '\'' && token.back() == '\'';
}

// More than two characters, so that "[]" is no name and the text cut out from between the brackets
// is not empty.
bool IsBracketed(std::string_view token) {
  return token.size() > 2 && token.front() == '[' && token.back() == ']';
}

// Splits trailing ")" and ";" characters off a token.
std::string_view SplitTrailing(std::string_view token, std::string_view& trailing) {
  // A token may carry the closing characters that follow it: "1F);" gives "1F" and the trailing
  // ");", which the caller puts back behind its replacement.
  std::size_t end = token.size();
  while (end > 0 && (token[end - 1] == ')' || token[end - 1] == ';')) --end;
  trailing = token.substr(end);
  return token.substr(0, end);
}

// A hexadecimal integer of at most 16 digits that fits a signed 64-bit value.
std::optional<std::string> HexToDecimal(std::string_view digits) {
  // Sixteen hexadecimal digits are exactly 64 bits, so the sum below cannot wrap around; the sign
  // limit is tested once at the end.
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  unsigned long long value = 0;
  for (char c : digits) {
    int nibble;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    else return std::nullopt;
    // "1F" gives 1, then 1 * 16 + 15 = 31.
    value = value * 16 + static_cast<unsigned>(nibble);
  }
  if (value > 0x7FFFFFFFFFFFFFFFull) return std::nullopt;
  return std::to_string(value);
}

// Rewrites one statement. Everything before copied_ has already been dealt with: either appended
// to out_ as it was or replaced. Only a view of the text is held, so the caller's text must
// outlive the object, and Run moves the result out, so an object serves for one run.
class TRewriter {
 public:
  explicit TRewriter(std::string_view text) : text_(text) { out_.reserve(text.size() + 32); }

  std::string Run() {
    std::size_t pos = 0;
    // The class of the preceding token; the tokenizer takes it as context for classifying the next
    // one.
    TSqlToken section = TSqlToken::Other;
    int number = 0;
    for (;;) {
      TSqlTokenText tok = NextSqlToken(text_, pos, section);
      if (tok.Class == TSqlToken::End) break;
      ++number;
      // What the next token sees as the previous one.
      TSqlToken cls = tok.Class;
      // The rules look back at the tokens as they stood in the input, not at their replacements,
      // so NOT or "function" is still recognised after a rewrite. The TOP branch overrides these
      // values because it consumes a further token.
      std::string seenText = tok.Text;
      std::size_t seenStart = tok.Start, seenEnd = tok.End;
      // Set by DATEADD or DATEDIFF on the token before. A part name day becomes 'day', while one
      // already in single quotes stays as it is. The flag is cleared first, so it covers one
      // token.
      if (quoteNext_) {
        quoteNext_ = false;
        if (!InSingleQuotes(Span(tok))) Replace(tok.Start, tok.End, QuotedSqlText(Span(tok)));
      } else if (number == 2 && prevClass_ == TSqlToken::Select && SameText(tok.Text, "TOP")) {
        // The look-ahead works on a copy of the position; the scan itself moves on only if the
        // count is accepted.
        std::size_t ahead = pos;
        const TSqlTokenText count = NextSqlToken(text_, ahead, cls);
        long long n = 0;
        // A count that is not a plain non-negative whole number leaves the text untouched and
        // limit_ unset.
        if (count.Class == TSqlToken::Number && TryStrToInt(count.Text, n) && n >= 0 &&
            count.Text.find('.') == std::string::npos) {
          limit_ = n;
          std::size_t dropEnd = count.End;
          // For TOP (5) the closing parenthesis has to go together with the opening one, so the
          // cut is extended over blanks up to and including ")".
          if (text_.substr(prevEnd_, count.End - prevEnd_).find('(') != std::string_view::npos) {
            std::size_t p = count.End;
            while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\r' || text_[p] == '\n'))
              ++p;
            if (p < text_.size() && text_[p] == ')') dropEnd = p + 1;
          }
          // The cut starts at the end of SELECT, not at TOP, so the blank between them goes too:
          // "SELECT TOP 5 Name" becomes "SELECT Name", and the 5 waits in limit_.
          Replace(prevEnd_, dropEnd, "");
          // Scanning resumes behind the cut, and the count is recorded as the previous token, as
          // if TOP had been read in the ordinary way.
          pos = dropEnd;
          cls = TSqlToken::Number;
          seenText = count.Text;
          seenStart = count.Start;
          seenEnd = count.End;
        }
      } else if (number == 2 && SameText(prevText_, "CREATE") && SameText(tok.Text, "TABLE")) {
        std::size_t ahead = pos;
        const TSqlTokenText name = NextSqlToken(text_, ahead, cls);
        if (IsNameClass(name.Class)) {
          std::string_view bare = name.Text;
          // The brackets are taken off for the test, so that [#tmp] is recognised as temporary
          // just like #tmp. The name itself is rewritten when the main scan reaches it, since only
          // the word TABLE is replaced here.
          if (IsBracketed(bare)) bare = bare.substr(1, bare.size() - 2);
          if (IsTempTableName(bare)) Replace(tok.Start, tok.End, "TEMP " + std::string(Span(tok)));
        }
      } else if (number == 1 && SameText(tok.Text, "INSERT")) {
        std::size_t ahead = pos;
        const TSqlTokenText next = NextSqlToken(text_, ahead, cls);
        // SQL Server lets INTO be left out and PostgreSQL does not: INSERT Docs becomes INSERT
        // INTO Docs.
        if (IsNameClass(next.Class) && !SameText(next.Text, "INTO"))
          Replace(tok.Start, tok.End, std::string(Span(tok)) + " INTO");
      } else {
        ApplyTokenRules(tok, pos);
      }
      prevPrevText_ = prevText_;
      prevText_ = seenText;
      prevClass_ = cls;
      prevStart_ = seenStart;
      prevEnd_ = seenEnd;
      section = cls;
    }
    // Copies what follows the last replacement; a statement no rule touched is copied whole here.
    Emit(text_.size());
    // PostgreSQL takes the row count at the end of the statement, so it can be written only after
    // the rest: "SELECT Name FROM Docs LIMIT 5".
    if (limit_) out_ += " LIMIT " + std::to_string(*limit_);
    return std::move(out_);
  }

 private:
  static bool IsNameClass(TSqlToken cls) {
    return cls == TSqlToken::TableName || cls == TSqlToken::FieldName || cls == TSqlToken::Value;
  }

  std::string_view Span(const TSqlTokenText& tok) const { return text_.substr(tok.Start, tok.End - tok.Start); }

  [[noreturn]] void Fail() const {
    throw ESqlSyntaxError("Ошибка sqlCorrectSyntax для:\r\n"_w + std::string(text_));
  }

  // Copies the input up to at.
  void Emit(std::size_t at) {
    // A start before copied_ means that two replacements overlap. Without this test the unsigned
    // subtraction below would wrap around.
    if (at < copied_) Fail();
    out_.append(text_.substr(copied_, at - copied_));
    copied_ = at;
  }

  void Replace(std::size_t start, std::size_t end, std::string_view by) {
    Emit(start);
    out_.append(by);
    // Skips the replaced stretch of the input; the next Emit continues behind it.
    copied_ = end;
  }

  // The token ends with the function name: "(" follows, the name closes the
  // token, what stands before it in the token is an operator, and neither of
  // the two tokens before is the word "function". The prefix is left in prefix.
  bool EndsWithFunctionName(const TSqlTokenText& tok, std::string_view name, std::string_view& prefix) const {
    // The parenthesis must follow directly; a name with a blank before "(" is not matched.
    if (tok.End >= text_.size() || text_[tok.End] != '(') return false;
    const std::string_view token = Span(tok);
    if (token.size() < name.size() || !SameText(token.substr(token.size() - name.size()), name)) return false;
    prefix = token.substr(0, token.size() - name.size());
    // Tells a call from a longer name that merely ends alike: "+LEN" leaves the prefix "+" and
    // matches, "MYLEN" leaves "MY" and does not.
    if (!prefix.empty() && !IsOperatorChar(prefix.back())) return false;
    // A function that the statement itself defines or names after the word "function" keeps its
    // name.
    return !SameText(prevText_, "function") && !SameText(prevPrevText_, "function");
  }

  void ApplyTokenRules(const TSqlTokenText& tok, std::size_t& pos) {
    // The rules are tried in order, and the first that rewrites ends the work on the token. The
    // schema has to come before the bracketed names, or [dbo] would become the quoted name dbo
    // instead of public.
    const std::string_view token = Span(tok);
    // a. TOP has no counterpart that LIMIT could give with these.
    if (limit_) {
      for (const char* word : {"UNION", "INTERSECT", "EXCEPT", "PERCENT", "TIES"})
        if (SameText(tok.Text, word))
          throw ESqlSyntaxError(
              "Необходимо универсализировать синтаксис SQL-запроса, содержащего TOP-выражение:\r\n"_w +
              std::string(text_));
    }
    const bool isName = tok.Class == TSqlToken::TableName || tok.Class == TSqlToken::FieldName;
    // b. The schema.
    if (tok.Class == TSqlToken::TableName && (SameText(token, "dbo") || SameText(token, "[dbo]"))) {
      Replace(tok.Start, tok.End, "public");
      return;
    }
    // c. Bracketed names.
    if (IsBracketed(token)) {
      // PostgreSQL folds unquoted names to lower case, so the quoted form is lowered as well:
      // [Docs] becomes "docs" and still meets a plain Docs elsewhere in the statement.
      Replace(tok.Start, tok.End, QuotedName(AnsiLowerCase(token.substr(1, token.size() - 2))));
      return;
    }
    // d. Temporary tables.
    if (isName && token.size() > 1 && token.front() == '#') {
      std::string_view trailing;
      const std::string_view name = SplitTrailing(token, trailing);
      // "#" cannot stand in an unquoted PostgreSQL name. "#Tmp)" becomes "#tmp" in double quotes
      // followed by the ")", the same name that rule c makes of [#Tmp].
      Replace(tok.Start, tok.End, QuotedName(AnsiLowerCase(name)) + std::string(trailing));
      return;
    }
    // e. LIKE compares without regard to case, in the default collation
    // (a non-deterministic collation refuses LIKE).
    if (tok.Class == TSqlToken::Like) {
      // COLLATE belongs to the operand on the left and must stand before NOT, so the replacement
      // reaches back to the start of the previous token: Name NOT LIKE becomes Name COLLATE
      // "default" NOT ILIKE.
      if (SameText(prevText_, "NOT"))
        Replace(prevStart_, tok.End, "COLLATE \"default\" NOT ILIKE");
      else
        Replace(tok.Start, tok.End, "COLLATE \"default\" ILIKE");
      return;
    }
    // f. Hexadecimal numbers.
    if (tok.Class == TSqlToken::FieldName && ApplyHex(tok)) return;
    // g. The first argument of DATEADD and DATEDIFF is a quoted part name.
    std::string_view prefix;
    if (EndsWithFunctionName(tok, "DATEADD", prefix) || EndsWithFunctionName(tok, "DATEDIFF", prefix)) {
      // The function name itself stays; Run quotes the token that follows.
      quoteNext_ = true;
      return;
    }
    // h. ISNULL and LEN.
    if (EndsWithFunctionName(tok, "ISNULL", prefix)) {
      // The operators in front of the name belong to the same token and are written back:
      // "+ISNULL" becomes "+COALESCE".
      Replace(tok.Start, tok.End, std::string(prefix) + "COALESCE");
      return;
    }
    if (EndsWithFunctionName(tok, "LEN", prefix)) {
      Replace(tok.Start, tok.End, std::string(prefix) + "length");
      return;
    }
    // i. Functions without arguments: GETDATE(), NEWID(), ...
    if (text_.substr(tok.End, 2) == "()") {
      for (const TFamilyRow& family : kFamilies) {
        const char* pg = family.PerKind[dbPgSql - 1];
        const char* ms = family.PerKind[dbMsSql - 1];
        if (!pg || !ms) continue;
        const std::string_view msText = ms;
        // "GETDATE()" is cut to "GETDATE", because the tokens end before the parenthesis.
        const std::string_view name = msText.substr(0, msText.find('('));
        if (!EndsWithFunctionName(tok, name, prefix)) continue;
        // The empty parentheses are replaced together with the name, since the PostgreSQL entry
        // brings its own or, like session_user, must have none.
        Replace(tok.Start, tok.End + 2, std::string(prefix) + pg);
        // Moves the scan past the replaced parentheses; a later replacement starting inside them
        // would make Emit fail.
        pos = std::max(pos, tok.End + 2);
        return;
      }
    }
  }

  bool ApplyHex(const TSqlTokenText& tok) {
    const std::string_view token = Span(tok);
    std::string_view trailing;
    // First form: the number was split into the tokens "0" and "x1F". They must touch, so that a 0
    // followed by a separate name beginning with x is left alone.
    if (prevClass_ == TSqlToken::Number && prevText_ == "0" && prevEnd_ == tok.Start && token.size() >= 2 &&
        (token[0] == 'x' || token[0] == 'X')) {
      const auto decimal = HexToDecimal(SplitTrailing(token.substr(1), trailing));
      if (decimal) {
        // Starts at the previous token so that its "0" disappears too: 0x1F becomes 31.
        Replace(prevStart_, tok.End, *decimal + std::string(trailing));
        return true;
      }
    }
    const std::size_t at = token.find("=0x");
    // Second form: the number is glued to a comparison inside one token. "ID=0x1F)" has "=0x" at
    // 2, so "ID=" is kept, "1F" becomes 31, and the result is "ID=31)". Something must stand
    // before "=" and after "0x".
    if (at != std::string_view::npos && at > 0 && at + 3 < token.size()) {
      const auto decimal = HexToDecimal(SplitTrailing(token.substr(at + 3), trailing));
      if (decimal) {
        Replace(tok.Start, tok.End, std::string(token.substr(0, at + 1)) + *decimal + std::string(trailing));
        return true;
      }
    }
    return false;
  }

  // A name in double quotes (inner double quotes doubled).
  static std::string QuotedName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  }

  std::string_view text_;
  std::string out_;
  // End of the input already written to out_ or replaced; it does not move backwards.
  std::size_t copied_ = 0;
  std::string prevText_, prevPrevText_;
  TSqlToken prevClass_ = TSqlToken::Other;
  std::size_t prevStart_ = 0, prevEnd_ = 0;
  // The count taken from TOP. While it is set, rule a refuses the words that a LIMIT at the end
  // could not reproduce.
  std::optional<long long> limit_;
  bool quoteNext_ = false;
};

// ---- literals ------------------------------------------------------------------

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), "%02d", v);
  return buf;
}

struct TParts {
  int Year, Month, Day, Hour, Minute, Second, Msec;
};

TParts PartsOf(TDateTime moment) {
  TParts p{};
  DecodeDate(moment, p.Year, p.Month, p.Day);
  DecodeTime(moment, p.Hour, p.Minute, p.Second, p.Msec);
  return p;
}

std::string Year(const TParts& p) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), "%04d", p.Year);
  return buf;
}

// The leading dot is part of the text: 7 milliseconds give ".007".
std::string Msec(const TParts& p) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), ".%03d", p.Msec);
  return buf;
}

// For 4 March 2021 the three date forms are 2021-03-04, 20210304 and 03/04/2021.
std::string IsoDate(const TParts& p) { return Year(p) + "-" + Two(p.Month) + "-" + Two(p.Day); }
std::string CompactDate(const TParts& p) { return Year(p) + Two(p.Month) + Two(p.Day); }
std::string UsDate(const TParts& p) { return Two(p.Month) + "/" + Two(p.Day) + "/" + Year(p); }
std::string ClockTime(const TParts& p) { return Two(p.Hour) + ":" + Two(p.Minute) + ":" + Two(p.Second); }

// Does not double inner quotes, so it is meant for the date and time texts built here; other text
// goes through QuotedSqlText.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string DecimalText(const applib::TDecimal& value) {
  const bool negative = value.mantissa < 0;
  std::string digits = std::to_string(value.mantissa);
  // The sign is cut from the text rather than by negating the number, because the smallest signed
  // value has no positive counterpart.
  if (negative) digits.erase(0, 1);
  if (value.scale <= 0) {
    // A negative scale multiplies: mantissa 12 with scale -3 gives 12000. Zero gets no further
    // zeros.
    if (value.mantissa != 0) digits.append(static_cast<std::size_t>(-value.scale), '0');
    return (negative ? "-" : "") + digits;
  }
  const auto scale = static_cast<std::size_t>(value.scale);
  // Fills up so that one digit is left before the point: mantissa 5 with scale 3 becomes "0005"
  // and then "0.005".
  if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
  std::string text = digits.substr(0, digits.size() - scale) + "." + digits.substr(digits.size() - scale);
  while (text.back() == '0') text.pop_back();
  // The point stopped the loop above, so zeros of the whole part survive: mantissa 1000 with scale
  // 2 goes from "10.00" over "10." to "10".
  if (text.back() == '.') text.pop_back();
  if (text == "0") return text;
  return (negative ? "-" : "") + text;
}

}  // namespace

// ---- rewriting -------------------------------------------------------------------

std::string sqlCorrectSyntax(std::uint8_t kind, std::string_view text) {
  if (kind != dbPgSql) return std::string(text);
  return TRewriter(text).Run();
}

void DialectWillExecute(const TDbConnection& connection, std::string& sql) {
  // Derived anew for each statement. Without a connection text the kind is dbNone and the
  // statement passes unchanged.
  const std::uint8_t kind = KindOfDataSet(&connection);
  std::string corrected = sqlCorrectSyntax(kind, sql);
  if (corrected != sql) sql = std::move(corrected);
}

void InstallDialectHook(TDbConnection& connection) {
  // The hook keeps a plain pointer to the connection it is stored in, so the object must stay at
  // its address while the hook is in place. A hook set earlier is replaced.
  TDbConnection* target = &connection;
  connection.WillExecute = [target](std::string& sql) { DialectWillExecute(*target, sql); };
}

// ---- function families -------------------------------------------------------------

std::string_view FunctionOfKind(TSqlFunctionFamily family, std::uint8_t kind) {
  // Kind 0 and kinds above 5 would index outside the row; they get the empty text, as a missing
  // entry does.
  if (kind < 1 || kind > 5) return {};
  const char* entry = FamilyRow(family).PerKind[static_cast<std::size_t>(kind - 1)];
  return entry ? std::string_view(entry) : std::string_view();
}

bool TranslateFunction(std::uint8_t kind, std::string& text, std::initializer_list<TSqlFunctionFamily> families) {
  if (text.empty()) return false;
  for (TSqlFunctionFamily family : families) {
    const std::string_view target = FunctionOfKind(family, kind);
    // A family without an entry for the kind is passed over and the text kept: NEWID() for kind 4
    // stays as it is and the result is false.
    if (target.empty()) continue;
    const TFamilyRow& row = FamilyRow(family);
    bool matches = row.AlsoRecognised && SameText(text, row.AlsoRecognised);
    // Any kind's spelling is accepted as the source, so for kind 5 both "GETDATE()" and "Now()"
    // become "LOCALTIMESTAMP(3)". The whole text must match; a call inside a longer expression is
    // not found. A text already in the target form also counts as replaced.
    for (const char* entry : row.PerKind)
      if (entry && SameText(text, entry)) matches = true;
    if (matches) {
      text.assign(target);
      return true;
    }
  }
  return false;
}

// ---- builders ------------------------------------------------------------------------

std::string LikeEscaped(std::uint8_t kind, std::string_view value) {
  // SQL Server reads "[...]" in a pattern as a set of characters.
  const std::string_view special = kind == dbMsSql || kind == dbCompact ? "\\%_[" : "\\%_";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    // One pass over the original characters, so a backslash added here is not escaped again: 50%_a
    // becomes 50\%\_a.
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string QuotedSqlText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string DateLiteral(std::uint8_t kind, TDateTime date) {
  const TParts p = PartsOf(date);
  switch (kind) {
    // SQL Server reads the form without separators the same way under every language and date
    // order setting.
    case dbMsSql: return Quote(CompactDate(p));
    // Access reads a date between "#" signs month first, whatever the regional settings.
    case dbAccess: return "#" + UsDate(p) + "#";
    // SQLite compares such values as text, so a date carries a midnight time in the same shape
    // that DateTimeLiteral writes.
    case dbSqlite: return Quote(IsoDate(p) + " 00:00:00.000");
    case dbPgSql: return Quote(IsoDate(p));
    default: RaiseWrongKind(kind);
  }
}

std::string TimeLiteral(std::uint8_t kind, TDateTime time) {
  const TParts p = PartsOf(time);
  switch (kind) {
    case dbMsSql:
    case dbSqlite:
    case dbPgSql: return Quote(ClockTime(p));
    case dbAccess: return "#" + ClockTime(p) + "#";
    default: RaiseWrongKind(kind);
  }
}

std::string DateTimeLiteral(std::uint8_t kind, TWithMilliseconds withMilliseconds, TDateTime moment) {
  const TParts p = PartsOf(moment);
  const bool ms = withMilliseconds == TWithMilliseconds::Yes;
  switch (kind) {
    case dbMsSql: return Quote(CompactDate(p) + " " + ClockTime(p) + (ms ? Msec(p) : ""));
    // The Access literal ends at seconds; a request for milliseconds has no effect here.
    case dbAccess: return "#" + UsDate(p) + " " + ClockTime(p) + "#";
    // The three decimals are written in either case, so that all SQLite texts have equal length
    // and sort by time.
    case dbSqlite: return Quote(IsoDate(p) + " " + ClockTime(p) + (ms ? Msec(p) : ".000"));
    case dbPgSql: return Quote(IsoDate(p) + " " + ClockTime(p) + (ms ? Msec(p) : ""));
    default: RaiseWrongKind(kind);
  }
}

std::string BoolLiteral(std::uint8_t kind, bool value) {
  switch (kind) {
    case dbMsSql:
    case dbSqlite: return value ? "1" : "0";
    case dbAccess:
    case dbPgSql: return value ? "True" : "False";
    default: RaiseWrongKind(kind);
  }
}

std::string FloatLiteral(double number) { return DbFloatText(number); }

TFirstRowOnly FirstRowOnly(std::uint8_t kind) {
  switch (kind) {
    case dbMsSql:
    // Top has no blanks of its own, so the caller supplies them, whereas Limit brings its leading
    // blank. For PostgreSQL the limit is given directly, leaving the rewriter no TOP to convert.
    case dbAccess: return {"TOP 1", ""};
    case dbSqlite:
    case dbPgSql: return {"", " LIMIT 1"};
    default: return {};
  }
}

std::string BracketName(std::string_view name) {
  // A name that holds "[" is taken as already bracketed. Otherwise dbo.Docs becomes [dbo].[Docs].
  if (name.find('[') != std::string_view::npos) return std::string(name);
  return "[" + StringReplace(name, ".", "].[") + "]";
}

std::string IsNullExpr(std::uint8_t kind, std::string_view name, std::string_view defaultValue) {
  const std::string n = BracketName(name);
  // The default goes in as SQL text, unquoted and unescaped, so a text value must arrive as a
  // finished literal.
  const std::string d(defaultValue);
  switch (kind) {
    case dbMsSql: return "ISNULL(" + n + "," + d + ")";
    // IsNull in Access takes one argument and only tests, hence the IIf that repeats the name.
    case dbAccess: return "IIf(IsNull(" + n + ")," + d + "," + n + ")";
    case dbSqlite: return "IFNULL(" + n + "," + d + ")";
    case dbPgSql: return "COALESCE(" + n + "," + d + ")";
    default: RaiseWrongKind(kind);
  }
}

std::string IsNull2Expr(std::uint8_t kind, std::string_view name1, std::string_view name2,
                        std::string_view defaultValue) {
  const std::string first = BracketName(name1);
  const std::string second = BracketName(name2);
  const std::string d(defaultValue);
  switch (kind) {
    case dbMsSql: return "ISNULL(ISNULL(" + first + "," + second + ")," + d + ")";
    case dbAccess:
      // SWITCH returns the value behind the first true condition, so the order decides: first
      // name, second name, then the default behind the constant true.
      return "SWITCH(not IsNull(" + first + "), " + first + "," + "not IsNull(" + second + "), " + second + "," +
             "true, " + d + ")";
    case dbSqlite: return "IFNULL(IFNULL(" + first + "," + second + ")," + d + ")";
    case dbPgSql: return "COALESCE(" + first + ", " + second + ", " + d + ")";
    default: RaiseWrongKind(kind);
  }
}

std::string IsNullCompare(std::uint8_t kind, std::string_view name, std::string_view op, std::string_view value) {
  // The value serves both as default and as right-hand side, so a NULL field counts as equal to
  // it: with "=" and 0 the SQL Server text is ISNULL([A],0)=0, which a NULL row meets. The
  // operator is joined without blanks, so a word operator must bring its own.
  return IsNullExpr(kind, name, value) + std::string(op) + std::string(value);
}

std::string InStrExpr(std::uint8_t kind, std::string_view needle, std::string_view haystack) {
  // Both arguments are SQL expressions and go in as given. The result is a position from 1, or 0
  // when nothing is found; the argument order differs between the kinds.
  const std::string n(needle), h(haystack);
  switch (kind) {
    case dbMsSql: return "CHARINDEX(" + n + ", " + h + ")";
    // The last 1 asks for a text comparison that ignores case; Access requires the start position
    // when it is given.
    case dbAccess: return "InStr(1, " + h + ", " + n + ", 1)";
    case dbSqlite: return "InStr(" + h + ", " + n + ")";
    case dbPgSql: return "strpos(lower(" + h + ") COLLATE \"default\", lower(" + n + "))";
    default: RaiseWrongKind(kind);
  }
}

std::string CastToVarchar(std::uint8_t kind, std::string_view name) {
  // Goes in without brackets, unlike the name in IsNullExpr, so an expression may be passed.
  const std::string n(name);
  switch (kind) {
    case dbMsSql: return "convert(varchar(8000), " + n + ")";
    case dbAccess: return "cvar(" + n + ")";
    case dbSqlite: return "cast(" + n + " as varchar)";
    case dbPgSql: return "CAST(" + n + " AS varchar(8000))";
    default: RaiseWrongKind(kind);
  }
}

std::string ReplaceExpr(std::uint8_t kind, std::string_view text, std::string_view oldText, std::string_view newText) {
  // All three are SQL expressions, not bare texts; the PostgreSQL form joins the pattern prefix to
  // the old text when the statement runs.
  const std::string t(text), o(oldText), n(newText);
  switch (kind) {
    case dbMsSql: return "REPLACE(" + t + ", " + o + ", " + n + ")";
    case dbPgSql:
      // '***=' makes the pattern a literal text; the backslashes of the
      // replacement are doubled so that they stay themselves.
      return "regexp_replace(" + t + " COLLATE \"default\", '***=' || " + o + ", replace(" + n +
             " COLLATE \"default\", '\\', '\\\\'), 'gi')";
    default: RaiseWrongKind(kind);
  }
}

std::string CollateClause(std::uint8_t kind) {
  switch (kind) {
    case dbMsSql: return " COLLATE database_default ";
    case dbSqlite:
    // Neither SQLite nor PostgreSQL brings a collation of this name along, so the connection or
    // the database has to provide it. The blanks at both ends let the clause be set between other
    // words.
    case dbPgSql: return " COLLATE Cyrillic_General_CI_AS ";
    default: return "";
  }
}

// ---- values ------------------------------------------------------------------------------

TSqlValue TSqlValue::OfText(std::string_view text) {
  TSqlValue v;
  v.Type = TType::Text;
  v.Text.assign(text);
  return v;
}

TSqlValue TSqlValue::OfInteger(std::int64_t value) {
  TSqlValue v;
  v.Type = TType::Integer;
  v.Integer = value;
  // VariantToSqlLiteral writes Text for integers as well, so Text must be filled along with
  // Integer.
  v.Text = std::to_string(value);
  return v;
}

TSqlValue TSqlValue::OfFloat(double value) {
  TSqlValue v;
  v.Type = TType::Float;
  v.Text = FloatLiteral(value);
  return v;
}

TSqlValue TSqlValue::OfDecimal(const applib::TDecimal& value) {
  TSqlValue v;
  v.Type = TType::Float;
  // Writes the decimal's own digits without going through a double, which could not hold a value
  // such as 0.1 exactly.
  v.Text = DecimalText(value);
  return v;
}

TSqlValue TSqlValue::OfBoolean(bool value) {
  TSqlValue v;
  v.Type = TType::Boolean;
  v.Boolean = value;
  return v;
}

TSqlValue TSqlValue::OfDate(TDateTime date) {
  TSqlValue v;
  v.Type = TType::Date;
  v.Moment = date;
  return v;
}

TSqlValue TSqlValue::OfTime(TDateTime time) {
  TSqlValue v;
  v.Type = TType::Time;
  v.Moment = time;
  return v;
}

TSqlValue TSqlValue::OfDateTime(TDateTime moment, TWithMilliseconds withMilliseconds) {
  TSqlValue v;
  v.Type = TType::DateTime;
  v.Moment = moment;
  v.Milliseconds = withMilliseconds == TWithMilliseconds::Yes;
  return v;
}

TSqlValue TSqlValue::OfVariant(const applib::TVariant& value) {
  // Unassigned is told apart from Null: Null becomes the literal NULL, whereas this type makes
  // VariantToSqlLiteral throw with the text set here in its message.
  if (value.IsUnassigned()) {
    TSqlValue v;
    v.Type = TType::Unknown;
    v.Text = "ftUnknown";
    return v;
  }
  if (value.IsNull()) return Null();
  if (value.IsString()) return OfText(value.AsText());
  if (value.IsInt64()) return OfInteger(value.AsInt64());
  if (value.IsDecimal()) return OfDecimal(value.AsDecimal());
  // A boolean or a float: only a boolean reads "True"/"False".
  const std::string text = value.AsText();
  if (text == "True" || text == "False") return OfBoolean(text == "True");
  return OfFloat(value.AsFloat());
}

std::string VariantToSqlLiteral(std::uint8_t kind, const TSqlValue& value) {
  using T = TSqlValue::TType;
  switch (value.Type) {
    case T::Null: return "NULL";
    case T::Text: return QuotedSqlText(value.Text);
    case T::Integer:
    case T::Float: return value.Text;
    case T::Boolean: return BoolLiteral(kind, value.Boolean);
    // The three types share the full date and time form, so a Date is written with its time part
    // and a Time with its date part.
    case T::Date:
    case T::Time:
    case T::DateTime: return DateTimeLiteral(kind, TWithMilliseconds::No, value.Moment);
    case T::Unknown: break;
  }
  throw EConnectInfoError("Неизвестный тип данных ("_w + value.Text + ") в переменной типа Variant!"_w);
}

std::string VariantToSqlLiteral(std::uint8_t kind, const applib::TVariant& value) {
  return VariantToSqlLiteral(kind, TSqlValue::OfVariant(value));
}

// ---- names and fields ----------------------------------------------------------------------

bool IsTempTableName(std::string_view name) {
  return !name.empty() && (name.front() == '#' || StartsText("temp.", name) || StartsText("temp_", name));
}

std::uint8_t KindOfDataSet(const TDbConnection* connection) {
  // dbNone makes sqlCorrectSyntax return texts unchanged, while builders that require a kind throw
  // for it.
  if (!connection || connection->ConnectionString.empty()) return dbNone;
  return KindFromConnectionString(connection->ConnectionString);
}

bool IsSqlSortableField(const TSqlFieldInfo* field) {
  if (!field) return false;
  // Binary large objects cannot be ordered; memo texts can.
  if (field->AdoType == adLongVarBinary) return false;
  if (field->Kind == TFieldKind::Data) return true;
  // Calculated, aggregate and lookup fields alike depend on the lookup source alone here.
  return field->HasLookupSource;
}

}  // namespace ferian::db
