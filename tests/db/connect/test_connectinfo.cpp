// Descriptions of SQL databases: reading from a settings file, the checks,
// the connection texts and description lines of every kind and login type,
// the list of recent servers, and real connections to the test cluster and
// to SQLite files.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "applib/system.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "tests/support/db_fixture.h"
#include "tests/support/temp_dir.h"

namespace ferian::db {
namespace {

using ferian::testing::PgClusterInfo;
using ferian::testing::PgInfoValue;
using ferian::testing::TempDir;

// A runtime whose user folder (registry.ini, settings) is a temporary folder.
struct TDbRuntime {
  // Members are destroyed in reverse order, so keeping the folder above the runtime lets rt, with
  // any log it has open, go away while the folder is still there.
  TempDir dir;
  TRuntime rt;
  TDbRuntime() {
    rt.UserDir = dir.Path();
    rt.WorkDir = dir.Path();
    rt.ParvekDir = dir.Path();
    rt.SettingsFile = dir.File("Parvek.ini");
    rt.ProgramVersion = "1.1.5.10";
  }
};

// Turns a throwing call into a string that a table can hold. Only EConnectInfoError is caught;
// another exception type leaves the helper and fails the test, and a call that returns normally
// yields the marker "no error".
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EConnectInfoError& e) {
    return e.what();
  }
  return "no error";
}

// Parses the text in memory, so the loading cases need no settings file on disk.
TIniFile IniOf(const std::string& text) {
  TIniFile ini("");
  ini.LoadFromText(text);
  return ini;
}

// Two descriptions are made on one runtime because the default is held in the runtime's TDbState:
// the first takes the place and the second must not replace it. The comparison is by address, so
// both have to be alive at that point.
TEST(ConnectInfo, DefaultsAndTheFirstDescriptionIsTheDefault) {
  TDbRuntime r;
  TConnectInfo first(r.rt, nullptr, false);
  TConnectInfo second(r.rt, nullptr, false);
  EXPECT_EQ(first.DBType, dbAccess);
  EXPECT_EQ(first.UserName, "admin");
  EXPECT_EQ(first.Section, "Connection");
  EXPECT_EQ(r.rt.State<TDbState>().DefaultInfo, &first);
}

// One settings text with the kind it must give and the raw type text that must remain in
// DBTypeText.
struct TLoadCase {
  const char* Ini;
  std::uint8_t Kind;
  const char* KindText;
};

// Numbers 0 and 1 and the type names in any letter case are accepted. An empty value gives
// dbAccess, while an unknown one such as "2" or "oracle" does not throw here: it becomes dbNone
// and its text is kept, so that CheckInfo can quote it later.
TEST(ConnectInfo, LoadFromIniKinds) {
  const TLoadCase cases[] = {
      {"[Connection]\nDBType=0\n", dbMsSql, ""},
      {"[Connection]\nDBType=1\n", dbAccess, ""},
      {"[Connection]\nDBType=2\n", dbNone, "2"},
      {"[Connection]\nDBType=PgSql\n", dbPgSql, ""},
      {"[Connection]\nDBType=SQLITE\n", dbSqlite, ""},
      {"[Connection]\nDBType=oracle\n", dbNone, "oracle"},
      {"[Connection]\nDBType=\n", dbAccess, ""},
  };
  for (const TLoadCase& c : cases) {
    TDbRuntime r;
    TConnectInfo info(r.rt, nullptr, false);
    info.LoadFromIni(IniOf(c.Ini));
    EXPECT_EQ(info.DBType, c.Kind) << c.Ini;
    EXPECT_EQ(info.DBTypeText, c.KindText) << c.Ini;
  }
}

