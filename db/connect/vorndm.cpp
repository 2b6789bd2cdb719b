/*
 * Opens, reopens and closes the database connections kept in the runtime's service slot.
 * ConnectSqlServer builds a fresh set of closed descriptions, then OpenSqlConnections tries the
 * two registers, the declaration database and a price database, in that order. A failed opening is
 * logged and leaves that connection closed, so the later steps still run. The declaration step
 * precedes the price step because it may claim the price role for itself. OpenConnectionOf turns a
 * closed or absent connection into null for its callers.
 */
#include "db/connect/vorndm.h"

#include <exception>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/anyconnection.h"
#include "db/connect/pricefile.h"
#include "db/connect/sqlref.h"
#include "db/connect/sqlstatement.h"

namespace ferian::db {

namespace {

void Log(TRuntime& rt, std::string_view text) { rt.WriteLog(text); }

std::string Now(const TRuntime& rt) { return LogNowText(rt); }

std::string ErrorText(const std::exception& e) { return e.what(); }

// A description with a connection of its own that opens whatever kind it names.
std::unique_ptr<TConnectInfo> NewConnectInfo(TRuntime& rt) {
  return std::make_unique<TConnectInfo>(rt, std::make_unique<TAnyDbConnection>());
}

// Accepts null and an already closed connection, so it can run before an open attempt and inside
// catch blocks. A failing Close is swallowed so that it cannot stop the steps that follow.
void CloseQuietly(TConnectInfo* info) {
  if (!info || !info->Connection) return;
  try {
    if (info->Connection->IsOpen()) info->Connection->Close();
  } catch (...) {
  }
}

// A file of the declaration program's folders, found without regard to case.
std::string ProgramFile(std::string_view folder, std::string_view relative) {
  return ResolvePathCase(IncludeTrailingPathDelimiter(folder) + std::string(relative));
}

// Steps 2 and 3: a register in an Access file of the declaration program.
void OpenRegister(TRuntime& rt, TConnectInfo& info, const std::string& file, std::string_view missingText) {
  // Closed first, so a reopen that finds no file does not go on serving the previous database.
  CloseQuietly(&info);
  info.DBFile = file;
  if (!FileExists(file)) {
    // An empty missingText lets a missing file pass without a log line; the notification register
    // is opened that way.
    if (!missingText.empty()) Log(rt, std::string(missingText) + file);
    return;
  }
  try {
    std::string connectionString;
    info.Connect(*info.Connection, 0, connectionString, 0);
    Log(rt, "Соедиение с "_w + file + " установлено "_w + Now(rt));
  } catch (const std::exception& e) {
    CloseQuietly(&info);
    Log(rt, "Не удалось установить сединение с "_w + file);
    Log(rt, "Ошибка: "_w + ErrorText(e));
  }
}

// Step 4: the declaration program's database, when that program is in SQL mode.
void OpenDeclDatabase(TRuntime& rt, TSqlConnections& c) {
  TConnectInfo& info = *c.DeclConnection;
  CloseQuietly(&info);
  // Outside SQL mode the price check at the end is skipped too, so the local price file gets its
  // turn.
  if (!rt.GTDSetup.SqlMode) {
    Log(rt, "\"Зорвел\" не в SQL Режиме!"_w);
    return;
  }
  Log(rt, "Чтение настроек из "_w + rt.ZrvIniPath);
  try {
    // The file is read as it lies (the password's stored form stays byte for
    // byte); the names are turned from the DOS code page.
    const TIniFile ini(rt.ZrvIniPath);
    info.LoadFromIni(ini, "SQL");
    info.ServerName = OemToAnsiText(info.ServerName);
    info.DBName = OemToAnsiText(info.DBName);
    info.UserName = OemToAnsiText(info.UserName);
  } catch (const std::exception& e) {
    Log(rt, "Не удалось установить сединение. Ошибка: "_w + ErrorText(e));
    return;
  }
  // ConnectTimeout is reached through the concrete class, hence the cast; it has to be set before
  // Connect to count for this attempt.
  auto* any = dynamic_cast<TAnyDbConnection*>(info.Connection);
  if (any) any->ConnectTimeout = rt.settings.SQLTimeOut;
  info.Connection->SetCommandTimeout(rt.settings.SQLTimeOut);
  // A login type that asks for the password is not tried; the database then counts as not open, as
  // after a failed attempt.
  if (info.LoginType == loginAsk) {
    Log(rt, "Соединение с SQL сервером не выполнено т.к при соединение запрашивается пароль"_w);
  } else {
    try {
      Log(rt, info.ServerName.empty() ? std::string("Сервер (Local)"_w) : "Сервер "_w + info.ServerName);
      Log(rt, "База данных "_w + info.DBName);
      Log(rt, "Имя пользователя "_w + info.UserName);
      // The password never reaches the log.
      Log(rt, "Пароль ***"_w);
      Log(rt, "Connection string " + MaskConnectionText(info.GetConnectionString(false, 0)));
      std::string connectionString;
      info.Connect(*info.Connection, 0, connectionString, 0);
      // Puts the day before the month for this session, so 03/04 is read as 3 April. It stays
      // inside the try: if the statement fails, the connection is closed again.
      info.Connection->Execute(info.DBType == dbPgSql ? "SET DateStyle TO iso, dmy" : "SET DATEFORMAT dmy");
      Log(rt, "Соедиение с базой "_w + info.DBName + " установлено "_w + Now(rt));
    } catch (const std::exception& e) {
      CloseQuietly(&info);
      Log(rt, "Не удалось установить сединение. Ошибка: "_w + ErrorText(e));
    }
  }
  // The price tables in the declaration database.
  try {
    // The tests run from left to right, so no table is looked up on a closed connection. A throw
    // leaves PriceConnection null, which sends OpenSqlConnections on to the local file.
    TDbConnection* open = OpenConnectionOf(&info);
    if (open && !IsSqlRefMissing(rt, "MINPRICES") && TableExists(*open, "MinPricesCountry") &&
        TableExists(*open, "MinPricesTM"))
      c.PriceConnection = &info;
  } catch (...) {
  }
}

// Step 7: the local price database.
void OpenLocalPriceDatabase(TRuntime& rt, TSqlConnections& c) {
  c.LocalPriceConnection = NewConnectInfo(rt);
  TConnectInfo& info = *c.LocalPriceConnection;
  // Set before the file is looked for, so the pointer is non-null even when opening fails;
  // OpenConnectionOf tells whether the database can be used.
  c.PriceConnection = &info;
  info.DBType = dbAccess;
  info.ServerName.clear();
  info.DBName.clear();
  info.SysDB.clear();
  info.LoginType = loginFix;
  info.UserName = "admin";
  info.Password.clear();
  std::string file = ProgramFile(rt.ZrvPath, "DB/Rolvex.mdb");
  // The second choice, tried only when the first file is not found; if both are missing, the log
  // names this one.
  if (!FileExists(file)) file = ProgramFile(rt.RefDir, "UserRefs.mdb");
  info.DBFile = file;
  if (!FileExists(file)) {
    Log(rt, "Не найден файл БД Цен "_w + file);
    return;
  }
  try {
    std::string connectionString;
    info.Connect(*info.Connection, 0, connectionString, 0);
  } catch (const std::exception& e) {
    CloseQuietly(&info);
    Log(rt, "Не удалось установить сединение с "_w + file);
    Log(rt, "Ошибка: "_w + ErrorText(e));
    return;
  }
  bool tables = false;
  try {
    tables = TableExists(*info.Connection, "MinPricesCountry") && TableExists(*info.Connection, "MinPricesTM");
  } catch (...) {
    tables = false;
  }
  if (tables) {
    Log(rt, "Соедиение с "_w + file + " установлено "_w + Now(rt));
  } else {
    Log(rt, "Соедиение с "_w + file + " установлено, но часть таблиц отсутствует"_w);
    // Both tables are required. With one absent the file is closed again, so lookups meet a closed
    // price database instead of half of one.
    CloseQuietly(&info);
  }
}

}  // namespace

TSqlConnections::~TSqlConnections() { FreeAll(); }

void TSqlConnections::FreeAll() {
  // Each closed and freed; the price database only when it is its own.
  for (std::unique_ptr<TConnectInfo>* info : {&RoisConnection, &NotifConnection, &LocalPriceConnection, &DeclConnection}) {
    CloseQuietly(info->get());
    try {
      info->reset();
    } catch (...) {
    }
  }
  // This pointer owns nothing and may refer to a description just freed, so it is cleared along
  // with them.
  PriceConnection = nullptr;
  PriceSettings.reset();
}

void ConnectSqlServer(TRuntime& rt) {
  rt.DeclDbMissing = false;
  Log(rt, "Установка соединения с SQL сервером"_w);
  Log(rt, "Сарт "_w + Now(rt));
  rt.DropService<TSqlConnections>();
  TSqlConnections& c = rt.Service<TSqlConnections>();
  c.RoisConnection = NewConnectInfo(rt);
  c.PriceConnection = nullptr;
  c.DeclConnection = NewConnectInfo(rt);
  c.PriceSettings.reset();
  c.NotifConnection = NewConnectInfo(rt);
  // Objects already installed are kept, so connecting a second time does not replace them.
  if (!rt.RefDatabase) rt.RefDatabase = std::make_unique<TSqlRefDatabase>();
  if (!rt.DeclDatabase) rt.DeclDatabase = std::make_unique<TDbDeclDatabase>();
  // The three descriptions must exist by now, because OpenSqlConnections dereferences them without
  // a test.
  OpenSqlConnections(rt);
  Log(rt, "Ok");
  Log(rt, "Стоп "_w + Now(rt));
  Log(rt, "");
}

void OpenSqlConnections(TRuntime& rt) {
  TSqlConnections* found = SqlConnectionsOf(rt);
  if (!found) {
    // ConnectSqlServer calls back into this function with the set in place, so the recursion is
    // one level deep and nothing is left to do here.
    ConnectSqlServer(rt);
    return;
  }
  TSqlConnections& c = *found;
  // What the lookups remembered of the old databases goes.
  ForgetSqlRefTables(rt);
  // PriceConnection may point to this description, so both are given up before a new price
  // database is chosen.
  if (c.LocalPriceConnection) {
    CloseQuietly(c.LocalPriceConnection.get());
    c.LocalPriceConnection.reset();
  }
  c.PriceConnection = nullptr;

  Log(rt, "База РОИС"_w);
  OpenRegister(rt, *c.RoisConnection, ProgramFile(rt.ZrvPath, "ORDERS/ROIS/Reg_ois.mdb"), "Не найден файл БД РОИС "_w);
  Log(rt, "База Нотификаций"_w);
  OpenRegister(rt, *c.NotifConnection, ProgramFile(rt.ZrvPath, "ORDERS/NOTIF/notif.mdb"), "");

  Log(rt, "База программы \"Зорвел\""_w);
  OpenDeclDatabase(rt, c);
  const bool declOpen = OpenConnectionOf(c.DeclConnection.get()) != nullptr;
  // The order matters: this line needs the mode as requested, the next overwrites it with the
  // result. Mode on with a failed opening gives DeclDbMissing true and SqlMode false.
  rt.DeclDbMissing = rt.GTDSetup.SqlMode && !declOpen;
  rt.GTDSetup.SqlMode = declOpen;

  if (c.PriceConnection == c.DeclConnection.get()) {
    Log(rt, "База цен находится в Базе Зорвел"_w);
    return;
  }
  Log(rt, "Локальная база цен"_w);
  OpenLocalPriceDatabase(rt, c);
}

void CloseSqlConnections(TRuntime& rt) {
  Log(rt, "Закрываем соединения с SQL сервером"_w);
  Log(rt, "Сарт "_w + Now(rt));
  try {
    if (TSqlConnections* c = SqlConnectionsOf(rt)) c->FreeAll();
    rt.DropService<TSqlConnections>();
  } catch (...) {
  }
  Log(rt, "Ok");
  Log(rt, "Стоп "_w + Now(rt));
  Log(rt, "");
}

// O'Neil becomes O''Neil, which SQL reads as one quote inside a quoted text. The surrounding
// quotes are not added here.
std::string EscapeSqlQuotes(std::string_view text) { return StringReplace(text, "'", "''"); }

TSqlConnections* SqlConnectionsOf(TRuntime& rt) { return rt.FindService<TSqlConnections>(); }

TDbConnection* OpenConnectionOf(const TConnectInfo* info) {
  if (!info || !info->Connection) return nullptr;
  return info->Connection->IsOpen() ? info->Connection : nullptr;
}

TDbConnection* DeclConnectionOf(TRuntime& rt) {
  TSqlConnections* c = SqlConnectionsOf(rt);
  return c ? OpenConnectionOf(c->DeclConnection.get()) : nullptr;
}

TConnectInfo* DeclConnectInfo(TRuntime& rt) {
  TSqlConnections* c = SqlConnectionsOf(rt);
  return c ? c->DeclConnection.get() : nullptr;
}

std::unique_ptr<IPriceFile> TDbDeclDatabase::OpenPriceFile(TRuntime& rt, const std::string& indexFile,
                                                           const std::string& dataFile) {
  return std::make_unique<TMyPrice>(&rt, indexFile, dataFile);
}

}  // namespace ferian::db
