// The condition language of the user's error criteria: comparisons joined by
// AND and OR, read strictly from left to right, each one of twenty operators
// between table fields, literals, column sums and CALC expressions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/regexpr.h"

namespace ferian {

// The operator captions in the order of the criteria editor's choices.
const std::vector<std::string>& UserErrOperatorCaptions();
// The keyword of a caption: the text after the first "(" up to the next ")",
// trimmed and upper-cased.
std::string ExtractBracketArg(std::string_view caption);

// The value of one operand with what its field says of it.
struct TOperandValue {
  std::string value;
  bool numeric = false;  // a field of type 'N'
  bool date = false;     // a field of type 'D'
};

// What the conditions see of the document under check. The check run
// implements it over the current document's tables and the references;
// tests implement it over plain data.
class TCriteriaSource {
 public:
  virtual ~TCriteriaSource() = default;
  virtual bool HasCurrentTable() const = 0;
  // The field of a table of the current document (or, when absent there, of
  // its parent) on that table's current record: found=false when no such
  // table; a missing field reads as its own name (the caller's rule).
  // type is the field's DBF type letter, or 0 for a missing field.
  virtual bool FieldValue(std::string_view table, std::string_view field, std::string& value, char& type) = 0;
  // The sum of a column over every record of the table; false without such a table.
  virtual bool ColumnSum(std::string_view table, std::string_view field, double& sum) = 0;
  // The value is found in that field of the reference table.
  virtual bool InReference(std::string_view file, std::string_view field, std::string_view value) = 0;
  // The result field of the reference row found by the key pairs; false when none.
  virtual bool ReferenceValue(std::string_view file, const std::vector<std::pair<std::string, std::string>>& keys,
                              std::string_view resultField, std::string& value) = 0;
  // The rate texts of "&&USD" and "&&EUR".
  virtual std::string UsdText() const = 0;
  virtual std::string EurText() const = 0;
  // A line for the run log (limits reached, bad patterns).
  virtual void Log(std::string_view line) = 0;
};

enum class TConditionResult { Held, NotHeld, Invalid };

class TUserCondition {
 public:
  TUserCondition(TCriteriaSource& source, TRegexCache& regex) : source_(source), regex_(regex) {}

  // Evaluates a whole condition.
  TConditionResult Evaluate(std::string_view condition);

  // The pieces, exposed for the criteria editor and tests.
  static bool SplitCondition(std::string_view clause, std::string& left, std::string& op, std::string& right);
  bool EvalCondition(const std::string& left, const std::string& op, const std::string& right);
  // Resolves an operand text: a table and field (table non-empty), or a literal in field.
  bool ResolveOperand(std::string_view text, std::string& table, std::string& fieldOrLiteral);
  void GetOperandValue(std::string_view text, TOperandValue& out);
  std::string SumTableColumn(std::string_view operand);
  std::string CalcExpression(std::string_view expression);

 private:
  // ResolveOperand that also gives the field's value and type, read once.
  bool ResolveField(std::string_view text, std::string& table, std::string& fieldOrLiteral, std::string& value,
                    char& type);
  void SideValue(const std::string& text, TOperandValue& out);

  TCriteriaSource& source_;
  TRegexCache& regex_;
};


}  // namespace ferian