TEST(ConnectInfo, LoadFromIniFieldsPasswordAndLoginTypes) {
  TDbRuntime r;
  TConnectInfo info(r.rt, nullptr, false);
  // Filled beforehand so that the check after loading proves that LoadFromIni discards a password
  // typed earlier.
  info.PromptPassword = "typed";
  // The values exercise the parsing: DBFile loses its surrounding quotes, ASK is matched without
  // regard to case, and the password is stored scrambled and must come back as plain text. The
  // "Db" argument replaces the default section name "Connection".
  info.LoadFromIni(IniOf("[Db]\nDBType=pgsql\nServerName=srv,5433\nDBName=zrv\nDBFile=\"/x/y.db\"\nLoginType=ASK\n"
                         "UserName=broker\nPassword=" + applib::ScramblePassword("s3cret") + "\n"),
                   "Db");
  EXPECT_EQ(info.Section, "Db");
  EXPECT_EQ(info.ServerName, "srv,5433");
  EXPECT_EQ(info.DBFile, "/x/y.db");
  EXPECT_EQ(info.LoginType, loginAsk);
  EXPECT_EQ(info.UserName, "broker");
  EXPECT_EQ(info.Password, "s3cret");
  EXPECT_TRUE(info.PromptPassword.empty());
  // An unknown login type throws during loading, unlike an unknown database type, which is only
  // remembered.
  EXPECT_EQ(ErrorOf([&] { info.LoadFromIni(IniOf("[Db]\nLoginType=kerberos\n")); }),
            "Неизвестный тип определения пользователя БД \"kerberos\"!"_w);
  // The same object can be loaded again after the failed attempt, and a login type may also be
  // given as a number.
  info.LoadFromIni(IniOf("[Db]\nLoginType=2\n"));
  EXPECT_EQ(info.LoginType, loginWin);
}

// One description and the message CheckInfo must give for it; a null Error stands for the long
// Access text, which is kept outside the table.
struct TCheckCase {
  std::uint8_t Kind;
  const char* DBName;
  const char* DBFile;
  std::uint8_t Login;
  const char* User;
  const char* Password;
  const char* SysDB;
  const char* Error;
};

// SQLite is judged by DBFile, so a row with only DBName set is refused, and it accepts even login
// type 9. PostgreSQL needs a user name for loginFix but not for loginAsk. Access with "Admin" and
// no password passes, and adding a password makes SysDB mandatory.
TEST(ConnectInfo, CheckInfoInItsOrder) {
  const std::string accessText =
      "При использовании защищенной базы данных Microsoft Access (т.е. если предполагается использовать имя "_w
      "пользователя отличное от \"Admin\" и/или непустой пароль), необходимо указать системную базу данных, "_w
      "которая содержит информацию об учетных записях пользователей и их паролях!"_w;
  const TCheckCase cases[] = {
      {dbPgSql, "", "", loginFix, "u", "", "", "Задайте имя базы данных!"_w},
      {dbSqlite, "x", "", loginFix, "", "", "", "Задайте имя базы данных!"_w},
      {dbSqlite, "", "/a.db", 9, "", "", "", "no error"},
      {dbMsSql, "db", "", 9, "u", "", "", "Указанный вид авторизации не может быть использован для выбранного типа БД!"_w},
      {dbAccess, "", "/a.mdb", loginWin, "u", "", "", "Указанный вид авторизации не может быть использован для выбранного типа БД!"_w},
      {dbPgSql, "db", "", loginFix, "", "", "", "Задайте имя пользователя!"_w},
      {dbPgSql, "db", "", loginAsk, "", "", "", "no error"},
      {dbAccess, "", "/a.mdb", loginFix, "Admin", "", "", "no error"},
      {dbAccess, "", "/a.mdb", loginFix, "Admin", "pw", "", nullptr},
      {dbAccess, "", "/a.mdb", loginFix, "Admin", "pw", "/sys.mdw", "no error"},
  };
  for (const TCheckCase& c : cases) {
    TDbRuntime r;
    TConnectInfo info(r.rt, nullptr, false);
    info.DBType = c.Kind;
    info.DBName = c.DBName;
    info.DBFile = c.DBFile;
    info.LoginType = c.Login;
    info.UserName = c.User;
    info.Password = c.Password;
    info.SysDB = c.SysDB;
    const std::string expected = c.Error ? std::string(c.Error) : accessText;
    EXPECT_EQ(ErrorOf([&] { info.CheckInfo(); }), expected) << int(c.Kind) << " " << c.User;
  }
  TDbRuntime r;
  TConnectInfo info(r.rt, nullptr, false);
  info.DBType = dbNone;
  // dbNone has two messages: with no remembered text the user is asked to give a type, and with
  // text left by LoadFromIni, such as "2", that text is quoted as wrong.
  EXPECT_EQ(ErrorOf([&] { info.CheckInfo(); }), "Укажите тип базы!"_w);
  info.DBTypeText = "2";
  EXPECT_EQ(ErrorOf([&] { info.CheckInfo(); }), "Неверно задан тип базы (2)!"_w);
}

