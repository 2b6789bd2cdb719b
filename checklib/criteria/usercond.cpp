/*
 * Decides whether a user criterion's condition holds, reading fields, column sums and references
 * through a TCriteriaSource. Evaluate cuts the text into clauses, SplitCondition finds the
 * operator in each, and EvalCondition turns the left side into a value with SideValue and applies
 * the operator. The captions, the keywords taken from their brackets and the Op values share one
 * index, so the three must stay in the same order. A TUserCondition holds only references to its
 * source and regex cache, and both must outlive it.
 */
#include "checklib/criteria/usercond.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text/listmatch.h"
#include "checklib/numbers/chartests.h"
#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// Each value indexes the captions and keywords, so kOpCount must equal the number of captions. The
// order also serves SplitCondition, which searches backwards: an operator whose keyword contains
// another's must come later, as ">=" after ">" and "=", or NOTMASK after MASK.
enum Op {
  kEq, kGt, kGe, kLt, kLe, kNe, kEmpty, kFull, kNumeric, kString, kInList, kNotInList,
  kReg, kNotReg, kInRef, kNotInRef, kChkRef, kNotChkRef, kMask, kNotMask, kOpCount
};

std::vector<std::string> MakeCaptions() {
  return {
      "Равно (=)"_w,
      "Больше (>)"_w,
      "Больше или равно (>=)"_w,
      "Меньше (<)"_w,
      "Меньше или равно (<=)"_w,
      "Не Равно (<>)"_w,
      "Пустое (Empty)"_w,
      "Заполнено (Full)"_w,
      "Цифровое (Numeric)"_w,
      "Не цифровое (String)"_w,
      "Значение из списка (InList)"_w,
      "Отсутствует в списке (NotInList)"_w,
      "Соответствует рег.выражению (Reg)"_w,
      "Не соответствует рег.выражению (NotReg)"_w,
      "Содержится в справочнике (InRef)"_w,
      "Отсутствует в справочнике (NotInRef)"_w,
      "Равно знач. в справочнике (ChkRef)"_w,
      "Не равно знач. в справочнике (NotChkRef)"_w,
      "Соответствует маске (Mask)"_w,
      // The second word is written with a Latin "c", as the editor has always shown it.
      "Не cоответствует маске (NotMask)"_w,
  };
}

// Built on the first call, in caption order, so a position here is an Op value: "Больше или равно
// (>=)" gives ">=" at kGe.
const std::vector<std::string>& Keywords() {
  static const std::vector<std::string> keywords = [] {
    std::vector<std::string> k;
    for (const auto& caption : UserErrOperatorCaptions()) k.push_back(ExtractBracketArg(caption));
    return k;
  }();
  return keywords;
}

int OpIndex(const std::string& keyword) {
  const auto& k = Keywords();
  for (int i = 0; i < kOpCount; ++i)
    if (k[static_cast<std::size_t>(i)] == keyword) return i;
  return -1;
}

// For these operators SplitCondition drops whatever follows the keyword.
bool HasNoRightOperand(int op) { return op == kEmpty || op == kFull || op == kNumeric || op == kString; }

// "SUM(x)" / "CALC(x)": the inner text, matched in capitals only.
bool TakeFunction(const std::string& text, std::string_view name, std::string& inner) {
  // A text that is just the name is refused, which keeps the length below from wrapping under
  // zero. For "SUM(T.G)" the inner length is 8 - 4 - 1 = 3, giving "T.G".
  if (!StartsStr(name, text) || text.size() <= name.size()) return false;
  inner = Trim(std::string_view(text).substr(name.size(), text.size() - name.size() - 1));
  return true;
}

bool Decide(int op, int cmp) {
  switch (op) {
    case kEq: return cmp == 0;
    case kGt: return cmp > 0;
    case kGe: return cmp >= 0;
    case kLt: return cmp < 0;
    case kLe: return cmp <= 0;
    case kNe: return cmp != 0;
    default: return false;
  }
}

}  // namespace

const std::vector<std::string>& UserErrOperatorCaptions() {
  static const std::vector<std::string> captions = MakeCaptions();
  return captions;
}

