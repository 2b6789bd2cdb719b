// The SQL connections of the checks: what OpenSqlConnections logs and leaves
// open for the registers, the declaration database (off, login asked, on the
// cluster with and without the price tables, refused, unreachable) and the
// price database; closing; the price files read through the runtime's
// declaration database.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <string>
#include <vector>

#include "checklib/libstate.h"
#include "checklib/goods/pricelimits.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refdb.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/errcatalog.h"
#include "db/connect/pricefile.h"
#include "db/connect/vorndm.h"
#include "tools/jetwrite/jetwrite.h"
#include "tests/support/access_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/sqlmode_fixture.h"
#include "tests/support/test_paths.h"

namespace ferian::db {
namespace {

using ferian::testing::PgClusterInfo;
using ferian::testing::PgInfoValue;
using ferian::testing::TScratchPgDatabase;
using ferian::testing::TSqlModeRun;

// The log is in Windows-1251, while the expected texts are written as UTF-8 literals, so they are
// converted before comparing.
std::string U8(const char8_t* text) { return Utf8ToWin1251(reinterpret_cast<const char*>(text)); }

// The clock text of the run is fixed, which allows lines with a time to be compared in full.
std::string Now() { return TSqlModeRun::kNowText; }

// The log holds these lines one after another from its line `from` on.
void ExpectLines(const TSqlModeRun& run, const std::vector<std::string>& want, std::size_t from = 0) {
  const std::vector<std::string> lines = run.LogLines();
  // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test goes
  // on. Lines after the expected ones are not checked, and the texts are shown as UTF-8 to be
  // readable in a failure.
  ASSERT_GE(lines.size(), from + want.size()) << Win1251ToUtf8(run.Log());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(Win1251ToUtf8(lines[from + i]), Win1251ToUtf8(want[i])) << "line " << from + i;
}

std::vector<std::string> Opening() {
  return {U8(u8"Установка соединения с SQL сервером"), U8(u8"Сарт ") + Now()};
}
// The last of the three lines is empty and counts when lines are numbered.
std::vector<std::string> Closing() { return {"Ok", U8(u8"Стоп ") + Now(), ""}; }

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(SqlConnections, SqlModeOffNoRegistersNoPriceFiles) {
  TSqlModeRun run;
  run.WriteZrvIni({"SqlMode=No"});
  run.rt.GTDSetup.SqlMode = false;
  ConnectSqlServer(run.rt);
  ExpectLines(run, Join({Opening(),
                         {U8(u8"База РОИС"), U8(u8"Не найден файл БД РОИС ") + run.rt.ZrvPath + "ORDERS/ROIS/Reg_ois.mdb",
                          U8(u8"База Нотификаций"), U8(u8"База программы \"Зорвел\""),
                          U8(u8"\"Зорвел\" не в SQL Режиме!"), U8(u8"Локальная база цен"),
                          U8(u8"Не найден файл БД Цен ") + run.rt.RefDir + "UserRefs.mdb"},
                         Closing()}));
  // SQL mode switched off by the settings is no failure, so the database is not reported as
  // missing. A connection that was wanted and not made sets this flag.
  EXPECT_FALSE(run.rt.DeclDbMissing);
  EXPECT_FALSE(run.rt.GTDSetup.SqlMode);
  TSqlConnections* c = SqlConnectionsOf(run.rt);
  ASSERT_NE(c, nullptr);
  // PriceConnection only points at one of the connections held by the same object, here the local
  // one. It is set even when that connection is not open, so OpenConnectionOf has to be asked
  // before it is used.
  EXPECT_EQ(c->PriceConnection, c->LocalPriceConnection.get());
  EXPECT_EQ(OpenConnectionOf(c->PriceConnection), nullptr);
  EXPECT_EQ(DeclConnectionOf(run.rt), nullptr);
  // The lookups of the runtime are the SQL ones, answering "missing".
  EXPECT_TRUE(RefDatabaseOf(run.rt).IsSqlRefMissing(run.rt, "REG_TI"));

  // Closing appends to the same log, so its lines are looked for after those already written.
  const std::size_t before = run.LogLines().size();
  CloseSqlConnections(run.rt);
  ExpectLines(run, Join({{U8(u8"Закрываем соединения с SQL сервером"), U8(u8"Сарт ") + Now()}, Closing()}), before);
  // Closing also removes the connections from the runtime; pointers taken from them earlier must
  // not be used any more.
  EXPECT_EQ(SqlConnectionsOf(run.rt), nullptr);
}

// Files that are there but cannot be opened: the registers, then the
// program's price database, which wins over the reference folder's.
TEST(SqlConnections, UnreadableRegistersAndPriceDatabase) {
  TSqlModeRun run;
  run.WriteZrvIni({"SqlMode=No"});
  // These files exist but are no databases, so the "not found" branch is passed and the opening
  // itself fails.
  const std::string rois = run.dir.Write("zorvel/ORDERS/ROIS/Reg_ois.mdb", "not a database");
  const std::string notif = run.dir.Write("zorvel/ORDERS/NOTIF/notif.mdb", "not a database");
  const std::string prices = run.dir.Write("zorvel/DB/Rolvex.mdb", "not a database");
  run.dir.Write("ref/UserRefs.mdb", "not a database");
  ConnectSqlServer(run.rt);
  const std::vector<std::string> lines = run.LogLines();
  ASSERT_GE(lines.size(), 15u) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(lines[2], U8(u8"База РОИС"));
  EXPECT_EQ(lines[3], U8(u8"Не удалось установить сединение с ") + rois);
  // rfind with position 0 tests for a prefix. The rest is the driver's own text, so it is only
  // required not to be empty.
  EXPECT_EQ(lines[4].rfind(U8(u8"Ошибка: "), 0), 0u) << Win1251ToUtf8(lines[4]);
  EXPECT_GT(lines[4].size(), U8(u8"Ошибка: ").size());
  EXPECT_EQ(lines[5], U8(u8"База Нотификаций"));
  EXPECT_EQ(lines[6], U8(u8"Не удалось установить сединение с ") + notif);
  EXPECT_EQ(lines[7].rfind(U8(u8"Ошибка: "), 0), 0u);
  EXPECT_EQ(lines[10], U8(u8"Локальная база цен"));
  EXPECT_EQ(lines[11], U8(u8"Не удалось установить сединение с ") + prices);
  EXPECT_EQ(lines[12].rfind(U8(u8"Ошибка: "), 0), 0u);
  TSqlConnections* c = SqlConnectionsOf(run.rt);
  EXPECT_EQ(OpenConnectionOf(c->RoisConnection.get()), nullptr);
  EXPECT_EQ(OpenConnectionOf(c->NotifConnection.get()), nullptr);
  // The path stays set after the failed opening and shows which of the two price files was chosen.
  EXPECT_EQ(c->PriceConnection->DBFile, prices);
  CloseSqlConnections(run.rt);
}

// The kit's Access files in the program folder: both registers and the local
// price database open, and their tables answer.
TEST(SqlConnections, RegistersAndLocalPriceDatabasePresent) {
  TSqlModeRun run;
  run.WriteZrvIni({"SqlMode=No"});
  run.rt.GTDSetup.SqlMode = false;
  // Puts the files in place before connecting, since the connections are opened inside
  // ConnectSqlServer.
  ferian::testing::WriteAccessKit(run.rt.ZrvPath);
  const std::string rois = run.rt.ZrvPath + ferian::testing::kRoisRegister;
  const std::string notif = run.rt.ZrvPath + ferian::testing::kNotifRegister;
  const std::string prices = run.rt.ZrvPath + ferian::testing::kLocalPriceDb;
  ConnectSqlServer(run.rt);
  // A register that opens takes two lines, the heading and this confirmation, in place of the
  // three of a failed one.
  const std::string established = U8(u8" установлено ") + Now();
  ExpectLines(run, Join({Opening(),
                         {U8(u8"База РОИС"), U8(u8"Соедиение с ") + rois + established, U8(u8"База Нотификаций"),
                          U8(u8"Соедиение с ") + notif + established, U8(u8"База программы \"Зорвел\""),
                          U8(u8"\"Зорвел\" не в SQL Режиме!"), U8(u8"Локальная база цен"),
                          U8(u8"Соедиение с ") + prices + established},
                         Closing()}));
  TSqlConnections* c = SqlConnectionsOf(run.rt);
  ASSERT_NE(c, nullptr);
  TDbConnection* register1 = OpenConnectionOf(c->RoisConnection.get());
  TDbConnection* register2 = OpenConnectionOf(c->NotifConnection.get());
  TDbConnection* price = OpenConnectionOf(c->PriceConnection);
  ASSERT_NE(register1, nullptr);
  ASSERT_NE(register2, nullptr);
  ASSERT_NE(price, nullptr);
  // A query on each connection shows that it leads to the right file and not merely that something
  // was opened.
  EXPECT_EQ(register1->Query("SELECT COUNT(*) AS N FROM ROIS_MAIN").AsText(0), "8");
  EXPECT_EQ(register2->Query("SELECT STATUS FROM FSB WHERE NUM='RU0000000002'").AsText(0), U8(u8"АННУЛИРОВАНА"));
  // Sorted downwards with TOP 1, so the highest price per kilogram comes back.
  EXPECT_EQ(price->Query("SELECT TOP 1 MinPriceKG FROM MinPrices ORDER BY MinPriceKG DESC").AsText(0), "150");
  CloseSqlConnections(run.rt);
}

// A local price database without the group tables is closed again.
TEST(SqlConnections, LocalPriceDatabaseWithoutItsGroupTables) {
  TSqlModeRun run;
  run.WriteZrvIni({"SqlMode=No"});
  run.rt.GTDSetup.SqlMode = false;
  const std::string prices = run.rt.ZrvPath + ferian::testing::kLocalPriceDb;
  // Writing a small file first creates the DB folder that the database goes into.
  run.dir.Write("zorvel/DB/.keep", "");
  // MinPrices alone is there, with one row, so the opening succeeds and the check of the tables is
  // what fails.
  jet::TJetTable table{"MinPrices", {{"Tnved", jet::TJetType::Text, 10}}, {}, {{std::string("0702")}}};
  jet::WriteJetDatabase(prices, {table});
  ConnectSqlServer(run.rt);
  const std::vector<std::string> lines = run.LogLines();
  ASSERT_GE(lines.size(), 9u) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(lines[7], U8(u8"Локальная база цен"));
  // The opening and the missing tables are reported in one line. The connection is then closed, so
  // later lookups see no price database instead of an incomplete one.
  EXPECT_EQ(lines[8], U8(u8"Соедиение с ") + prices + U8(u8" установлено, но часть таблиц отсутствует"));
  EXPECT_EQ(OpenConnectionOf(SqlConnectionsOf(run.rt)->PriceConnection), nullptr);
  CloseSqlConnections(run.rt);
}

TEST(SqlConnections, LoginAskedIsNoConnection) {
  TSqlModeRun run;
  // The settings are complete except that the login is to be asked for, which a run cannot do, so
  // no connection is tried.
  run.WriteZrvIni({"SqlMode=Yes", "DBType=pgsql", "ServerName=db.example", "DBName=zorvel", "LoginType=ask",
                   "UserName=broker"});
  run.rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(run.rt);
  ExpectLines(run, {U8(u8"База программы \"Зорвел\""), U8(u8"Чтение настроек из ") + run.rt.ZrvIniPath,
                    U8(u8"Соединение с SQL сервером не выполнено т.к при соединение запрашивается пароль"),
                    U8(u8"Локальная база цен")},
              5);
  // Here the database was wanted, so it is flagged as missing and SQL mode, switched on before the
  // call, is switched off. Later code can go by these two values.
  EXPECT_TRUE(run.rt.DeclDbMissing);
  EXPECT_FALSE(run.rt.GTDSetup.SqlMode);
  CloseSqlConnections(run.rt);
}

// A server that is not there: the connection fails, the run is told so.
TEST(SqlConnections, UnreachableServer) {
  TSqlModeRun run;
  // The server name is a path in the test's own folder where no socket exists, so the failure
  // needs no network. The apostrophe in the password checks that it passes through the connection
  // text without appearing in the log.
  run.WriteZrvIni({"SqlMode=Yes", "DBType=pgsql", "ServerName=" + run.dir.File("nosocket"), "DBName=zorvel",
                   "LoginType=fix", "UserName=broker"},
                  "secret'1");
  run.rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(run.rt);
  const std::vector<std::string> lines = run.LogLines();
  ASSERT_GE(lines.size(), 14u) << Win1251ToUtf8(run.Log());
  // The settings are logged one per line from 7 to 10, the connection text follows at 11 and the
  // outcome at 12. The tests on the cluster use the same places.
  EXPECT_EQ(lines[7], U8(u8"Сервер ") + run.dir.File("nosocket"));
  EXPECT_EQ(lines[8], U8(u8"База данных zorvel"));
  EXPECT_EQ(lines[9], U8(u8"Имя пользователя broker"));
  EXPECT_EQ(lines[10], U8(u8"Пароль ***"));
  EXPECT_EQ(lines[11].rfind("Connection string Provider=MSDASQL.1;", 0), 0u) << lines[11];
  EXPECT_NE(lines[11].find("Password=***"), std::string::npos) << lines[11];
  EXPECT_EQ(lines[12].rfind(U8(u8"Не удалось установить сединение. Ошибка: "), 0), 0u) << Win1251ToUtf8(lines[12]);
  // The whole log is searched, so an error text that repeats the password would be caught too.
  EXPECT_EQ(run.Log().find("secret"), std::string::npos);
  EXPECT_TRUE(run.rt.DeclDbMissing);
  EXPECT_FALSE(run.rt.GTDSetup.SqlMode);
  CloseSqlConnections(run.rt);
}

// SQLite takes no "SET DATEFORMAT dmy": the database counts as not connected.
TEST(SqlConnections, SqliteDeclarationDatabaseIsRefused) {
  TSqlModeRun run;
  const std::string file = run.dir.File("decl.db");
  sqlite3* db = nullptr;
  // The file is made with the SQLite library itself and holds a minprices table, so a refusal
  // cannot come from a missing file or table.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE minprices (tnved text)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  run.WriteZrvIni({"SqlMode=Yes", "DBType=sqlite", "DBFile=" + file});
  run.rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(run.rt);
  const std::vector<std::string> lines = run.LogLines();
  ASSERT_GE(lines.size(), 14u);
  // No server name is set for a file database, and "(Local)" is logged in its place.
  EXPECT_EQ(lines[7], U8(u8"Сервер (Local)"));
  EXPECT_EQ(lines[12].rfind(U8(u8"Не удалось установить сединение. Ошибка: "), 0), 0u) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(lines[13], U8(u8"Локальная база цен"));
  EXPECT_TRUE(run.rt.DeclDbMissing);
  EXPECT_FALSE(run.rt.GTDSetup.SqlMode);
  CloseSqlConnections(run.rt);
}

TEST(SqlConnectionsOnTheCluster, DeclarationDatabaseWithThePriceTables) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  TSqlModeRun run;
  // This login needs a password, which gives the search of the log below something to find.
  run.WriteZrvIni(TSqlModeRun::ClusterLines(cluster, "ferian_test", "ferian_pw"), ferian::testing::PgPassword());
  run.rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(run.rt);
  const std::string server = "/";  // the socket folder
  ExpectLines(run, {U8(u8"База программы \"Зорвел\""), U8(u8"Чтение настроек из ") + run.rt.ZrvIniPath}, 5);
  const std::vector<std::string> lines = run.LogLines();
  ASSERT_GE(lines.size(), 19u) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(lines[8], U8(u8"База данных ferian_test"));
  EXPECT_EQ(lines[9], U8(u8"Имя пользователя ferian_pw"));
  EXPECT_EQ(lines[10], U8(u8"Пароль ***"));
  EXPECT_NE(lines[11].find("DATABASE=ferian_test"), std::string::npos);
  EXPECT_EQ(lines[12], U8(u8"Соедиение с базой ferian_test установлено ") + Now()) << Win1251ToUtf8(run.Log());
  // The price probe: MINPRICES with rows, then the two other tables.
  EXPECT_EQ(lines[13], Now() + U8(u8" Проверка наличия SQL справочника MINPRICES"));
  EXPECT_EQ(lines[14], Now() + U8(u8" SQL справочник MINPRICES найден, записи есть"));
  EXPECT_EQ(lines[15], U8(u8"База цен находится в Базе Зорвел"));
  EXPECT_EQ(lines[16], "Ok");
  EXPECT_EQ(run.Log().find(ferian::testing::PgPassword()), std::string::npos);
  EXPECT_FALSE(run.rt.DeclDbMissing);
  EXPECT_TRUE(run.rt.GTDSetup.SqlMode);
  TSqlConnections* c = SqlConnectionsOf(run.rt);
  // With price rows in the declaration database, PriceConnection points at that connection and no
  // local file is used.
  EXPECT_EQ(c->PriceConnection, c->DeclConnection.get());
  ASSERT_NE(DeclConnectionOf(run.rt), nullptr);
  // The date style of the session is the one the lookups write dates in.
  EXPECT_EQ(DeclConnectionOf(run.rt)->Query("SHOW DateStyle").AsText(0), "ISO, DMY");

