// The units of data sets and of tables and queries: registrations, and
// scripts that query the declaration database on a SQLite file and on the
// PostgreSQL test cluster, bind parameters as values, write rows, search
// tables in their index order, and walk kit references.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbconnection.h"
#include "core/files/inifile.h"
#include "db/connect/vorndm.h"
#include "script/bindings/dbcontrols.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "tests/support/db_fixture.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/kit_table.h"
#include "tests/support/sqlmode_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::script::bindings {
namespace {

// There is no field for indexed properties. The figures of both units add up without them: 36 + 11
// + 66 = 113 and 30 + 16 + 61 = 107.
struct TCounts {
  std::size_t members;
  int procs, funcs, props;
  std::size_t constants;
};

TCounts CountsOf(const TBindingUnit& unit) {
  // Reading a form that never came up creates it with the value 0, so a missing kind shows as a
  // count of zero.
  std::map<TBindingForm, int> forms;
  for (const TBinding& b : unit.Members) ++forms[b.Form];
  return {unit.Members.size(), forms[TBindingForm::Proc], forms[TBindingForm::Func], forms[TBindingForm::Property],
          unit.Constants.size()};
}

// The search compares exact spelling and gives the first place, or -1 when the name is absent. The
// tests add 1 to a place to show that one member comes directly before another.
int IndexOfName(const TBindingUnit& unit, const std::string& name) {
  for (std::size_t i = 0; i < unit.Members.size(); ++i)
    if (unit.Members[i].Name == name) return static_cast<int>(i);
  return -1;
}

TEST(DbUnits, RegisterTheirMembersConstantsAndClassesInOrder) {
  TScriptEngine engine;
  const TBindingUnit db = DbUnit(engine);
  const TCounts c = CountsOf(db);
  EXPECT_EQ(c.members, 113U);
  EXPECT_EQ(c.procs, 36);
  EXPECT_EQ(c.funcs, 11);
  EXPECT_EQ(c.props, 66);
  EXPECT_EQ(c.constants, 22U);
  EXPECT_EQ(db.Members.front().Name, "TDATABASE.CLOSE");
  EXPECT_EQ(IndexOfName(db, "TDATASET.APPEND"), 18);
  EXPECT_EQ(IndexOfName(db, "TDATASET.APPENDRECORD"), 19);
  // Neighbours are checked rather than fixed numbers, so members added earlier in the unit don't
  // disturb this line.
  EXPECT_EQ(IndexOfName(db, "TDBDATASET.DATABASE") + 1, IndexOfName(db, "TDATASOURCE.EDIT"));
  EXPECT_EQ(db.Members.back().Name, "TFIELD.OLDVALUE");
  EXPECT_EQ(db.Constants.front().first, "ftUnknown");
  EXPECT_EQ(db.Constants.back().first, "ftTypedBinary");

  // Both units are only built at this point. The lookups in the engine's tables come after
  // StartBindingUnits below, which registers what the units list.
  const TBindingUnit tab = DbTableUnit(engine);
  const TCounts t = CountsOf(tab);
  EXPECT_EQ(t.members, 107U);
  EXPECT_EQ(t.procs, 30);
  EXPECT_EQ(t.funcs, 16);
  EXPECT_EQ(t.props, 61);
  EXPECT_EQ(t.constants, 32U);
  EXPECT_EQ(tab.Members.front().Name, "TQUERY.EXECSQL");
  EXPECT_EQ(IndexOfName(tab, "TTABLE.CREATE"), 19);
  EXPECT_EQ(IndexOfName(tab, "TTABLE.BATCHMOVE"), 20);
  EXPECT_EQ(IndexOfName(tab, "TUPDATESQL.DELETESQL") + 1, IndexOfName(tab, "TTABLE.FINDKEY"));
  EXPECT_EQ(IndexOfName(tab, "TTABLE.SETRANGE") + 1, IndexOfName(tab, "TBATCHMOVE.EXECUTE"));
  EXPECT_EQ(tab.Members.back().Name, "TPARAMS.PARAMBYNAME");
  EXPECT_EQ(tab.Constants.front().first, "upWhereAll");
  EXPECT_EQ(tab.Constants.back().first, "ptResult");

  // The units start in their place, between the controls and the dialogs.
  std::vector<std::string> names;
  for (const TBindingUnit& unit : BindingUnits(engine)) names.push_back(unit.Name);
  // The place is an offset into the list of unit names; a name that isn't there gives the size of
  // the list, which lies after each real place.
  const auto at = [&names](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("h_contr"), at("h_db"));
  EXPECT_LT(at("h_db"), at("h_dbtab"));
  EXPECT_LT(at("h_dbtab"), at("h_dlg"));

  StartBindingUnits(engine);
  // The batch modes come twice with one value; a query is a BDE data set.
  EXPECT_EQ(engine.Constants.Find("BATCOPY")->Value.AsInteger(), 4);
  EXPECT_EQ(engine.Constants.Find("TTASCII")->Value.Type(), varByte);
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TQuery"), engine.Classes.Find("TDataSet")));
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TCurrencyField"), engine.Classes.Find("TField")));
  // TTable has no FIELDBYNAME of its own, so the search climbs to its ancestors and ends at the
  // entry of TDATASET.
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TTable"), "FIELDBYNAME"),
            engine.Functions.IndexOf("TDATASET.FIELDBYNAME"));
  // PARAMS of a query is a function: no setter of either kind.
  EXPECT_EQ(engine.Functions.Find("TQUERY.PARAMS_SET"), nullptr);
  EXPECT_EQ(engine.Functions.Find("TQUERY.PARAMS_VET"), nullptr);
}

TEST(DbUnits, ParametersAreFoundOutsideQuotesAndComments) {
  // The quoted ':no', the bracketed [a:b], the cast x::int and both comments hold colons that
  // aren't parameters. The three real ones remain, in their own spelling, and a name used twice is
  // listed twice. Texts holds the pieces around them, so it has one more entry than Names: 4 for
  // 3.
  const TParamSqlPieces p =
      SplitParamSql("SELECT ':no', [a:b], x::int -- :c\n FROM t WHERE a=:first AND b=:Second /* :d */ OR c=:first");
  EXPECT_EQ(p.Names, (std::vector<std::string>{"first", "Second", "first"}));
  ASSERT_EQ(p.Texts.size(), 4U);
  EXPECT_EQ(p.Texts[0], "SELECT ':no', [a:b], x::int -- :c\n FROM t WHERE a=");
}

// The parameter of the suite: a test that takes it runs once on a SQLite file and once on a
// scratch PostgreSQL database, with the same expected texts.
enum class TBackend { Sqlite, Postgres };

