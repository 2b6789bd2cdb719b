// A script query of 100,000 rows opened and walked to its end, every field
// of every row read, against the same rows read through the SQL layer's
// record set alone (the same connection kind, the same statement): what the
// data set, its fields and its record source add to a query. Built with
// the windows, also a form's grid over the query scrolled to its end: the
// grid's model fetching its pages as the view asks and every cell's text
// read once as its row passes through the view (the model needs no widget).
//
//   build-rel/bench/bench_dbquery
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbconnection.h"
#include "db/connect/vorndm.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/engine/engine.h"
#include "tests/support/temp_dir.h"

#if FERIAN_BENCH_WINDOWS
#include "script/bindings/dbcontrols.h"
#include "ui/main/scriptviews_db.h"
#endif

using namespace ferian;
using namespace ferian::script;
using namespace ferian::script::bindings;

namespace {

constexpr int kRows = 100000;
constexpr const char* kQuery = "SELECT id, name, price, day FROM goods ORDER BY id";

// The database file with kRows rows, made once.
const std::string& DatabaseFile() {
  static ferian::testing::TempDir dir;
  static const std::string file = [] {
    const std::string path = dir.File("rows.db");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE goods (id INTEGER, name VARCHAR(40), price DOUBLE PRECISION, day DATE)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO goods VALUES (?, ?, ?, ?)", -1, &st, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      const std::string name = "goods item " + std::to_string(i * 7919 % 100000);
      const std::string day = "2025-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "-1" +
                              std::to_string(i % 9);
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 3, (i % 1000) / 8.0);
      sqlite3_bind_text(st, 4, day.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
  }();
  return file;
}

// A script engine whose declaration database is the bench's file, and the
// query over it.
struct TQueryRun {
  TRuntime rt;
  TScriptEngine engine;
  std::unique_ptr<TScriptQuery> query;

  TQueryRun() {
    StartBindingUnits(engine);
    engine.Components.Runtime = &rt;
    auto info = std::make_unique<db::TConnectInfo>(rt, nullptr, false);
    info->DBType = db::dbSqlite;
    info->DBFile = DatabaseFile();
    rt.Service<db::TSqlConnections>().DeclConnection = std::move(info);
    query = std::make_unique<TScriptQuery>(engine, *engine.Classes.Find("TQuery"));
    query->Sql().SetText(kQuery);
  }
  ~TQueryRun() {
    query.reset();
    rt.DropService<db::TSqlConnections>();
  }
};

void BM_ScriptQueryOpenAndWalk(benchmark::State& state) {
  TQueryRun run;
  TScriptQuery& query = *run.query;
  std::size_t bytes = 0;
  for (auto _ : state) {
    query.Open();
    const int fields = query.FieldCount();
    for (query.First(); !query.Eof(); query.Next())
      for (int f = 0; f < fields; ++f) bytes += query.Field(f).Text().size();
    query.Close();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ScriptQueryOpenAndWalk)->Unit(benchmark::kMillisecond);

#if FERIAN_BENCH_WINDOWS
void BM_GridScrolledToItsEnd(benchmark::State& state) {
  TQueryRun run;
  TScriptEngine& engine = run.engine;
  TScriptQuery& query = *run.query;
  TScriptDataSource source(engine, *engine.Classes.Find("TDataSource"));
  source.SetDataSet(&query);
  TDbControl grid(engine, *engine.Classes.Find("TDBGrid"));
  grid.SetDataSource(&source);
  TDataSetModel model(grid, nullptr);
  std::size_t bytes = 0;
  int rows = 0;
  for (auto _ : state) {
    query.Open();
    model.Reset();
    const int columns = model.columnCount();
    int row = 0;
    for (;; ++row) {
      if (row == model.rowCount()) {
        if (!model.canFetchMore(QModelIndex())) break;
        model.fetchMore(QModelIndex());
      }
      for (int c = 0; c < columns; ++c)
        bytes += static_cast<std::size_t>(model.data(model.index(row, c)).toString().size());
    }
    rows = row;
    query.Close();
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["rows"] = rows;
  state.SetItemsProcessed(state.iterations() * kRows);
  grid.SetDataSource(nullptr);
}
BENCHMARK(BM_GridScrolledToItsEnd)->Unit(benchmark::kMillisecond);
#endif

void BM_RecordSetAlone(benchmark::State& state) {
  auto connection = db::CreateDbConnection(db::TDbEngine::SQLite);
  db::TDbOpenParams p;
  p.Engine = db::TDbEngine::SQLite;
  p.File = DatabaseFile();
  connection->Open(p);
  std::size_t bytes = 0;
  for (auto _ : state) {
    db::TDbRecordSet rows = connection->Query(kQuery);
    const int fields = rows.FieldCount();
    for (rows.First(); !rows.Eof(); rows.Next())
      for (int f = 0; f < fields; ++f) bytes += rows.AsText(f).size();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RecordSetAlone)->Unit(benchmark::kMillisecond);

}  // namespace