// Without "(" the result is empty; without a closing ")" the rest of the caption is taken.
std::string ExtractBracketArg(std::string_view caption) {
  const std::size_t open = caption.find('(');
  if (open == std::string_view::npos) return {};
  const std::size_t close = caption.find(')', open + 1);
  const std::string_view inner =
      caption.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  return AnsiUpperCase(Trim(inner));
}

bool TUserCondition::SplitCondition(std::string_view clause, std::string& left, std::string& op, std::string& right) {
  const std::string upper = AnsiUpperCase(clause);
  const auto& keywords = Keywords();
  // Searching from the last operator down lets the longer keyword win. In "A>=5" the ">=" is found
  // before ">" or "=" is tried; the other way round, "=" would match first and leave "A>" as the
  // left side.
  for (int i = kOpCount - 1; i >= 0; --i) {
    const std::string& keyword = keywords[static_cast<std::size_t>(i)];
    const std::size_t at = upper.find(keyword);
    if (at == std::string::npos) continue;
    // The position comes from the upper-cased copy but cuts the original, so upper-casing must
    // keep the byte length. The operands keep their case.
    left = Trim(clause.substr(0, at));
    op = keyword;
    right = HasNoRightOperand(i) ? std::string() : Trim(clause.substr(at + keyword.size()));
    return true;
  }
  return false;
}

TConditionResult TUserCondition::Evaluate(std::string_view condition) {
  // One pass over the text: the connectors are found in the upper-cased
  // text once, each search going on from where the last one ended.
  const std::string upper = AnsiUpperCase(condition);
  std::size_t pos = 0;
  std::size_t andAt = upper.find(" AND");
  std::size_t orAt = upper.find(" OR");
  // Starting from true joined by AND makes the first clause decide on its own. An empty condition
  // therefore comes out as Held, and CheckUserErrors skips empty conditions before calling.
  bool result = true;
  bool connectorAnd = true;
  while (pos < upper.size()) {
    if (andAt != std::string::npos && andAt < pos) andAt = upper.find(" AND", pos);
    if (orAt != std::string::npos && orAt < pos) orAt = upper.find(" OR", pos);
    // npos is the largest size_t, so min picks whichever connector was found, or npos when neither
    // was.
    const std::size_t split = std::min(andAt, orAt);
    std::string clause;
    bool nextAnd = true;
    if (split == std::string::npos) {
      clause = Trim(condition.substr(pos));
      pos = upper.size();
    } else {
      clause = Trim(condition.substr(pos, split - pos));
      nextAnd = upper[split + 1] != 'O';
      pos = split + (nextAnd ? 4 : 3);
    }
    std::string left, op, right;
    // Each clause is split even when its outcome no longer matters, so a clause without an
    // operator makes the whole condition Invalid wherever it stands.
    if (!SplitCondition(clause, left, op, right)) return TConditionResult::Invalid;
    // AND does not bind tighter than OR: "A OR B AND C" is (A OR B) AND C. A clause that cannot
    // change the result so far is not evaluated, which also spares its table and reference
    // lookups.
    if (connectorAnd) {
      if (result) result = EvalCondition(left, op, right);
    } else {
      if (!result) result = EvalCondition(left, op, right);
    }
    connectorAnd = nextAnd;
  }
  return result ? TConditionResult::Held : TConditionResult::NotHeld;
}

bool TUserCondition::ResolveOperand(std::string_view text, std::string& table, std::string& fieldOrLiteral) {
  std::string value;
  char type = 0;
  return ResolveField(text, table, fieldOrLiteral, value, type);
}

