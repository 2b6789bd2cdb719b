/*
 * Exercises the evaluator of user-written conditions against an in-memory data source.
 * TUserCondition cuts a text into clauses at AND and OR, splits each into left side, operator and
 * right side, asks the source for fields, sums and reference rows, and answers Held, NotHeld or
 * Invalid. Each test fills a FakeSource, passes it to the evaluator together with a TRegexCache,
 * and may then read the log for reported problems. Calculation, operator captions and mask
 * matching are also checked on their own.
 */
#include "checklib/criteria/usercond.h"

#include <gtest/gtest.h>

#include <map>

#include "core/text/text.h"

using namespace ferian;

namespace {

// One table DBR with one current record, fields with their types.
class FakeSource : public TCriteriaSource {
 public:
  struct Field {
    // The text as stored, also for numbers and dates; the type decides how it is compared.
    std::string value;
    // The tests use 'C' for text, 'N' for numbers and 'D' for dates; FieldValue reports 0 for a
    // field that is not in the map.
    char type;
  };
  // Lookups convert the requested names to capitals but not these keys, so keys must be entered in
  // capitals. The same goes for the names in sums and refRows.
  std::map<std::string, Field> fields;        // "DBR.G33" -> value
  std::map<std::string, double> sums;         // "DBR.G42" -> column sum
  std::map<std::string, std::string> refRows; // "COUNTRS.KOD=RU" -> result
  std::vector<std::string> log;
  // The decimal comma is deliberate test data: the calculator must read it as 90.5.
  std::string usd = "90,5";
  bool hasTable = true;

  bool HasCurrentTable() const override { return hasTable; }
  // False means the table is unknown, and the evaluator then takes the whole operand as a literal,
  // so XYZ.G1 equals "XYZ.G1". A known table with a missing field gives true with type 0 and an
  // empty value, and the evaluator falls back to the field's name: DBR.G99 equals "G99".
  bool FieldValue(std::string_view table, std::string_view field, std::string& value, char& type) override {
    if (AnsiUpperCase(table) != "DBR") return false;
    const auto it = fields.find("DBR." + AnsiUpperCase(field));
    if (it == fields.end()) {
      type = 0;
      value.clear();
    } else {
      value = it->second.value;
      type = it->second.type;
    }
    return true;
  }
  bool ColumnSum(std::string_view table, std::string_view field, double& sum) override {
    const auto it = sums.find(AnsiUpperCase(table) + "." + AnsiUpperCase(field));
    if (it == sums.end()) return false;
    sum = it->second;
    return true;
  }
  bool InReference(std::string_view file, std::string_view field, std::string_view value) override {
    // Just the existence of the row counts, not its result. File and field names ignore case, but
    // the value must match exactly.
    return refRows.count(AnsiUpperCase(file) + "." + AnsiUpperCase(field) + "=" + std::string(value)) > 0;
  }
  bool ReferenceValue(std::string_view file, const std::vector<std::pair<std::string, std::string>>& keys,
                      std::string_view resultField, std::string& value) override {
    std::string key = AnsiUpperCase(file);
    // Key pairs are appended in the order given, so file COUNTRS with KOD equal to RU and result
    // field KOD looks up "COUNTRS.KOD=RU->KOD".
    for (const auto& [k, v] : keys) key += "." + AnsiUpperCase(k) + "=" + v;
    const auto it = refRows.find(key + "->" + AnsiUpperCase(resultField));
    if (it == refRows.end()) return false;
    value = it->second;
    return true;
  }
  std::string UsdText() const override { return usd; }
  std::string EurText() const override { return "100"; }
  void Log(std::string_view line) override { log.emplace_back(line); }
};

struct CondCase {
  const char* name;
  std::map<std::string, FakeSource::Field> fields;
  std::string condition;
  TConditionResult want;
};

}  // namespace

