// A connection that is not bound to one engine until it is opened, as an ADO
// connection takes its provider from its connection text: the engine comes
// from the parameters it is opened with (TConnectInfo::OpenParams). The
// connections of the checks are made this way, before their descriptions are
// read, so that any kind a description names opens through its own engine.
#pragma once

#include <memory>

#include "db/connect/dbconnection.h"

namespace ferian::db {

class TAnyDbConnection : public TDbConnection {
 public:
  // Seconds an opening may take; below 0 the parameters' own time-out holds.
  int ConnectTimeout = -1;

  void Open(const TDbOpenParams& params) override;
  void Close() override;
  bool IsOpen() const override;
  void BeginTrans(TIsolationLevel level = TIsolationLevel::ReadCommitted) override;
  void CommitTrans() override;
  void RollbackTrans() override;
  void* NativeHandle() const override;
  bool CatalogHasTable(std::string_view name) override;
  bool CatalogHasIndex(std::string_view table, std::string_view index) override;

 protected:
  int DoExecute(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) override;
  TDbRecordSet DoQuery(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) override;

 private:
  TDbConnection& Engine();
  std::unique_ptr<TDbConnection> engine_;
  TDbEngine kind_ = TDbEngine::SQLite;
};

}  // namespace ferian::db