  // OK in the configuration window: reopened after the settings were read again.
  run.rt.GTDSetup.SqlMode = true;
  OpenSqlConnections(run.rt);
  EXPECT_NE(DeclConnectionOf(run.rt), nullptr);
  // The pointer taken before the reopening is still used, so OpenSqlConnections has to keep the
  // same TSqlConnections object and renew only what it holds.
  EXPECT_EQ(c->PriceConnection, c->DeclConnection.get());
  CloseSqlConnections(run.rt);
  EXPECT_EQ(DeclConnectionOf(run.rt), nullptr);
}

// Without MINPRICES rows the local price database is chosen, even though the
// other two price tables are there.
TEST(SqlConnectionsOnTheCluster, DeclarationDatabaseWithoutPriceRows) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  // A database of its own is needed, since the shared one has price rows. The three tables are
  // created empty.
  TScratchPgDatabase scratch(cluster);
  scratch.Execute(
      "CREATE TABLE minprices (tnved varchar(10)); CREATE TABLE minpricescountry (tnved varchar(10));"
      " CREATE TABLE minpricestm (tnved varchar(10))");
  TSqlModeRun run;
  run.WriteZrvIni(TSqlModeRun::ClusterLines(cluster, scratch.Name(), "ferian_trust"));
  run.rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(run.rt);
  const std::vector<std::string> lines = run.LogLines();
  ASSERT_GE(lines.size(), 18u) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(lines[12], U8(u8"Соедиение с базой ") + scratch.Name() + U8(u8" установлено ") + Now());
  // A missing table and an empty one get the same answer, so the message alone does not tell which
  // it was.
  EXPECT_EQ(lines[14], Now() + U8(u8" SQL справочник MINPRICES не найден, либо количестов записей = 0"));
  EXPECT_EQ(lines[15], U8(u8"Локальная база цен"));
  EXPECT_EQ(lines[16], U8(u8"Не найден файл БД Цен ") + run.rt.RefDir + "UserRefs.mdb");
  // Only the source of the prices changes; the declaration database stays connected and SQL mode
  // stays on.
  EXPECT_TRUE(run.rt.GTDSetup.SqlMode);
  CloseSqlConnections(run.rt);
}