// AND and OR have equal rank and are applied from left to right. In "or then and" the field is RU
// and G33 is X, so (true OR false) AND false is NotHeld, while the usual precedence would give
// Held. A false clause before AND does not end the evaluation: with ABC and BY the NUMERIC clause
// fails, yet the later OR clause still makes the condition Held.
TEST(UserCondition, Operators) {
  // G42N and G42C hold the same 99.5 as number and as text. Against 100 the number is smaller, but
  // the text is greater because "9" sorts after "1". G35 holds a numeric zero, which counts as
  // EMPTY.
  const std::map<std::string, FakeSource::Field> base = {
      {"DBR.G33", {"8471300000", 'C'}}, {"DBR.G34", {"RU", 'C'}},  {"DBR.G42N", {"99.5", 'N'}},
      {"DBR.G42C", {"99.5", 'C'}},      {"DBR.G072", {"01.04.2021", 'D'}}, {"DBR.G31", {"", 'C'}},
      {"DBR.G35", {"0", 'N'}},          {"DBR.G082", {"ANDREEV", 'C'}},
  };
  // Dates are compared as dates, even with a two-digit year: 01.04.2021 is not before 31.03.21,
  // though its text sorts first. CALC on the right forces numbers, so the text 99.5 is no longer
  // greater than 100. REG must match the whole value, so 12345 fails [0-9]{4}. MASK ignores case
  // while "=" does not. INLIST takes commas, semicolons or blanks between items, and items may be
  // masks. A reference operator with incomplete arguments is NotHeld even in its NOT form. The AND
  // that begins ANDREEV is taken as a connector.
  const CondCase cases[] = {
      {"eq literal", base, "DBR.G34 = RU", TConditionResult::Held},
      {"eq quoted", base, "DBR.G34 = \" RU \"", TConditionResult::Held},
      {"ne", base, "DBR.G34 <> RU", TConditionResult::NotHeld},
      {"numeric field compares numbers", base, "DBR.G42N > 100", TConditionResult::NotHeld},
      {"text field compares texts", base, "DBR.G42C > 100", TConditionResult::Held},
      {"ge", base, "DBR.G42N >= 99.5", TConditionResult::Held},
      {"lt", base, "DBR.G42N < 99.6", TConditionResult::Held},
      {"le", base, "DBR.G42N <= 99", TConditionResult::NotHeld},
      {"date field", base, "DBR.G072 > 31.12.2020", TConditionResult::Held},
      {"date field earlier", base, "DBR.G072 < 31.03.21", TConditionResult::NotHeld},
      {"empty text", base, "DBR.G31 EMPTY", TConditionResult::Held},
      {"empty numeric zero", base, "DBR.G35 EMPTY", TConditionResult::Held},
      {"full", base, "DBR.G34 FULL", TConditionResult::Held},
      {"numeric", base, "DBR.G33 NUMERIC", TConditionResult::Held},
      {"string", base, "DBR.G34 STRING", TConditionResult::Held},
      {"inlist", base, "DBR.G34 INLIST RU,BY,KZ", TConditionResult::Held},
      {"notinlist mask", {{"DBR.G34", {"BY", 'C'}}}, "DBR.G34 NOTINLIST B*", TConditionResult::NotHeld},
      {"reg whole", {{"DBR.G33", {"1234", 'C'}}}, "DBR.G33 REG [0-9]{4}", TConditionResult::Held},
      {"reg longer", {{"DBR.G33", {"12345", 'C'}}}, "DBR.G33 REG [0-9]{4}", TConditionResult::NotHeld},
      {"notreg", {{"DBR.G33", {"12345", 'C'}}}, "DBR.G33 NOTREG [0-9]{4}", TConditionResult::Held},
      {"mask set", base, "DBR.G33 MASK 84[67]*", TConditionResult::Held},
      {"notmask", base, "DBR.G33 NOTMASK 84[56]*", TConditionResult::Held},
      {"missing field reads its name", base, "DBR.G99 = G99", TConditionResult::Held},
      {"unknown table is a literal", base, "XYZ.G1 = XYZ.G1", TConditionResult::Held},
      {"sum on left", base, "SUM(DBR.G42) = 12.5", TConditionResult::Held},
      {"calc on right", base, "DBR.G42N < CALC(DBR.G42N+1)", TConditionResult::Held},
      {"small letters are literals", base, "sum(DBR.G42) = sum(DBR.G42)", TConditionResult::Held},
      {"no operator", base, "DBR.G34 RU", TConditionResult::Invalid},
      {"and/or left to right 1", {{"DBR.G33", {"ABC", 'C'}}, {"DBR.G34", {"BY", 'C'}}},
       "DBR.G33 NUMERIC AND DBR.G34 = RU OR DBR.G34 = BY", TConditionResult::Held},
      {"and/or left to right 2", {{"DBR.G33", {"123", 'C'}}, {"DBR.G34", {"RU", 'C'}}},
       "DBR.G33 NUMERIC AND DBR.G34 = RU OR DBR.G34 = BY", TConditionResult::Held},
      {"and/or left to right 3", {{"DBR.G33", {"ABC", 'C'}}, {"DBR.G34", {"RU", 'C'}}},
       "DBR.G33 NUMERIC AND DBR.G34 = RU OR DBR.G34 = BY", TConditionResult::NotHeld},
      {"or then and", {{"DBR.G34", {"RU", 'C'}}, {"DBR.G33", {"X", 'C'}}},
       "DBR.G34 = RU OR DBR.G34 = BY AND DBR.G33 NUMERIC", TConditionResult::NotHeld},
      {"ANDREEV is cut at AND", base, "DBR.G082 = ANDREEV", TConditionResult::Invalid},
      {"inref", base, "DBR.G34 INREF COUNTRS,KOD", TConditionResult::Held},
      {"notinref without field", base, "DBR.G34 NOTINREF COUNTRS", TConditionResult::NotHeld},
      {"chkref", base, "DBR.G34 CHKREF COUNTRS,KOD,DBR.G34,KOD", TConditionResult::Held},
      {"notchkref odd parts", base, "DBR.G34 NOTCHKREF COUNTRS,KOD,RU", TConditionResult::NotHeld},
      // The other outcome of each operator.
      {"eq false", base, "DBR.G34 = BY", TConditionResult::NotHeld},
      {"eq is case-sensitive", base, "DBR.G34 = ru", TConditionResult::NotHeld},
      {"ne true", base, "DBR.G34 <> BY", TConditionResult::Held},
      {"ge false", base, "DBR.G42N >= 99.6", TConditionResult::NotHeld},
      {"le true", base, "DBR.G42N <= 99.5", TConditionResult::Held},
      {"date texts on both sides", {{"DBR.G5", {"02.01.2021", 'C'}}}, "DBR.G5 > 31.12.2020",
       TConditionResult::Held},
      {"empty false", base, "DBR.G34 EMPTY", TConditionResult::NotHeld},
      {"full false", base, "DBR.G31 FULL", TConditionResult::NotHeld},
      {"numeric with decimals", base, "DBR.G42N NUMERIC", TConditionResult::Held},
      {"numeric false", base, "DBR.G34 NUMERIC", TConditionResult::NotHeld},
      {"string false", base, "DBR.G33 STRING", TConditionResult::NotHeld},
      {"inlist false", base, "DBR.G34 INLIST BY;KZ", TConditionResult::NotHeld},
      {"inlist mask", base, "DBR.G34 INLIST BY R*", TConditionResult::Held},
      {"notinlist true", base, "DBR.G34 NOTINLIST BY,KZ", TConditionResult::Held},
      {"notreg false", {{"DBR.G33", {"1234", 'C'}}}, "DBR.G33 NOTREG [0-9]{4}", TConditionResult::NotHeld},
      {"inref false", {{"DBR.G34", {"BY", 'C'}}}, "DBR.G34 INREF COUNTRS,KOD", TConditionResult::NotHeld},
      {"notinref true", {{"DBR.G34", {"BY", 'C'}}}, "DBR.G34 NOTINREF COUNTRS,KOD", TConditionResult::Held},
      {"notinref false", base, "DBR.G34 NOTINREF COUNTRS,KOD", TConditionResult::NotHeld},
      {"chkref false", {{"DBR.G34", {"BY", 'C'}}}, "DBR.G34 CHKREF COUNTRS,KOD,RU,KOD", TConditionResult::NotHeld},
      {"notchkref true", {{"DBR.G34", {"BY", 'C'}}}, "DBR.G34 NOTCHKREF COUNTRS,KOD,RU,KOD", TConditionResult::Held},
      {"notchkref false", base, "DBR.G34 NOTCHKREF COUNTRS,KOD,RU,KOD", TConditionResult::NotHeld},
      {"mask false", base, "DBR.G33 MASK 85*", TConditionResult::NotHeld},
      {"mask ignores case", base, "DBR.G34 MASK r?", TConditionResult::Held},
      {"notmask false", base, "DBR.G33 NOTMASK 8471*", TConditionResult::NotHeld},
      {"calc on left", base, "CALC(DBR.G42N*2) = 199", TConditionResult::Held},
      {"calc on right makes numbers", base, "DBR.G42C > CALC(100)", TConditionResult::NotHeld},
      {"and stops at a false clause", base, "DBR.G34 = BY AND DBR.G34 = RU", TConditionResult::NotHeld},
      {"or after a true clause", base, "DBR.G34 = RU OR DBR.G34 = BY", TConditionResult::Held},
      {"invalid clause after or", base, "DBR.G34 = BY OR DBR.G34", TConditionResult::Invalid},
  };
  for (const auto& c : cases) {
    // Source, cache and evaluator are new for each case, so no case can depend on an earlier one.
    FakeSource source;
    source.fields = c.fields;
    source.sums["DBR.G42"] = 12.5;
    // Serves INREF and NOTINREF, which ask whether the row exists; its empty result is never read.
    source.refRows["COUNTRS.KOD=RU"] = "";
    // Serves CHKREF and NOTCHKREF, whose arguments are the file, key and value pairs, and the
    // result field. With COUNTRS,KOD,RU,KOD the result is RU, which is compared with the left
    // side: a field holding BY fails CHKREF and satisfies NOTCHKREF.
    source.refRows["COUNTRS.KOD=RU->KOD"] = "RU";
    TRegexCache regex;
    TUserCondition cond(source, regex);
    EXPECT_EQ(cond.Evaluate(c.condition), c.want) << c.name;
  }
}

