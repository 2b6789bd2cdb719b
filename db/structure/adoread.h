// Helpers shared by the live-structure reader and the synchroniser.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/connect/dbconnection.h"

namespace ferian::db {

// Takes the connection's will-execute hook away while it lives: the
// structure code sends catalogue queries as the kind expects them and
// rewrites its own statements explicitly.
class THookPause {
 public:
  explicit THookPause(TDbConnection& connection);
  ~THookPause();
  THookPause(const THookPause&) = delete;
  THookPause& operator=(const THookPause&) = delete;

 private:
  TDbConnection& connection_;
  std::function<void(std::string&)> saved_;
};

// Values of the current row by field name (without regard to case): missing
// fields and NULL read as empty, 0 or false.
bool RowHas(const TDbRecordSet& row, std::string_view field);
std::string RowText(const TDbRecordSet& row, std::string_view field);
long long RowInt(const TDbRecordSet& row, std::string_view field, long long ifNull);
bool RowBool(const TDbRecordSet& row, std::string_view field);

}  // namespace ferian::db