// The kind is found from the OLE DB provider or the ODBC driver name, whatever the letter case,
// with a version suffix allowed, and also when the driver is nested in Extended Properties. The
// Compact provider contains "SQLSERVER" and still must give dbCompact, not dbMsSql.
TEST(ConnectInfo, KindFromConnectionString) {
  EXPECT_EQ(KindFromConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x"), dbAccess);
  EXPECT_EQ(KindFromConnectionString("provider=msoledbsql19.1"), dbMsSql);
  EXPECT_EQ(KindFromConnectionString("Extended Properties=\"Driver={SQLite3 ODBC Driver};\""), dbSqlite);
  EXPECT_EQ(KindFromConnectionString("DRIVER={PostgreSQL Unicode};SERVER=h"), dbPgSql);
  EXPECT_EQ(KindFromConnectionString("Provider=Microsoft.SQLSERVER.CE.OLEDB.3.5;"), dbCompact);
  // A DSN names neither a provider nor a driver, so the kind cannot be told and the whole string
  // is quoted in the error.
  EXPECT_EQ(ErrorOf([] { KindFromConnectionString("DSN=x"); }),
            "Не удалось определить тип БД по ConnectionString:\r\nDSN=x"_w);
  EXPECT_EQ(ErrorOf([] { RaiseWrongKind(7); }), "Wrong DBType=\"\"");
  EXPECT_EQ(ErrorOf([] { CreateAdoObject("x"); }),
            "Error creating object.  Please verify that the Microsoft Data Access Components 2.1 (or later) have been "
            "properly installed");
}

TEST(ConnectInfo, RecentServersKeepEightNewestFirst) {
  TDbRuntime r;
  // Nine servers go into a list of eight, so srv1, the oldest, drops out and srv9 stands first.
  for (int i = 1; i <= 9; ++i) AddServerMRU(r.rt, dbPgSql, "srv" + std::to_string(i));
  AddServerMRU(r.rt, dbPgSql, "SRV9");  // present: unchanged
  // Neither an empty name nor a server given with dbNone may get into the PostgreSQL list.
  AddServerMRU(r.rt, dbPgSql, "");
  AddServerMRU(r.rt, dbNone, "x");
  const std::vector<std::string> expected = {"srv9", "srv8", "srv7", "srv6", "srv5", "srv4", "srv3", "srv2"};
  EXPECT_EQ(LoadServerMRU(r.rt, dbPgSql), expected);
  EXPECT_TRUE(LoadServerMRU(r.rt, dbMsSql).empty());
  // Lists are kept per kind, so this one starts empty; the backslash of an instance name must
  // survive being stored and read back.
  AddServerMRU(r.rt, dbMsSql, "srv\\inst");
  EXPECT_EQ(LoadServerMRU(r.rt, dbMsSql), std::vector<std::string>{"srv\\inst"});
}

// A description's variable parts and the exact texts expected from it; a null Text skips the check
// of the long description line.
struct TGoldenCase {
  std::uint8_t Kind;
  std::uint8_t Login;
  bool NewProvider;
  int Flags;
  const char* ConnectionString;
  const char* Text;
};

// Whole strings are compared, so the order of the fields counts as well as their values. The
// password p"w} shows both quoting styles: the SQL Server text wraps it in double quotes and
// doubles the inner quote, giving "p""w}", while the PostgreSQL text wraps it in braces and
// doubles the closing brace, giving {p"w}}}.
TEST(ConnectInfo, GoldenTextsOfEveryKindAndLoginType) {
  const TGoldenCase cases[] = {
      {dbMsSql, loginFix, false, 0,
       "Provider=SQLOLEDB.1;Initial Catalog=zrv;Data Source=srv\\inst;Application Name=Фериан 1.1.5.10;User ID=broker;"_w
       "Password=\"p\"\"w}\";Persist Security Info=True"_w,
       "srv\\inst.zrv (broker)"},
      {dbMsSql, loginFix, true, 2,
       "Provider=MSOLEDBSQL.1;DataTypeCompatibility=80;Trust Server Certificate=True;Initial Catalog=zrv;Data "
       "Source=srv\\inst;Application Name=Фериан 1.1.5.10;User ID=broker;Password=\"p\"\"w}\";Persist Security "_w
       "Info=True;OLE DB Services=-2"_w,
       "srv\\inst.zrv (broker) [NewDrv]"},
      {dbMsSql, loginAsk, false, 0,
       "Provider=SQLOLEDB.1;Initial Catalog=zrv;Data Source=srv\\inst;Application Name=Фериан 1.1.5.10;User ID=broker;"_w
       "Password=\"typed\";Persist Security Info=True"_w,
       "srv\\inst.zrv (broker)"},
      {dbMsSql, loginWin, false, 0,
       "Provider=SQLOLEDB.1;Initial Catalog=zrv;Data Source=srv\\inst;Application Name=Фериан 1.1.5.10;Integrated "_w
       "Security=SSPI;Persist Security Info=False"_w,
       nullptr},
      {dbPgSql, loginFix, false, 1,
       "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};SERVER=pg.local;PORT=5433;DATABASE=zrv;"
       "Pqopt={application_name='FERIAN 1.1.5.10' options='-c standard_conforming_strings=on'};UnknownsAsLongVarchar=1;"
       "MaxLongVarcharSize=1073741823;LFConversion=0;BoolsAsChar=0;SSLmode=prefer;UseDeclareFetch=1;UpdatableCursors=1\";"
       "User ID=broker;Password={p\"w}}};Persist Security Info=True",
       "pg.local,5433.zrv (broker) [Postgre]"},
  };
  for (const TGoldenCase& c : cases) {
    TDbRuntime r;
    TConnectInfo info(r.rt, nullptr, false);
    info.DBType = c.Kind;
    // For PostgreSQL the part after the comma becomes PORT=5433, while the SQL Server instance
    // name goes into Data Source whole.
    info.ServerName = c.Kind == dbPgSql ? "pg.local,5433" : "srv\\inst";
    info.DBName = "zrv";
    info.LoginType = c.Login;
    info.UserName = "broker";
    info.Password = "p\"w}";
    // Both passwords are set in every row, so the texts show which one is taken: the stored one
    // for loginFix, this one for loginAsk, and neither for loginWin.
    info.PromptPassword = "typed";
    info.NewSqlProvider = c.NewProvider;
    EXPECT_EQ(info.GetConnectionString(false, c.Flags), c.ConnectionString) << int(c.Kind) << "/" << int(c.Login);
    if (c.Text) {
      EXPECT_EQ(info.GetConnectionText(true), c.Text);
    }
    // The short form is just server and database, without the user or the driver mark in brackets.
    EXPECT_EQ(info.GetConnectionText(false), info.ServerName + ".zrv");
  }
  TDbRuntime r;
  TConnectInfo lite(r.rt, nullptr, false);
  lite.DBType = dbSqlite;
  lite.DBFile = "/data/base.db";
  const std::string text = lite.GetConnectionString(true, 0);
  // A search from the end limited to position 0 is a "starts with" test; what follows "Database="
  // is not fixed here.
  EXPECT_EQ(text.rfind("Provider=MSDASQL.1;Persist Security Info=True;Extended Properties=\"Driver={SQLite3 ODBC "
                       "Driver};NoCreat=1;Database=", 0), 0u) << text;
  // Flag 4 drops NoCreat, the driver option that keeps a missing database file from being created.
  EXPECT_EQ(lite.GetConnectionString(true, 4).find("NoCreat"), std::string::npos);
  lite.UserName = "u";
  lite.Password = "pw";
  // The line carries the password scrambled, and the login type, not set above, comes out as
  // "fix".
  EXPECT_EQ(lite.GetInfoLine(),
            "DBType=sqlite;ServerName=;DBName=;DBFile=/data/base.db;SysDB=;LoginType=fix;UserName=u;Password=" +
                applib::ScramblePassword("pw"));
  TConnectInfo pg(r.rt, nullptr, false);
  pg.DBType = dbPgSql;
  pg.ServerName = "pg";
  pg.DBName = "zrv";
  pg.UserName = "a b";
  pg.NewSqlProvider = true;
  // A value with a space makes the whole pair quoted, name included. NewSqlProv is written only
  // when the option is on, which is why the SQLite line above ends at the password.
  EXPECT_EQ(pg.GetInfoLine(), "DBType=pgsql;ServerName=pg;DBName=zrv;DBFile=;SysDB=;LoginType=fix;'UserName=a b';"
                              "Password=;NewSqlProv=1");
  // With no port after the server name the text gets the standard port 5432.
  EXPECT_NE(pg.GetConnectionString(true, 0).find("PORT=5432;"), std::string::npos);
}

// Names that hold "PWD=", "Password=", quotes, braces and ';' cannot lead the
// mask of the log past the real password, whatever the password holds.
TEST(ConnectInfo, HostileNamesNeverMoveTheMaskOffThePassword) {
  // Every user name is combined with every database name and password for both server kinds: 2 x
  // 10 x 4 x 5 = 400 texts. The names imitate the start of a password field or leave a quote or
  // brace open, which a simple search for the password would stop at.
  const char* users[] = {"broker", "x;PWD=\"", "x;PWD='", "\"x", "'x", " PWD={", "u;Password=", "a\"b;c'd{e}f",
                         "PWD=\"\"", "x\";PWD='"};
  const char* databases[] = {"zrv", "d\";PWD='", "d'x;Password={", "{d}};PWD=\""};
  // The letter pairs are picked so that they occur nowhere else in the connection text; a new
  // password must keep to that, or the search below finds a pair that does not come from the
  // password.
  const char* passwords[] = {"Qx\"Vb'Kz", "Wm}Jp;Yq", "{Gh=Lr}", "Nt PWD=Zc", "Hk\"\";Password='Tf"};
  for (const std::uint8_t kind : {dbMsSql, dbPgSql})
    for (const char* user : users)
      for (const char* database : databases)
        for (const char* password : passwords) {
          TDbRuntime r;
          TConnectInfo info(r.rt, nullptr, false);
          info.DBType = kind;
          info.ServerName = kind == dbPgSql ? "pg.local,5433" : "srv\\inst";
          info.DBName = database;
          info.LoginType = loginFix;
          info.UserName = user;
          info.Password = password;
          const std::string masked = MaskConnectionText(info.GetConnectionString(false, 0));
          const std::string where = std::to_string(kind) + " [" + user + "] [" + database + "] [" + password + "]: " + masked;
          // Every run of letters of the password is one no other part of the text holds.
          for (const std::string& piece : SplitText(StringReplace(StringReplace(password, "PWD", " "), "Password", " "),
                                                    " \"'{}=;")) {
            // For example "Nt PWD=Zc" loses its keyword and leaves the pieces "Nt" and "Zc". The
            // length check matters because an empty piece is found in any string and a single
            // letter would match ordinary text.
            if (piece.size() >= 2) {
              EXPECT_EQ(masked.find(piece), std::string::npos) << piece << " in " << where;
            }
          }
          // The mask must cover the whole value and stop exactly at its end, leaving the next
          // field readable.
          EXPECT_NE(masked.find(";Password=***;Persist Security Info=True"), std::string::npos) << where;
        }
}

// The login window of a test: scripted passwords, Cancel when they run out.
class TScriptedLogin : public ILoginUi {
 public:
  explicit TScriptedLogin(std::vector<std::string> passwords) : passwords_(std::move(passwords)) {}
  // The call is counted before the script is looked at, so a cancelled dialog counts too. Only the
  // password of the request is filled in.
  bool ShowLoginDialog(TLoginRequest& request) override {
    ++Shown;
    if (passwords_.empty()) return false;
    request.Password = passwords_.front();
    passwords_.erase(passwords_.begin());
    return true;
  }
  int Shown = 0;

 private:
  std::vector<std::string> passwords_;
};

// Writes the server as "host,port", the form that the connection text splits again. It returns the
// same object so that a caller can set the password in the same statement; otherwise the password
// is left as it was.
TConnectInfo& PgDescription(TConnectInfo& info, const std::string& cluster, std::uint8_t login, const std::string& user) {
  info.DBType = dbPgSql;
  info.ServerName = PgInfoValue(cluster, "host") + "," + PgInfoValue(cluster, "port");
  info.DBName = PgInfoValue(cluster, "dbname");
  info.LoginType = login;
  info.UserName = user;
  return info;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ConnectOnTheCluster, FixLoginWithBraceAndQuoteInThePassword) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  // Without a cluster the test is skipped with the reason that PgClusterInfo put into skip.
  // GTEST_SKIP returns from the current function, so it has to stand in the test body and not in a
  // helper.
  if (cluster.empty()) GTEST_SKIP() << skip;
  TDbRuntime r;
  // Opened before connecting, so that what Connect itself writes is also covered by the search for
  // the password at the end.
  r.rt.log.Open(r.dir.File("Dolmex.log"));
  TConnectInfo info(r.rt, CreateDbConnection(TDbEngine::PostgreSQL));
  PgDescription(info, cluster, loginFix, "ferian_pw").Password = ferian::testing::PgPassword();
  std::string text;
  info.Connect(*info.Connection, 3, text, 0);
  EXPECT_TRUE(info.Connection->IsOpen());
  // Connect hands back the text with the real password in it, here with the inner closing brace
  // doubled. That is why the next line masks it before logging.
  EXPECT_NE(text.find("Password={p}}w\"1}"), std::string::npos) << text;
  r.rt.WriteLog("Connected: " + MaskConnectionText(text));
  EXPECT_EQ(info.Connection->Query("SELECT count(*) AS n FROM kinds").AsText("n"), "3");
  // The recent servers remember the server.
  EXPECT_EQ(LoadServerMRU(r.rt, dbPgSql).front(), info.ServerName);
  EXPECT_EQ(ReadAll(r.dir.File("Dolmex.log")).find(ferian::testing::PgPassword()), std::string::npos);
}

