// The values of the script engine: every row of tests/data/script/variant_ops.tsv
// (type pair x operator -> result type and text, or error) as one test, and
// the conversions and orderings the rows do not show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/w1251.h"
#include "script/engine/variant.h"
#include "tests/support/real_text.h"
#include "tests/support/test_paths.h"

namespace ferian::script {
namespace {

// Turns a type code and a text cell of the table into an operand. Codes not listed become strings
// holding the cell unchanged. The integer cases parse first and narrow afterwards, so a cell must
// already fit its type: the cast would cut a larger number without a word, while text that is no
// number throws out of the test.
Variant Sample(int type, const std::string& text) {
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varSmallint: return Variant::Small(static_cast<std::int16_t>(std::stoi(text)));
    case varInteger: return Variant::Int(std::stoi(text));
    case varSingle: return Variant::Single(static_cast<float>(ferian::testing::ReadReal(text)));
    case varDouble: return Variant::Double(ferian::testing::ReadReal(text));
    case varCurrency: return Variant::Currency(ferian::testing::ReadReal(text));
    case varDate: return Variant::Date(ferian::testing::ReadReal(text));
    // Only the exact spelling "True" gives true; every other text, "true" included, gives false.
    case varBoolean: return Variant::Bool(text == "True");
    case varShortInt: return Variant::ShortInt(static_cast<std::int8_t>(std::stoi(text)));
    case varByte: return Variant::Byte(static_cast<std::uint8_t>(std::stoi(text)));
    case varWord: return Variant::Word(static_cast<std::uint16_t>(std::stoi(text)));
    // Parsed as unsigned long because values above 2147483647 are valid here and would make stoi
    // throw.
    case varLongWord: return Variant::LongWord(static_cast<std::uint32_t>(std::stoul(text)));
    case varInt64: return Variant::Int64(std::stoll(text));
    default: return Variant::Str(text);
  }
}

// Gives the text that is compared with the table. Null gets a word of its own so that it differs
// from an empty string, and a date is shown as its day number, 45000 rather than 15.03.23, which
// keeps the rows free of the date format.
std::string ResultText(const Variant& v) {
  switch (v.Type()) {
    case varNull: return "Null";
    case varDate: return VarFloatText(v.AsDouble());
    default: return v.AsString();
  }
}

// Tells the error classes apart at run time; an EVariantError that is neither of the two tested
// classes counts as an invalid operation.
const char* ErrorKind(const EVariantError& e) {
  if (dynamic_cast<const EDivByZero*>(&e)) return "divzero";
  if (dynamic_cast<const EVariantTypeCast*>(&e)) return "convert";
  return "invalidop";
}

// Applies the row's operator; the answer in the table's two columns.
std::pair<std::string, std::string> Apply(const Variant& a, const std::string& op, const Variant& b) {
  // Only EVariantError becomes an "error" answer that a row can expect. Any other exception leaves
  // the function and fails the whole test.
  try {
    Variant r;
    if (op == "+") r = VarBinaryOp(a, TVarOp::Add, b);
    else if (op == "-") r = VarBinaryOp(a, TVarOp::Subtract, b);
    else if (op == "*") r = VarBinaryOp(a, TVarOp::Multiply, b);
    else if (op == "/") r = VarBinaryOp(a, TVarOp::Divide, b);
    else if (op == "div") r = VarBinaryOp(a, TVarOp::IntDivide, b);
    else if (op == "mod") r = VarBinaryOp(a, TVarOp::Modulus, b);
    else if (op == "shl") r = VarBinaryOp(a, TVarOp::Shl, b);
    else if (op == "shr") r = VarBinaryOp(a, TVarOp::Shr, b);
    else if (op == "and") r = VarBinaryOp(a, TVarOp::And, b);
    else if (op == "or") r = VarBinaryOp(a, TVarOp::Or, b);
    else if (op == "xor") r = VarBinaryOp(a, TVarOp::Xor, b);
    else if (op == "neg") r = VarNegate(a);
    else if (op == "not") r = VarNot(a);
    else {
      // The two orderings go through VarOrderCompare, while cmp and eq use VarCompare. A new
      // operator needs a branch before this one, because the last else below answers any remaining
      // name as "greater".
      const TVarRelation rel = op == "lt" || op == "gt" ? VarOrderCompare(a, b) : VarCompare(a, b);
      if (op == "cmp") {
        // Indexed by the numeric value of TVarRelation, so the words must stay in the order of its
        // enumerators.
        static const char* names[] = {"less", "equal", "greater", "notequal"};
        r = Variant::Str(names[static_cast<int>(rel)]);
      } else if (op == "eq") {
        r = Variant::Bool(rel == TVarRelation::Equal);
      } else if (op == "lt") {
        r = Variant::Bool(rel == TVarRelation::Less);
      } else {
        r = Variant::Bool(rel == TVarRelation::Greater);
      }
    }
    return {std::to_string(r.Type()), ResultText(r)};
  } catch (const EVariantError& e) {
    return {"error", ErrorKind(e)};
  }
}

// Pads the row to eight cells so that the caller can index it freely. getline yields no cell after
// a final tab: a row ending in an empty result text would otherwise come out one cell short, and
// reading c[6] would run past the end.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  while (cells.size() < 8) cells.emplace_back();
  return cells;
}

