/*
 * Turns the condition text of a user criterion into editor rows and back. UserErrorInput fills the
 * editor's input from a stored criterion through ConditionRows, and StoreUserErrorInput checks the
 * input and writes it back through BuildCondition. Each row keeps the join that links it to the
 * next one, so adding, deleting or skipping rows has to keep the last join in order. Operations
 * are held as captions, and their index in UserErrOperatorCaptions decides how they behave.
 */
#include "checklib/criteria/condrows.h"

#include <algorithm>

#include "checklib/criteria/usercond.h"
#include "core/text/text.h"
#include "core/zorvel/errcatalog.h"

namespace ferian {

namespace {

// Both bounds are positions in UserErrOperatorCaptions: a change in the order of that list must be
// followed here.
constexpr int kFirstValueless = 6;  // "Пустое (Empty)" .. "Не цифровое (String)"
constexpr int kLastValueless = 9;

std::string OperationCaption(const std::string& keyword) {
  for (const std::string& caption : UserErrOperatorCaptions())
    if (ExtractBracketArg(caption) == keyword) return caption;
  return {};
}

}  // namespace

const std::vector<std::string>& CondJoinCaptions() {
  static const std::vector<std::string> joins = {"И (And)"_w, "Или (Or)"_w};
  return joins;
}

int CondOperationIndex(std::string_view caption) {
  const auto& captions = UserErrOperatorCaptions();
  const auto it = std::find(captions.begin(), captions.end(), caption);
  return it == captions.end() ? -1 : static_cast<int>(it - captions.begin());
}

// An unknown operation, index -1, counts as having a value here but not as comparing below.
bool CondOperationHasValue(int index) { return index < kFirstValueless || index > kLastValueless; }

bool CondOperationCompares(int index) { return index >= 0 && index < kFirstValueless; }

std::vector<TCondRow> ConditionRows(std::string_view condition) {
  std::vector<TCondRow> rows;
  std::string rest(condition);
  while (!rest.empty()) {
    const std::string upper = AnsiUpperCase(rest);
    const std::size_t orAt = upper.find(" OR");
    const std::size_t andAt = upper.find(" AND");
    TCondRow row;
    std::string clause;
    if (orAt == std::string::npos && andAt == std::string::npos) {
      clause = Trim(rest);
      rest.clear();
    } else {
      // A join that is not found is npos, the largest value, so min picks the one that comes
      // first. In "A = 1 AND B = 2" it is at 5, and erasing 5 + 4 characters leaves " B = 2".
      const std::size_t at = std::min(orAt, andAt);
      clause = Trim(std::string_view(rest).substr(0, at));
      const bool isOr = upper[at + 1] == 'O';
      row.Join = CondJoinCaptions()[isOr ? 1 : 0];
      rest.erase(0, at + (isOr ? 3 : 4));
    }
    std::string left, keyword, right;
    if (TUserCondition::SplitCondition(clause, left, keyword, right)) {
      row.Field = left;
      row.Operation = OperationCaption(keyword);
      row.Value = right;
    } else {
      // No operator: the text stays in the field column, not lost.
      row.Field = clause;
    }
    rows.push_back(std::move(row));
  }
  // An empty condition still gives one blank row to edit.
  if (rows.empty()) rows.emplace_back();
  return rows;
}

std::string BuildCondition(const std::vector<TCondRow>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TCondRow& row = rows[i];
    const int op = CondOperationIndex(row.Operation);
    // A row without field or operation adds nothing, its join neither:
    // an empty row between two clauses must not leave two joins in a row.
    if (row.Field.empty() || op < 0) continue;
    text += row.Field + " " + ExtractBracketArg(row.Operation) + " ";
    if (CondOperationHasValue(op)) {
      const std::string value = Trim(row.Value);
      text += value.empty() ? std::string(" ") : value;
    }
    // The join of the last row is ignored, since no clause follows it.
    if (i + 1 < rows.size()) {
      if (row.Join == CondJoinCaptions()[0]) text += " AND ";
      else if (row.Join == CondJoinCaptions()[1]) text += " OR ";
    }
  }
  text = Trim(text);
  // A join left by empty rows at the end: the editor writes its joins in
  // capitals, so a value ending in " or" or " and" stays.
  for (std::string_view join : {std::string_view(" AND"), std::string_view(" OR")}) {
    if (text.size() >= join.size() && std::string_view(text).substr(text.size() - join.size()) == join) {
      // One pass is enough: skipped rows add no join, so at most one is left over at the end.
      text = Trim(std::string_view(text).substr(0, text.size() - join.size()));
      break;
    }
  }
  return text;
}

int AddCondRow(std::vector<TCondRow>& rows) {
  // The former last row had no successor, so it gets "And" as its join by default.
  if (!rows.empty()) rows.back().Join = CondJoinCaptions()[0];
  rows.emplace_back();
  return static_cast<int>(rows.size()) - 1;
}

void DeleteCondRow(std::vector<TCondRow>& rows, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
  // The list never drops to zero rows: deleting the only one blanks it.
  if (rows.size() == 1) {
    rows[0] = TCondRow{};
    return;
  }
  rows.erase(rows.begin() + row);
  // When the last row goes, the one before it becomes last and must lose its join.
  rows.back().Join.clear();
}

TUserErrorInput UserErrorInput(const TUserError& err) {
  TUserErrorInput input;
  input.Message = err.Message;
  // With both parts empty the field stays empty instead of ".", so that storing it is refused.
  if (!err.Table.empty() || !err.Field.empty()) input.Field = err.Table + "." + err.Field;
  input.Level = err.Level;
  input.Enabled = err.Enabled;
  input.Rows = ConditionRows(err.Condition);
  return input;
}

// Returns an empty string on success, otherwise the message to show. All checks come before the
// first write, so a refused input leaves err unchanged.
std::string StoreUserErrorInput(const TUserErrorInput& input, TUserError& err) {
  if (input.Message.empty()) return "Не указан текст сообщения"_w;
  // The message is the first "|"-separated part of the stored criterion: with
  // a "|" of its own the criterion would not be read back.
  if (input.Message.find('|') != std::string::npos)
    return "Текст сообщения не может содержать символ \"|\""_w;
  if (input.Field.empty()) return "Не указано проверяемое поле"_w;
  std::string condition = BuildCondition(input.Rows);
  if (condition.empty()) return "Не задано условие"_w;
  const std::size_t dot = input.Field.find('.');
  err.Message = input.Message;
  err.Table = Trim(std::string_view(input.Field).substr(0, dot));
  // The first dot separates table and field; without one the whole text is the table and the field
  // is empty.
  err.Field = dot == std::string::npos ? std::string() : Trim(std::string_view(input.Field).substr(dot + 1));
  err.Level = static_cast<std::uint8_t>(std::clamp(input.Level, 0, 4));
  err.Enabled = input.Enabled;
  err.Condition = std::move(condition);
  return {};
}

}  // namespace ferian