// The constructor makes the engine and the form but no database. A test begins with NEED_DATABASE,
// which makes one or skips the test.
class DbScripts : public ::testing::TestWithParam<TBackend> {
 protected:
  DbScripts() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    form = &ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
    form->SetName("Form1");
  }
  // The form goes first, so its data sets are gone before the connections they read through. The
  // connections are dropped here by hand because rt is destroyed after scratch, and they would
  // otherwise still be there when the scratch database goes.
  ~DbScripts() override {
    if (form) ScriptApplication(engine).FreeComponent(*form);
    rt.DropService<db::TSqlConnections>();
  }

  // The declaration database with the table goods; false (and the reason)
  // when the backend is not there.
  bool MakeDatabase(std::string& skip) {
    auto info = std::make_unique<db::TConnectInfo>(rt, nullptr, false);
    // The third row has NULL in price, day and ok, which gives the tests their empty texts, IsNull
    // and records that a filter on price leaves out.
    const std::vector<std::string> rows = {
        "CREATE TABLE goods (id INTEGER, name VARCHAR(40), price DOUBLE PRECISION, day DATE, ok BOOLEAN)",
        "INSERT INTO goods VALUES (1, 'alpha', 2.5, '2024-02-01', TRUE)",
        "INSERT INTO goods VALUES (2, 'beta', 10, '2024-03-15', FALSE)",
        "INSERT INTO goods VALUES (3, 'gamma', NULL, NULL, NULL)"};
    if (GetParam() == TBackend::Sqlite) {
      info->DBType = db::dbSqlite;
      info->DBFile = dir.File("decl.db");
      // The file is made and filled over a connection of its own, closed before the scripts open
      // theirs. CreateFile is needed because the temporary folder has no such file yet.
      auto c = db::CreateDbConnection(db::TDbEngine::SQLite);
      db::TDbOpenParams p;
      p.Engine = db::TDbEngine::SQLite;
      p.File = info->DBFile;
      p.CreateFile = true;
      c->Open(p);
      for (const std::string& sql : rows) c->Execute(sql);
      c->Close();
      name = "decl";
    } else {
      // With no cluster at hand the function returns false, and the test is skipped with the
      // reason in skip rather than failed.
      const std::string cluster = ferian::testing::PgClusterInfo(skip);
      if (cluster.empty()) return false;
      scratch = std::make_unique<ferian::testing::TScratchPgDatabase>(cluster);
      if (scratch->Name().empty()) {
        skip = "no scratch database";
        return false;
      }
      for (const std::string& sql : rows) scratch->Execute(sql);
      info->DBType = db::dbPgSql;
      info->ServerName = ferian::testing::PgInfoValue(cluster, "host") + "," + ferian::testing::PgInfoValue(cluster, "port");
      info->DBName = scratch->Name();
      // A fixed login opens without asking anybody. The test of a login that asks changes this one
      // setting.
      info->LoginType = db::loginFix;
      info->UserName = "ferian_trust";
      name = scratch->Name();
    }
    // The connection info is handed over once it is filled in. The runtime's service owns it from
    // here, and a test that wants to change it has to fetch it from there.
    rt.Service<db::TSqlConnections>().DeclConnection = std::move(info);
    return true;
  }

  // Unlike the Run of the class and control tests, this one frees its script component, so the
  // form doesn't grow from run to run. When the script throws, that line isn't reached and the
  // component stays until the form is freed.
  Variant Run(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    form->FreeComponent(comp);
    return value;
  }

  // The rows of goods as the script reads them.
  std::string Rows(const std::string& where = {}) {
    return Run({"var Q: TQuery; L: TStringList; Sq: TStrings; F: TField; I: Integer; S: String;", "begin",
                "  Q := TQuery.Create(Self);", "  Sq := Q.SQL;",
                "  Sq.Text := 'SELECT id, name, price, day, ok FROM goods " + where + " ORDER BY id';", "  Q.Open;",
                "  L := TStringList.Create;", "  Q.GetFieldNames(L);", "  S := '';", "  while not Q.EOF do begin",
                "    for I := 0 to L.Count - 1 do begin", "      F := Q.FieldByName(L.Strings[I]);",
                "      S := S + F.AsString + '|';", "    end;", "    S := S + ';';", "    Q.Next;", "  end;",
                "  Q.Free;", "  L.Free;", "  Result := S;", "end."})
        .AsString();
  }

  // A table of the form over the database (as a form file names it).
  TScriptTable& SqlTable() {
    auto& t = form->Insert(std::make_unique<TScriptTable>(engine, *engine.Classes.Find("TTable")));
    t.SetName("T1");
    t.DatabaseName = name;
    return t;
  }

  // Declared first and so destroyed last: the folder with the SQLite file is removed after the
  // engine and the runtime are gone.
  ferian::testing::TempDir dir;
  TRuntime rt;
  TScriptEngine engine;
  TScriptForm* form = nullptr;
  std::unique_ptr<ferian::testing::TScratchPgDatabase> scratch;
  // What a table gives as its DatabaseName: "decl" for the SQLite file decl.db, the name of the
  // scratch database on PostgreSQL.
  std::string name;
};

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body; in a helper it would leave just the helper. The do-while makes it one statement
// that takes a semicolon.
#define NEED_DATABASE()                            \
  do {                                             \
    std::string skip;                              \
    if (!MakeDatabase(skip)) GTEST_SKIP() << skip; \
  } while (0)

TEST_P(DbScripts, AQueryGivesTheSameRowsFieldTypesAndTextsOnEveryDatabase) {
  NEED_DATABASE();
  // Both databases must give the same text, dates as day.month.year and booleans as True or False,
  // though they store these types differently.
  EXPECT_EQ(Rows(), "1|alpha|2.5|01.02.2024|True|;2|beta|10|15.03.2024|False|;3|gamma||||;");
  // The field classes of the columns, and typed values under strict "=".
  const Variant v = Run({"var Q: TQuery; Sq: TStrings; F: TField; S: String;", "begin", "  Q := TQuery.Create(Self);",
                         "  Q.Name := 'Q1';", "  Sq := Q.SQL;",
                         "  Sq.Add('SELECT id, name, price, day, ok FROM goods ORDER BY id');", "  Q.Open;", "  S := '';",
                         "  if Q.RecordCount = 3 then S := S + 'count ';", "  F := Q.FieldByName('id');",
                         "  if F.AsInteger = 1 then S := S + 'int ';", "  F := Q.FieldByName('price');",
                         "  if F.AsFloat = 2.5 then S := S + 'float ';",
                         "  if F.AsCurrency = 2.5 then S := S + 'currency ';", "  F := Q.FieldByName('ok');",
                         "  if F.Value = True then S := S + 'bool ';", "  F := Q.FieldByName('name');",
                         "  if F.Value = 'alpha' then S := S + 'text ';",
                         "  if Q.State <> 1 then S := S + 'state-not-integer ';", "  Q.Last;",
                         "  F := Q.FieldByName('price');", "  if F.IsNull then S := S + 'null ';",
                         "  if Q.EOF then S := S + 'eof ';", "  Result := S;", "end."});
  EXPECT_EQ(v.AsString(), "count int float bool text state-not-integer null eof ");
  // The script made Q1 with the form as owner and didn't free it, so it is still open here and can
  // be examined from C++.
  auto* q = dynamic_cast<TScriptQuery*>(form->FindComponent("Q1"));
  ASSERT_NE(q, nullptr);
  std::vector<std::string> classes;
  for (int i = 0; i < q->FieldCount(); ++i) classes.push_back(q->Field(i).Class().Name);
  EXPECT_EQ(classes, (std::vector<std::string>{"TIntegerField", "TStringField", "TFloatField", "TDateField",
                                               "TBooleanField"}));
  // The script left the query on its last row, where price and day are NULL; the types are read on
  // the first row, where both have values.
  q->First();
  EXPECT_EQ(q->FieldByName("price").Value().Type(), varDouble);
  EXPECT_EQ(q->FieldByName("day").Value().Type(), varDate);
  // Several key fields with an array of values.
  Variant key = Variant::Array(0, 1);
  key.StoreElement(0, Variant::Int(3));
  key.StoreElement(1, Variant::Str("gamma"));
  EXPECT_TRUE(q->Locate("id;name", key));
  EXPECT_EQ(q->FieldByName("id").Text(), "3");
  EXPECT_EQ(q->Lookup("name", Variant::Str("beta"), "id").AsInteger(), 2);
  // A filtered data set finds only the records its filter lets through.
  q->SetFilter("[id] <> 2");
  q->SetFiltered(true);
  EXPECT_FALSE(q->Locate("name", Variant::Str("beta")));
  EXPECT_TRUE(q->Locate("name", Variant::Str("gamma")));
  EXPECT_EQ(q->FieldByName("id").Text(), "3");
  q->SetFiltered(false);
  // A lookup that finds no record gives Null instead of ending in an error.
  EXPECT_TRUE(q->Lookup("name", Variant::Str("none"), "id").IsNull());
}

