#include "core/refs/refdb.h"

#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/startup/runtime.h"

namespace ferian {

bool TDisconnectedRefDatabase::IsSqlRefMissing(TRuntime& rt, std::string_view table) {
  RefLog(rt, " Проверка наличия SQL справочника "_w, table);
  RefLog(rt, " SQL справочник "_w, table, " не найден, либо количестов записей = 0"_w);
  return true;
}

std::string TDisconnectedRefDatabase::GetSqlRefValue(TRuntime& rt, std::string_view table,
                                                     const TRefQuery&, std::string_view) {
  ResetLookupState(rt, std::string("SQL:") + std::string(table));
  return {};
}

bool TDisconnectedRefDatabase::CheckSqlRefValues(TRuntime& rt, bool, std::string_view table,
                                                 const TRefQuery&, bool, std::string& findingsText) {
  ResetLookupState(rt, std::string("SQL:") + std::string(table));
  findingsText.clear();
  return false;
}

IRefDatabase& RefDatabaseOf(TRuntime& rt) {
  static TDisconnectedRefDatabase disconnected;
  return rt.RefDatabase ? *rt.RefDatabase : disconnected;
}

}  // namespace ferian
