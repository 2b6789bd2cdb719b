// Registers served by the declaration program's database, as a server gives
// its texts: in the letter case they were typed and padded to the column's
// width.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "core/refs/refdb.h"
#include "core/text/text.h"

namespace ferian::testing {

// The register of authorised economic operators. It knows the certificate's
// holder and status only: no certificate is active for a taxpayer and none
// has a start date.
class TServedOperatorRegister : public IRefDatabase {
 public:
  TServedOperatorRegister(std::string holder, std::string status)
      : holder_(std::move(holder)), status_(std::move(status)) {}
  bool IsSqlRefMissing(TRuntime&, std::string_view table) override { return table != "UEO"; }
  std::string GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery&,
                             std::string_view column) override {
    rt.CheckState.RefInfo.Reset("SQL:" + std::string(table));
    const std::string value = column == "INN" ? holder_ : column == "STATUS" ? status_ : std::string();
    rt.CheckState.RefInfo.RowFound = !value.empty();
    return value;
  }
  bool CheckSqlRefValues(TRuntime& rt, bool, std::string_view table, const TRefQuery&, bool,
                         std::string& text) override {
    rt.CheckState.RefInfo.Reset("SQL:" + std::string(table));
    text.clear();
    return false;
  }

 private:
  std::string holder_, status_;
};

// A register served by the declaration program's database that holds every
// key asked, with one row: its columns as the server gives them (padded to
// the column's width, as typed), named in any letter case; a column the row
// does not name is empty.
class TServedRegister : public IRefDatabase {
 public:
  using TRow = std::map<std::string, std::string, std::less<>>;
  TServedRegister(std::string table, TRow row) : table_(std::move(table)), row_(std::move(row)) {}
  bool IsSqlRefMissing(TRuntime&, std::string_view table) override { return table != table_; }
  std::string GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery&,
                             std::string_view column) override {
    rt.CheckState.RefInfo.Reset("SQL:" + std::string(table));
    rt.CheckState.RefInfo.RowFound = true;
    // A server names its columns without regard to letter case.
    for (const auto& [name, value] : row_)
      if (SameText(name, column)) return value;
    return {};
  }
  bool CheckSqlRefValues(TRuntime& rt, bool, std::string_view table, const TRefQuery&, bool,
                         std::string& text) override {
    rt.CheckState.RefInfo.Reset("SQL:" + std::string(table));
    rt.CheckState.RefInfo.RowFound = true;
    text.clear();
    return true;
  }

 private:
  std::string table_;
  TRow row_;
};

}  // namespace ferian::testing