// With FERIAN_VARIANT_DUMP=path the engine's answers for the rows are
// written there (tools/varianttable/merge_table.py joins them with Free
// Pascal's when the table is made anew).
TEST(VariantTable, EveryRowOfTheTable) {
  std::ifstream in(std::string(FERIAN_TEST_DATA) + "/script/variant_ops.tsv");
  ASSERT_TRUE(in) << "variant_ops.tsv missing";
  const char* dumpPath = std::getenv("FERIAN_VARIANT_DUMP");
  std::ofstream dump;
  if (dumpPath) dump.open(dumpPath);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto c = Split(line);
    const Variant a = Sample(std::stoi(c[0]), c[1]);
    // A "-" in the fourth column marks an operator with one operand. It must be caught before
    // stoi, which would throw on it; the Empty value passed instead is not read by neg or not.
    const Variant b = c[3] == "-" ? Variant() : Sample(std::stoi(c[3]), c[4]);
    const auto [type, text] = Apply(a, c[2], b);
    if (dumpPath) {
      // Repeats the five input cells, then the engine's type and text, then the mark "ours": eight
      // columns, as many as Split guarantees.
      dump << c[0] << '\t' << c[1] << '\t' << c[2] << '\t' << c[3] << '\t' << c[4] << '\t' << type << '\t' << text << "\tours\n";
      // Dumping checks nothing and leaves the row count at zero, which is why the count below is
      // tested only without a dump.
      continue;
    }
    // Type and text are joined into one string so that a mismatch in either shows both, next to
    // the full row.
    EXPECT_EQ(type + "\t" + text, c[5] + "\t" + c[6]) << "row: " << line;
    ++rows;
  }
  if (!dumpPath) {
    // Keeps a truncated or nearly empty table from passing merely because no row failed.
    EXPECT_GT(rows, 4000);
  }
}

}  // namespace
}  // namespace ferian::script