TEST_P(DbScripts, AParameterHoldingQuotesAndSqlStaysAValue) {
  NEED_DATABASE();
  // The first parameter is set by name and the second by its place, counted from 0. No name equals
  // the quoted text, so just the record with id 2 comes back: "1 2". Pasted into the SQL, the text
  // would have made the condition true for all three rows.
  const Variant v = Run({"var Q: TQuery; Sq: TStrings; P: TParam; F: TField;", "begin", "  Q := TQuery.Create(Self);",
                         "  Sq := Q.SQL;", "  Sq.Text := 'SELECT id FROM goods WHERE name = :n OR id = :id';",
                         "  P := Q.ParamByName('n');", "  P.AsString := \"x' OR '1'='1\";", "  P := Q.Params(1);",
                         "  P.AsInteger := 2;", "  Q.Open;", "  F := Q.FieldByName('id');",
                         "  Result := IntToStr(Q.RecordCount) + ' ' + F.AsString;", "end."});
  EXPECT_EQ(v.AsString(), "1 2");
  // EXECSQL with parameters inserts exactly its row, the text as it was given.
  const Variant affected = Run(
      {"var Q: TQuery; Sq: TStrings; P: TParam;", "begin", "  Q := TQuery.Create(Self);", "  Sq := Q.SQL;",
       "  Sq.Text := 'INSERT INTO goods (id, name, price, day) VALUES (:id, :name, :price, :day)';",
       "  P := Q.ParamByName('id');", "  P.AsInteger := 4;", "  P := Q.ParamByName('name');",
       "  P.AsString := \"z'); DELETE FROM goods; --\";", "  P := Q.ParamByName('price');", "  P.AsFloat := 7.25;",
       "  P := Q.ParamByName('day');", "  P.AsDate := EncodeDate(2025, 12, 31);", "  Q.ExecSQL;",
       "  Result := Q.RowsAffected;", "end."});
  EXPECT_EQ(affected.AsInteger(), 1);
  EXPECT_EQ(Rows(), "1|alpha|2.5|01.02.2024|True|;2|beta|10|15.03.2024|False|;3|gamma||||;4|z'); DELETE FROM goods; "
                    "--|7.25|31.12.2025||;");
}

TEST_P(DbScripts, DataSetEdgeCases) {
  NEED_DATABASE();
  // LOCATE's third argument changes nothing; APPENDRECORD passes exactly its
  // values; a TParams collection counts without brackets.
  const Variant v = Run({"var Q: TQuery; Sq: TStrings; P: TParams; F: TField; S: String;", "begin",
                         "  Q := TQuery.Create(Self);", "  Sq := Q.SQL;",
                         "  Sq.Text := 'SELECT id, name, price FROM goods ORDER BY id';", "  Q.Open;", "  S := '';",
                         "  F := Q.FieldByName('id');", "  if Q.Locate('name', 'beta', 0) then S := S + F.AsString;",
                         "  Q.First;", "  if Q.Locate('name', 'beta', 'any') then S := S + F.AsString;",
                         "  if not Q.Locate('name', 'BETA', 1) then S := S + '-';",
                         "  S := S + Q.Lookup('id', 2, 'name');", "  Q.AppendRecord([7, 'seven']);",
                         "  S := S + ' ' + F.AsString;", "  F := Q.FieldByName('name');", "  S := S + F.AsString;",
                         "  F := Q.FieldByName('price');", "  if F.IsNull then S := S + ' null';",
                         "  S := S + ' ' + IntToStr(Q.RecordCount);", "  P := TParams.Create;",
                         "  P.CreateParam(ftInteger, 'a', ptInput);", "  P.CreateParam(ftString, 'b', ptInput);",
                         "  if P.Count = 2 then S := S + ' two';", "  P.Free;", "  Result := S;", "end."});
  EXPECT_EQ(v.AsString(), "22-beta 7seven null 4 two");
  // Assigning to the function PARAMS does not compile.
  EXPECT_ANY_THROW(Run({"var Q: TQuery;", "begin", "  Q := TQuery.Create(Self);", "  Q.Params(0) := nil;", "end."}));
}

TEST_P(DbScripts, FilterBookmarksEditsAndCachedUpdatesThroughAnUpdateObject) {
  NEED_DATABASE();
  // Only alpha passes the filter: beta is excluded by name and gamma has no price, so Next reaches
  // the end. With the filter off, Next goes to beta and the bookmark brings the query back there
  // after Last. :OLD_id in the update statement takes the id the record had before the edit.
  const Variant v = Run(
      {"var Q: TQuery; U: TUpdateSQL; Sq: TStrings; F: TField; B: String; S: String;", "begin",
       "  Q := TQuery.Create(Self);", "  Sq := Q.SQL;", "  Sq.Text := 'SELECT id, name, price FROM goods ORDER BY id';",
       "  Q.Open;", "  S := '';", "  F := Q.FieldByName('name');", "  Q.Filter := \"([price] > 2) and ([name] <> 'beta')\";",
       "  Q.Filtered := True;", "  S := S + F.AsString;", "  Q.Next;", "  if Q.EOF then S := S + ' one';",
       "  Q.Filtered := False;", "  Q.Next;", "  B := Q.Bookmark;", "  Q.Last;", "  Q.Bookmark := B;",
       "  S := S + ' ' + F.AsString;", "  U := TUpdateSQL.Create(Self);", "  U.DataSet := Q;", "  Sq := U.ModifySQL;",
       "  Sq.Text := 'UPDATE goods SET name = :name WHERE id = :OLD_id';", "  Q.UpdateObject := U;",
       "  Q.CachedUpdates := True;", "  Q.Edit;", "  F.AsString := 'BETA';", "  Q.Post;",
       "  if Q.UpdatesPending then S := S + ' pending';", "  Q.ApplyUpdates;", "  Q.CommitUpdates;",
       "  if not Q.UpdatesPending then S := S + ' applied';", "  Result := S;", "end."});
  EXPECT_EQ(v.AsString(), "alpha one beta pending applied");
  // Read through a new query, so this shows the database itself and not the rows the first query
  // held.
  EXPECT_EQ(Rows("WHERE id = 2"), "2|BETA|10|15.03.2024|False|;");
  // A filter that does not compile is a run error once filtering is on.
  EXPECT_THROW(Run({"var Q: TQuery; Sq: TStrings;", "begin", "  Q := TQuery.Create(Self);", "  Sq := Q.SQL;",
                    "  Sq.Text := 'SELECT id FROM goods';", "  Q.Open;", "  Q.Filter := '[nosuch] = 1';",
                    "  Q.Filtered := True;", "end."}),
               EScriptRunError);
}

TEST_P(DbScripts, SqlTablesByASafeNameOnly) {
  NEED_DATABASE();
  SqlTable();
  // Sorted by name, the table opens on alpha, and FindKey moves to beta, id 2. The edit changes
  // the price there and the insert adds a record with two fields filled, the other three staying
  // NULL.
  const Variant v = Run({"var F: TField; S: String;", "begin", "  T1.TableName := 'goods';",
                         "  T1.IndexFieldNames := 'name';", "  T1.Open;", "  F := T1.FieldByName('name');",
                         "  S := F.AsString;", "  F := T1.FieldByName('id');",
                         "  if T1.FindKey(['beta']) then S := S + ' ' + F.AsString;", "  T1.Edit;",
                         "  F := T1.FieldByName('price');", "  F.AsFloat := 11.5;", "  T1.Post;", "  T1.Insert;",
                         "  F := T1.FieldByName('id');", "  F.AsInteger := 9;", "  F := T1.FieldByName('name');",
                         "  F.AsString := 'nine';", "  T1.Post;", "  T1.Close;", "  Result := S;", "end."});
  EXPECT_EQ(v.AsString(), "alpha 2");
  EXPECT_EQ(Rows("WHERE id IN (2, 9)"), "2|beta|11.5|15.03.2024|False|;9|nine||||;");
  // Texts in the script's quotes: a single quote inside double ones.
  for (const char* bad : {"'goods]; DELETE FROM goods; --'", "'go\"ods'", "'[goods]'", "\"goods'\""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Run({"begin", std::string("  T1.TableName := ") + bad + ";", "  T1.Open;", "end."}), EScriptRunError);
  }
  EXPECT_EQ(Rows("WHERE id = 1"), "1|alpha|2.5|01.02.2024|True|;");
}

