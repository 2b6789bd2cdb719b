// Sums and values over the linked contracts and specifications that the
// declaration database stores, on the PostgreSQL test cluster and in a SQLite
// database (the same rows, tests/data/sql/gen_scriptdocs.py), the documents
// typed by the kit's field lists: given and gathered condition values, the
// marker -2 kept for the rest of the pass, a memo field's values split at
// blanks, goods two blocks deep, a contract read from a ZIP blob and one whose
// ZIP blob holds two entries and cannot be read, repeated requests that fetch
// nothing, each readable document fetched once for the run, and Ed2Sum.log
// line by line; the scripts' tables of the database refuse names holding
// quotes or brackets.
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
#include "db/connect/dbconnection.h"
#include "db/connect/decldatabase.h"
#include "db/connect/vorndm.h"
#include "script/checks/scriptrun.h"
#include "script/engine/engine.h"
#include "tests/support/db_fixture.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/sample_kit.h"
#include "tests/support/sqlmode_fixture.h"
#include "tests/support/test_paths.h"

namespace ferian::script {
namespace {

using ferian::testing::TSqlModeRun;

std::string Stored(int n) { return "33333333-3333-3333-3333-00000000000" + std::to_string(n); }
std::string Contract(int n) { return Stored(n) + ".CONTRACT"; }
std::string Specification(int n) { return Stored(n) + ".SCH"; }

// Where the declaration program keeps its database.
enum class TStore { Cluster, Sqlite };

// A goods declaration listing the three stored contracts (the first twice)
// and the two specifications, connected to the declaration database; the
// document kinds are the kit's. The user's script notes what the built-ins
// give through Note(value), and every fetch of a document is counted.
struct DocSumsRun : TSqlModeRun {
  std::unique_ptr<db::TDbConnection> sqlite;
  std::unique_ptr<db::TConnectInfo> sqliteInfo;
  std::vector<std::string> notes;
  std::map<std::string, int> fetched;
  std::unique_ptr<TCheckDoc> gtd;