TEST(UserCondition, NoCurrentTableHoldsNothing) {
  FakeSource source;
  source.hasTable = false;
  TRegexCache regex;
  TUserCondition cond(source, regex);
  // The clause compares two equal literals and would hold by itself, so the answer comes from the
  // missing table alone.
  EXPECT_EQ(cond.Evaluate("1 = 1"), TConditionResult::NotHeld);
}

TEST(UserCondition, CalcExpression) {
  FakeSource source;
  source.fields["DBR.G42"] = {"2", 'N'};
  TRegexCache regex;
  TUserCondition cond(source, regex);
  // 2 * 90.5 = 181; &&USD stands for the text from UsdText and &&EUR for that from EurText.
  EXPECT_EQ(cond.CalcExpression("DBR.G42*&&USD"), "181");
  // Operators have no precedence here: (2 + 3) * 4 = 20, not 14.
  EXPECT_EQ(cond.CalcExpression("2+3*4"), "20");
  // Division by zero yields "0" instead of an exception or an infinity.
  EXPECT_EQ(cond.CalcExpression("1/0"), "0");
  EXPECT_EQ(cond.CalcExpression("&&EUR/8"), "12.5");
  // An argument that names no table and column sums to "0.0", not to the plain "0" that
  // CalcExpression gives.
  EXPECT_EQ(cond.SumTableColumn("RU"), "0.0");
}