// Returns true when the source knows the table, even if the field is missing and type is 0. On
// false, table is empty and fieldOrLiteral holds the literal.
bool TUserCondition::ResolveField(std::string_view text, std::string& table, std::string& fieldOrLiteral,
                                  std::string& value, char& type) {
  table.clear();
  const std::string t(text);
  // Quotes force a literal, so quoted text with a dot is never looked up as a field. The size test
  // stops a lone quote from serving as both ends.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
    fieldOrLiteral = Trim(t.substr(1, t.size() - 2));
    return false;
  }
  // Tested before the dot, so that a date written with dots is not looked up as a table and field.
  if (IsValidDateText(t)) {
    fieldOrLiteral = t;
    return false;
  }
  const std::size_t dot = t.find('.');
  if (dot != std::string::npos) {
    const std::string tableName = Trim(t.substr(0, dot));
    const std::string fieldName = Trim(t.substr(dot + 1));
    // A number such as "12.5" also gets here, as table "12" and field "5"; when the source has no
    // such table it falls through and stays a literal.
    if (source_.FieldValue(tableName, fieldName, value, type)) {
      table = tableName;
      fieldOrLiteral = fieldName;
      return true;
    }
  }
  fieldOrLiteral = t;
  return false;
}

void TUserCondition::GetOperandValue(std::string_view text, TOperandValue& out) {
  out = TOperandValue{};
  std::string table, field, value;
  char type = 0;
  if (!ResolveField(text, table, field, value, type)) {
    out.value = field;
    return;
  }
  if (type == 0) {
    out.value = field;  // a field the table lacks reads as its own name
    return;
  }
  // Field values are upper-cased while literals keep the case they were written in, so a literal
  // needs capitals to equal a field's letters.
  out.value = AnsiUpperCase(value);
  out.numeric = type == 'N';
  out.date = type == 'D';
}

// A literal, an unknown table or an unknown column sums to "0.0" instead of failing the condition.
std::string TUserCondition::SumTableColumn(std::string_view operand) {
  std::string table, field;
  if (!ResolveOperand(operand, table, field)) return "0.0";
  double sum = 0;
  if (!source_.ColumnSum(table, field, sum)) return "0.0";
  return FloatToText(sum);
}

