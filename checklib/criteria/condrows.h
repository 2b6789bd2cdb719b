// A user criterion's condition as rows of the criteria editor: field,
// operation, value and join. The text is split at " OR" and " AND" as the
// evaluator splits it, each clause by the evaluator's own operator table, and
// the rows are joined back into the text that OK stores.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

struct TUserError;

// One condition row; Operation and Join hold their combo captions.
struct TCondRow {
  std::string Field;
  std::string Operation;
  std::string Value;
  std::string Join;
  bool operator==(const TCondRow&) const = default;
};

// The join captions: "И (And)" (" AND ") and "Или (Or)" (" OR ").
const std::vector<std::string>& CondJoinCaptions();
// The index of an operation caption in UserErrOperatorCaptions, -1 when none.
int CondOperationIndex(std::string_view caption);
// The operations "Пустое", "Заполнено", "Цифровое", "Не цифровое" take no value.
bool CondOperationHasValue(int index);
// The comparisons (= > >= < <= <>), whose value may be another field.
bool CondOperationCompares(int index);

// The rows of a condition; an empty condition gives one empty row.
std::vector<TCondRow> ConditionRows(std::string_view condition);
// The condition of the rows that hold a field and an operation.
std::string BuildCondition(const std::vector<TCondRow>& rows);

// A new last row: the last row so far is joined by "И (And)". Returns its index.
int AddCondRow(std::vector<TCondRow>& rows);
// Removes the row (the only row is cleared instead); the new last row loses its join.
void DeleteCondRow(std::vector<TCondRow>& rows, int row);

// What the editor's OK checks and stores.
struct TUserErrorInput {
  std::string Message;
  std::string Field;  // "<table>.<field>"
  int Level = 0;
  bool Enabled = true;
  std::vector<TCondRow> Rows;
};
// The editor's fields for a criterion.
TUserErrorInput UserErrorInput(const TUserError& err);
// OK: the first error message ("Не указан текст сообщения", "Не указано
// проверяемое поле", "Не задано условие"), the criterion unchanged; or an
// empty text with the criterion stored.
std::string StoreUserErrorInput(const TUserErrorInput& input, TUserError& err);

}  // namespace ferian
