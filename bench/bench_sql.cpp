// SQL round trips, each against the same statements through the database's
// own client library in the same program:
//  - 1,000 minimum-price lookups (two statements each) on a SQLite price
//    database of 1,000 and 10,000 rows, against the same statements prepared,
//    bound, stepped and finalised through the SQLite C API;
//  - on the test cluster (FERIAN_PG as scripts/test prints it; skipped
//    without), a document field of Docs looked up 100 and 1,000 times,
//    against the same query through libpq; and the first minimum-price lookup
//    of a run on a price database of 10,000 and 100,000 rows (the probes of
//    its features and the two statements).
//
//   build-rel/bench/bench_sql
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/startup/startup.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/checkdbs.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbconnection.h"
#include "db/connect/eddocs.h"
#include "db/connect/sqldialect.h"
#include "db/connect/sqlstatement.h"
#include "db/sqlite/sqliteext.h"
#include "db/structure/minprice.h"
#include "tests/support/db_fixture.h"
#include "tests/support/sqlmode_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using namespace ferian::db;

namespace {

constexpr int kLookups = 1000;

// The goods code of lookup i: 4-digit prefixes of the price rows, spread.
std::string GoodsCode(int i) { return std::to_string(8400 + i % 500) + std::to_string(100000 + i % 1000); }

std::string PriceRow(int i) {
  return "INSERT INTO MinPrices (Regim, CustomKod, Tnved, Tnved14, CountryKod, TM, MinPriceKG, MinPriceDop) VALUES (" +
         QuotedSqlText("ИМ"_w) + ", '10000000', '" + std::to_string(8400 + i % 500) + std::to_string(i % 10) +
         "', '', '" + (i % 3 == 0 ? "CN" : "999") + "', '', " + std::to_string(1 + i % 97) + ", " +
         std::to_string(i % 5) + ")";
}

TMinPriceQuery Query(int i) { return {"ИМ"_w, GoodsCode(i), "", "10130010", "", "CN", ""}; }

// A price database, its tables made by a first lookup and filled with rows.
class TPriceDatabase {
 public:
  // Without a cluster (PostgreSQL asked for and FERIAN_PG unset) nothing is made.
  TPriceDatabase(std::uint8_t kind, int rows) {
    rt.WorkDir = std::string(FERIAN_SOURCE_DIR) + "/data/";
    rt.TempDir = dir.File("tmp/");
    rt.UserDir = dir.File("user/");
    ForceDirectories(rt.TempDir);
    ForceDirectories(rt.UserDir);
    defaultInfo = std::make_unique<TConnectInfo>(rt, nullptr, false);
    info = std::make_unique<TConnectInfo>(rt, nullptr, false);
    info->DBType = kind;
    if (kind == dbSqlite) {
      auto file = CreateDbConnection(TDbEngine::SQLite);
      TDbOpenParams params;
      params.File = dir.File("prices.db");
      params.CreateFile = true;
      file->Open(params);
      file->Close();
      info->DBFile = params.File;
    } else {
      std::string skip;
      const std::string cluster = ferian::testing::PgClusterInfo(skip);
      if (cluster.empty()) return;
      scratch = std::make_unique<ferian::testing::TScratchPgDatabase>(cluster,
                                                                     ferian::testing::TScratchCollation::Russian);
      info->ServerName = ferian::testing::PgInfoValue(cluster, "host") + "," +
                         ferian::testing::PgInfoValue(cluster, "port");
      info->DBName = scratch->Name();
      info->LoginType = loginFix;
      info->UserName = "ferian_trust";
    }
    double unit = 0, kg = 0;
    GetMinPrices(rt, info.get(), Query(0), unit, kg, settings);
    if (kind == dbPgSql) {
      // The same rows as below, made by the server in one statement.
      scratch->Execute(
          "INSERT INTO minprices (regim, customkod, tnved, tnved14, countrykod, tm, minpricekg, minpricedop) "
          "SELECT " + QuotedSqlText("ИМ"_w) + ", '10000000', (8400 + i % 500)::text || (i % 10)::text, '', "
          "CASE WHEN i % 3 = 0 THEN 'CN' ELSE '999' END, '', 1 + i % 97, i % 5 FROM generate_series(0, " +
          std::to_string(rows - 1) + ") AS i");
      scratch->Execute("ANALYZE");
    } else {
      TDbConnection& connection = *info->Connection;
      connection.BeginTrans(TIsolationLevel::ReadCommitted);
      for (int i = 0; i < rows; ++i) connection.Execute(PriceRow(i));
      connection.CommitTrans();
    }
    rt.ResetStates();
    ready = true;
  }
  ~TPriceDatabase() {
    info.reset();  // the connection goes before its database
    scratch.reset();
  }