TEST(UserCondition, BadPatternIsLoggedAndNotHeld) {
  FakeSource source;
  source.fields["DBR.G33"] = {"1", 'C'};
  TRegexCache regex;
  TUserCondition cond(source, regex);
  // The group is never closed, so the pattern cannot be compiled. The clause counts as NotHeld,
  // not Invalid, and the problem shows up as one log line.
  EXPECT_EQ(cond.Evaluate("DBR.G33 REG ([0-9]"), TConditionResult::NotHeld);
  ASSERT_EQ(source.log.size(), 1u);
}

TEST(UserCondition, CatastrophicPatternStopsAtTheLimit) {
  FakeSource source;
  source.fields["DBR.G33"] = {std::string(30, 'A') + "!!", 'C'};
  TRegexCache regex;
  TUserCondition cond(source, regex);
  // The dot can take just one of the two exclamation marks, so a whole match is impossible. The
  // nested repeats can divide 30 letters in 2^29 ways, and a backtracking matcher would try them
  // all before giving up. The evaluator has to stop at its limit, log one line and answer NotHeld.
  EXPECT_EQ(cond.Evaluate("DBR.G33 REG (A+)+."), TConditionResult::NotHeld);
  EXPECT_EQ(source.log.size(), 1u);
}

TEST(UserCondition, CaptionsAndKeywords) {
  const auto& captions = UserErrOperatorCaptions();
  // ASSERT stops the test here on a wrong size, because the lines below index up to 19.
  ASSERT_EQ(captions.size(), 20u);
  EXPECT_EQ(ExtractBracketArg(captions[2]), ">=");
  EXPECT_EQ(ExtractBracketArg(captions[11]), "NOTINLIST");
  EXPECT_EQ(ExtractBracketArg(captions[19]), "NOTMASK");
  std::string left, op, right;
  // The operator is found in small letters and returned in capitals. NOTINLIST has to be
  // recognised whole; a match on the INLIST inside it would leave "not" on the left side.
  ASSERT_TRUE(TUserCondition::SplitCondition("a notinlist x,y", left, op, right));
  EXPECT_EQ(op, "NOTINLIST");
  EXPECT_EQ(right, "x,y");
  ASSERT_TRUE(TUserCondition::SplitCondition("a <> b", left, op, right));
  EXPECT_EQ(op, "<>");
}

