// The engines behind TDbConnection (one file each).
#pragma once

#include <memory>

#include "db/connect/dbconnection.h"

namespace ferian::db {

std::unique_ptr<TDbConnection> CreateSqliteConnection();
std::unique_ptr<TDbConnection> CreatePgConnection();
std::unique_ptr<TDbConnection> CreateOdbcConnection();
std::unique_ptr<TDbConnection> CreateAccessConnection();

}  // namespace ferian::db
