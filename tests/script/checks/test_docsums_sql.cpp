// Sums and values over the linked contracts that the declaration database
// stores (on the PostgreSQL test cluster): given and gathered condition
// values, the marker -2 kept for the rest of the pass, a contract whose blob
// cannot be read, repeated requests that fetch nothing, each readable
// contract fetched once for the run, and Ed2Sum.log line by line; the
// scripts' tables of the database refuse names holding quotes or brackets.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/documents/document.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/decldatabase.h"
#include "db/connect/vorndm.h"
#include "script/checks/scriptrun.h"
#include "script/engine/engine.h"
#include "tests/support/db_fixture.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/sqlmode_fixture.h"

namespace ferian::script {
namespace {

using ferian::testing::TSqlModeRun;

std::string Contract(int n) { return "33333333-3333-3333-3333-00000000000" + std::to_string(n); }

// A goods declaration listing the three stored contracts (the first twice),
// connected to the cluster's declaration database; the user's script notes
// what the built-ins give through Note(value), and every fetch of a document
// is counted.
struct DocSumsRun : TSqlModeRun {
  std::vector<std::string> notes;
  std::map<std::string, int> fetched;
  std::unique_ptr<TCheckDoc> gtd;

  bool Connect() {
    std::string skip;
    const std::string cluster = ferian::testing::PgClusterInfo(skip);
    if (cluster.empty()) return false;
    WriteZrvIni(TSqlModeRun::ClusterLines(cluster, "ferian_test", "ferian_pw"), ferian::testing::PgPassword());
    rt.GTDSetup.SqlMode = true;
    db::ConnectSqlServer(rt);
    EXPECT_TRUE(rt.GTDSetup.SqlMode) << Win1251ToUtf8(Log());
    EXPECT_TRUE(rt.OpenEdDocument);
    auto open = rt.OpenEdDocument;
    rt.OpenEdDocument = [this, open](TRuntime& run, const std::string& folder, const std::string& reference) {
      ++fetched[reference];
      return open(run, folder, reference);
    };
    ForceDirectories(rt.UserDir + "Parvek");
    const std::string main = ferian::testing::WriteDbf(dir, "doc/DBR.DBF", "field G071 C 8\nrow 1\n");
    const std::string list = ferian::testing::WriteDbf(
        dir, "doc/DbrTechD.dbf",
        "field G441 C 5\nfield G442 C 20\nfield ED_ID C 60\n"
        "row 03011 | K-1 | " + Contract(1) + ".CONTRACT\n"
        "row 03011 | K-2 | " + Contract(2) + ".CONTRACT\n"
        "row 03011 | K-1 | " + Contract(1) + ".CONTRACT\n"
        "row 03011 | K-3 | " + Contract(3) + ".CONTRACT\n");
    gtd = std::make_unique<TCheckDoc>();
    gtd->KindCode = "GTD";
    gtd->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(gtd->Tables->OpenTables(false, {main, list}, ""));
    rt.CheckState.CurrentDoc = gtd.get();
    RegisterScriptChecks(rt);
    RegisterProc(
        ScriptEngine(rt).Functions, "Note",
        [this](TObjectRef, std::string&, TArgs& args, Variant&) { notes.push_back(args[0].AsString()); }, {pkValue},
        0);
    return true;
  }
  void RunUser(const std::string& script) {
    dir.Write("user/Parvek/MyScript.Chk", "[GTD]\r\n" + script);
    RunDocumentScripts(rt, "GTD", nullptr);
  }
  std::string SumLog() const {
    std::string text;
    ReadWholeFile(rt.UserDir + "Ed2Sum.log", text);
    return text;
  }
};

TEST(ScriptDocSumsOnTheCluster, SumsAndValuesOverTheStoredContracts) {
  DocSumsRun run;
  if (!run.Connect()) GTEST_SKIP() << "no PostgreSQL test cluster";
  run.RunUser(
      "var C: Variant;\r\n"
      "begin\r\n"
      "  C := ''; Note(FloatToStr(GetSumByDocs('CONTRACT', 'SUMMA', C))); Note(C);\r\n"
      "  C := 'CUR'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'ITEM\\S', C))); Note(C);\r\n"
      "  C := 'CUR/USD'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'ITEM\\S', C))); Note(C);\r\n"
      "  C := 'CURRENCY'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'SUMMA', C))); Note(C);\r\n"
      "  C := ''; Note(FloatToStr(GetSumByDocs('contract', 'summa', C))); Note(C);\r\n"
      "  Note(GetFieldByDocs('CONTRACT', 'ITEM\\CUR'));\r\n"
      "  Note(GetFieldByDocs('CONTRACT', 'NUM'));\r\n"
      "  Note(GetFieldByDocs('contract', 'item\\cur'));\r\n"
      "end.\r\n");
  // The first contract's items take USD and then EUR: its sum is -2, and the
  // second contract's 1.5 leaves the total at -2.
  EXPECT_EQ(run.notes, (std::vector<std::string>{"15.1", "", "-2", "USD", "4.5", "USD", "-2", "USD,EUR", "15.1", "",
                                                 "USD,EUR", "K-1,K-2", "USD,EUR"}))
      << Win1251ToUtf8(run.Log());
  // The readable contracts are fetched once for the run, the unreadable one
  // by each of the six passes; the repeated requests fetched nothing.
  EXPECT_EQ(run.fetched, (std::map<std::string, int>{{Contract(1) + ".CONTRACT", 1},
                                                     {Contract(2) + ".CONTRACT", 1},
                                                     {Contract(3) + ".CONTRACT", 6}}));
  // The log byte for byte: the expected file is its readable form (UTF-8,
  // one line a line).
  std::string readable;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/script/ed2sum_contracts.log", readable));
  std::string expected;
  for (const char c : readable) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(run.SumLog(), Utf8ToWin1251(expected)) << Win1251ToUtf8(run.SumLog());
  db::CloseSqlConnections(run.rt);
}

// The scripts' SQL tables take plain names only: a name holding quotes or
// brackets opens no table of the database (nor a reference file).
TEST(ScriptDocSumsOnTheCluster, TablesOfTheDatabaseByPlainNamesOnly) {
  DocSumsRun run;
  if (!run.Connect()) GTEST_SKIP() << "no PostgreSQL test cluster";
  run.RunUser(
      "var T: TTbl;\r\n"
      "begin\r\n"
      "  if OpenTbl('certs.sql', T) then begin Note(T.GetField('NAME')); T.Close; end else Note('none');\r\n"
      "  if OpenTbl('certs\"; drop table certs; --.sql', T) then Note('opened') else Note('none');\r\n"
      "  if OpenTbl('[certs].sql', T) then Note('opened') else Note('none');\r\n"
      "  if OpenTbl('ce' + Chr(39) + 'rts.sql', T) then Note('opened') else Note('none');\r\n"
      "  Note(SQLExec('select count(*) from certs'));\r\n"
      "end.\r\n");
  ASSERT_EQ(run.notes.size(), 5u) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(run.notes[0], "ИВАНОВ ИВАН ИВАНОВИЧ"_w);
  EXPECT_EQ((std::vector<std::string>(run.notes.begin() + 1, run.notes.begin() + 4)),
            (std::vector<std::string>{"none", "none", "none"}));
  EXPECT_GE(StrToIntDef(run.notes[4], 0), 2);
  const std::string log = run.Log();
  EXPECT_NE(log.find("OpenTbl: недопустимое имя таблицы [certs]"_w), std::string::npos) << Win1251ToUtf8(log);
  db::CloseSqlConnections(run.rt);
}

}  // namespace
}  // namespace ferian::script