// A TCP port of 127.0.0.1 that passes each connection on to the cluster's
// socket: the cluster listens on no TCP port, and a client asks a server for
// TLS only over TCP.
class TTcpRelay {
 public:
  // Port 0 makes the system pick a free port, and getsockname reads back which one. If a step
  // fails, no thread is started and Port() stays 0, which the test checks before going on.
  explicit TTcpRelay(std::string socketPath) : socketPath_(std::move(socketPath)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    // Started last, when the listener is ready and all the members the thread uses are
    // initialised.
    accepter_ = std::thread([this] { Accept(); });
  }
  // The order matters. The accepting thread is joined first because it alone adds to relays_; only
  // then can the list be walked without a lock. The listener is closed after its last user has
  // ended.
  ~TTcpRelay() {
    stop_ = true;
    if (accepter_.joinable()) accepter_.join();
    for (std::thread& t : relays_) t.join();
    ::close(listener_);
  }
  TTcpRelay(const TTcpRelay&) = delete;
  TTcpRelay& operator=(const TTcpRelay&) = delete;
  int Port() const { return port_; }

 private:
  void Accept() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms limit brings the loop back to stop_ even when no client comes; without it the
      // destructor would wait for a connection.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      relays_.emplace_back([this, client] { Relay(client); });
    }
  }
  // Carries one client in both directions on a single thread, handling one readable side per turn.
  // It ends when either side closes, a write falls short or the relay stops. If the cluster's
  // socket cannot be reached, the client is simply closed.
  void Relay(int client) {
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", socketPath_.c_str());
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      char buf[8192];
      while (!stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0) continue;
        // A hang-up also counts as readable: the read that follows then returns 0 and ends the
        // loop.
        const int from = (p[0].revents & (POLLIN | POLLHUP)) ? client : server;
        const ssize_t n = ::read(from, buf, sizeof(buf));
        if (n <= 0 || ::write(from == client ? server : client, buf, static_cast<std::size_t>(n)) != n) break;
      }
    }
    ::close(server);
    ::close(client);
  }

  std::string socketPath_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it while the other threads are reading it.
  std::atomic<bool> stop_{false};
  std::thread accepter_;
  std::vector<std::thread> relays_;
};