// The last argument names the two runs, so a report shows Sqlite or Postgres instead of a number.
INSTANTIATE_TEST_SUITE_P(Backends, DbScripts, ::testing::Values(TBackend::Sqlite, TBackend::Postgres),
                         [](const auto& backend) { return backend.param == TBackend::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// Tables over references of the kit (written from the kit's sources).
class DbKitTables : public ::testing::Test {
 protected:
  // The references are written as DBF files into the temporary folder, so tests that change them
  // leave the sources alone. EXPECT is used because ASSERT returns from its function, which a
  // constructor doesn't allow.
  DbKitTables() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    form = &ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
    form->SetName("Form1");
    for (const char* name : {"Valuta", "Currency"}) {
      const std::string file = dir.File(std::string(name) + ".dbf");
      EXPECT_TRUE(ferian::testing::TKitTable::FromFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/" + name +
                                                       ".dbf.txt")
                      .WriteDbf(file));
    }
    valuta = &form->Insert(std::make_unique<TScriptTable>(engine, *engine.Classes.Find("TTable")));
    valuta->SetName("V1");
    // The table is named by the full path of its file and gets no DatabaseName; SqlTable above
    // does the reverse.
    valuta->TableName = dir.File("Valuta.dbf");
    currency = &form->Insert(std::make_unique<TScriptTable>(engine, *engine.Classes.Find("TTable")));
    currency->SetName("C1");
    currency->TableName = dir.File("Currency.dbf");
    form->Insert(std::make_unique<TScriptDataSource>(engine, *engine.Classes.Find("TDataSource"))).SetName("DS1");
  }
  // The form is freed while the fixture's members are still whole, so the tables are gone before
  // the engine, the runtime and the folder with their files.
  ~DbKitTables() override { ScriptApplication(engine).FreeComponent(*form); }
  // The script component is freed after a run that ends normally. The tables belong to the form,
  // so their settings and their open state carry over from one run to the next.
  Variant Run(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    form->FreeComponent(comp);
    return value;
  }

  ferian::testing::TempDir dir;
  TRuntime rt;
  TScriptEngine engine;
  TScriptForm* form = nullptr;
  TScriptTable* valuta = nullptr;
  TScriptTable* currency = nullptr;
};

TEST_F(DbKitTables, IndexOrderKeysAndRanges) {
  // A full key finds one rate (EUR on 14 January, 91.487), a part of the key the first record that
  // has it (USD). The range from 14 to 16 January holds 3 records and has to be cancelled before
  // CNY can be found. After SetKey, assigning to B fills the key and not the record, and GotoKey
  // then searches for it.
  const Variant v = Run(
      {"var B, R: TField; S: String; N: Integer;", "begin", "  V1.IndexFieldNames := 'BUK;DATA';", "  V1.Open;",
       "  B := V1.FieldByName('BUK');", "  R := V1.FieldByName('OKURS');", "  S := B.AsString;",
       "  if V1.FindKey(['EUR', EncodeDate(2026, 1, 14)]) then S := S + ' ' + R.AsString;",
       "  if V1.FindKey('USD') then S := S + ' ' + R.AsString;",
       "  if not V1.FindKey(['XXX']) then S := S + ' none';",
       "  V1.FindNearest(['EUR', EncodeDate(2026, 1, 15)]);", "  S := S + ' ' + R.AsString;",
       "  V1.SetRange(['EUR', EncodeDate(2026, 1, 14)], ['EUR', EncodeDate(2026, 1, 16)]);", "  N := 0;",
       "  while not V1.EOF do begin", "    N := N + 1;", "    V1.Next;", "  end;", "  S := S + ' ' + IntToStr(N);",
       "  V1.CancelRange;", "  V1.SetKey;", "  B.AsString := 'CNY';", "  if V1.GotoKey then S := S + ' ' + R.AsString;",
       "  Result := S;", "end."});
  EXPECT_EQ(v.AsString(), "BYN 91.487 78.902 none 91.302 3 10.915");
  // GotoKey has ended the state that SetKey began, so the table browses again and the key typed
  // into B isn't left as an edit.
  EXPECT_EQ(valuta->State(), dsBrowse);
}

TEST_F(DbKitTables, ADetailFollowsItsMaster) {
  // MasterFields ties VNM of the currencies to BUK, the first field of the detail's index. Moving
  // the master with Locate is enough: V1 then holds that currency's records alone and stands on
  // the first, with no call on V1 itself.
  const Variant v = Run({"var B: TField; S: String; N: Integer;", "begin", "  DS1.DataSet := C1;", "  C1.Open;",
                         "  V1.IndexFieldNames := 'BUK;DATA';", "  V1.MasterSource := DS1;",
                         "  V1.MasterFields := 'VNM';", "  V1.Open;", "  B := V1.FieldByName('BUK');", "  S := '';",
                         "  if C1.Locate('VNM', 'EUR', 0) then begin", "    N := 0;",
                         "    while not V1.EOF do begin", "      if B.AsString = 'EUR' then N := N + 1;",
                         "      V1.Next;", "    end;", "    S := IntToStr(N);", "  end;",
                         "  if C1.Locate('VNM', 'CNY', 0) then S := S + ' ' + B.AsString;", "  Result := S;", "end."});
  // The text begins with the number of EUR records, which must not be 0; otherwise an empty detail
  // would agree with the count below.
  EXPECT_EQ(v.AsString().substr(0, 1) != "0", true);
  const std::string text = v.AsString();
  ASSERT_NE(text.find(' '), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find(' ')), " CNY");
  int eur = 0;
  currency->Locate("VNM", Variant::Str("EUR"));
  // The same walk from C++ checks that no other currency comes through and counts the records
  // again, to compare with the number the script found.
  for (valuta->First(); !valuta->Eof(); valuta->Next()) {
    EXPECT_EQ(valuta->FieldByName("BUK").Text(), "EUR");
    ++eur;
  }
  EXPECT_EQ(std::to_string(eur), text.substr(0, text.find(' ')));
}

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// Here too the forms add up to the whole: 9 + 11 + 263 + 5 = 288.
TEST(DbControlUnit, RegistersItsMembersAndConstantsInOrder) {
  TScriptEngine engine;
  const TBindingUnit unit = DbControlUnit(engine);
  std::map<TBindingForm, int> forms;
  for (const TBinding& b : unit.Members) ++forms[b.Form];
  EXPECT_EQ(unit.Members.size(), 288U);
  EXPECT_EQ(forms[TBindingForm::Proc], 9);
  EXPECT_EQ(forms[TBindingForm::Func], 11);
  EXPECT_EQ(forms[TBindingForm::Property], 263);
  EXPECT_EQ(forms[TBindingForm::IndexedProperty], 5);
  EXPECT_EQ(unit.Members.front().Name, "TDBEDIT.CREATE");
  // Places 25 and 26 fix the border between two classes: TDBEDIT takes the first 26 places, from 0
  // to 25, and TDBTEXT begins right after.
  EXPECT_EQ(unit.Members[25].Name, "TDBEDIT.FIELD");
  EXPECT_EQ(unit.Members[26].Name, "TDBTEXT.CREATE");
  EXPECT_EQ(unit.Members[283].Name, "TDBLISTBOX.ITEMS");
  EXPECT_EQ(unit.Members.back().Name, "TDBNAVIGATOR.HINTS");
  ASSERT_EQ(unit.Constants.size(), 10U);
  EXPECT_EQ(unit.Constants.front().first, "nbFirst");
  EXPECT_EQ(unit.Constants.back().first, "nbRefresh");
  StartBindingUnits(engine);
  // The data-aware edit's own COLOR comes before the windowed control's.
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TDBEdit"), "COLOR"), engine.Functions.IndexOf("TDBEDIT.COLOR"));
  EXPECT_EQ(engine.Functions.Find("TDBLOOKUPCOMBOBOX.TEXT_SET"), nullptr);
}

