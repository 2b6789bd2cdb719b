// Sorting and filtering a grid's query in SQL: the query's ORDER BY or WHERE
// section is rewritten from the grid's sort markers or filter cells and the
// query reopened, so that the database does the work in its own dialect.
//
// Query texts may carry markers: "/*END_PREF*/" and "/*BEG_SUFF*/" in ORDER
// BY keep a fixed prefix and suffix of the order; "2=2 AND" in WHERE marks
// where the user's filter goes. A field's Origin may hold two expressions
// separated by a tab: the first for filtering, the second for sorting.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/connect/dbconnection.h"
#include "db/grid/gridstate.h"

namespace ferian::db {

inline constexpr const char* kSqlFilterMarker = "2=2 AND";

// A query over a connection: its SQL text, its rows while open, its fields.
class TGridQuery {
 public:
  explicit TGridQuery(TDbConnection& connection) : connection_(connection) {}

  std::string SQL;
  // Origins by field name (any case), given to the fields when the query opens.
  std::map<std::string, std::string> Origins;
  std::function<void()> AfterScroll;

  void Open();
  void Close();
  bool Active() const { return active_; }
  const TDbRecordSet& Rows() const { return rows_; }
  const std::vector<TGridField>& Fields() const { return fields_; }
  const TGridField* FindField(std::string_view name) const;
  TDbConnection& Connection() const { return connection_; }
  // Closes, sets the text and opens; when that fails the old text is put
  // back and opened again, and the error goes on.
  void Reopen(const std::string& sql);
  int ControlsDisabled() const { return controlsDisabled_; }

 private:
  TDbConnection& connection_;
  TDbRecordSet rows_;
  std::vector<TGridField> fields_;
  bool active_ = false;
  int controlsDisabled_ = 0;
};

TFieldType FieldTypeOfAdo(int adoType);

// The grid's sort markers as the query's ORDER BY; on failure the grid's
// markers are cleared and the error goes on.
void ApplySorting(TGridState& grid, TGridQuery& query);
// The grid's filter cells after the filter marker of the query's WHERE.
void ApplyFiltering(const TGridState& grid, TGridQuery& query);
// The filter cells as one SQL condition.
std::string GetWholeSTFilterAsADOWhereString(const TGridState& grid, const TGridQuery& query);
// One comparison of a cell as SQL (with a leading blank).
std::string FilterComparisonToSql(const TGridQuery& query, std::string_view fieldName,
                                  const TFilterComparison& comparison);

}  // namespace ferian::db
