// A register of authorised economic operators served by the declaration
// program's database, as a server gives its texts: in the letter case they
// were typed and padded to the column's width. It knows the certificate's
// holder and status only: no certificate is active for a taxpayer and none
// has a start date.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/refs/refdb.h"

namespace ferian::testing {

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

}  // namespace ferian::testing
