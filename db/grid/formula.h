// Filter and calculation formulas: an infix text of constants, bracketed
// field names, operators, functions, parentheses and braces compiled into a
// postfix list of tokens, with the order of tokens checked and errors
// reported with their position. Evaluating the list is the business of the
// record source that owns the formula; this unit holds the compile step, the
// function registry, the value callbacks and the built-in routines.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferian::db {

// Token kinds.
enum : std::uint8_t {
  kTokNone = 0,
  kTokSeparator = 1,
  kTokField = 2,
  kTokInteger = 3,
  kTokFloat = 4,
  kTokString = 5,
  kTokBracket = 6,
  kTokOperator = 7,
  kTokFunction = 8,
  kTokListStart = 9,
};

struct TOperator {
  std::uint8_t kind = kTokNone;
  std::string text;
  int priority = 0;
  std::uint8_t flag = 0;
};

// Owned tokens used as a stack (push and pop at the front) or as an output
// list (append at the end).
class TStackAndListOperator {
 public:
  void Push(std::uint8_t kind, std::string text, std::uint8_t flag, int priority);
  // The front token, removed; nothing when empty.
  std::optional<TOperator> Pop();
  const TOperator* Top() const { return items_.empty() ? nullptr : &items_.front(); }
  void Append(std::uint8_t kind, std::string text);
  const TOperator* Item(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  std::deque<TOperator> items_;
};

// A value on the evaluation stack: its text and type (3 integer, 4 float,
// 5 string).
struct TFormulaValue {
  std::string text;
  std::uint8_t type = kTokString;
};
using TFormulaStack = std::vector<TFormulaValue>;  // top at the back

class TCalcFormula;
using TFormulaRoutine = std::function<void(TCalcFormula&, TFormulaStack&)>;

class TCalcFormula {
 public:
  TCalcFormula();

  // 0 registered; 7 AND, OR, NOT or already registered; 8 an empty name, no
  // routine, or a character that is no name character.
  int RegisterFunction(std::string_view name, TFormulaRoutine routine);
  const TFormulaRoutine* FindFunction(std::string_view name) const;

  // Compiles into Output(); afterwards ErrorCode() is 0 or 32..37.
  void CompileFormula(std::string_view text);

  const TStackAndListOperator& Output() const { return output_; }
  const std::string& Formula() const { return formula_; }
  int ErrorCode() const { return errorCode_; }
  const std::string& ErrorText() const { return errorText_; }
  int ErrorPos() const { return errorPos_; }
  int ErrorLength() const { return errorLength_; }

  // The value of a variable: by the typed callback (type 0/1/2 -> 3/4/5),
  // else the plain one with ClassifyValue, else an empty string.
  TFormulaValue GetVariableValue(std::string_view name) const;
  bool FieldExists(std::string_view name) const;
  std::string JoinTexts(std::string_view a, std::string_view b) const;

  std::function<std::string(TCalcFormula&, std::string_view)> OnGetVariable;
  std::function<std::string(TCalcFormula&, std::string_view, std::uint8_t& type)> OnGetTypedVariable;
  std::function<bool(TCalcFormula&, std::string_view)> OnFieldExists;

  // The additional integer of CALC (2 at first).
  std::uint8_t AdditionalAsInteger = 2;
  std::string Separator;
  std::uint8_t Setting1 = 10;
  std::uint8_t Setting2 = 1;
  std::uint8_t ValueFlag = 0;

 private:
  struct TToken {
    std::uint8_t kind = kTokNone;
    std::string text;
  };
  bool HandleToken(std::string_view token, int position);
  bool ClassifyToken(const std::string& token, int position, TToken& current);
  bool CheckSequence(const TToken& current, int position);
  bool PopUntilBracket(int position, char open);
  bool StackHoldsListOwner() const;
  void Fail(int code, int position, int length, std::string_view detail);

  TStackAndListOperator stack_;
  TStackAndListOperator output_;
  std::string formula_;
  TToken current_;
  TToken previous_;
  std::map<std::string, TFormulaRoutine> functions_;
  int errorCode_ = 0;
  std::string errorText_;
  int errorPos_ = 0;
  int errorLength_ = 0;
};

// 3 integer, 4 float or 5 string: an optional '-', digits with at most one
// decimal mark (',' or '.'); anything else, or an empty text, is a string.
std::uint8_t ClassifyValue(std::string_view text);

// The pieces of a quoted token joined ('it''s' -> its, #65#$42 -> AB); false
// when a character outside quotes makes it no string.
bool ReadStringLiteral(std::string_view token, std::string& value);

// The built-in "Like": pops the pattern and the text, pushes -1 when the
// pattern occurs in the text ignoring case, else 0.
void FormulaLike(TCalcFormula& formula, TFormulaStack& stack);

// The process-wide formula cache: a list of owned objects that can only be emptied.
class TCacheFormula {
 public:
  static TCacheFormula& Instance();
  void Clear();
  std::size_t Capacity() const { return 100; }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<TCalcFormula>> items_;
};

}  // namespace ferian::db
