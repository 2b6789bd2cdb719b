// Formulas compiled to postfix lists: precedence, unary minus, the postfix
// percent, brackets kept in the output, functions with their list starts,
// IN lists, CALC with its decimals, string pieces and character codes, and
// every error with its position; the function registry; a small evaluator
// over the postfix list runs CALC and Like.
#include "db/grid/formula.h"

#include <gtest/gtest.h>

#include <charconv>
#include <set>

#include "core/text/w1251.h"
#include "tests/support/real_text.h"

namespace ferian::db {
namespace {

// The output as "kind:text" items separated by blanks.
std::string Listing(const TCalcFormula& f) {
  std::string s;
  for (int i = 0; i < f.Output().Count(); ++i) {
    const TOperator* op = f.Output().Item(i);
    if (!s.empty()) s += ' ';
    // The number is the token kind: 2 field, 3 integer, 4 float, 5 string, 7 operator or bracket,
    // 8 function, 9 list start. The quotes of a string and the brackets of a field are already
    // gone from the text.
    s += std::to_string(op->kind) + ":" + op->text;
  }
  return s;
}

// A formula object that knows four fields and the function Like. Both must be in place before a
// compile, because an unknown field or identifier is an error at that stage.
struct FormulaFixture : ::testing::Test {
  TCalcFormula f;
  std::set<std::string> fields{"A", "B", "Name", "X1"};
  void SetUp() override {
    f.OnFieldExists = [this](TCalcFormula&, std::string_view name) { return fields.count(std::string(name)) != 0; };
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without Like.
    ASSERT_EQ(f.RegisterFunction("Like", FormulaLike), 0);
  }
  // Gives the listing, or the error code and position as text, so a formula that fails to compile
  // shows its reason in the failed comparison.
  std::string Compile(std::string_view text) {
    f.CompileFormula(text);
    return f.ErrorCode() == 0 ? Listing(f) : "error " + std::to_string(f.ErrorCode()) + " at " +
                                                 std::to_string(f.ErrorPos());
  }
};

// AND binds tighter than the comparison, so in the first case 'x' AND NOT [B] is complete before
// "=" is written. CALC puts its decimals first: calc3 gives 3, plain CALC gives 2, and the
// function after the number takes it before the list starts.
TEST_F(FormulaFixture, CompilesToPostfix) {
  struct Case {
    const char* formula;
    const char* listing;
  } cases[] = {
      {"[A] = 'x' AND NOT [B]", "2:A 5:x 2:B 7:NOT 7:AND 7:="},
      {"([A] = 'x') AND ([B] = 'y')", "7:( 2:A 5:x 7:= 7:) 7:( 2:B 5:y 7:= 7:) 7:AND"},
      {"2 + 3 * 4", "3:2 3:3 3:4 7:* 7:+"},
      {"2 * 3 + 4", "3:2 3:3 7:* 3:4 7:+"},
      {"-5 + 3", "3:5 7:-x 3:3 7:+"},
      {"10% * 2", "3:10 7:% 3:2 7:*"},
      {"1 - 2 - 3", "3:1 3:2 7:- 3:3 7:-"},
      // OR binds tighter than the comparisons, as AND does.
      {"[A] >= 1.5 OR [B] <> 'z'", "2:A 4:1.5 2:B 7:OR 7:>= 5:z 7:<>"},
      {"Like([Name], 'ab')", "9:LIKE 7:( 2:Name 5:ab 7:) 8:LIKE"},
      {"[A] IN ('x', 'y')", "2:A 9:IN 7:( 5:x 5:y 7:) 7:IN"},
      {"CALC(1.234)", "3:2 8:CALCFORMULA:ADDITIONALASINTEGER 9:CALC 7:( 4:1.234 7:) 8:CALC"},
      {"calc3([A] * 2)", "3:3 8:CALCFORMULA:ADDITIONALASINTEGER 9:CALC 7:( 2:A 3:2 7:* 7:) 8:CALC"},
      {"{[A] + 1}", "7:{ 2:A 3:1 7:+ 7:}"},
      {"'it''s'", "5:its"},
      {"\"it's\"", "5:it's"},
      {"#65#$42", "5:AB"},
      {"'a'#66'c'", "5:aBc"},
      {"[X1]", "2:X1"},
  };
  // One object compiles all the cases, so each compile has to drop the output of the one before
  // it.
  for (const Case& c : cases) EXPECT_EQ(Compile(c.formula), c.listing) << c.formula;
  EXPECT_EQ(f.Formula(), "[X1]");
}

// Positions count from 0: in "10 5" the 5 stands at 3. A bracket still open at the end is reported
// at the text length, 6 for "(1 + 2", but an unclosed field name at its own opening bracket, 4 for
// "1 + [A".
TEST_F(FormulaFixture, ErrorsWithPositions) {
  struct Case {
    const char* formula;
    int code;
    int position;
  } cases[] = {
      {"10 5", 32, 3},         {"(1 + 2", 33, 6},  {"1 + 2)", 33, 5},   {"[Y] = 1", 34, 0},
      {"1 + ?", 35, 4},        {"'open", 36, 0},   {"1 + abc", 37, 4},  {"1, 2", 32, 1},
      {"[A] = 1 ] ", 35, 8},   {"[[A]]", 35, 1},   {"# + 1", 35, 0},    {"Like 1", 32, 5},
      {"(1 + 2}", 33, 6},      {"* 2", 32, 0},     {"[A] = 1 AND [B", 33, 12}, {"1 + [A", 33, 4},
      {"[A", 33, 0},
  };
  for (const Case& c : cases) {
    f.CompileFormula(c.formula);
    EXPECT_EQ(f.ErrorCode(), c.code) << c.formula;
    EXPECT_EQ(f.ErrorPos(), c.position) << c.formula;
    // A failed compile keeps neither a partial list nor the formula text, so nothing half-built
    // can be evaluated.
    EXPECT_EQ(f.Output().Count(), 0) << c.formula;
    EXPECT_EQ(f.Formula(), "") << c.formula;
  }
  f.CompileFormula("[Y] = 1");
  EXPECT_EQ(f.ErrorText(), "[0] Поле с именем [Y] не существует!"_w);
  f.CompileFormula("1 + abc");
  EXPECT_EQ(f.ErrorText(), "[4] Неизвестный идентификатор [abc]!"_w);
  f.CompileFormula("10 5");
  EXPECT_EQ(f.ErrorText(), "[3] Неверная последовательность операторов!"_w);
  // A good compile after a failed one clears both the code and the text of the error.
  f.CompileFormula("1 + 2");
  EXPECT_EQ(f.ErrorCode(), 0);
  EXPECT_EQ(f.ErrorText(), "");
}

// Result 0 means registered, 7 that the name is taken or reserved, 8 that the name is malformed or
// the routine is null. Names are trimmed and compared without case, so " upper " is found as UPPER
// and blocks Upper.
TEST(FormulaRegistry, Names) {
  TCalcFormula f;
  const TFormulaRoutine none = [](TCalcFormula&, TFormulaStack&) {};
  EXPECT_EQ(f.RegisterFunction(" upper ", none), 0);
  EXPECT_NE(f.FindFunction("UPPER"), nullptr);
  EXPECT_EQ(f.RegisterFunction("Upper", none), 7);
  EXPECT_EQ(f.RegisterFunction("and", none), 7);
  EXPECT_EQ(f.RegisterFunction("   ", none), 8);
  EXPECT_EQ(f.RegisterFunction("bad-name", none), 8);
  EXPECT_EQ(f.RegisterFunction("NoRoutine", nullptr), 8);
  // Cyrillic letters, digits, the underscore and the dot are allowed in a name, while the hyphen
  // above is not.
  EXPECT_EQ(f.RegisterFunction("Сумма_1.x"_w, none), 0);
  EXPECT_EQ(f.RegisterFunction("CALC", none), 7);
}

TEST(FormulaValues, ClassifyAndVariables) {
  EXPECT_EQ(ClassifyValue("12"), kTokInteger);
  // A comma is accepted as the decimal sign, but a second separator or a sign without digits makes
  // the value a string.
  EXPECT_EQ(ClassifyValue("-12,5"), kTokFloat);
  EXPECT_EQ(ClassifyValue("1.2.3"), kTokString);
  EXPECT_EQ(ClassifyValue(""), kTokString);
  EXPECT_EQ(ClassifyValue("-"), kTokString);
  EXPECT_EQ(ClassifyValue("12a"), kTokString);

  TCalcFormula f;
  EXPECT_EQ(f.GetVariableValue("V").type, kTokString);
  f.OnGetVariable = [](TCalcFormula&, std::string_view) { return std::string("3.5"); };
  EXPECT_EQ(f.GetVariableValue("V").type, kTokFloat);
  f.OnGetTypedVariable = [](TCalcFormula&, std::string_view, std::uint8_t& type) {
    // Type 0 leaves the choice to the classification of the text, so "7" comes back as an integer.
    // The typed handler also wins over the untyped one, which is still set and would give 3.5.
    type = 0;
    return std::string("7");
  };
  EXPECT_EQ(f.GetVariableValue("V").type, kTokInteger);
  EXPECT_FALSE(f.FieldExists("A"));
  f.Separator = "; ";
  EXPECT_EQ(f.JoinTexts("a", "b"), "a; b");
  // The separator is written only between texts, not before "b" when the left one is empty.
  EXPECT_EQ(f.JoinTexts("", "b"), "b");
}

// A small evaluator: one stack entry per list start (its arguments are
// collected above it), brackets skipped, functions called with the stack.
TFormulaValue Evaluate(TCalcFormula& f, const std::map<std::string, std::string>& fields) {
  TFormulaStack stack;
  for (int i = 0; i < f.Output().Count(); ++i) {
    const TOperator& op = *f.Output().Item(i);
    switch (op.kind) {
      // The map must hold every field of the formula, since at() throws for a missing one.
      case kTokField: stack.push_back({fields.at(op.text), ClassifyValue(fields.at(op.text))}); break;
      case kTokInteger:
      case kTokFloat:
      case kTokString: stack.push_back({op.text, op.kind}); break;
      case kTokListStart: stack.push_back({"", kTokString}); break;
      case kTokFunction: (*f.FindFunction(op.text))(f, stack); break;
      case kTokOperator:
        // Only these two operators are computed. Brackets rightly leave the stack alone, but so
        // would any other operator, so formulas run here must keep to * and +.
        if (op.text == "*" || op.text == "+") {
          // The right operand lies on top and comes off first.
          const double b = ferian::testing::ReadReal(stack.back().text);
          stack.pop_back();
          const double a = ferian::testing::ReadReal(stack.back().text);
          stack.pop_back();
          stack.push_back({ferian::testing::RealText(op.text == "*" ? a * b : a + b, std::chars_format::general, 15),
                           kTokFloat});
        }
        break;
      default: break;
    }
  }
  return stack.empty() ? TFormulaValue{} : stack.back();
}

TEST_F(FormulaFixture, CalcRoundsAndLikeFinds) {
  ASSERT_EQ(Compile("CALC3([A] * 2)"), "3:3 8:CALCFORMULA:ADDITIONALASINTEGER 9:CALC 7:( 2:A 3:2 7:* 7:) 8:CALC");
  // A value other than the 3 of CALC3, so that the check after the run can tell a restored setting
  // from a leftover one.
  f.AdditionalAsInteger = 2;
  const TFormulaValue v = Evaluate(f, {{"A", "1.23456"}});
  EXPECT_EQ(v.text, "2.469");
  EXPECT_EQ(v.type, kTokFloat);
  EXPECT_EQ(f.AdditionalAsInteger, 2);  // restored after CALC

  ASSERT_EQ(Compile("CALC([A])").substr(0, 3), "3:2");
  // The double nearest to 2.675 lies slightly below it, so plain binary rounding would give 2.67.
  // The expected 2.68 needs rounding by decimal digits.
  EXPECT_EQ(Evaluate(f, {{"A", "2.675"}}).text, "2.68");

  Compile("Like([Name], 'NEIL')");
  // Like returns -1 for a match and 0 for none. It ignores case and finds the text inside the
  // value: NEIL in O'Neil.
  EXPECT_EQ(Evaluate(f, {{"Name", "O'Neil"}}).text, "-1");
  EXPECT_EQ(Evaluate(f, {{"Name", "Smith"}}).text, "0");
}

TEST(FormulaLists, StackAndOutput) {
  TStackAndListOperator list;
  EXPECT_FALSE(list.Pop());
  EXPECT_EQ(list.Top(), nullptr);
  list.Push(kTokOperator, "+", 0, 4);
  list.Push(kTokOperator, "*", 0, 3);
  EXPECT_EQ(list.Top()->text, "*");
  list.Append(kTokInteger, "1");
  EXPECT_EQ(list.Item(2)->text, "1");
  EXPECT_EQ(list.Item(3), nullptr);
  EXPECT_EQ(list.Item(-1), nullptr);
  // Pop takes the last pushed item, not the last appended one: "1" was added after "*" and stays
  // in the list.
  EXPECT_EQ(list.Pop()->text, "*");
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  TCacheFormula::Instance().Clear();
  EXPECT_EQ(TCacheFormula::Instance().Capacity(), 100u);
}

}  // namespace
}  // namespace ferian::db