TEST(ConnectOnTheCluster, AskLoginRetriesThenFailsWithTheServersMessage) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  TDbRuntime r;
  r.rt.log.Open(r.dir.File("Dolmex.log"));
  // One password more than the 3 passed to Connect: the count of three dialogs below then shows
  // that the limit ended the attempts, not a script that ran out.
  auto login = std::make_unique<TScriptedLogin>(std::vector<std::string>{"wrong1", "wrong2", "wrong3", "wrong4"});
  // The runtime takes ownership in the next line, so the plain pointer is kept for reading the
  // counter; it is valid as long as r.rt holds this login window.
  TScriptedLogin* shown = login.get();
  r.rt.loginUi = std::move(login);
  TConnectInfo info(r.rt, CreateDbConnection(TDbEngine::PostgreSQL));
  PgDescription(info, cluster, loginAsk, "ferian_pw");
  std::string text;
  try {
    info.Connect(*info.Connection, 3, text, 0);
    FAIL() << "connected with a wrong password";
  } catch (const EDbError& e) {
    // After the last refused attempt the caller gets the server's own error, marked as a login
    // failure and naming the role, and not the silent EDbAbort of a cancel.
    EXPECT_TRUE(e.AuthFailed);
    EXPECT_NE(std::string(e.what()).find("ferian_pw"), std::string::npos) << e.what();
  }
  EXPECT_EQ(shown->Shown, 3);
  // All the scripted passwords begin with "wrong", so one search covers them.
  EXPECT_EQ(ReadAll(r.dir.File("Dolmex.log")).find("wrong"), std::string::npos);
}

