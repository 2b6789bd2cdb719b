// The databases of the SQL dialect tests: the "goods" rows of
// tests/data/sql/pg/02_dialect.sql on the PostgreSQL test cluster, and the
// same rows in a SQLite file prepared with the system's extensions. Both
// connections carry a connection text of their kind (KindOfDataSet,
// TableExists) and no will-execute hook unless asked.
#pragma once

#include <memory>
#include <string>

#include "db/connect/dbconnection.h"

namespace ferian::testing {

enum class THook { None, Dialect };

// The cluster's database as the trusted role; null with the reason in
// skipReason when there is no cluster.
std::unique_ptr<db::TDbConnection> OpenPgDialectFixture(std::string& skipReason, THook hook = THook::None);
// A new SQLite file with the goods rows (and its index IX_Goods_Code).
std::unique_ptr<db::TDbConnection> OpenSqliteDialectFixture(const std::string& file, THook hook = THook::None);

}  // namespace ferian::testing