TEST_F(DbKitTables, DataAwareControlsFollowTheirDataSet) {
  // The controls get the form as parent as well as owner, and the reference stays good after the
  // form has taken the object.
  auto control = [this](const char* cls, const char* name) -> TDbControl& {
    auto& c = form->Insert(std::make_unique<TDbControl>(engine, *engine.Classes.Find(cls)));
    c.SetName(name);
    c.SetParent(form);
    return c;
  };
  TDbControl& edit = control("TDBEdit", "E1");
  control("TDBNavigator", "N1");
  TDbControl& combo = control("TDBLookupComboBox", "L1");
  // E1 shows VNM of the current record and follows when the navigator moves on. W is another
  // variable for the same control, so it sees the colour set through E1. An empty PasswordChar
  // reads back as an empty text, hence " * []". L1 looks up the key EUR in VNM and shows CODE of
  // that record, 978.
  const Variant v = Run(
      {"var S: String; W: TWinControl;", "begin", "  DS1.DataSet := C1;", "  C1.IndexFieldNames := 'VNM';", "  C1.Open;",
       "  E1.DataSource := DS1;", "  E1.DataField := 'VNM';", "  N1.DataSource := DS1;", "  S := E1.Text;",
       "  N1.BtnClick(nbNext);", "  S := S + ' ' + E1.Text;", "  E1.Color := clNavy;",
       "  W := E1;", "  if W.Color = clNavy then S := S + ' navy';", "  E1.PasswordChar := '*';",
       "  S := S + ' ' + E1.PasswordChar;", "  E1.PasswordChar := '';", "  S := S + ' [' + E1.PasswordChar + ']';",
       "  L1.ListSource := DS1;", "  L1.KeyField := 'VNM';", "  L1.ListField := 'CODE';", "  L1.KeyValue := 'EUR';",
       "  S := S + ' ' + L1.Text;", "  Result := S;", "end."});
  const std::string text = v.AsString();
  EXPECT_NE(text.find(" navy"), std::string::npos) << text;
  EXPECT_NE(text.find(" * []"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.rfind(' ') + 1), "978") << text;
  // The length is checked first because substr throws when its start lies past the end. The two
  // currency codes stand at 0 and 4, three letters each with a space between.
  ASSERT_GE(text.size(), 7U);
  EXPECT_NE(text.substr(0, 3), text.substr(4, 3)) << "the navigator's Next moves the edit: " << text;
  // The key stays the text the script gave, although the code shown for it is made of digits.
  EXPECT_EQ(combo.KeyValue().Type(), varString);
  // What a person types goes to the field; the navigator's Post keeps it.
  edit.SetFieldText("ZZZ");
  Run({"begin", "  N1.BtnClick(nbPost);", "end."});
  EXPECT_EQ(currency->FieldByName("VNM").Text(), "ZZZ");
  EXPECT_EQ(edit.Caption(), "ZZZ");
  // The list's index error ends the run.
  EXPECT_THROW(Run({"var S: String;", "begin", "  S := N1.Hints[10];", "end."}), EScriptRunError);
}