std::string TUserCondition::CalcExpression(std::string_view expression) {
  // Operands are cut after each operator character; no precedence.
  std::vector<std::string> operands;
  std::string current;
  for (char ch : expression) {
    current.push_back(ch);
    if (ch == '+' || ch == '-' || ch == '*' || ch == '/') {
      operands.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) operands.push_back(current);
  double total = 0;
  char pending = '+';
  // The total runs strictly from left to right: "2+3*4" is cut into "2+", "3*" and "4" and gives
  // 0+2=2, 2+3=5, 5*4=20.
  for (std::string operand : operands) {
    char next = pending;
    if (!operand.empty()) {
      const char last = operand.back();
      if (last == '+' || last == '-' || last == '*' || last == '/') {
        next = last;
        operand.pop_back();
      }
    }
    operand = Trim(operand);
    std::string valueText;
    std::string inner;
    if (TakeFunction(operand, "SUM(", inner)) valueText = SumTableColumn(inner);
    else if (operand == "&&USD") valueText = source_.UsdText();
    else if (operand == "&&EUR") valueText = source_.EurText();
    else {
      TOperandValue v;
      GetOperandValue(operand, v);
      valueText = v.value;
    }
    const double value = TextToFloat(valueText);
    // pending is the operator that ended the previous operand; the one cut from this operand waits
    // in next for the following round.
    switch (pending) {
      case '+': total += value; break;
      case '-': total -= value; break;
      case '*': total *= value; break;
      case '/':
        // A zero divisor makes the whole expression 0, not just this step, and the remaining
        // operands are not read.
        if (value == 0) return FloatToText(0);
        total /= value;
        break;
    }
    if (!std::isfinite(total)) return FloatToText(0);
    pending = next;
  }
  return FloatToText(total);
}

// SUM and CALC results are marked numeric, so on the left side they force a comparison by number
// and let zero count as empty.
void TUserCondition::SideValue(const std::string& text, TOperandValue& out) {
  std::string inner;
  if (TakeFunction(text, "SUM(", inner)) {
    out = TOperandValue{SumTableColumn(inner), true, false};
  } else if (TakeFunction(text, "CALC(", inner)) {
    out = TOperandValue{CalcExpression(inner), true, false};
  } else {
    GetOperandValue(text, out);
  }
}

bool TUserCondition::EvalCondition(const std::string& left, const std::string& op, const std::string& right) {
  // With no current table even the negated operators fail, so no criterion can hold.
  if (!source_.HasCurrentTable()) return false;
  const int index = OpIndex(op);
  if (index < 0) return false;
  TOperandValue l;
  SideValue(left, l);
  switch (index) {
    case kEq: case kGt: case kGe: case kLt: case kLe: case kNe: {
      TOperandValue r;
      SideValue(right, r);
      const bool rightComputed = StartsStr("SUM(", right) || StartsStr("CALC(", right);
      int cmp;
      // A numeric left side, or SUM or CALC on the right, selects comparison by number: 9 is then
      // less than 10, while as text "9" would sort after "10".
      if (l.numeric || rightComputed) {
        const double a = TextToFloat(l.value), b = TextToFloat(r.value);
        cmp = a < b ? -1 : (a > b ? 1 : 0);
      } else if (l.date || (IsValidDateText(l.value) && IsValidDateText(r.value))) {
        // Year-month-day order makes the text comparison chronological.
        cmp = CompareStr(DateTextToYmd(l.value), DateTextToYmd(r.value));
      } else {
        cmp = CompareStr(l.value, r.value);
      }
      return Decide(index, cmp);
    }
    // Zero counts as empty only for a numeric left side; a text field holding "0" is filled.
    case kEmpty: return IsEmptyValue(l.value, l.numeric ? TZeroIsEmpty::Yes : TZeroIsEmpty::No);
    case kFull: return !IsEmptyValue(l.value, l.numeric ? TZeroIsEmpty::Yes : TZeroIsEmpty::No);
    case kNumeric: return IsFloatText(l.value, TFraction::Allowed);
    case kString: return !IsFloatText(l.value, TFraction::Allowed);
    case kInList: case kNotInList: {
      // The list is matched as written; its items are not resolved as fields.
      const bool in = ListMatch(l.value, right, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
      return index == kInList ? in : !in;
    }
    case kReg: case kNotReg: {
      const TRegexOutcome outcome = regex_.Match(right, l.value);
      // An unusable pattern fails both Reg and NotReg. Without this exit NotReg would take the
      // failure for a non-match and report an error in the document.
      if (outcome == TRegexOutcome::BadPattern || outcome == TRegexOutcome::LimitReached) {
        source_.Log("Ошибка регулярного выражения "_w + right + ": " + regex_.LastError());
        return false;
      }
      const bool match = outcome == TRegexOutcome::Match;
      return index == kReg ? match : !match;
    }
    case kInRef: case kNotInRef: {
      const std::size_t comma = right.find(',');
      const std::string file = comma == std::string::npos ? std::string() : Trim(right.substr(0, comma));
      const std::string field = comma == std::string::npos ? std::string() : Trim(right.substr(comma + 1));
      // An incomplete right side fails InRef and NotInRef alike, before any lookup.
      if (file.empty() || field.empty()) return false;
      const bool in = source_.InReference(file, field, l.value);
      return index == kInRef ? in : !in;
    }
    case kChkRef: case kNotChkRef: {
      const std::vector<std::string> parts = SplitText(right, ",");
      // The right side is a file, one or more pairs of key field and key value, then the result
      // field, hence an even count from 4 up. "F,K,T.A,R" looks in F for the row whose K equals
      // the value of T.A and compares its R.
      if (parts.size() < 4 || parts.size() % 2 != 0) return false;
      const std::string file = Trim(parts.front());
      const std::string resultField = Trim(parts.back());
      if (file.empty() || resultField.empty()) return false;
      std::vector<std::pair<std::string, std::string>> keys;
      for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
        TOperandValue keyValue;
        GetOperandValue(Trim(parts[i + 1]), keyValue);
        keys.emplace_back(Trim(parts[i]), keyValue.value);
      }
      std::string found;
      // When no row is found the reference value is empty, so ChkRef holds for an empty left value
      // and NotChkRef for a filled one.
      if (!source_.ReferenceValue(file, keys, resultField, found)) found.clear();
      const bool equal = found == l.value;
      return index == kChkRef ? equal : !equal;
    }
    case kMask: return MatchesMaskWithSets(l.value, right);
    case kNotMask: return !MatchesMaskWithSets(l.value, right);
    default: return false;
  }
}

}  // namespace ferian