TEST(ConnectOnTheCluster, AskLoginRightOnTheSecondTryAndCancelAbortsSilently) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  TDbRuntime r;
  r.rt.loginUi = std::make_unique<TScriptedLogin>(std::vector<std::string>{"wrong", ferian::testing::PgPassword()});
  TConnectInfo info(r.rt, CreateDbConnection(TDbEngine::PostgreSQL));
  PgDescription(info, cluster, loginAsk, "ferian_pw");
  std::string text;
  info.Connect(*info.Connection, 3, text, 0);
  EXPECT_TRUE(info.Connection->IsOpen());
  // The password that the server accepted stays in the description, replacing the refused one.
  EXPECT_EQ(info.PromptPassword, ferian::testing::PgPassword());

  // An empty script answers Cancel at the first dialog, and Connect must then throw EDbAbort.
  r.rt.loginUi = std::make_unique<TScriptedLogin>(std::vector<std::string>{});
  TConnectInfo cancelled(r.rt, CreateDbConnection(TDbEngine::PostgreSQL));
  PgDescription(cancelled, cluster, loginAsk, "ferian_pw");
  EXPECT_THROW(cancelled.Connect(*cancelled.Connection, 3, text, 0), EDbAbort);
  // Without a display the login window answers Cancel.
  TDbRuntime headless;
  TConnectInfo none(headless.rt, CreateDbConnection(TDbEngine::PostgreSQL));
  PgDescription(none, cluster, loginAsk, "ferian_pw");
  EXPECT_THROW(none.Connect(*none.Connection, 3, text, 0), EDbAbort);
}