// Every state of a data-aware check box reads back as written, as the plain
// check box's does (a value past cbGrayed is grayed); bound to a field,
// grayed clears the field and the other two write its texts.
TEST_F(DbKitTables, CheckBoxStatesReadBackAsWritten) {
  // B1 gets a data source and a field in the script and B2 gets neither, so one run compares a
  // bound box with one that keeps its own state.
  for (const char* name : {"B1", "B2"}) {
    auto& box = form->Insert(std::make_unique<TDbControl>(engine, *engine.Classes.Find("TDBCheckBox")));
    box.SetName(name);
    box.SetParent(form);
  }
  // Grayed comes after checked and again after unchecked, so both ways into it are covered, and
  // the field has to lose a text in each case. The last state is the number 3, one past grayed,
  // and must read back as 2.
  struct Case {
    const char* state;
    int read;
    const char* field;  // the bound field's text
  } cases[] = {
      {"cbChecked", 1, "YES"}, {"cbGrayed", 2, ""}, {"cbUnchecked", 0, "NO"}, {"cbGrayed", 2, ""}, {"3", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // C1 stays open from one case to the next, hence the test of Active. The field is named after
    // the two texts are set, so the box knows them by the time it is bound and its state changes.
    const Variant v = Run({"begin", "  DS1.DataSet := C1;", "  if not C1.Active then C1.Open;",
                           "  B1.DataSource := DS1;", "  B1.ValueChecked := 'YES';", "  B1.ValueUnchecked := 'NO';",
                           "  B1.DataField := 'VNM';", std::string("  B1.State := ") + c.state + ";",
                           std::string("  B2.State := ") + c.state + ";",
                           "  Result := IntToStr(B1.State) + ' ' + IntToStr(B2.State);", "end."});
    EXPECT_EQ(v.AsString(), std::to_string(c.read) + " " + std::to_string(c.read));
    EXPECT_EQ(currency->FieldByName("VNM").Text(), c.field);
  }
}

// Without a field a radio group and a combo box keep what the script sets,
// as their plain twins do.
TEST_F(DbKitTables, ControlsWithoutAFieldKeepWhatTheScriptSets) {
  // None of these controls gets a data source, so what they read back must come from the control
  // itself.
  auto& radio = form->Insert(std::make_unique<TDbControl>(engine, *engine.Classes.Find("TDBRadioGroup")));
  radio.SetName("R1");
  radio.SetParent(form);
  for (const char* item : {"A", "B", "C"}) radio.Items().Add(item);
  auto& combo = form->Insert(std::make_unique<TDbControl>(engine, *engine.Classes.Find("TDBComboBox")));
  combo.SetName("K1");
  combo.SetParent(form);
  // A case holds the statement that sets, the expression that reads, and the expected text. Items
  // count from 0: index 1 is B, and the value C moves the index to 2. The second case starts from
  // the first one's choice, so the control has to change.
  struct Case {
    const char* set;
    const char* read;
    const char* value;
  } cases[] = {
      {"R1.ItemIndex := 1;", "IntToStr(R1.ItemIndex) + ' ' + R1.Value", "1 B"},
      {"R1.Value := 'C';", "IntToStr(R1.ItemIndex) + ' ' + R1.Value", "2 C"},
      {"K1.Text := 'abc';", "K1.Text", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(Run({"begin", std::string("  ") + c.set, std::string("  Result := ") + c.read + ";", "end."}).AsString(),
              c.value);
  }
}

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// A database whose login asks: without a person the login window answers
// Cancel, and opening the query is a run error that names the abort.
TEST_P(DbScripts, ALoginThatAsksFailsAsCancelWithoutAPerson) {
  // This comes before NEED_DATABASE, so no database is made for a run that would be skipped
  // anyway.
  if (GetParam() != TBackend::Postgres) GTEST_SKIP() << "a SQLite file asks for no login";
  NEED_DATABASE();
  // The setting is changed before a script has opened the connection; once it was open, the login
  // would no longer be asked for.
  db::TConnectInfo& info = *rt.Service<db::TSqlConnections>().DeclConnection;
  info.LoginType = db::loginAsk;
  // A try block is used because the message matters as well as the type. ADD_FAILURE is reached
  // only when nothing was thrown, and an exception of another type goes on to the test framework,
  // which reports it.
  try {
    Run({"var Q: TQuery; Sq: TStrings;", "begin", "  Q := TQuery.Create(Self);", "  Sq := Q.SQL;",
         "  Sq.Text := 'SELECT id FROM goods';", "  Q.Open;", "end."});
    ADD_FAILURE() << "the query opened";
  } catch (const EScriptRunError& e) {
    EXPECT_EQ(std::string(e.what()), "Operation aborted");
  }
}

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// Value lists longer than the members hold (101 record values, 201 key
// values) end the run with an error; lists that fit pass.
TEST_F(DbKitTables, ValueListsBeyondTheirCapacityAreRunErrors) {
  // Builds an array constructor as script text: list(3) gives ['x', 'x', 'x'].
  auto list = [](int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += (i ? ", '" : "'") + std::string("x") + "'";
    return text + "]";
  };
  // The index has one field, so a key of 201 values is accepted as a list but is still longer than
  // the index can take.
  const std::vector<std::string> open = {"  V1.IndexFieldNames := 'BUK';", "  V1.Open;"};
  auto run = [&](const std::string& line) {
    std::vector<std::string> script = {"var B: Boolean;", "begin"};
    script.insert(script.end(), open.begin(), open.end());
    script.push_back(line);
    script.push_back("end.");
    return Run(script);
  };
  // A key list can hold no more than the 201 elements an array constructor
  // may have: a longer one does not compile.
  EXPECT_ANY_THROW(run("  B := V1.FindKey(" + list(202) + ");"));
  EXPECT_THROW(run("  B := V1.FindKey(" + list(201) + ");"), EScriptRunError);  // more values than index fields
  // One value more than a record list can hold.
  EXPECT_THROW(run("  V1.AppendRecord(" + list(102) + ");"), EScriptRunError);
  EXPECT_NO_THROW(run("  V1.AppendRecord(" + list(1) + ");"));
  // The reference has 22 records, and the append of one value adds the 23rd. The refused list of
  // 102 values must have added none.
  EXPECT_EQ(valuta->RecordCount(), 23);
}

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// A form file with a query, its data source and data-aware controls: the
// references between them are taken by name once the file is read, the
// query opens, and the controls show and move with its rows.
TEST_P(DbScripts, AFormFileLinksItsDataControls) {
  NEED_DATABASE();
  // The empty form is made by its class and given to the application before the file is read into
  // it. The application owns it from then on, and loaded is a plain reference.
  std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TForm"));
  auto& loaded = dynamic_cast<TScriptForm&>(ScriptApplication(engine).InsertComponent(std::move(made)));
  LoadFormFile(std::string(FERIAN_TEST_DATA) + "/script/forms/Data.dfm", loaded);
  auto* query = dynamic_cast<TScriptQuery*>(loaded.FindComponent("Query1"));
  auto* edit = dynamic_cast<TDbControl*>(loaded.FindComponent("Edit1"));
  auto* nav = dynamic_cast<TDbControl*>(loaded.FindComponent("Nav1"));
  auto* look = dynamic_cast<TDbControl*>(loaded.FindComponent("Look1"));
  auto* grid = dynamic_cast<TDbControl*>(loaded.FindComponent("Grid1"));
  // The components are checked together before use: a name missing from the file, or one of
  // another type, gives null from the cast.
  ASSERT_TRUE(query && edit && nav && look && grid);
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(query->RecordCount(), 3);
  EXPECT_EQ(grid->DataSource(), edit->DataSource());
  EXPECT_EQ(edit->Caption(), "alpha");
  nav->BtnClick(nbNext);
  EXPECT_EQ(edit->Caption(), "beta");
  // The key 3 is looked up in the list's own records, so the text becomes gamma while the edit
  // stays on beta, where the navigator left it.
  look->SetKeyValue(Variant::Int(3));
  EXPECT_EQ(look->LookupText(), "gamma");
  // What a person types and posts changes the data set's row.
  edit->SetFieldText("BETA");
  nav->BtnClick(nbPost);
  // This reads the row as the query now holds it, in the second row, the one the navigator had
  // moved to.
  EXPECT_EQ(query->RecordText(2, 1), "BETA");
  // The fixture's destructor frees its own form only. This one has to go here, before the
  // connections its query uses are dropped.
  ScriptApplication(engine).FreeComponent(loaded);
}

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// Records each event of the component that fires, by name, into the log.
void RecordEvents(TComponent& component, std::vector<std::string>& log, std::vector<std::string> events) {
  for (std::string& event : events) {
    TEventValue value;
    // The log is taken by reference, so it must outlive the component or the component must be
    // freed first. The event name is copied, because the loop's string is gone by the time the
    // event fires.
    value.Native = [&log, event](TComponent*, TEventArgs&) { log.push_back(event); };
    component.SetEvent(event, std::move(value));
  }
}

// The events of a data set and of its data source, each at its moment: the
// source hears of a new state before the data set's event after it, and of
// a post before the data set's BeforePost.
TEST_P(DbScripts, DataSetAndDataSourceEventsComeInTheirOrder) {
  NEED_DATABASE();
  auto& q = form->Insert(std::make_unique<TScriptQuery>(engine, *engine.Classes.Find("TQuery")));
  q.SetName("Q1");
  q.Sql().SetText("SELECT id, name FROM goods ORDER BY id");
  auto& ds = form->Insert(std::make_unique<TScriptDataSource>(engine, *engine.Classes.Find("TDataSource")));
  ds.SetName("DS1");
  ds.SetDataSet(&q);
  std::vector<std::string> log;
  RecordEvents(q, log,
               {"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose", "BeforeInsert", "AfterInsert", "BeforeEdit",
                "AfterEdit", "BeforePost", "AfterPost", "BeforeCancel", "AfterCancel", "BeforeDelete", "AfterDelete",
                "BeforeScroll", "AfterScroll", "BeforeRefresh", "AfterRefresh", "OnNewRecord"});
  RecordEvents(ds, log, {"OnStateChange", "OnUpdateData"});
  // Each step is a script of its own and starts from the state the one before it left, so the
  // order of the table matters: Post needs the Edit before it, and Cancel ends the Append.
  const struct {
    const char* Step;
    std::vector<std::string> Events;
  } steps[] = {
      {"Q1.Open", {"BeforeOpen", "OnStateChange", "AfterOpen", "AfterScroll"}},
      {"Q1.Next", {"BeforeScroll", "AfterScroll"}},
      {"Q1.Edit", {"BeforeEdit", "OnStateChange", "AfterEdit"}},
      {"Q1.Post", {"OnUpdateData", "BeforePost", "OnStateChange", "AfterPost"}},
      {"Q1.UpdateRecord", {"OnUpdateData"}},
      {"Q1.Append", {"BeforeInsert", "BeforeScroll", "OnStateChange", "OnNewRecord", "AfterInsert", "AfterScroll"}},
      {"Q1.Cancel", {"BeforeCancel", "OnStateChange", "AfterCancel"}},
      {"Q1.Delete", {"BeforeDelete", "AfterDelete"}},
      {"Q1.Refresh", {"BeforeRefresh", "AfterRefresh", "BeforeScroll", "AfterScroll"}},
      {"DS1.Enabled := False", {"OnStateChange"}},
      {"Q1.Close", {"BeforeClose", "AfterClose"}},
      {"DS1.Enabled := True", {}},
  };
  // The log is emptied before a step and compared as a whole, so an extra event fails the test as
  // a missing or misplaced one does.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Step);
    log.clear();
    Run({"begin", std::string("  ") + step.Step + ";", "end."});
    EXPECT_EQ(log, step.Events);
  }
  // Switching the source off already took it to inactive, which was the state change logged then.
  // The close that followed made no new one, and switching it on again over a closed query changes
  // nothing either, hence the empty list.
  EXPECT_EQ(ds.State(), dsInactive);
  // Both are freed here because their handlers write to the local log, which is gone when the
  // fixture frees the form. Closing the query at that point would reach into it.
  form->FreeComponent(ds);
  form->FreeComponent(q);
}

// A form file's handlers of its data source run as the data set changes
// state and posts; the data set's events and OnDataChange, of event types
// that take no script handler, are read from the file and left unbound.
TEST_P(DbScripts, AFormFileRunsItsDataSourceHandlers) {
  NEED_DATABASE();
  std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TForm"));
  auto& loaded = dynamic_cast<TScriptForm&>(ScriptApplication(engine).InsertComponent(std::move(made)));
  LoadFormFile(std::string(FERIAN_TEST_DATA) + "/script/forms/DataEvents.dfm", loaded);
  auto* query = dynamic_cast<TScriptQuery*>(loaded.FindComponent("Query1"));
  ASSERT_NE(query, nullptr);
  THalComp* script = nullptr;
  // The script component is found by its type, and the loop stops at the first one.
  for (int i = 0; i < loaded.ComponentCount() && !script; ++i) script = dynamic_cast<THalComp*>(&loaded.Components(i));
  // The runner must be there as well, because the script's variable Log is read from it at the
  // end.
  ASSERT_TRUE(script && script->Runner());
  EXPECT_TRUE(query->Active());
  for (const char* unbound : {"BeforePost", "AfterScroll"}) EXPECT_FALSE(query->Event(unbound).Assigned()) << unbound;
  EXPECT_FALSE(loaded.FindComponent("DataSource1")->Event("OnDataChange").Assigned());
  // Next changes no state and leaves nothing in the log. Edit gives "state 2", Post gives "update"
  // and then "state 1", and Close gives "state 0".
  query->Next();
  query->Edit();
  query->FieldByName("name").SetText("BETA");
  query->Post();
  query->Close();
  EXPECT_EQ(GetScriptVariable(*script->Runner(), "Log").AsString(), "state 2;update;state 1;state 0;");
  // Freed before the fixture drops the connections, as the destructor knows nothing of this second
  // form.
  ScriptApplication(engine).FreeComponent(loaded);
}

// A batch move matches fields by position, or as its mappings say
// ("dest=source", one name for both); a field no mapping names stays empty,
// and a mapping naming no field is a run error.
TEST_P(DbScripts, ABatchMoveFollowsItsMappings) {
  NEED_DATABASE();
  // The target has other column names than goods and one column fewer than its five, so a match by
  // name, by place or by mapping gives different rows.
  Run({"var Q: TQuery; Sq: TStrings;", "begin", "  Q := TQuery.Create(Self);", "  Sq := Q.SQL;",
       "  Sq.Text := 'CREATE TABLE dest (code INTEGER, title VARCHAR(40), note VARCHAR(10))';", "  Q.ExecSQL;",
       "  Q.Free;", "end."});
  TScriptTable& source = SqlTable();
  source.TableName = "goods";
  TScriptTable& dest = form->Insert(std::make_unique<TScriptTable>(engine, *engine.Classes.Find("TTable")));
  dest.SetName("T2");
  dest.DatabaseName = name;
  dest.TableName = "dest";
  // Reads the target through a new query each time, ordered by code and then title, so the order
  // in which the move wrote its records doesn't show.
  const auto destRows = [&]() {
    return Run({"var Q: TQuery; Sq: TStrings; C, T, N: TField; S: String;", "begin", "  Q := TQuery.Create(Self);",
                "  Sq := Q.SQL;", "  Sq.Text := 'SELECT code, title, note FROM dest ORDER BY code, title';", "  Q.Open;",
                "  C := Q.FieldByName('code');", "  T := Q.FieldByName('title');", "  N := Q.FieldByName('note');",
                "  S := '';", "  while not Q.EOF do begin", "    S := S + C.AsString + '|' + T.AsString + '|' + N.AsString + ';';",
                "    Q.Next;", "  end;", "  Q.Free;", "  Result := S;", "end."})
        .AsString();
  };
  const std::string move = "var M: TBatchMove; L: TStrings;";
  // The spaces around "code" and "id" are dropped from the mapping. No mapping names note, so it
  // stays empty in the three records.
  EXPECT_EQ(Run({move, "begin", "  M := TBatchMove.Create(Self);", "  M.Source := T1;", "  M.Destination := T2;",
                 "  L := M.Mappings;", "  L.Add('title=name');", "  L.Add(' code = id ');", "  M.Mode := batAppend;",
                 "  M.Execute;", "  Result := M.MovedCount;", "  M.Free;", "end."})
                .AsInteger(),
            3);
  EXPECT_EQ(destRows(), "1|alpha|;2|beta|;3|gamma|;");
  // A copy takes the source's records alone.
  EXPECT_EQ(Run({move, "begin", "  T2.IndexFieldNames := 'code';", "  M := TBatchMove.Create(Self);",
                 "  M.Source := T1;", "  M.Destination := T2;", "  L := M.Mappings;", "  L.Add('code=id');",
                 "  L.Add('note=name');", "  M.Mode := batCopy;", "  M.Execute;", "  Result := M.MovedCount;",
                 "  M.Free;", "end."})
                .AsInteger(),
            3);
  EXPECT_EQ(destRows(), "1||alpha;2||beta;3||gamma;");
  // Without mappings the first fields take the first fields; updates find
  // their records by the index.
  EXPECT_EQ(Run({"begin", "  Result := T2.BatchMove(T1, batAppendUpdate);", "end."}).AsInteger(), 3);
  EXPECT_EQ(destRows(), "1|alpha|2.5;2|beta|10;3|gamma|;");
  // An unknown target field, an unknown source field, and a single name that neither table has.
  for (const char* bad : {"nosuch=id", "code=nosuch", "nosuch"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Run({move, "begin", "  M := TBatchMove.Create(Self);", "  M.Source := T1;", "  M.Destination := T2;",
                      "  L := M.Mappings;", std::string("  L.Add('") + bad + "');", "  M.Execute;", "end."}),
                 EScriptRunError);
  }
  // The failed moves left the target as it was.
  EXPECT_EQ(destRows(), "1|alpha|2.5;2|beta|10;3|gamma|;");
}

// GETINDEXNAMES gives an SQL table's indexes from its database, sorted.
TEST_P(DbScripts, AnSqlTableGivesItsIndexNames) {
  NEED_DATABASE();
  SqlTable().TableName = "goods";
  const std::string names = "var L: TStringList;";
  const auto list = [&]() {
    return Run({names, "begin", "  L := TStringList.Create;", "  T1.GetIndexNames(L);", "  Result := L.CommaText;",
                "  L.Free;", "end."})
        .AsString();
  };
  // The table was created without a key or an index, so the list starts out empty.
  EXPECT_EQ(list(), "");
  // The index on name is made before the one on id, so the order expected below comes from sorting
  // and not from the order of creation.
  Run({"var Q: TQuery; Sq: TStrings;", "begin", "  Q := TQuery.Create(Self);", "  Sq := Q.SQL;",
       "  Sq.Text := 'CREATE INDEX goods_name ON goods (name)';", "  Q.ExecSQL;",
       "  Sq.Text := 'CREATE UNIQUE INDEX goods_id ON goods (id)';", "  Q.ExecSQL;", "  Q.Free;", "end."});
  EXPECT_EQ(list(), "goods_id,goods_name");
}

// A stored procedure opens as a data set over a PostgreSQL function; a
// SQLite database has none, and a name that is no plain SQL name is refused.
TEST_P(DbScripts, AStoredProcedureOpensOverAFunction) {
  NEED_DATABASE();
  if (GetParam() == TBackend::Postgres)
    scratch->Execute(
        "CREATE FUNCTION goods_names() RETURNS TABLE (id INTEGER, name VARCHAR) AS "
        "'SELECT id, name FROM goods ORDER BY id' LANGUAGE sql");
  // The component is made by its class name, as for a form file, and its database and procedure
  // are set as published values. The pointer is taken before the form becomes the owner and stays
  // valid afterwards.
  std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TStoredProc"));
  auto* proc = dynamic_cast<TScriptStoredProc*>(made.get());
  ASSERT_NE(proc, nullptr);
  form->InsertComponent(std::move(made));
  proc->SetName("SP1");
  proc->SetPublishedValue("DatabaseName", Variant::Str(name));
  proc->SetPublishedValue("StoredProcName", Variant::Str("goods_names"));
  // One script serves the three cases: the function that opens, the database without procedures
  // and the refused name.
  const std::vector<std::string> walk = {"var F: TField; S: String;", "begin", "  SP1.Open;",
                                         "  F := SP1.FieldByName('name');", "  S := '';", "  while not SP1.EOF do begin",
                                         "    S := S + F.AsString + ';';", "    SP1.Next;", "  end;", "  Result := S;",
                                         "end."};
  if (GetParam() == TBackend::Postgres) {
    EXPECT_EQ(Run(walk).AsString(), "alpha;beta;gamma;");
  } else {
    try {
      Run(walk);
      ADD_FAILURE() << "no run error";
    } catch (const EScriptRunError& e) {
      EXPECT_NE(std::string(e.what()).find("SQLite databases have no stored procedures: goods_names"),
                std::string::npos)
          << e.what();
    }
  }
  // On PostgreSQL the data set is still open from the walk above. It is closed so that the next
  // Open really goes by the new name.
  proc->Close();
  proc->StoredProcName = "goods_names(); DROP TABLE goods; --";
  EXPECT_THROW(Run(walk), EScriptRunError);
  // The table is still there with its first row, so nothing after the semicolon in the name was
  // carried out.
  EXPECT_EQ(Rows("WHERE id = 1"), "1|alpha|2.5|01.02.2024|True|;");
}

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// A DBF reference has no index that the reference layer knows: the list
// GETINDEXNAMES fills is empty (what it held before is gone).
TEST_F(DbKitTables, AReferenceGivesNoIndexNames) {
  EXPECT_EQ(Run({"var L: TStringList;", "begin", "  L := TStringList.Create;", "  L.Add('old');", "  V1.Open;",
                 "  V1.GetIndexNames(L);", "  Result := IntToStr(L.Count);", "  L.Free;", "end."})
                .AsString(),
            "0");
}

}  // namespace
}  // namespace ferian::script::bindings