TEST(Mask, Sets) {
  // The set takes the 7 and the question mark takes the 1; in 8481 below, the 8 lies outside 6-7.
  EXPECT_TRUE(MatchesMaskWithSets("8471", "84[6-7]?"));
  EXPECT_FALSE(MatchesMaskWithSets("8481", "84[6-7]?"));
  EXPECT_TRUE(MatchesMaskWithSets("abc", "A*C"));
  // An exclamation mark at the start of a set negates it.
  EXPECT_TRUE(MatchesMaskWithSets("x", "[!a]"));
  EXPECT_TRUE(MatchesMaskWithSets("ёж"_w, "Ё*"_w));
}

TEST(UserCondition, LongConditionIsReadInOnePass) {
  // Close to a megabyte of clauses: each connector is found once; the clause after a
  // long run of AND clauses is still reached.
  FakeSource source;
  source.fields["DBR.G34"] = {"RU", 'C'};
  TRegexCache regex;
  TUserCondition cond(source, regex);
  std::string text;
  // 50000 clauses of 17 characters make 850000 bytes. Copying the remaining text after each clause
  // would move about 21 billion bytes, so the evaluator must walk the text by position.
  for (int i = 0; i < 50000; ++i) text += "DBR.G34 = RU AND ";
  EXPECT_EQ(cond.Evaluate(text + "DBR.G34 = RU"), TConditionResult::Held);
  // The last AND clause fails, and the OR clause after it must still be evaluated to give Held.
  EXPECT_EQ(cond.Evaluate(text + "DBR.G34 = BY OR DBR.G34 = RU"), TConditionResult::Held);
  EXPECT_EQ(cond.Evaluate(text + "DBR.G34 = BY"), TConditionResult::NotHeld);
  // The final clause has no operator. All clauses before it hold, so evaluation reaches it and the
  // whole condition is Invalid.
  EXPECT_EQ(cond.Evaluate(text + "DBR.G34"), TConditionResult::Invalid);
}