  // False when the store is the cluster and there is none.
  bool Connect(TStore store = TStore::Cluster) {
    if (store == TStore::Cluster) {
      std::string skip;
      const std::string cluster = ferian::testing::PgClusterInfo(skip);
      if (cluster.empty()) return false;
      WriteZrvIni(TSqlModeRun::ClusterLines(cluster, "ferian_test", "ferian_pw"), ferian::testing::PgPassword());
      rt.GTDSetup.SqlMode = true;
      db::ConnectSqlServer(rt);
      EXPECT_TRUE(rt.GTDSetup.SqlMode) << Win1251ToUtf8(Log());
    } else {
      // The connection of the declaration program's settings takes SQL
      // Server and PostgreSQL only (it sets their date format): the SQLite
      // database is installed as the run's declaration database directly.
      const std::string file = dir.File("decl.db");
      ferian::testing::MakeSqliteFixture(file, "scriptdocs_sqlite.sql");
      sqlite = db::CreateDbConnection(db::TDbEngine::SQLite);
      db::TDbOpenParams params;
      params.File = file;
      sqlite->Open(params);
      sqliteInfo = std::make_unique<db::TConnectInfo>(rt, sqlite.get(), false);
      sqliteInfo->DBType = db::dbSqlite;
      db::TCheckDatabases dbs;
      dbs.Decl = sqliteInfo.get();
      db::InstallCheckDatabases(rt, dbs);
      rt.GTDSetup.SqlMode = true;
    }
    rt.DocKinds.ReadDcfFile(ferian::testing::SampleZorvelDir() + "Data/ED/5_22_0/linkeddocs.dcf");
    EXPECT_EQ(rt.DocKinds.GetDocKindName("SCH"), "SPECIFICATION");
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
        "row 03011 | K-1 | " + Contract(1) + "\n"
        "row 03012 | S-1 | " + Specification(4) + "\n"
        "row 03011 | K-2 | " + Contract(2) + "\n"
        "row 03011 | K-1 | " + Contract(1) + "\n"
        "row 03011 | K-3 | " + Contract(3) + "\n"
        "row 03012 | S-2 | " + Specification(5) + "\n");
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
  void Close() {
    db::CloseSqlConnections(rt);
    db::RemoveCheckDatabases(rt);
  }
  std::string SumLog() const {
    std::string text;
    ReadWholeFile(rt.UserDir + "Ed2Sum.log", text);
    return text;
  }
};

class ScriptDocSums : public ::testing::TestWithParam<TStore> {};

INSTANTIATE_TEST_SUITE_P(Stores, ScriptDocSums, ::testing::Values(TStore::Cluster, TStore::Sqlite),
                         [](const ::testing::TestParamInfo<TStore>& store) {
                           return store.param == TStore::Cluster ? "OnTheCluster" : "InSqlite";
                         });

TEST_P(ScriptDocSums, SumsAndValuesOverTheStoredDocuments) {
  DocSumsRun run;
  if (!run.Connect(GetParam())) GTEST_SKIP() << "no PostgreSQL test cluster";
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
      // The memo field's values split at blanks too, a text field's only at
      // commas; goods inside the item blocks.
      "  Note(GetFieldByDocs('CONTRACT', 'TERMS'));\r\n"
      "  Note(GetFieldByDocs('CONTRACT', 'ITEM\\GOODS\\NAME'));\r\n"
      "  Note(GetFieldByDocs('CONTRACT', 'ITEM\\GOODS\\CODE'));\r\n"
      // The specifications: their added goods two blocks deep, their amounts
      // in two currencies, and contracts with specifications summed by the
      // second alternative where the first finds nothing.
      "  Note(GetFieldByDocs('SCH', 'ContractSpecification\\AddSpecificationGoods\\GoodsCode'));\r\n"
      "  C := 'CONTRACTDESCRIPTION_CURRENCYCODE';\r\n"
      "  Note(FloatToStr(GetSumByDocs('SPECIFICATION', 'ContractDescription_Amount', C))); Note(C);\r\n"
      "  C := 'ContractDescription_CurrencyCode/EUR';\r\n"
      "  Note(FloatToStr(GetSumByDocs('SPECIFICATION', 'ContractDescription_Amount', C))); Note(C);\r\n"
      "  C := ''; Note(FloatToStr(GetSumByDocs('03011,03012', 'SUMMA;ContractDescription_Amount', C)));\r\n"
      "end.\r\n");
  // The first contract's items take USD and then EUR: its sum is -2, and the
  // second contract's 1.5 leaves the total at -2.
  EXPECT_EQ(run.notes, (std::vector<std::string>{"15.1", "", "-2", "USD", "4.5", "USD", "-2", "USD,EUR", "15.1", "",
                                                 "USD,EUR", "K-1,K-2", "USD,EUR", "FCA,FOB,CIP,DAP",
                                                 "НОУТБУК HP 250,МОНОБЛОК,СМАРТФОН,НОУТБУК"_w,
                                                 "8471300000,8471410000,8517130000", "8471300000,8528520000",
                                                 "-2", "USD,EUR", "1", "EUR", "18.6"}))
      << Win1251ToUtf8(run.Log());
  // The readable documents are fetched once for the run, the unreadable
  // contract by each pass over the contracts; the repeated requests fetched
  // nothing.
  EXPECT_EQ(run.fetched, (std::map<std::string, int>{{Contract(1), 1},
                                                     {Contract(2), 1},
                                                     {Contract(3), 10},
                                                     {Specification(4), 1},
                                                     {Specification(5), 1}}));
  // The log byte for byte: the expected file is its readable form (UTF-8,
  // one line a line).
  std::string readable;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/script/ed2sum_contracts.log", readable));
  std::string expected;
  for (const char c : readable) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(run.SumLog(), Utf8ToWin1251(expected)) << Win1251ToUtf8(run.SumLog());
  // The contract zipped alone is read from its one entry; the one of two
  // entries is refused.
  const std::string log = run.Log();
  EXPECT_NE(log.find("Документ запакован, разархивируем"_w), std::string::npos) << Win1251ToUtf8(log);
  EXPECT_NE(log.find("Загрузка из Ворн XML(ZIP)"_w), std::string::npos);
  EXPECT_NE(log.find("Ошибка обработки запроса: Неверное кол-во файлов в ZIP-блобе (2)"_w), std::string::npos);
  run.Close();
}

// The stored documents opened by a script: found by kind in the document
// list and typed by the kit's kinds, their fields of the table of documents,
// the contract in the customs archive, the goods the S-1 appendix adds; no
// electronic document is under check, so the check's own ArchDoc is false.
TEST_P(ScriptDocSums, DocumentsOfTheDatabaseOpenedByAScript) {
  DocSumsRun run;
  if (!run.Connect(GetParam())) GTEST_SKIP() << "no PostgreSQL test cluster";
  run.RunUser(
      "var D: TVornDoc;\r\n"
      "begin\r\n"
      "  if FindDoc('CONTRACT') then Note('contract');\r\n"
      "  if FindDoc('03012') then Note('specification');\r\n"
      "  if not FindDoc('INVOICE') then Note('no invoice');\r\n"
      "  if isCheckEDDoc('SCH') then Note('checked');\r\n"
      "  if not ArchDoc then Note('none under check');\r\n"
      "  if OpenDoc('CONTRACT', D) then begin\r\n"
      "    Note(D.DocType); Note(D.GUID); if D.ArchDoc then Note('archived');\r\n"
      "    Note(D.GetDocsTableField('DocKey')); Note(D.GetField('TERMS'));\r\n"
      "    Note(FloatToStr(D.GetSum('ITEM', 'S'))); Note(IntToStr(D.BlocksCount('ITEM')));\r\n"
      "    Note(IntToStr(D.BlocksCount('ITEM\\1\\GOODS'))); Note(IntToStr(D.BlocksCount('ITEM\\2\\GOODS')));\r\n"
      "    D.CloseDoc;\r\n"
      "  end;\r\n"
      "  if OpenDoc('SCH', D) then begin\r\n"
      "    Note(D.DocType); if not D.ArchDoc then Note('not archived');\r\n"
      "    Note(D.GetField('ContractSpecification\\1\\AddSpecificationGoods\\2\\GoodsCode'));\r\n"
      "    D.CloseDoc;\r\n"
      "  end;\r\n"
      "end.\r\n");
  EXPECT_EQ(run.notes, (std::vector<std::string>{"contract", "specification", "no invoice", "checked",
                                                 "none under check", "CONTRACT", Stored(1), "archived", "K-1",
                                                 "FCA FOB;CIP", "7", "2", "2", "1", "SPECIFICATION", "not archived",
                                                 "8528520000"}))
      << Win1251ToUtf8(run.Log());
  run.Close();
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

// The values a condition gives are separated by commas alone: "USD,EUR"
// takes the items of both currencies (two values: the total is marked -2),
// "USD;EUR" is one value, which no item's currency equals.
TEST(ScriptDocSumsInSqlite, GivenConditionValuesSeparatedByCommas) {
  struct TCase {
    const char* condition;
    const char* sum;
    const char* values;
  };
  const TCase cases[] = {
      {"CUR/USD,EUR", "-2", "USD,EUR"},
      {"CUR/USD;EUR", "0", ""},
  };
  DocSumsRun run;
  ASSERT_TRUE(run.Connect(TStore::Sqlite));
  std::string script = "var C: Variant;\r\nbegin\r\n";
  std::vector<std::string> expected;
  for (const TCase& c : cases) {
    script += std::string("  C := '") + c.condition +
              "'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'ITEM\\S', C))); Note(C);\r\n";
    expected.insert(expected.end(), {c.sum, c.values});
  }
  run.RunUser(script + "end.\r\n");
  EXPECT_EQ(run.notes, expected) << Win1251ToUtf8(run.Log());
  run.Close();
}

// The run's other document (a document found through the document list) is
// the one a finding of SetError names while it is open: freeing it with Free
// ends it as CloseDoc does, and closing any document a script opened ends it.
TEST(ScriptDocSumsInSqlite, OtherDocumentOfSetError) {
  struct TCase {
    const char* what;
    const char* body;
    std::string ed2Id;
  };
  const TCase cases[] = {
      {"open", "if OpenDoc('CONTRACT', D) then Note('opened');", Stored(1)},
      {"freed with Free", "if OpenDoc('CONTRACT', D) then begin Note('opened'); D.Free; end;", ""},
      {"another one closed",
       "if OpenDoc('CONTRACT', D) then if OpenDoc('SCH', E) then begin Note('opened'); D.CloseDoc; end;", ""},
  };
  DocSumsRun run;
  ASSERT_TRUE(run.Connect(TStore::Sqlite));
  for (const TCase& c : cases) {
    run.notes.clear();
    run.gtd->Errors.ClearDocErrors();
    run.RunUser(std::string("var D, E: TVornDoc;\r\nbegin\r\n  ") + c.body +
                "\r\n  SetError('G071', 'text', '', 1);\r\n  Note('done');\r\nend.\r\n");
    EXPECT_EQ(run.notes, (std::vector<std::string>{"opened", "done"})) << c.what << Win1251ToUtf8(run.Log());
    const auto& findings = run.gtd->Errors.DocErrors();
    ASSERT_EQ(findings.size(), 1u) << c.what;
    EXPECT_EQ(findings[0]->Ed2Id, c.ed2Id) << c.what;
  }
  run.Close();
}

}  // namespace
}  // namespace ferian::script
