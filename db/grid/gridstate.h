// What a grid tells its data set about sorting and filtering, without any
// widget: the sort-marked columns in marking order, the filter cells with
// their operators and values, and the fields with type and origin. The grid
// library's operator numbers and texts are one table here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "applib/numbers.h"

namespace ferian::db {

// The grid library's filter operators, by number.
enum TFilterOperator : int {
  kFoNone = 0,
  kFoEqual = 1,
  kFoNotEqual = 2,
  kFoGreater = 3,
  kFoLess = 4,
  kFoGreaterOrEqual = 5,
  kFoLessOrEqual = 6,
  kFoLike = 7,
  kFoNotLike = 8,
  kFoIn = 9,
  kFoNotIn = 10,
  kFoNull = 11,
  kFoNotNull = 12,
  kFoAnd = 13,
  kFoOr = 14,
  kFoValue = 15,
};
// The operator as the filter cell shows it, and its SQL text.
std::string FilterOperatorDisplayText(int op);
std::string FilterOperatorSqlText(int op);

enum class TFieldType {
  String,
  WideString,
  FixedChar,
  Memo,
  FmtMemo,
  SmallInt,
  Integer,
  Word,
  LargeInt,
  Boolean,
  Float,
  Currency,
  Date,
  Time,
  DateTime,
  TimeStamp,
  Blob,
  Guid,
};
bool IsStringFieldType(TFieldType type);  // string, fixed-char, wide string
bool IsDateFieldType(TFieldType type);    // date, time, date-time, time stamp

struct TGridField {
  std::string name;
  TFieldType type = TFieldType::String;
  // Up to two SQL expressions separated by a tab: filtering, then sorting.
  std::string origin;
  int fieldNo = 0;  // position in the query result, from 1
  int adoType = 0;  // the column's ADO type code (db/connect/dbvalues.h)
};

enum class TSortMarker { None = 0, Ascending = 1, Descending = 2 };

struct TSortColumn {
  std::string fieldName;
  TSortMarker marker = TSortMarker::Ascending;
};

// One comparison of a filter cell: an operator and its value (several values
// for IN lists).
struct TFilterComparison {
  int op = kFoNone;
  std::vector<applib::TVariant> values;
  bool isArray = false;  // the value is a list (IN, bit masks)
};

// A filter cell under a column title: one comparison, or two joined by
// AND or OR.
struct TFilterCell {
  std::string fieldName;
  TFilterComparison first;
  int join = kFoNone;  // kFoAnd or kFoOr when a second comparison follows
  TFilterComparison second;
};

struct TGridState {
  bool hasDataSource = true;
  std::vector<TGridField> fields;
  std::vector<TSortColumn> sortColumns;  // in marking order
  std::vector<TFilterCell> filters;
  const TGridField* FindField(std::string_view name) const;
};

// The filter cells joined with AND, each comparison turned into text by the
// routine given (field name, comparison); a cell of two comparisons becomes
// "(a AND b)" or "(a OR b)". Empty when no cell holds a comparison.
template <typename TComparisonText>
std::string JoinFilterCells(const TGridState& grid, TComparisonText comparisonText) {
  std::string result;
  for (const TFilterCell& cell : grid.filters) {
    if (cell.first.op == kFoNone) continue;
    std::string text = comparisonText(cell.fieldName, cell.first);
    if (cell.join == kFoAnd || cell.join == kFoOr) {
      const std::size_t lead = text.find_first_not_of(' ');
      text = " (" + (lead == std::string::npos ? std::string() : text.substr(lead)) +
             (cell.join == kFoAnd ? " AND" : " OR") + comparisonText(cell.fieldName, cell.second) + ")";
    }
    if (!result.empty()) result += " AND";
    result += text;
  }
  // Comparisons begin with a blank; the whole text does not.
  std::size_t start = 0;
  while (start < result.size() && result[start] == ' ') ++start;
  return result.substr(start);
}

}  // namespace ferian::db