TEST(ConnectOnTheCluster, TrustedRoleWithoutPassword) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  TDbRuntime r;
  TConnectInfo info(r.rt, CreateDbConnection(TDbEngine::PostgreSQL));
  // The password is left empty, and the query below asks the server itself which role the session
  // got.
  PgDescription(info, cluster, loginFix, "ferian_trust");
  std::string text;
  info.Connect(*info.Connection, 1, text, 0);
  EXPECT_EQ(info.Connection->Query("SELECT current_user AS u").AsText("u"), "ferian_trust");
}

TEST(ConnectFiles, SqliteFileIsCreatedOnlyWithTheFlag) {
  TDbRuntime r;
  TConnectInfo info(r.rt, CreateDbConnection(TDbEngine::SQLite));
  info.DBType = dbSqlite;
  info.DBFile = r.dir.File("new.db");
  std::string text;
  // The message names the expanded file name (the declaration program's form).
  const std::string error = ErrorOf([&] { info.Connect(*info.Connection, 1, text, 0); });
  // Only the beginning and the end of the message are compared, because the folder in between is a
  // different temporary one in each run.
  EXPECT_EQ(error.rfind("Не найден файл базы данных \""_w, 0), 0u) << error;
  EXPECT_NE(error.find("new.db\"!"), std::string::npos) << error;
  // SQLite by default creates a missing file on opening, so the refused attempt must be seen to
  // leave nothing behind.
  EXPECT_FALSE(std::ifstream(info.DBFile).good());
  // The file now appears under the same name, and the same description and connection object must
  // work after the earlier failure.
  ferian::testing::MakeSqliteFixture(info.DBFile);
  info.Connect(*info.Connection, 1, text, 0);
  EXPECT_EQ(info.Connection->Query("SELECT name FROM kinds WHERE id = 1").AsText("name"), "Москва"_w);
  // The connection has the system's SQL functions and collations.
  EXPECT_EQ(info.Connection->Query("SELECT replicate('ab', 2) AS r").AsText("r"), "abab");
  // The stored name is "Москва", so the count of 1 depends on the collation folding Cyrillic
  // letters; SQLite's built-in NOCASE folds only ASCII.
  EXPECT_EQ(info.Connection->Query("SELECT count(*) AS n FROM kinds WHERE name = 'МОСКВА' COLLATE Cyrillic_General_CI_AS"_w)
                .AsText("n"),
            "1");
}