namespace ferian::script::bindings {
namespace {

// Posts and deletes of a table over a DBF reference reach its file (a new
// file renamed over the old one): read again, the file has the changed,
// added and removed records, texts in their case; a value that does not fit
// its field is a run error that leaves the file as it was.
TEST_F(DbKitTables, EditsOfAReferenceReachItsFile) {
  const std::string file = dir.File("Valuta.dbf");
  // FindKey on CNY and a date picks the record whose rate becomes 10.5. The appended record fills
  // its four fields through the same TField variables, as they follow the current record. With one
  // record added and one KZT record deleted, the file keeps its 22.
  Run({"var B, D, K, R: TField;", "begin", "  V1.IndexFieldNames := 'BUK;DATA';", "  V1.Open;",
       "  B := V1.FieldByName('BUK');", "  D := V1.FieldByName('DATA');", "  K := V1.FieldByName('KOL');",
       "  R := V1.FieldByName('OKURS');", "  if V1.FindKey(['CNY', EncodeDate(2026, 1, 14)]) then begin",
       "    V1.Edit;", "    R.AsFloat := 10.5;", "    V1.Post;", "  end;", "  V1.Append;", "  B.AsString := 'Xyz';",
       "  D.AsDateTime := EncodeDate(2026, 2, 1);", "  K.AsInteger := 10;", "  R.AsFloat := 1.25;", "  V1.Post;",
       "  if V1.FindKey(['KZT']) then V1.Delete;", "  V1.Close;", "end."});
  // The file is read with a table object of its own instead of through V1, so the test sees what
  // is on disk. Records count from 1 there, while the list of texts counts from 0.
  const auto rows = [&]() {
    TDBFFile table(rt);
    EXPECT_TRUE(table.OpenTable(file, false));
    std::vector<std::string> texts;
    for (int r = 1; r <= table.RecordCount(); ++r) {
      table.GoToRecord(r);
      texts.push_back(table.GetFieldText("BUK") + "|" + table.GetFieldText("DATA") + "|" + table.GetFieldText("KOL") +
                      "|" + table.GetFieldText("OKURS"));
    }
    return texts;
  };
  std::vector<std::string> written = rows();
  ASSERT_EQ(written.size(), 22U);
  // Entry 5 is record 6. The rate 10.5 comes back with the four decimals of its field.
  EXPECT_EQ(written[5], "CNY|14.01.2026|1|10.5000");
  EXPECT_EQ(written[18], "BYN|20.01.2026|0|27.0000");  // KZT before it is gone
  EXPECT_EQ(written.back(), "Xyz|01.02.2026|10|1.2500");
  // A text longer than its field.
  EXPECT_THROW(Run({"var B: TField;", "begin", "  V1.Open;", "  B := V1.FieldByName('BUK');", "  V1.Edit;",
                    "  B.AsString := 'ABCD';", "  V1.Post;", "end."}),
               EScriptRunError);
  // The file is read again and compared line by line with what it held before the refused post.
  EXPECT_EQ(rows(), written);
}

// An append or an edit with nothing typed is cancelled by the next move, the
// filter or a refresh: the kit's rate table gains no empty row.
TEST_F(DbKitTables, LeavingAnUntouchedAppendWritesNoRecord) {
  const std::string file = dir.File("Valuta.dbf");
  // The count is taken in a block of its own, so the file is closed before the scripts open the
  // same one.
  int rows = 0;
  {
    TDBFFile table(rt);
    ASSERT_TRUE(table.OpenTable(file, false));
    rows = table.RecordCount();
  }
  // Four ways to leave the new record: a move, the filter, a refresh, and an edit followed by a
  // move.
  for (const char* step : {"V1.First", "V1.Filtered := True", "V1.Refresh", "V1.Edit; V1.Next"}) {
    SCOPED_TRACE(step);
    // The filter text is set before the table opens but isn't in force until a step turns it on.
    // It is switched off again at the end so that RecordCount covers the whole table. State 1
    // shows that the append is over.
    const Variant v = Run({"var S: String;", "begin", "  V1.Filter := \"[BUK] = 'CNY'\";", "  V1.Open;", "  V1.Append;",
                           std::string("  ") + step + ";", "  S := IntToStr(V1.State);", "  V1.Filtered := False;",
                           "  Result := S + ' ' + IntToStr(V1.RecordCount);", "  V1.Close;", "end."});
    EXPECT_EQ(v.AsString(), "1 " + std::to_string(rows));
    // The open table could hide an added row, so the file itself is counted as well.
    TDBFFile table(rt);
    ASSERT_TRUE(table.OpenTable(file, false));
    EXPECT_EQ(table.RecordCount(), rows);
  }
}

// An edit left pending when the filter is switched, the filter changed while
// filtering, or the table refreshed is posted, as a move to another record
// posts it: the file holds it and the table shows it.
TEST_F(DbKitTables, SwitchingTheFilterOrARefreshPostsAPendingEdit) {
  const std::string file = dir.File("Valuta.dbf");
  // The file keeps what an earlier case wrote, so the rates differ: one left over from the case
  // before can't pass for the new one.
  const struct {
    const char* filtered;  // before the edit, over the filter [BUK] = 'CNY'
    const char* step;
    const char* rate;
  } cases[] = {
      {"False", "V1.Filtered := True", "10.5"},
      {"True", "V1.Filtered := False", "11.5"},
      {"True", "V1.Filter := \"[BUK] <> 'KZT'\"", "12.5"},
      {"True", "V1.Refresh", "13.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // State 1 is browsing.
    const Variant v = Run({"var B, R: TField; S: String;", "begin", "  V1.Filter := \"[BUK] = 'CNY'\";",
                           std::string("  V1.Filtered := ") + c.filtered + ";", "  V1.Open;",
                           "  B := V1.FieldByName('BUK');", "  R := V1.FieldByName('OKURS');",
                           "  while B.AsString <> 'CNY' do V1.Next;", "  V1.Edit;",
                           std::string("  R.AsFloat := ") + c.rate + ";", std::string("  ") + c.step + ";",
                           "  S := IntToStr(V1.State);", "  while B.AsString <> 'CNY' do V1.Next;",
                           "  Result := S + ' ' + R.AsString;", "  V1.Close;", "end."});
    EXPECT_EQ(v.AsString(), std::string("1 ") + c.rate);
    TDBFFile table(rt);
    ASSERT_TRUE(table.OpenTable(file, false));
    ASSERT_TRUE(table.GoToRecord(3));  // the first CNY rate
    // The rate field has four decimals, so 10.5 is stored as 10.5000: the case's text with "000"
    // after it.
    EXPECT_EQ(table.GetFieldText("BUK") + "|" + table.GetFieldText("OKURS"),
              std::string("CNY|") + c.rate + "000");
  }
}

// Cancelling the cached updates drops an edit still pending with them: the
// refresh that follows posts nothing.
TEST_F(DbKitTables, CancelledCachedUpdatesDropAPendingEdit) {
  // With cached updates the 9.5 has been neither posted nor applied when CancelUpdates comes.
  // Moving on afterwards must not post it: the state is 1, nothing is pending, and the rate reads
  // 10.915 as in the untouched reference.
  const Variant v = Run({"var B, R: TField; S: String;", "begin", "  V1.CachedUpdates := True;", "  V1.Open;",
                         "  B := V1.FieldByName('BUK');", "  R := V1.FieldByName('OKURS');",
                         "  while B.AsString <> 'CNY' do V1.Next;", "  V1.Edit;", "  R.AsFloat := 9.5;",
                         "  V1.CancelUpdates;", "  S := IntToStr(V1.State);",
                         "  if not V1.UpdatesPending then S := S + ' none';",
                         "  while B.AsString <> 'CNY' do V1.Next;", "  Result := S + ' ' + R.AsString;",
                         "  V1.Close;", "end."});
  EXPECT_EQ(v.AsString(), "1 none 10.915");
}

}  // namespace
}  // namespace ferian::script::bindings