  ferian::testing::TempDir dir;
  TRuntime rt;
  TIniFile settings{""};
  std::unique_ptr<ferian::testing::TScratchPgDatabase> scratch;
  std::unique_ptr<TConnectInfo> defaultInfo;
  std::unique_ptr<TConnectInfo> info;
  bool ready = false;
};

void SqliteSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_MinPricesSqlite(benchmark::State& state) {
  TuneHeapForRun();
  TPriceDatabase prices(dbSqlite, static_cast<int>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    for (int i = 0; i < kLookups; ++i) {
      double unit = 0, kg = 0;
      GetMinPrices(prices.rt, prices.info.get(), Query(i), unit, kg, prices.settings);
      total += unit + kg;
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_MinPricesSqlite)->Apply(SqliteSizes);

// The same two statements of every lookup, in UTF-8 with their values bound
// as texts, each prepared, stepped to its first row and finalised.
void BM_MinPricesSqliteCApi(benchmark::State& state) {
  TuneHeapForRun();
  TPriceDatabase prices(dbSqlite, static_cast<int>(state.range(0)));
  TMinPriceFeatures features;
  ProbeMinPriceFeatures(prices.rt, prices.settings, *prices.info, features);
  struct TStatement {
    std::string Text;
    std::vector<std::string> Values;
  };
  std::vector<TStatement> statements;
  for (int i = 0; i < kLookups; ++i) {
    for (const char* field : {"MinPriceKG", "MinPriceDop"}) {
      const TSqlStatement st = MinPriceStatement(dbSqlite, features, false, field, Query(i));
      TStatement made{Win1251ToUtf8(st.ExecText()), {}};
      for (const TDbParam& value : st.Params()) made.Values.push_back(Win1251ToUtf8(value.value_or("")));
      statements.push_back(std::move(made));
    }
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(Win1251ToUtf8(prices.info->DBFile).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open");
    return;
  }
  TSQLiteLibrary::Instance().BindEntryPoints();
  TSQLiteLibrary::Instance().RegisterExtensions(db);
  double total = 0;
  for (auto _ : state) {
    for (const TStatement& statement : statements) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, statement.Text.c_str(), static_cast<int>(statement.Text.size()), &stmt, nullptr) !=
          SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        break;
      }
      for (std::size_t v = 0; v < statement.Values.size(); ++v)
        sqlite3_bind_text(stmt, static_cast<int>(v) + 1, statement.Values[v].data(),
                          static_cast<int>(statement.Values[v].size()), SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) total += sqlite3_column_double(stmt, 0);
      sqlite3_finalize(stmt);
    }
  }
  sqlite3_close_v2(db);
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_MinPricesSqliteCApi)->Apply(SqliteSizes);

// ---- the cluster ----

// The declaration database of the cluster's fixture (ferian_test), its Docs rows.
class TDeclDatabase {
 public:
  TDeclDatabase() {
    std::string skip;
    cluster = ferian::testing::PgClusterInfo(skip);
    if (cluster.empty()) return;
    info = std::make_unique<TConnectInfo>(rt, nullptr, false);
    info->DBType = dbPgSql;
    info->ServerName = ferian::testing::PgInfoValue(cluster, "host") + "," +
                       ferian::testing::PgInfoValue(cluster, "port");
    info->DBName = ferian::testing::PgInfoValue(cluster, "dbname");
    info->LoginType = loginFix;
    info->UserName = "ferian_trust";
    if (!EnsurePriceConnection(rt, info.get())) return;
    dbs.Decl = info.get();
    ready = true;
  }

  std::string cluster;
  TRuntime rt;
  std::unique_ptr<TConnectInfo> info;
  TCheckDatabases dbs;
  bool ready = false;
};

constexpr const char* kDocGuid = "11111111-1111-1111-1111-000000000001";

void DocSizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_DocsFieldPg(benchmark::State& state) {
  TuneHeapForRun();
  TDeclDatabase decl;
  if (!decl.ready) {
    state.SkipWithError("no cluster (FERIAN_PG)");
    return;
  }
  std::size_t total = 0;
  for (auto _ : state) {
    decl.rt.ResetStates();  // each round a run of its own
    for (int i = 0; i < state.range(0); ++i) total += GetDocsField(decl.rt, decl.dbs, kDocGuid, "DocKey").size();
  }
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DocsFieldPg)->Apply(DocSizes);

// The same query through libpq: the statement as the dialect layer sends it.
void BM_DocsFieldLibpq(benchmark::State& state) {
  TDeclDatabase decl;
  if (decl.cluster.empty()) {
    state.SkipWithError("no cluster (FERIAN_PG)");
    return;
  }
  TSqlStatement st(dbPgSql);
  st << "Select " << BracketName("DocKey") << " From Docs Where GID=" << TSqlValue::OfText(kDocGuid) << " And "
     << NotDeletedCondition("PathGid");
  const std::string sql = sqlCorrectSyntax(dbPgSql, st.ExecText());
  const std::string conninfo = decl.cluster + " user=ferian_trust";
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    state.SkipWithError(PQerrorMessage(conn));
    PQfinish(conn);
    return;
  }
  const char* values[] = {kDocGuid};
  std::size_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      PGresult* result = PQexecParams(conn, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
      if (PQntuples(result) > 0) total += std::string(PQgetvalue(result, 0, 0)).size();
      PQclear(result);
    }
  }
  PQfinish(conn);
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DocsFieldLibpq)->Apply(DocSizes);

// The first lookup of a run: the features of the price tables probed, then
// the two statements.
void BM_FirstMinPriceLookupPg(benchmark::State& state) {
  TuneHeapForRun();
  TPriceDatabase prices(dbPgSql, static_cast<int>(state.range(0)));
  if (!prices.ready) {
    state.SkipWithError("no cluster (FERIAN_PG)");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    prices.rt.ResetStates();
    double unit = 0, kg = 0;
    GetMinPrices(prices.rt, prices.info.get(), Query(1), unit, kg, prices.settings);
    total += unit + kg;
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_FirstMinPriceLookupPg)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
