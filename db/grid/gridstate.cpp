/*
 * Holds the table of operator texts, the type groups and the field lookup that the SQL filter and
 * the formula filter share.
 */
#include "db/grid/gridstate.h"

#include "applib/strings.h"

namespace ferian::db {

namespace {
// Rows are found by operator number, so their order must match TFilterOperator from 0 to 15; a new
// operator needs its row at the same place.
struct TOperatorTexts {
  const char* display;
  const char* sql;
};
// By operator number.
constexpr TOperatorTexts kOperatorTexts[] = {
    {"", ""},           {"=", "="},          {"<>", "<>"},          {">", ">"},
    {"<", "<"},         {">=", ">="},        {"<=", "<="},          {"~", "LIKE"},
    {"!~", "NOT LIKE"}, {"In", "IN"},        {"!In", "NOT IN"},     {"Null", "IS NULL"},
    {"NotNull", "IS NOT NULL"}, {"AND", "AND"}, {"OR", "OR"},       {"", ""},
};
}  // namespace

// A number outside the table gives an empty text, so error messages can be built even for an
// invalid operator.
std::string FilterOperatorDisplayText(int op) {
  if (op < 0 || op >= static_cast<int>(std::size(kOperatorTexts))) return {};
  return kOperatorTexts[op].display;
}

std::string FilterOperatorSqlText(int op) {
  if (op < 0 || op >= static_cast<int>(std::size(kOperatorTexts))) return {};
  return kOperatorTexts[op].sql;
}

bool IsStringFieldType(TFieldType type) {
  return type == TFieldType::String || type == TFieldType::FixedChar || type == TFieldType::WideString;
}

bool IsDateFieldType(TFieldType type) {
  return type == TFieldType::Date || type == TFieldType::Time || type == TFieldType::DateTime ||
         type == TFieldType::TimeStamp;
}

// Names match in any case and the first match wins. The pointer goes stale when the fields vector
// changes.
const TGridField* TGridState::FindField(std::string_view name) const {
  for (const TGridField& f : fields)
    if (applib::IsSameText(f.name, name)) return &f;
  return nullptr;
}

}  // namespace ferian::db