// PostgreSQL over TCP: "prefer" by default, so a server without TLS serves;
// the key SqlSslMode asks for more, and a failed connection names the key.
TEST(SqlConnectionsOnTheCluster, TlsModeOfTheSettings) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  // PostgreSQL names its socket ".s.PGSQL." followed by the port, inside the folder given as the
  // host.
  TTcpRelay relay(PgInfoValue(cluster, "host") + "/.s.PGSQL." + PgInfoValue(cluster, "port"));
  ASSERT_NE(relay.Port(), 0);
  // The port follows the address after a comma. The login needs no password, so a refusal in the
  // cases below comes from the TLS mode alone.
  const std::vector<std::string> lines = {"SqlMode=Yes", "DBType=pgsql",
                                          "ServerName=127.0.0.1," + std::to_string(relay.Port()),
                                          "DBName=ferian_test", "LoginType=fix", "UserName=ferian_trust"};
  struct TCase {
    const char* Setting;  // the line of [Options] in Parvek.ini
    const char* Mode;     // in the logged connection text
    bool Open;
  };
  // "prefer" goes on without encryption when the server offers no TLS, so the first two cases
  // connect. "require" and "verify-full" insist on it and fail. An empty setting has to behave
  // like "prefer", and the upper-case spelling is brought to libpq's lower-case form.
  const TCase cases[] = {
      {"", "SSLmode=prefer", true},
      {"SqlSslMode=Prefer", "SSLmode=prefer", true},
      {"SqlSslMode=verify-full", "SSLmode=verify-full", false},
      {"SqlSslMode=require", "SSLmode=require", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Setting);
    TSqlModeRun run;
    // The settings file has to be in place before ConnectSqlServer, as it decides the connection
    // text.
    run.dir.Write("user/Parvek.ini", std::string("[Options]\r\n") + c.Setting + "\r\n");
    run.WriteZrvIni(lines);
    run.rt.GTDSetup.SqlMode = true;
    ConnectSqlServer(run.rt);
    const std::vector<std::string> log = run.LogLines();
    ASSERT_GE(log.size(), 13u) << Win1251ToUtf8(run.Log());
    EXPECT_NE(log[11].find(c.Mode), std::string::npos) << log[11];
    if (c.Open) {
      EXPECT_EQ(log[12], U8(u8"Соедиение с базой ferian_test установлено ") + Now());
    } else {
      EXPECT_EQ(log[12].rfind(U8(u8"Не удалось установить сединение. Ошибка: "), 0), 0u) << Win1251ToUtf8(log[12]);
      // The error has to name the key and its file, so that the user can tell which setting
      // demanded TLS.
      EXPECT_NE(log[12].find(U8(u8" задан ключом SqlSslMode в Parvek.ini)")), std::string::npos)
          << Win1251ToUtf8(log[12]);
    }
    EXPECT_EQ(run.rt.GTDSetup.SqlMode, c.Open);
    CloseSqlConnections(run.rt);
  }
  // A mode that libpq does not know is refused by name, with the key.
  TSqlModeRun run;
  // An underscore in place of the hyphen. The value must not fall back quietly to "prefer", which
  // would connect with less protection than was asked for.
  run.dir.Write("user/Parvek.ini", "[Options]\r\nSqlSslMode=verify_full\r\n");
  run.WriteZrvIni(lines);
  run.rt.GTDSetup.SqlMode = true;
  ConnectSqlServer(run.rt);
  EXPECT_NE(run.Log().find(U8(u8"Неизвестный режим TLS \"verify_full\" в ключе SqlSslMode файла Parvek.ini")),
            std::string::npos)
      << Win1251ToUtf8(run.Log());
  EXPECT_FALSE(run.rt.GTDSetup.SqlMode);
  CloseSqlConnections(run.rt);
}