TEST(ConnectOtherKinds, ServerKindsThatCannotRunHereSayWhy) {
  TDbRuntime r;
  TConnectInfo compact(r.rt, CreateDbConnection(TDbEngine::SQLite));
  compact.DBType = dbCompact;
  compact.DBFile = r.dir.File("x.sdf");
  // The file has to exist, or the error could be about a missing file and not about the kind. The
  // temporary stream is closed at the end of the statement, so the content is on disk before
  // Connect runs.
  std::ofstream(compact.DBFile) << "x";
  std::string text;
  EXPECT_NE(ErrorOf([&] { compact.Connect(*compact.Connection, 1, text, 0); }).find("compact"), std::string::npos);
  TConnectInfo access(r.rt, CreateDbConnection(TDbEngine::SQLite));
  access.DBType = dbAccess;
  access.DBFile = compact.DBFile;
  access.UserName = "Admin";
  access.Password = "pw";
  // With a password set, Access needs a system database; giving one gets the description past
  // CheckInfo, so the error comes from a later step.
  access.SysDB = "/sys.mdw";
  EXPECT_NE(ErrorOf([&] { access.Connect(*access.Connection, 1, text, 0); }), "no error");
}

TEST(ConnectOtherKinds, SqlServerToAClosedPortFailsWithinTheTimeout) {
  // Being static, the folder lives until the process ends, so the path handed to
  // UsePrivateOdbcDrivers stays valid after this test returns.
  static TempDir drivers;
  ferian::testing::UsePrivateOdbcDrivers(drivers.Path());
  TDbRuntime r;
  TConnectInfo info(r.rt, CreateDbConnection(TDbEngine::Odbc));
  info.DBType = dbMsSql;
  // Port 1 of the local machine, where normally nothing listens, so the connection is refused
  // without any outside network.
  info.ServerName = "127.0.0.1,1";
  info.DBName = "zrv";
  info.UserName = "sa";
  info.Password = "x";
  std::string text;
  // The steady clock never goes back, so a change of the system time cannot distort the measured
  // span.
  const auto start = std::chrono::steady_clock::now();
  try {
    info.Connect(*info.Connection, 1, text, 0);
    FAIL() << "connected to a closed port";
  } catch (const EDbError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  // Reached only through the catch above, since FAIL returns from the test. The limit covers the
  // whole call, including the loading of the driver.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace ferian::db
