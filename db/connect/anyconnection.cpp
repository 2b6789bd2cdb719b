/*
 * Passes calls on to an engine connection that Open creates for the kind named in its parameters.
 * Calls that need a database go through Engine(), which throws while nothing is open. Close,
 * IsOpen and NativeHandle also work before the first opening.
 */
#include "db/connect/anyconnection.h"

namespace ferian::db {

TDbConnection& TAnyDbConnection::Engine() {
  if (!engine_ || !engine_->IsOpen()) throw EDbError("Connection is closed");
  return *engine_;
}

void TAnyDbConnection::Open(const TDbOpenParams& params) {
  Close();
  // The engine object is kept for a reopening of the same kind; another kind replaces it. A failed
  // creation leaves engine_ null, so the next Open tries again.
  if (!engine_ || kind_ != params.Engine) {
    engine_ = CreateDbConnection(params.Engine);
    kind_ = params.Engine;
    if (!engine_) throw EDbError("No engine serves this kind of database");
  }
  TDbOpenParams p = params;
  // 0 counts as a set value here and replaces the parameters' time-out.
  if (ConnectTimeout >= 0) p.ConnectTimeout = ConnectTimeout;
  engine_->Open(p);
}

void TAnyDbConnection::Close() {
  if (engine_) engine_->Close();
}

bool TAnyDbConnection::IsOpen() const { return engine_ && engine_->IsOpen(); }

void TAnyDbConnection::BeginTrans(TIsolationLevel level) { Engine().BeginTrans(level); }
void TAnyDbConnection::CommitTrans() { Engine().CommitTrans(); }
void TAnyDbConnection::RollbackTrans() { Engine().RollbackTrans(); }

void* TAnyDbConnection::NativeHandle() const { return engine_ ? engine_->NativeHandle() : nullptr; }

bool TAnyDbConnection::CatalogHasTable(std::string_view name) { return Engine().CatalogHasTable(name); }

bool TAnyDbConnection::CatalogHasIndex(std::string_view table, std::string_view index) {
  return Engine().CatalogHasIndex(table, index);
}

// The statement has passed this connection's will-execute hook already; the
// engine has none of its own, so it runs as it is.
int TAnyDbConnection::DoExecute(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) {
  TDbConnection& engine = Engine();
  // Handed over before each statement, because the time-out set on this object may have changed
  // since the engine opened.
  engine.SetCommandTimeout(CommandTimeout());
  return engine.Execute(sql, params, types);
}

TDbRecordSet TAnyDbConnection::DoQuery(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) {
  TDbConnection& engine = Engine();
  engine.SetCommandTimeout(CommandTimeout());
  return engine.Query(sql, params, types);
}

}  // namespace ferian::db