TEST(SqlConnections, EscapeSqlQuotes) {
  // Each apostrophe is doubled without regard to its neighbours, so a pair that is already doubled
  // becomes four.
  EXPECT_EQ(EscapeSqlQuotes("O'Neil ''x'"), "O''Neil ''''x''");
  EXPECT_EQ(EscapeSqlQuotes(""), "");
}

// The runtime's declaration database reads the price files of the reference folder.
TEST(SqlConnections, PriceFilesThroughTheDeclarationDatabase) {
  TSqlModeRun run;
  run.WriteZrvIni({"SqlMode=No"});
  TPriceRecord record{'1', 840, 2.5, 10.25};
  ASSERT_TRUE(WritePriceFiles(run.rt.RefDir + "Price.Ind", run.rt.RefDir + "Price.Dat", TPriceIndexForm::Plain,
                              {{8471300000, {record}}}));
  ConnectSqlServer(run.rt);
  // The price files are read without any SQL connection: SQL mode is off here and no declaration
  // database is open.
  auto reader = DeclDatabaseOf(run.rt).OpenPriceFile(run.rt, run.rt.RefDir + "Price.Ind", run.rt.RefDir + "Price.Dat");
  ASSERT_NE(reader, nullptr);
  TPriceRecord found;
  std::uint8_t count = 0;
  ASSERT_TRUE(reader->FindFirst(8471300000ULL, found, count));
  // The code has one record, and the count says so along with the record itself.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(found.CountryCode, 840);
  EXPECT_DOUBLE_EQ(found.PricePerKg, 10.25);
  EXPECT_NE(dynamic_cast<TMyPrice*>(reader.get()), nullptr);
  CloseSqlConnections(run.rt);
}

