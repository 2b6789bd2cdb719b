// The built-in routines of the script language: every row of the value
// table tests/data/script/builtins_golden.tsv (made by
// tools/builtins_golden, with the reviewed rows of builtins_review.tsv in
// place of its own), run as scripts through the compiler and the machine;
// the registration of every entry; the routines that reach the run (clock,
// parameters, kept codes) and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/w1251.h"
#include "script/engine/binprog.h"
#include "script/engine/builtins_format.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/compiler.h"
#include "script/engine/engine.h"
#include "script/engine/progformat.h"
#include "tests/support/real_text.h"
#include "tests/support/test_paths.h"

namespace ferian::script {
namespace {

// \xHH back to its byte.
std::string Unescape(const std::string& text) {
  // Bytes outside plain text are written in the tables as four characters, a backslash, x and two
  // hex digits. Anything else, including an escape cut off at the end of the text, is copied as it
  // stands.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == 'x') {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      // Together with the loop's own step this passes all four characters of the escape.
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  // getline gives no field after a final tab, so a row whose last value is empty would come out
  // one field short: "a" and a tab must give two fields, not one.
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

// One line of a table, with the escapes in Fragment and Value already turned back into bytes.
struct TGoldenRow {
  std::string Fragment;
  std::string Type;  // a type code, or "!" for an error
  std::string Value;
  std::string Why;   // the reason of a reviewed row
};

// Each test owns a runtime whose clock is fixed, so results that depend on the date are the same
// on any day. Fragments run in the script engine of that runtime, so what one fragment or the test
// leaves in the engine's state is seen by the next fragment of the same test.
class BuiltinsTest : public ::testing::Test {
 protected:
  // The half added to the date is half a day, which makes the time noon.
  BuiltinsTest() { rt.clock.Fix(EncodeDate(2026, 6, 15) + 0.5); }

  void FixYear(int year) { rt.clock.Fix(EncodeDate(year, 6, 15) + 0.5); }

  // Runs the fragment inside a program with the variables the rows use;
  // the run's Result afterwards.
  Variant RunFragment(const std::string& fragment) {
    TScriptEngine& engine = ScriptEngine(rt);
    // Result outlives a run, so without this a fragment that sets none would return the value of
    // the one before.
    engine.Result = Variant();
    // The program is new each time, so the variables do not carry over between fragments. They are
    // all Variants, which lets a row put any type into them.
    TBinProg prog(CompileScript("var S, V, C, X, Y, M, D: Variant; begin " + fragment + " end.", engine), engine);
    prog.RunProgram(0);
    return engine.Result;
  }

  TRuntime rt;
};

std::vector<TGoldenRow> ReadRows(const std::string& name, int* year) {
  std::ifstream in(std::string(FERIAN_TEST_DATA) + "/script/" + name, std::ios::binary);
  std::vector<TGoldenRow> rows;
  // A missing file gives no rows; the size check in GoldenTable then reports it.
  if (!in) return rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> f = SplitTabs(line);
    // This has to come before the test for comment lines, which would otherwise drop the year
    // along with them.
    if (f[0] == "#year") {
      if (year) *year = std::stoi(f[1]);
      continue;
    }
    // Lines starting with # are comments, and a line with fewer than three fields has no value to
    // compare.
    if (f[0][0] == '#' || f.size() < 3) continue;
    rows.push_back({Unescape(f[0]), f[1], Unescape(f[2]), f.size() > 3 ? f[3] : std::string()});
  }
  return rows;
}

TEST_F(BuiltinsTest, GoldenTable) {
  int year = 0;
  std::vector<TGoldenRow> rows = ReadRows("builtins_golden.tsv", &year);
  // These are fatal checks: without the rows the loop would pass with nothing tested, and without
  // the year the clock could not be set for rows that depend on it.
  ASSERT_GT(rows.size(), 200u) << "builtins_golden.tsv missing";
  ASSERT_GT(year, 2000);
  FixYear(year);
  std::map<std::string, TGoldenRow> reviewed;
  // The fragment is the key, so a reviewed row must repeat the text of the table's row exactly
  // once its escapes are undone.
  for (TGoldenRow& row : ReadRows("builtins_review.tsv", nullptr)) reviewed[row.Fragment] = row;
  int used = 0;
  // The row is a copy, which lets a reviewed row take its place without touching the list.
  for (TGoldenRow row : rows) {
    if (const auto it = reviewed.find(row.Fragment); it != reviewed.end()) {
      row = it->second;
      ++used;
    }
    SCOPED_TRACE(row.Fragment);
    if (row.Type == "!") {
      // For an error row the Value names the exception; anything other than EConvertError is
      // expected as an EVariantError.
      if (row.Value == "EConvertError") EXPECT_THROW(RunFragment(row.Fragment), EConvertError);
      else EXPECT_THROW(RunFragment(row.Fragment), EVariantError);
      continue;
    }
    Variant result;
    try {
      result = RunFragment(row.Fragment);
    } catch (const std::exception& e) {
      // An unexpected exception is reported for its row, and the rest of the table still runs.
      ADD_FAILURE() << "raised " << e.what();
      continue;
    }
    EXPECT_EQ(result.Type(), std::stoi(row.Type));
    if (result.Type() == varDouble || result.Type() == varDate) {
      const double expected = ferian::testing::ReadReal(row.Value);
      // The tolerance grows with the value but never falls below 1e-12: a date near 46000 may
      // differ by about 4.6e-8, a value of 0.5 by 1e-12.
      EXPECT_NEAR(result.AsDouble(), expected, 1e-12 * std::max(1.0, std::fabs(expected)));
    } else {
      EXPECT_EQ(result.AsString(), row.Value);
    }
  }
  // A reviewed row whose fragment matches nothing leaves used too small, which shows an override
  // that has lost its row.
  EXPECT_EQ(used, static_cast<int>(reviewed.size())) << "a reviewed row names no row of the table";
}

// ---- registration ---------------------------------------------------------------------------

struct TEntryCase {
  // The upper-case name to look up, with the class in front of it for a member routine.
  const char* Name;
  bool Procedure;
  std::vector<std::uint8_t> Kinds;  // empty: no parameters
};

TEST_F(BuiltinsTest, EveryEntryIsRegisteredWithItsKinds) {
  const TEntryCase cases[] = {
      {"RUNMACRO", false, {pkValue}},
      {"RUNFORM", true, {pkValue}},
      {"PRINT", true, {pkOpenList}},
      {"PRINTERROR", true, {pkOpenList}},
      {"SETLENGTH", true, {pkVar, pkValue}},
      {"LENGTH", false, {pkValue}},
      {"INSERT", true, {pkValue, pkVar, pkValue}},
      {"POS", false, {pkValue, pkValue}},
      {"COPY", false, {pkValue, pkValue, pkValue}},
      {"DELETE", true, {pkVar, pkValue, pkValue}},
      {"STR", true, {pkValue, pkVar}},
      {"TOBJECT.FREE", true, {}},
      {"TOBJECT.CLEANUPINSTANCE", true, {}},
      {"TOBJECT.CLASSNAME", false, {}},
      {"TOBJECT.CLASSNAMEIS", false, {pkValue}},
      {"TOBJECT.INSTANCESIZE", false, {}},
      {"TOBJECT.DISPATCH", true, {pkVar}},
      {"TOBJECT.DEFAULTHANDLER", true, {pkVar}},
      {"IORESULT", false, {}},
      {"MOVE", true, {pkValue, pkVar, pkValue}},
      {"PARAMCOUNT", false, {}},
      {"PARAMSTR", false, {pkValue}},
      {"RANDOMIZE", true, {}},
      {"UPCASE", false, {pkValue}},
      {"VARCLEAR", true, {pkVar}},
      {"VARCOPY", true, {pkVar, pkValue}},
      {"VARTYPE", false, {pkValue}},
      {"VARASTYPE", false, {pkValue, pkValue}},
      {"VARISEMPTY", false, {pkValue}},
      {"VARISNULL", false, {pkValue}},
      {"VARTOSTR", false, {pkValue}},
      {"VARFROMDATETIME", false, {pkValue}},
      {"VARTODATETIME", false, {pkValue}},
      {"VARARRAYOF", false, {pkValue}},
      {"VARARRAYDIMCOUNT", false, {pkValue}},
      {"VARARRAYLOWBOUND", false, {pkValue, pkValue}},
      {"VARARRAYHIGHBOUND", false, {pkValue, pkValue}},
      {"VARARRAYREF", false, {pkValue}},
      {"VARISARRAY", false, {pkValue}},
      {"UNIQUESTRING", true, {pkVar}},
      {"FPOWER10", true, {}},
      {"TEXTSTART", true, {}},
      {"INTTOHEX", false, {pkValue, pkValue}},
      {"INTTOSTR", false, {pkValue}},
      {"FORMAT", false, {pkValue, pkOpenList}},
      {"ANSIUPPERCASE", false, {pkValue}},
      {"ANSILOWERCASE", false, {pkValue}},
      {"FLOATTOSTR", false, {pkValue}},
      {"ANSICOMPARESTR", false, {pkValue, pkValue}},
      {"ANSICOMPARETEXT", false, {pkValue, pkValue}},
      {"TRIM", false, {pkValue}},
      {"TRIMLEFT", false, {pkValue}},
      {"TRIMRIGHT", false, {pkValue}},
      {"VAL", true, {pkValue, pkVar, pkVar}},
      {"DATE", false, {}},
      {"TIME", false, {}},
      {"NOW", false, {}},
      {"STRTODATE", false, {pkValue}},
      {"DATETOSTR", false, {pkValue}},
      {"DECODEDATE", true, {pkValue, pkVar, pkVar, pkVar}},
      {"ENCODEDATE", false, {pkValue, pkValue, pkValue}},
      {"FORMATDATETIME", false, {pkValue, pkValue}},
      {"STRTOINT", false, {pkValue}},
      {"STRTOFLOAT", false, {pkValue}},
      {"FORMATFLOAT", false, {pkValue, pkValue}},
  };
  TScriptEngine& engine = ScriptEngine(rt);
  // With the counts equal and every name below found, the engine can hold no entry that is absent
  // from this list. A new built-in routine therefore needs its row here.
  EXPECT_EQ(engine.Functions.Count(), static_cast<int>(std::size(cases)));
  for (const TEntryCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int at = engine.Functions.IndexOf(c.Name);
    ASSERT_GE(at, 0);
    const TFunListItem& item = engine.Functions.At(at);
    EXPECT_EQ(item.ProcFlag, c.Procedure ? 1 : 0);
    // This stops the test before the loop below could read parameter kinds that the entry does not
    // have.
    ASSERT_EQ(item.ParamCount, static_cast<int>(c.Kinds.size()));
    for (std::size_t k = 0; k < c.Kinds.size(); ++k) EXPECT_EQ(item.ParamKinds[k], c.Kinds[k]);
  }
  const int pi = engine.Constants.IndexOf("PI");
  ASSERT_GE(pi, 0);
  EXPECT_EQ(engine.Constants.At(pi).Value.Type(), varDouble);
  EXPECT_DOUBLE_EQ(engine.Constants.At(pi).Value.AsDouble(), 3.1415926535897932385);
}

// ---- the edge cases of the routines ------------------------------------------------------------

TEST_F(BuiltinsTest, ResultTypesThatStrictEqualitySees) {
  struct TCase {
    const char* Fragment;
    const char* Value;
  };
  // Equality compares types as well as values, so it reveals what a routine really returns.
  // VarType('abc') = 256 is False although 256 is the code of a text, because the code does not
  // come back as an integer; printed, as for VarType(3), it looks like any number.
  const TCase cases[] = {
      // Month is a word Variant: not equal (=) to the integer 12, but greater than 11.
      {"DecodeDate(EncodeDate(2024, 12, 5), Y, M, D); Result := M = 12", "False"},
      {"DecodeDate(EncodeDate(2024, 12, 5), Y, M, D); Result := M > 11", "True"},
      {"Val('12', V, C); Result := V = 12", "True"},
      {"Val('12.5', V, C); Result := V = 12.5", "True"},
      {"Result := VarType('abc') = 256", "False"},
      {"Result := VarType(3)", "3"},
      {"Result := Length('abc') = 3", "True"},
      {"Result := pi", "3.14159265358979"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fragment);
    EXPECT_EQ(RunFragment(c.Fragment).AsString(), c.Value);
  }
}

TEST_F(BuiltinsTest, MendedDecisions) {
  // UpCase of the empty text is the empty text.
  EXPECT_EQ(RunFragment("Result := UpCase('')").AsString(), "");
  // Format with more than 50 list elements ends the run.
  std::string many = "Result := Format('%s', [";
  // The first element is written without a comma, so this makes 51 elements, one more than Format
  // takes.
  for (int i = 0; i < 51; ++i) many += i ? ", 1" : "1";
  many += "])";
  EXPECT_THROW(RunFragment(many), EScriptRunError);
  std::string fifty = "Result := Format('%s', [";
  // Fifty elements are still accepted. Only the first is 1 and the format has a single %s, so the
  // result "1" also shows that the elements left over are ignored.
  for (int i = 0; i < 50; ++i) fifty += i ? ", 2" : "1";
  fifty += "])";
  EXPECT_EQ(RunFragment(fifty).AsString(), "1");
}

TEST_F(BuiltinsTest, TwoDigitYearsFollowTheClock) {
  struct TCase {
    int Year;
    const char* Text;
    int Expected;
  };
  // A two-digit year falls into the hundred years that start 50 years before the clock's year. In
  // 2026 these are 1976 to 2075, so 76 becomes 1976 and 75 becomes 2075; in 2060 they are 2010 to
  // 2109. A date without a year takes the clock's, and a year of four digits is kept, so 0024 is
  // the year 24.
  const TCase cases[] = {
      {2026, "05.03.76", 1976}, {2026, "05.03.75", 2075}, {2026, "05.03.00", 2000},
      {2060, "05.03.10", 2010}, {2060, "05.03.09", 2109}, {1999, "05.03.49", 1949},
      {1999, "05.03.48", 2048}, {2026, "05.03", 2026},    {2026, "05.03.0024", 24},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    FixYear(c.Year);
    int year = 0, month = 0, day = 0;
    // StrToDate and VarToDateTime are both run on each text, since they must choose the same
    // century.
    DecodeDate(RunFragment(std::string("Result := StrToDate('") + c.Text + "')").AsDate(), year, month, day);
    EXPECT_EQ(year, c.Expected);
    DecodeDate(RunFragment(std::string("Result := VarToDateTime('") + c.Text + "')").AsDate(), year, month, day);
    EXPECT_EQ(year, c.Expected);
  }
  // A date with a time of day.
  FixYear(2026);
  EXPECT_DOUBLE_EQ(RunFragment("Result := VarToDateTime('05.03.24 12:00')").AsDate(), EncodeDate(2024, 3, 5) + 0.5);
  // The hour 25 is refused rather than carried over into the next day.
  EXPECT_THROW(RunFragment("Result := VarToDateTime('05.03.24 25:00')"), EVariantError);
}

TEST_F(BuiltinsTest, ClockParametersAndKeptCodes) {
  // 0.75 of a day is 18:00. Date must return the whole part, Time the fraction and Now both.
  rt.clock.Fix(EncodeDate(2024, 3, 5) + 0.75);
  // Parameters count from 1, so ParamStr(2) is doc.dbf and an index past the end gives an empty
  // text. ParamStr(0) gives a text of its own that ParamCount does not include.
  rt.Params = {"/ONE", "doc.dbf"};
  EXPECT_DOUBLE_EQ(RunFragment("Result := Date").AsDate(), EncodeDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(RunFragment("Result := Time").AsDate(), 0.75);
  EXPECT_DOUBLE_EQ(RunFragment("Result := Now").AsDate(), EncodeDate(2024, 3, 5) + 0.75);
  EXPECT_EQ(RunFragment("Result := Now").Type(), varDate);
  EXPECT_EQ(RunFragment("Result := ParamCount").AsInteger(), 2);
  EXPECT_EQ(RunFragment("Result := ParamStr(2)").AsString(), "doc.dbf");
  EXPECT_EQ(RunFragment("Result := ParamStr(3)").AsString(), "");
  EXPECT_FALSE(RunFragment("Result := ParamStr(0)").AsString().empty());
  // Reading IOResult clears it, so the first script sees 103 and the second 0.
  ScriptSysState(rt).IOResult = 103;
  EXPECT_EQ(RunFragment("Result := IOResult").AsInteger(), 103);
  EXPECT_EQ(RunFragment("Result := IOResult").AsInteger(), 0);
  RunFragment("Randomize");
  // The seed is the clock's time of day in milliseconds: 0.75 * 86400000 = 64800000.
  EXPECT_EQ(ScriptSysState(rt).RandSeed, 64800000u);
}

TEST_F(BuiltinsTest, TextRoutinesOfTheCodePage) {
  struct TCase {
    std::string Fragment;
    std::string Value;
  };
  // UpCase leaves a Cyrillic letter alone while AnsiUpperCase changes it. AnsiCompareStr orders by
  // letter first, so 'a' comes before 'B' although its byte is greater, and between equal letters
  // the small one comes first. SetLength fills a longer text with spaces and takes a negative
  // length as 0. Trim keeps the no-break space, byte 160.
  const TCase cases[] = {
      {std::string("Result := AnsiUpperCase('") + "ёжик Abc"_w + "')", "ЁЖИК ABC"_w},
      {std::string("Result := AnsiLowerCase('") + "ЁЖИК"_w + "')", "ёжик"_w},
      {std::string("Result := UpCase('") + "ж"_w + "')", "ж"_w},
      {"Result := AnsiCompareStr('a', 'B')", "-1"},
      {"Result := AnsiCompareStr('a', 'A')", "-1"},
      {"Result := AnsiCompareStr('abc', 'abc')", "0"},
      {std::string("Result := AnsiCompareStr('") + "Ё"_w + "', '" + "Ж"_w + "')", "-1"},
      {"Result := AnsiCompareText('a', 'A')", "0"},
      {"Result := AnsiCompareText('b', 'A')", "1"},
      {std::string("Result := AnsiCompareText('") + "ё"_w + "', '" + "Е"_w + "')", "1"},
      {"S := 'ab'; SetLength(S, 4); Result := S + '|'", "ab  |"},
      {"S := 'ab'; SetLength(S, -1); Result := S", ""},
      {"Result := Trim(#160 + 'x')", "\xA0x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fragment);
    EXPECT_EQ(RunFragment(c.Fragment).AsString(), c.Value);
  }
  // The length is refused by the limit on texts, so a script cannot make the program ask for two
  // billion bytes.
  EXPECT_THROW(RunFragment("S := 'a'; SetLength(S, 2000000000)"), EOutOfMemory);
}

TEST_F(BuiltinsTest, PrintJoinsWithTheVariantAddition) {
  std::vector<std::string> lines, errors;
  // The state keeps plain pointers to these vectors, so they have to live as long as scripts print
  // into them.
  ScriptSysState(rt).PrintLines = &lines;
  ScriptSysState(rt).ErrorLines = &errors;
  // The elements of one call are joined into a single line, and 'x' + 'y' is already added up
  // before PrintError receives it.
  RunFragment("Print(['a', 'b', IntToStr(3)]); PrintError(['x' + 'y'])");
  EXPECT_EQ(lines, std::vector<std::string>{"ab3"});
  EXPECT_EQ(errors, std::vector<std::string>{"xy"});
  EXPECT_TRUE(ScriptSysState(rt).ErrorPrinted);
  // The empty text plus a number is a number's addition: a text that is
  // no number ends the run.
  EXPECT_THROW(RunFragment("Print(['a', 1])"), EVariantError);
  // Without outputs attached nothing is seen.
  ScriptSysState(rt).PrintLines = nullptr;
  // Print with no list attached must neither fail nor need one.
  EXPECT_NO_THROW(RunFragment("Print(['a'])"));
}

TEST_F(BuiltinsTest, ProceduresAreNoExpressions) {
  TScriptEngine& engine = ScriptEngine(rt);
  // One procedure with an argument and one without are tried, and both must be refused by the
  // compiler, so nothing is run.
  for (const char* source : {"var X: Variant; begin X := Print(['a']) end.",
                             "var X: Variant; begin X := Randomize end."}) {
    try {
      CompileScript(source, engine);
      ADD_FAILURE() << source;
    } catch (const ECompilerError& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid procedure usage"), std::string::npos);
    }
  }
}

// Move copies the first Count bytes of the 16-byte image of a value (type
// code in bytes 0-1, the value from byte 8) over the other's.
TEST_F(BuiltinsTest, MoveCopiesBytesOfTheValueImages) {
  struct TCase {
    std::string Fragment;
    std::string Value;  // the type code and the value of V afterwards
  };
  // Moving 10 bytes copies the type code and the two low bytes of the value: 168496141 is
  // 0x0A0B0C0D, and 258 is 0x0102, so V becomes 0x0A0B0102, which is 168493314. In the array row V
  // is replaced by its high bound, a number that can be printed.
  const TCase cases[] = {
      {"X := 5; V := 'kept'; Move(X, V, 0)", "256 kept"},
      {"X := 5; V := 1.5; Move(X, V, 16)", "3 5"},
      {"X := 'ab'; V := 7; Move(X, V, 16)", "256 ab"},
      {"X := VarArrayOf(1); V := 7; Move(X, V, 16); V := VarArrayHighBound(V, 1)", "3 0"},
      // The type code alone: a Double's code over an integer's value of 0.
      {"X := 2.5; V := 0; Move(X, V, 2)", "5 0"},
      {"X := True; V := 0; Move(X, V, 10)", "11 True"},
      // The low bytes of the value: 0x0102 over the integer 0x0A0B0C0D.
      {"X := 258; V := 168496141; Move(X, V, 10)", "3 168493314"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fragment);
    // Result is put together after the Move, so it shows the type code and the text of V as the
    // Move left them.
    const Variant v = RunFragment(c.Fragment + "; Result := IntToStr(VarType(V)) + ' ' + VarToStr(V)");
    EXPECT_EQ(v.AsString(), c.Value);
  }
  // The count must lie between 0 and 16. A value that is a text can be moved whole, as in the row
  // with 16 above, but not in part, so 2 and 12 are refused for it.
  for (const char* refused : {"X := 1; Move(X, V, 17)", "X := 1; Move(X, V, -1)", "X := 'ab'; V := 1; Move(X, V, 2)",
                              "X := 'ab'; V := 1; Move(X, V, 12)"})
    EXPECT_THROW(RunFragment(refused), EScriptRunError) << refused;
}

// However a script grows a text or an array, it ends with a run error at
// 64 MB (an array at 16 bytes an element, inner arrays counted) or at 32
// levels of arrays: never with the program's memory or stack.
TEST_F(BuiltinsTest, ValuesStayWithinTheirLimits) {
  struct TCase {
    std::string Fragment;
    std::string Error;
  };
  // In the row with sixteen copies of X each pass makes the array about 16 times larger. At 16
  // bytes an element the 64 MB are passed near the sixth pass, long before the 32 levels. In the
  // last two rows each text of 40000000 fits, but the 80000000 of the joined one do not, so Insert
  // and Format have to check their results too.
  const TCase cases[] = {
      {"X := 0; while True do X := VarArrayOf(X)", "Arrays nested too deeply"},
      {"X := 0; while True do X := [X, 1]", "Arrays nested too deeply"},
      {"X := 0; while True do X := [X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X]",
       "Out of memory: an array of more than 64 MB"},
      {"S := 'ab'; while True do S := S + S", "Out of memory: a text of more than 64 MB"},
      {"S := 'ab'; while True do begin S := S + 'x'; S := S + S end", "Out of memory: a text of more than 64 MB"},
      {"S := ''; SetLength(S, 40000000); Insert(S, S, 1)", "Out of memory: a text of more than 64 MB"},
      {"S := ''; SetLength(S, 40000000); Result := Format('%s%s', [S, S])", "Out of memory: a text of more than 64 MB"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fragment);
    try {
      RunFragment(c.Fragment);
      ADD_FAILURE() << "no error";
    } catch (const EVariantError& e) {
      EXPECT_EQ(std::string(e.what()), c.Error);
    }
  }
  // Arrays nested 32 deep copy without a cost of their depth, and a whole
  // 64 MB text is still a text.
  EXPECT_EQ(RunFragment("X := 0; for Y := 2 to 32 do X := VarArrayOf(X); for Y := 1 to 100000 do V := X;"
                        " Result := VarArrayHighBound(V, 1)")
                .AsInteger(),
            0);
  // 67108864 is 64 * 1024 * 1024, so the limit itself is still allowed and only a longer text is
  // refused.
  EXPECT_EQ(RunFragment("S := ''; SetLength(S, 67108864); Result := Length(S)").AsInteger(), 67108864);
}

TEST_F(BuiltinsTest, RunMacroAndRunFormGoToTheRunner) {
  // The engine of the run sends them to the script component's back ends:
  // a missing macro file shows its message and gives an empty value.
  EXPECT_TRUE(RunFragment("Result := RunMacro('a.pas')").IsEmpty());
  // The cast relies on a runtime made by default having the headless messages, which keep what
  // they were asked to show.
  EXPECT_EQ(static_cast<THeadlessMessages&>(*rt.messages).Shown(), std::vector<std::string>{"File a.pas not found"});
  // With no back end set, RunMacro ends the run with an error instead of giving an empty value.
  ScriptSysState(rt).RunMacro = nullptr;
  EXPECT_THROW(RunFragment("Result := RunMacro('a.pas')"), EScriptRunError);
  std::string asked;
  // The replacements record the file name they receive, and the 7 shows that the back end's return
  // value becomes the value of the script's call.
  ScriptSysState(rt).RunMacro = [&](const std::string& file) {
    asked = file;
    return Variant::Int(7);
  };
  ScriptSysState(rt).RunForm = [&](const std::string& file) { asked = "form " + file; };
  EXPECT_EQ(RunFragment("Result := RunMacro('a.pas')").AsInteger(), 7);
  EXPECT_EQ(asked, "a.pas");
  RunFragment("RunForm('f.dfm')");
  EXPECT_EQ(asked, "form f.dfm");
}

// ---- members of every object ------------------------------------------------------------------

struct TThing {
  // A pointer to a counter outside the object, so that its destruction can still be seen once it
  // is gone.
  int* Destroyed;
  ~TThing() { ++*Destroyed; }
};

TEST_F(BuiltinsTest, ObjectMembers) {
  TScriptEngine& engine = ScriptEngine(rt);
  const TClassInfo& cls = engine.Classes.Register("TThing", "TObject");
  int destroyed = 0;
  // The handle table takes over this object together with the function that deletes it, so the
  // test must not delete it itself.
  auto* made = new TThing{&destroyed};
  const std::uint32_t scriptHandle =
      engine.Objects.AdoptScriptObject(made, &cls, [](void* p) { delete static_cast<TThing*>(p); });
  // This object belongs to the test and its handle comes without a deleter, which is why a script
  // may not free it. It is declared after the counter, so the counter still exists when its
  // destructor runs.
  TThing hostThing{&destroyed};
  const std::uint32_t hostHandle = engine.Objects.HandleOf(&hostThing, &cls);
  TObjCollect objects;
  auto item = [](const char* className, std::uint32_t handle) {
    auto it = std::make_unique<TObjItem>();
    it->ClassName = className;
    it->Handle = handle;
    return it;
  };
  objects.Add("Made", item("TThing", scriptHandle));
  objects.Add("Host", item("TThing", hostHandle));
  // RunFragment compiles without objects, so this variant passes the collection that makes Made
  // and Host known to the script.
  auto run = [&](const std::string& body) {
    TBinProg prog(CompileScript("var X: Variant; begin " + body + " end.", engine, &objects), engine);
    prog.RunProgram(0);
    return engine.Result;
  };
  EXPECT_EQ(run("Result := Made.ClassName").AsString(), "TThing");
  // The class name is compared without regard to case.
  EXPECT_EQ(run("Result := Host.ClassNameIs('tthing')").AsString(), "True");
  EXPECT_THROW(run("Host.Free"), EScriptRunError);
  // The refused Free must not have run the destructor of the host's object.
  EXPECT_EQ(destroyed, 0);
  for (const char* refused : {"Result := Host.InstanceSize", "Host.CleanupInstance", "X := 1; Host.Dispatch(X)",
                              "X := 1; Host.DefaultHandler(X)"})
    EXPECT_THROW(run(refused), EScriptRunError) << refused;
  run("Made.Free");
  EXPECT_EQ(destroyed, 1);
  // Once the object is freed its handle leads to nothing, although the item Made in the collection
  // still holds that handle.
  EXPECT_FALSE(engine.Objects.Resolve(scriptHandle));
  // Free of what is gone does nothing.
  EXPECT_NO_THROW(run("Made.Free"));
  // The second Free must not call the deleter again, so the count stays at 1.
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace ferian::script
