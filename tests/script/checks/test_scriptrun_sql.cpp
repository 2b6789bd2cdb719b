// The check scripts with the declaration program's SQL database: its open
// state decides whether the maker's section runs, a deal passport that the
// declaration lists without its GUID is found by its number in Docs (on the
// PostgreSQL test cluster), and a database error inside a section is that
// section's script error.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/decldatabase.h"
#include "db/connect/eddocs.h"
#include "db/connect/vorndm.h"
#include "script/checks/docobjects.h"
#include "script/checks/scriptrun.h"
#include "script/engine/engine.h"
#include "tests/support/db_fixture.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/dialect_fixture.h"
#include "tests/support/sqlmode_fixture.h"

namespace ferian::script {
namespace {

using ferian::testing::TSqlModeRun;

// A goods declaration whose document list names two deal passports and a
// third document by their numbers only; the scripts of both sides, and the
// routines Note(text) and FindGuid(kinds) that a test script calls.
struct ScriptSqlRun : TSqlModeRun {
  std::vector<std::string> notes;
  std::unique_ptr<TCheckDoc> gtd;

  ScriptSqlRun() {
    ForceDirectories(rt.UserDir + "Parvek");
    const std::string list = ferian::testing::WriteDbf(
        dir, "doc/DbrTechD.dbf",
        "field G441 C 5\nfield G442 C 20\nfield ED_ID C 60\nrow 03031 | PS-77 |\nrow 09023 | PS-78 |\n"
        "row 03032 | PS-78 |\n");
    const std::string main = ferian::testing::WriteDbf(dir, "doc/DBR.DBF", "field G071 C 8\nrow 1\n");
    gtd = std::make_unique<TCheckDoc>();
    gtd->KindCode = "GTD";
    gtd->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(gtd->Tables->OpenTables(false, {main, list}, ""));
    rt.CheckState.CurrentDoc = gtd.get();
    RegisterScriptChecks(rt);
    TScriptEngine& engine = ScriptEngine(rt);
    RegisterProc(
        engine.Functions, "Note",
        [this](TObjectRef, std::string&, TArgs& args, Variant&) { notes.push_back(args[0].AsString()); }, {pkValue},
        0);
    TRuntime* runtime = &rt;
    RegisterFunc(
        engine.Functions, "FindGuid",
        [runtime](TObjectRef, std::string&, TArgs& args, Variant& result) {
          result = Variant::Str(FindDocGuid(*runtime, args[0].AsString()));
        },
        {pkValue}, 0);
    dir.Write("prog/Script.Chk",
              "[GTD]\r\nbegin\r\n  Note(FindGuid('03031'));\r\n  Note(FindGuid('CDP,09023'));\r\n"
              "  Note(FindGuid('E3DP,03032'));\r\nend.\r\n");
    dir.Write("user/Parvek/MyScript.Chk", "[GTD]\r\nbegin\r\n  Note('user');\r\nend.\r\n");
  }
};

std::string Guid(int n) { return "11111111-1111-1111-1111-0000000000" + std::to_string(n); }

TEST(ScriptChecksOnTheCluster, TheOpenDatabaseRunsTheMakersSectionThatFindsPassportsByNumber) {
  std::string skip;
  const std::string cluster = ferian::testing::PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  ScriptSqlRun run;
  run.WriteZrvIni(TSqlModeRun::ClusterLines(cluster, "ferian_test", "ferian_pw"), ferian::testing::PgPassword());
  run.rt.GTDSetup.SqlMode = true;
  db::ConnectSqlServer(run.rt);
  ASSERT_TRUE(run.rt.GTDSetup.SqlMode) << Win1251ToUtf8(run.Log());
  RunDocumentScripts(run.rt, "GTD", nullptr);
  // An E3DP passport by its number; a CDP one only as CONTRACTDEALPASSPORT;
  // an E3DP request is not looked up as CONTRACTDEALPASSPORT.
  EXPECT_EQ(run.notes, (std::vector<std::string>{Guid(50) + ".E3DP", Guid(51) + ".CONTRACTDEALPASSPORT", "", "user"}))
      << Win1251ToUtf8(run.Log());
  const std::string log = run.Log();
  EXPECT_NE(log.find("Паспорт сделки не привязан, ищем по номеру: PS-77"_w), std::string::npos);
  EXPECT_NE(log.find("Guid получен: "_w + Guid(51) + ".CONTRACTDEALPASSPORT"), std::string::npos);

  // A table of the declaration database for a script.
  TTbl certs("certs", db::OpenSqlRefTable(run.rt, db::CheckDatabasesOf(run.rt), "certs"));
  EXPECT_GE(certs.RecCount(), 2);
  EXPECT_EQ(certs.GetField("name"), "ИВАНОВ ИВАН ИВАНОВИЧ"_w);
  EXPECT_TRUE(certs.SetRecord(2));
  EXPECT_EQ(certs.GetField("NAME"), "ПЕТРОВ ПЕТР"_w);
  EXPECT_EQ(certs.GetField("nosuch"), "");
  EXPECT_FALSE(certs.SetRecord(0));
  db::CloseSqlConnections(run.rt);
}

TEST(ScriptChecksWithSqlMode, ADatabaseThatDoesNotOpenRunsOnlyTheUsersSection) {
  ScriptSqlRun run;
  run.WriteZrvIni({"SqlMode=Yes", "DBType=pgsql", "ServerName=" + run.dir.File("nosocket"), "DBName=zorvel",
                   "LoginType=fix", "UserName=broker"},
                  "secret");
  run.rt.GTDSetup.SqlMode = true;
  db::ConnectSqlServer(run.rt);
  EXPECT_FALSE(run.rt.GTDSetup.SqlMode);
  RunDocumentScripts(run.rt, "GTD", nullptr);
  EXPECT_EQ(run.notes, std::vector<std::string>{"user"});
  EXPECT_EQ(run.Log().find("Запуск скрипта по документу"_w), std::string::npos);
  db::CloseSqlConnections(run.rt);
}

// A lookup that the database kind cannot express raises inside the section:
// the section reports it as its script error and the check goes on.
TEST(ScriptChecksWithSqlMode, ADatabaseErrorIsTheSectionsScriptError) {
  ScriptSqlRun run;
  const std::unique_ptr<db::TDbConnection> connection =
      ferian::testing::OpenSqliteDialectFixture(run.dir.File("decl.sqlite"));
  ASSERT_TRUE(connection);
  db::TConnectInfo info(run.rt, connection.get(), false);
  info.DBType = db::dbSqlite;
  db::TCheckDatabases dbs;
  dbs.Decl = &info;
  db::InstallCheckDatabases(run.rt, dbs);
  run.rt.GTDSetup.SqlMode = true;
  RunDocumentScripts(run.rt, "GTD", nullptr);
  EXPECT_EQ(run.notes, std::vector<std::string>{"user"});
  const std::string log = run.Log();
  EXPECT_NE(log.find(std::string("Ошибка обработки скрипта [GTD]:"_w) + "\n\r" + "Документ GTD Ошибка в скрипте: "_w +
                     "\n\rWrong DBType="),
            std::string::npos)
      << Win1251ToUtf8(log);
  db::RemoveCheckDatabases(run.rt);
}

}  // namespace
}  // namespace ferian::script