namespace ferian::script {
namespace {

TEST(Variant, StrictEqualityComparesTypeCodesFirst) {
  EXPECT_FALSE(VarStrictEqual(Variant::Int(1), Variant::Double(1.0)));
  EXPECT_FALSE(VarStrictEqual(Variant::Small(1), Variant::Int(1)));
  EXPECT_TRUE(VarStrictEqual(Variant::Int(1), Variant::Int(1)));
  EXPECT_TRUE(VarStrictEqual(Variant::Str("a"), Variant::Str("a")));
  EXPECT_FALSE(VarStrictEqual(Variant::Str("a"), Variant::Str("A")));
  // Values that cannot be compared are simply unequal.
  EXPECT_FALSE(VarStrictEqual(Variant::Array(0, 1), Variant::Array(0, 1)));
  // Ordering, unlike strict equality, works across type codes: Integer 1 is less than Double 1.5.
  EXPECT_EQ(VarOrderCompare(Variant::Int(1), Variant::Double(1.5)), TVarRelation::Less);
}

TEST(Variant, ErrorTextsOfThePlatform) {
  // Returns the text of the thrown error, or "no error" when the call succeeds, so a missing
  // exception appears as a plain text mismatch.
  const auto message = [](auto&& call) {
    try {
      call();
    } catch (const EVariantError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([] { VarBinaryOp(Variant::Str("abc"), TVarOp::Add, Variant::Int(1)); }),
            "Could not convert variant of type (String) into type (Double)");
  // Dividing the same operands by zero gives different texts: div reports the integer error, while
  // / reports the floating point one.
  EXPECT_EQ(message([] { VarBinaryOp(Variant::Int(1), TVarOp::IntDivide, Variant::Int(0)); }), "Division by zero");
  EXPECT_EQ(message([] { VarBinaryOp(Variant::Int(1), TVarOp::Divide, Variant::Int(0)); }),
            "Floating point division by zero");
  EXPECT_EQ(message([] { VarBinaryOp(Variant::Array(0, 1), TVarOp::Add, Variant::Int(1)); }),
            "Invalid variant operation");
}

TEST(Variant, TextsOfNumbersAndDates) {
  EXPECT_EQ(Variant::Double(0.1).AsString(), "0.1");
  // The binary sum is 0.30000000000000004; the text must round that last digit away.
  EXPECT_EQ(VarBinaryOp(Variant::Double(0.1), TVarOp::Add, Variant::Double(0.2)).AsString(), "0.3");
  EXPECT_EQ(Variant::Double(1e-5).AsString(), "1E-5");
  EXPECT_EQ(Variant::Double(1.5e20).AsString(), "1.5E20");
  EXPECT_EQ(Variant::Currency(1.25).AsString(), "1.25");
  EXPECT_EQ(Variant::CurrencyRaw(12345).CurrencyValue(), 12345);
  EXPECT_EQ(Variant::Date(45000).AsString(), "15.03.23");
  // The fraction is the part of the day, so .5 is noon. A whole number, as in the line before,
  // shows no time at all.
  EXPECT_EQ(Variant::Date(45000.5).AsString(), "15.03.23 12:00:00");
  EXPECT_EQ(Variant::Bool(true).AsString(), "True");
  EXPECT_DOUBLE_EQ(Variant::Str("15.03.2023").AsDate(), 45000);
  EXPECT_EQ(Variant::Double(2.5).AsInt64(), 2);  // half to even
  EXPECT_EQ(Variant::Double(3.5).AsInt64(), 4);
  EXPECT_TRUE(Variant::Str("true").AsBoolean());
  EXPECT_THROW(Variant::Str("maybe").AsBoolean(), EVariantTypeCast);
}

// A sum past 2147483647 moves to Int64 and stays exact. One past INT64_MAX has no wider integer
// left and becomes Double, where only the type is checked.
TEST(Variant, IntegerOverflowWidens) {
  const Variant sum = VarBinaryOp(Variant::Int(2147483647), TVarOp::Add, Variant::Int(1));
  EXPECT_EQ(sum.Type(), varInt64);
  EXPECT_EQ(sum.AsInt64(), 2147483648LL);
  const Variant big = VarBinaryOp(Variant::Int64(INT64_MAX), TVarOp::Add, Variant::Int(1));
  EXPECT_EQ(big.Type(), varDouble);
}

TEST(Variant, StringsCompareInThe1251OrderCaseCounting) {
  // In Windows-1251 Ё has the code A8, below the whole block А to я that starts at C0. Comparing
  // bytes would put it before А, so this pair and the next pin its place between Е and Ж.
  EXPECT_LT(CompareText1251("Е"_w, "Ё"_w), 0);
  EXPECT_LT(CompareText1251("Ё"_w, "Ж"_w), 0);
  EXPECT_LT(CompareText1251("ёж"_w, "Жук"_w), 0);
  // Also the reverse of byte order, where А is C0 and а is E0.
  EXPECT_LT(CompareText1251("а"_w, "А"_w), 0);  // lower case first
  EXPECT_LT(CompareText1251("А"_w, "б"_w), 0);  // then alphabet
  EXPECT_LT(CompareText1251("Z", "А"_w), 0);    // Latin before Cyrillic
  EXPECT_EQ(CompareText1251("Щука"_w, "Щука"_w), 0);
  // Shows that VarCompare follows the same order: by bytes я (FF) would come after Я (DF) and the
  // answer would be greater.
  EXPECT_EQ(VarCompare(Variant::Str("яблоко"_w), Variant::Str("Ящик"_w)), TVarRelation::Less);
}

// The length of a value's text, measured without making the text: the
// length AsString's text has, for every kind.
TEST(Variant, TextLengthIsTheLengthOfTheText) {
  // The megabyte string must stay last, since the check after the loop picks the last element.
  const Variant values[] = {Variant(),
                            Variant::Null(),
                            Variant::Int(-2147483647 - 1),
                            Variant::Int64(INT64_MAX),
                            Variant::Small(-5),
                            Variant::Byte(200),
                            Variant::Double(1.5e20),
                            Variant::Currency(1.25),
                            Variant::Date(45000.5),
                            Variant::Bool(false),
                            Variant::Str(""),
                            Variant::Str("Щука"_w),
                            Variant::Str(std::string(1 << 20, 'x'))};
  for (const Variant& value : values)
    EXPECT_EQ(value.TextLength(), value.AsString().size()) << Variant::TypeName(value.Type());
  // A text shared by two values is measured in each.
  const Variant shared = values[std::size(values) - 1];
  EXPECT_EQ(shared.TextLength(), std::size_t{1} << 20);
  // An array has no text, so asking for its length throws instead of returning zero.
  EXPECT_THROW((void)Variant::Array(0, 1).TextLength(), EVariantTypeCast);
}

// Writing 6 into the copy must leave 5 in the original; with shared storage a would read 6 as
// well. The upper bound has to come along with the items.
TEST(Variant, ArraysCopyByValue) {
  Variant a = Variant::Array(0, 2);
  a.ArrayValue().Items[1] = Variant::Int(5);
  Variant b = a;
  b.ArrayValue().Items[1] = Variant::Int(6);
  EXPECT_EQ(a.ArrayValue().Items[1].AsInt64(), 5);
  EXPECT_EQ(b.ArrayValue().High, 2);
}

}  // namespace
}  // namespace ferian::script