// The price-limit test of a goods item reads the price files of the reference
// folder through the reader of the run's declaration database, opened by the
// first test that has a value and kept for the run.
TEST(SqlConnections, PriceLimitsOverThePriceFilesOfTheRun) {
  TSqlModeRun run;
  run.WriteZrvIni({"SqlMode=No"});
  std::string catalogue;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/Errors.Chk.utf8", catalogue));
  // The catalogue is kept as UTF-8 in the source tree and converted to Windows-1251 for the
  // program folder. It has to be there before ReadUserErrorTexts.
  run.dir.Write("prog/Errors.Chk", Utf8ToWin1251(catalogue));
  ReadUserErrorTexts(run.rt);
  // Import prices of China (156) and an export price of the same code.
  ASSERT_TRUE(WritePriceFiles(run.rt.RefDir + "Price.Ind", run.rt.RefDir + "Price.Dat", TPriceIndexForm::Wide,
                              {{8471300000, {{'0', 156, 50.0, 2.0}, {'E', 156, 0, 100.0}}},
                               {8517130000, {{'0', 156, 120.0, 0}}}}));
  ConnectSqlServer(run.rt);
  TCheckDoc doc;
  doc.KindCode = "GTD";
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field G45 N 17 2\nfield G46 N 17 2\nrow 127744.00 | 1596.80\n", bytes, error)) << error;
  TDBFFile goods(run.rt);
  ASSERT_TRUE(goods.OpenTable(run.dir.Write("DBRTOVAR.DBF", bytes), false));
  // The checks read G45 and G46 from the current record, so the table has to stand on a record
  // before it is handed over.
  goods.GoToRecord(1);
  // Ties the check state to this document, which is where the errors are collected.
  run.rt.CheckState.StartDocument(&doc);
  run.rt.CheckState.CurrentTable = &goods;

  // 1000 kg for 127744 roubles at 80 per dollar: 1.5968 $/kg, below 2.00.
  CheckPriceLimits(run.rt, U8(u8"ИМ"), "8471300000", "156", "G45", "G46", 1000, 10, 80);
  // 200 units for 1596.80 $ (no rate): 7.98 $ each, below 120.00.
  CheckPriceLimits(run.rt, U8(u8"ИМ"), "8517130000", "156", "G45", "G46", 1000, 200, 0);
  // Export: only the export record of the code counts, 100.00 $/kg.
  CheckPriceLimits(run.rt, U8(u8"ЭК"), "8471300000", "156", "G45", "G46", 1000, 10, 80);
  const auto& errors = doc.Errors.DocErrors();
  // One error for each call, in the order of the calls.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0]->FieldPath, "G45");
  EXPECT_EQ(errors[0]->Code, 750);
  // The least value in the currency of the field: 2.00 $ times 1000 kg times the rate of 80 gives
  // 160000.00 roubles.
  EXPECT_EQ(errors[0]->RequiredValue, "160000.00");
  EXPECT_EQ(errors[1]->FieldPath, "G46");
  EXPECT_EQ(errors[1]->Code, 751);
  // Without a rate the dollar field G46 is the one judged: 120.00 times 200 pieces is 24000.00
  // dollars.
  EXPECT_EQ(errors[1]->RequiredValue, "24000.00");
  EXPECT_EQ(errors[2]->Code, 750);
  // 100.00 $ times 1000 kg times 80. The import record would have asked for 160000.00 again, so
  // this figure shows that the export record was used.
  EXPECT_EQ(errors[2]->RequiredValue, "8000000.00");
  // One reader for the run: the declaration database's own.
  EXPECT_NE(dynamic_cast<TMyPrice*>(run.rt.State<TCheckLibState>().PriceFile.get()), nullptr);
  // The table is a local of this test and is destroyed before the run, so the runtime must not
  // keep pointing at it.
  run.rt.CheckState.CurrentTable = nullptr;
  CloseSqlConnections(run.rt);
}

}  // namespace
}  // namespace ferian::db
