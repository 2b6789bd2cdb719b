// The SQL connections of the checks: the register of intellectual property
// (ORDERS/ROIS/Reg_ois.mdb of the declaration program), the notification
// register (ORDERS/NOTIF/notif.mdb), the declaration program's own SQL
// database (section SQL of its Zrv.ini, used only in its SQL mode) and the
// price database (the declaration database when it holds the price tables,
// otherwise a local Access file). The main window opens them when it is
// created (a batch run without windows at the same point), reopens them when
// the configuration window closes with OK and closes them when it goes.
//
// The connections live in the runtime's program-wide service slot (they
// outlive the runs); the lookups reach them through the accessors below and
// treat a missing or closed connection as "not connected". Opening the
// declaration database overwrites the declaration program's SQL-mode flag
// (TGTDSetup::SqlMode) with its open state and sets TRuntime::DeclDbMissing
// (code 800 on G071) when that program is in SQL mode but its database could
// not be opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/refs/refdb.h"
#include "db/connect/connectinfo.h"

namespace ferian {
class TIniFile;
}

namespace ferian::db {

struct TSqlConnections {
  TSqlConnections() = default;
  ~TSqlConnections();
  TSqlConnections(const TSqlConnections&) = delete;
  TSqlConnections& operator=(const TSqlConnections&) = delete;

  std::unique_ptr<TConnectInfo> RoisConnection;
  std::unique_ptr<TConnectInfo> DeclConnection;
  std::unique_ptr<TConnectInfo> NotifConnection;
  // The price database: none, DeclConnection, or LocalPriceConnection.
  TConnectInfo* PriceConnection = nullptr;
  std::unique_ptr<TConnectInfo> LocalPriceConnection;
  // The settings of the minimum-price lookup, made on its first use.
  std::unique_ptr<TIniFile> PriceSettings;

  // Closes and frees every connection (errors swallowed).
  void FreeAll();
};

// ConnectSqlServer: makes the connections (closed), installs the SQL side of
// the reference lookups and the price-file reader as the runtime's
// RefDatabase and DeclDatabase (unless already set), and opens them.
void ConnectSqlServer(TRuntime& rt);
// OpenSqlConnections: (re)opens every connection; no error leaves it. Without
// ConnectSqlServer before, it does so first.
void OpenSqlConnections(TRuntime& rt);
// CloseSqlConnections: closes and frees them; no error leaves it.
void CloseSqlConnections(TRuntime& rt);
// The text with every single quote doubled.
std::string EscapeSqlQuotes(std::string_view text);

// The connections; none before ConnectSqlServer and after CloseSqlConnections.
TSqlConnections* SqlConnectionsOf(TRuntime& rt);
// The description's connection when it is open; none otherwise.
TDbConnection* OpenConnectionOf(const TConnectInfo* info);
// The declaration database's connection when it is open; none otherwise.
TDbConnection* DeclConnectionOf(TRuntime& rt);
// Its description (open or not); none without the connections.
TConnectInfo* DeclConnectInfo(TRuntime& rt);

// The declaration database as the runtime's DeclDatabase until its lookups
// are served: every lookup answers as for a missing database, except the
// price files, which TMyPrice reads.
class TDbDeclDatabase : public TDisconnectedDeclDatabase {
 public:
  std::unique_ptr<IPriceFile> OpenPriceFile(TRuntime& rt, const std::string& indexFile,
                                            const std::string& dataFile) override;
};

}  // namespace ferian::db
