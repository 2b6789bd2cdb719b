// The structure model: the lists with their orders and messages, the reading
// of a structure file merged with its kind overlay, masks, program object
// texts and the comparisons.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/files/inifile.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/structure/adostruct.h"
#include "tests/support/temp_dir.h"

namespace ferian::db {
namespace {

using ferian::testing::TempDir;

// A small structure: two price tables, a version table, a key, a trigger, a view.
constexpr const char* kStructure =
    "[Tables]\r\n"
    "MinPrices=1\r\nMinPricesTM=1\r\nminprices_x\r\nVersion=1\r\nOther=1\r\n"
    "[MinPrices.TableFields]\r\nID=1\r\nTNVED=2\r\nPrice=3\r\nFlag=4\r\n"
    "[MinPrices.ID.FieldInfo]\r\nType=int\r\nNotNull=1\r\nIdentity=1\r\n"
    "[MinPrices.TNVED.FieldInfo]\r\nType=varchar\r\nLength=10\r\n"
    "[MinPrices.Price.FieldInfo]\r\nType=NUMERIC\r\nPrecision=15\r\nScale=2\r\n"
    "[MinPrices.Flag.FieldInfo]\r\nType=bit\r\nDefault=((0))\r\n"
    "[MinPrices.Indexes]\r\nPK_MinPrices=1\r\nIX_MINPRICES_TNVED=1\r\nUI_X=1\r\n"
    "[MinPrices.PK_MinPrices.IndexInfo]\r\nIsPrimary=1\r\nIsCluster=1\r\nFields=ID\r\n"
    "[MinPrices.IX_MINPRICES_TNVED.IndexInfo]\r\nFields=TNVED\r\nInclude=Price;Flag\r\n"
    "[MinPrices.UI_X.IndexInfo]\r\nIsPrimary=1\r\nIsUnique=0\r\nFields=TNVED;Price+Flag\r\nDescSort=5\r\n"
    "[MinPricesTM.TableFields]\r\nID=1\r\nMP=2\r\n"
    "[MinPricesTM.ID.FieldInfo]\r\nType=int\r\n"
    "[MinPricesTM.MP.FieldInfo]\r\nType=int\r\n"
    "[minprices_x.TableFields]\r\nA=1\r\n"
    "[minprices_x.A.FieldInfo]\r\nType=char\r\nLength=3\r\n"
    "[Version.TableFields]\r\nProgram=1\r\nVersion=2\r\n"
    "[Version.Program.FieldInfo]\r\nType=varchar\r\nLength=20\r\n"
    "[Version.Version.FieldInfo]\r\nType=int\r\n"
    "[Other.TableFields]\r\nA=1\r\n"
    "[Other.A.FieldInfo]\r\nType=int\r\n"
    "[FnKeys]\r\nFK_TM=1\r\nFK_Other=1\r\n"
    "[FK_TM.FnKeyInfo]\r\nPK_Table=MinPrices\r\nFK_Table=MinPricesTM\r\nPK_Fields=ID\r\nFK_Fields=MP\r\nCascDelete=1\r\n"
    "[FK_Other.FnKeyInfo]\r\nPK_Table=MinPrices\r\nFK_Table=Other\r\nPK_Fields=ID\r\nFK_Fields=A\r\n"
    "[Triggers]\r\nTR_MP=MinPrices\r\nTR_O=Other\r\n"
    "[TR_MP.TriggerText]\r\nLine1=\"create trigger TR_MP on MinPrices\"\r\nLine3=\"never read\"\r\n"
    "[TR_O.TriggerText]\r\nLine1=\"create trigger TR_O on Other\"\r\nLine2=\"  for insert as\"\r\n"
    "[ProgObjects]\r\nV_MP=view\r\n"
    "[V_MP.Text]\r\nLine1=\"create view V_MP as\"\r\nLine2=\"select * from MinPrices\"\r\n"
    "[Version]\r\nFerian=3\r\nPrices=7\r\n";

// Builds the ini in memory: it has no file name, and write-through is off, so loading text doesn't
// touch the disk.
TIniFile IniOf(std::string_view text) {
  TIniFile ini("");
  ini.SetWriteThrough(false);
  ini.LoadFromText(text);
  return ini;
}

// Returns the message of an EADOStructError, or "(no error)". An exception of another type passes
// through and fails the test, so each expected message also proves the type of its error.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EADOStructError& error) {
    return error.what();
  }
  return "(no error)";
}

// Reads the whole sample without masks and checks each kind of entry, including the values that
// the reader derives when the file doesn't give them.
TEST(AdoStructFile, ReadsTablesColumnsIndexesKeysTriggersObjectsAndVersions) {
  TIniFile ini = IniOf(kStructure);
  TADODatabase db;
  db.LoadFromIni(ini, "", TOnlyMatching::No);
  ASSERT_TRUE(db.StructureLoaded);
  // Sorted by name, found without regard to case.
  ASSERT_EQ(db.Tables.Count(), 5);
  EXPECT_EQ(db.Tables.Strings(0), "MinPrices");
  // This name has no "=1" in [Tables] and is a table all the same. Its place after MinPricesTM
  // fits a comparison of upper-cased names: 'T' (0x54) sorts before '_' (0x5F), while a lower-case
  // 't' (0x74) would sort after it.
  EXPECT_EQ(db.Tables.Strings(2), "minprices_x");
  const TADOTableInfo& prices = db.Tables.ByName("MINPRICES");
  ASSERT_EQ(prices.Fields.Count(), 4);
  // Fields stand by the position given in TableFields, not by name: ID=1 is index 0 and Flag=4 is
  // index 3.
  const TADOFieldInfo& id = prices.Fields.Items(0);
  EXPECT_EQ(id.DataType, dtInt);
  // The file says NotNull=1, the model keeps the opposite.
  EXPECT_FALSE(id.Nullable);
  EXPECT_TRUE(id.IsIdentity);
  EXPECT_EQ(id.TableName, "MinPrices");
  EXPECT_EQ(prices.Fields.Items(2).DataType, dtDecimal);  // NUMERIC
  EXPECT_EQ(prices.Fields.Items(2).Precision, 15);
  const TADOFieldInfo& flag = prices.Fields.Items(3);
  EXPECT_TRUE(flag.HasDefault);
  // The parentheses belong to the value and are kept.
  EXPECT_EQ(flag.DefaultValue, "((0))");
  // The file gives no name for the default, so it is built from the table and the field.
  EXPECT_EQ(flag.DefaultName, "DF_MinPrices_Flag");
  EXPECT_TRUE(flag.IsFixed);

  const TADOIndexInfo& pk = prices.Indexes.ByName("pk_minprices");
  EXPECT_TRUE(pk.IsPrimary);
  EXPECT_TRUE(pk.IsUnique);  // follows IsPrimary without a key of its own
  EXPECT_TRUE(prices.HasPrimaryKey());
  const TADOIndexInfo& ui = prices.Indexes.ByName("UI_X");
  // UI_X has its own IsUnique=0, which wins over what IsPrimary would imply.
  EXPECT_TRUE(ui.IsPrimary);
  EXPECT_FALSE(ui.IsUnique);
  // Both ";" and "+" separate the columns: "TNVED;Price+Flag" gives three.
  ASSERT_EQ(ui.Fields.Count(), 3);
  // DescSort is a bit mask with the lowest bit for the first column: 5 is binary 101, so columns 0
  // and 2 are descending and column 1 is not.
  EXPECT_TRUE(ui.Fields.Items(0).Descending);
  EXPECT_FALSE(ui.Fields.Items(1).Descending);
  EXPECT_TRUE(ui.Fields.Items(2).Descending);
  const TADOIndexInfo& ix = prices.Indexes.ByName("IX_MINPRICES_TNVED");
  EXPECT_EQ(ix.Included.DelimitedText(), "Flag;Price");  // sorted
  // Included columns count as used, as well as the key columns, and letter case doesn't matter:
  // Price is only included, TNVED is the key.
  EXPECT_TRUE(ix.UsesField("price"));
  EXPECT_TRUE(ix.UsesField("TNVED"));
  EXPECT_FALSE(ix.UsesField("ID"));

  ASSERT_EQ(db.FnKeys.Count(), 2);
  const TADOFnKeyInfo& fk = *db.FnKeys.Find("FK_TM");
  EXPECT_TRUE(fk.CascDelete);
  // A pair is stored as "foreign=primary": MP of MinPricesTM points to ID of MinPrices.
  EXPECT_EQ(fk.Fields.Strings(0), "MP=ID");
  // A field counts only together with its own side's table. MP belongs to MinPricesTM, so asking
  // for it in MinPrices gives false.
  EXPECT_TRUE(fk.UsesField("MinPrices", "id"));
  EXPECT_TRUE(fk.UsesField("MinPricesTM", "MP"));
  EXPECT_FALSE(fk.UsesField("MinPrices", "MP"));

  // Line3 without Line2 is never read; the reader keeps inner blanks.
  EXPECT_EQ(db.Triggers.Find("TR_MP")->Text, "create trigger TR_MP on MinPrices\r\n");
  EXPECT_EQ(db.Triggers.Find("TR_O")->Text, "create trigger TR_O on Other\r\n  for insert as\r\n");

  const TADOProgObjInfo& view = *db.ProgObjs.Find("v_mp");
  EXPECT_EQ(view.Kind, okView);
  // The leading "create view " is cut off and kept as Kind. Unlike a trigger's text, this one has
  // no line break at its end.
  EXPECT_EQ(view.Text, "V_MP as\r\nselect * from MinPrices");
  // The item points back to the list that holds it.
  EXPECT_EQ(view.Owner, &db.ProgObjs);
  EXPECT_EQ(db.Versions, (std::vector<std::string>{"Ferian=3", "Prices=7"}));
}

// Runs one structure through several masks and checks that the parts depending on tables follow
// the selection.
TEST(AdoStructFile, MasksSelectTablesKeysTriggersObjectsAndVersions) {
  TIniFile ini = IniOf(kStructure);
  struct Case {
    const char* masks;
    TOnlyMatching only;
    std::vector<std::string> tables;
    int keys, triggers, objects, versions;
  };
  // In the first case FK_TM joins two selected tables and is read, while FK_Other needs the table
  // Other and isn't. The second shows that blanks around a mask and letter case are ignored. The
  // third takes the tables that do not match. In these cases the versions come along exactly when
  // the table Version is selected, and the view is left out when masks name the only tables
  // wanted. An empty mask selects everything.
  const std::vector<Case> cases = {
      {"MinPrices*", TOnlyMatching::Yes, {"MinPrices", "MinPricesTM", "minprices_x"}, 1, 1, 0, 0},
      {" Version , other", TOnlyMatching::Yes, {"Other", "Version"}, 0, 1, 0, 2},
      {"MinPrices*", TOnlyMatching::No, {"Other", "Version"}, 0, 1, 1, 2},
      {"", TOnlyMatching::Yes, {"MinPrices", "MinPricesTM", "minprices_x", "Other", "Version"}, 2, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.masks);
    TADODatabase db;
    db.LoadFromIni(ini, c.masks, c.only);
    std::vector<std::string> names;
    // The names are gathered in list order, so the comparison checks the sorting too.
    for (int i = 0; i < db.Tables.Count(); ++i) names.push_back(db.Tables.Strings(i));
    EXPECT_EQ(names, c.tables);
    EXPECT_EQ(db.FnKeys.Count(), c.keys);
    EXPECT_EQ(db.Triggers.Count(), c.triggers);
    EXPECT_EQ(db.ProgObjs.Count(), c.objects);
    EXPECT_EQ(static_cast<int>(db.Versions.size()), c.versions);
  }
}

// With masks a key is read only when both its tables are selected: a key
// between other tables is passed by unread, whatever its section holds (or
// when there is none). Without masks every key is read and checked.
TEST(AdoStructFile, KeysBetweenTablesNotSelectedAreNotRead) {
  std::string text = kStructure;
  const std::string keys = "[FnKeys]\r\nFK_TM=1\r\nFK_Other=1\r\n";
  const std::size_t at = text.find(keys);
  ASSERT_NE(at, std::string::npos);
  // Adds three broken keys behind the two good ones: FK_Version lacks its foreign fields, FK_Lost
  // has no section, and FK_NoTables names no tables.
  text.replace(at, keys.size(),
               keys +
                   "FK_Version=1\r\nFK_Lost=1\r\nFK_NoTables=1\r\n"
                   "[FK_Version.FnKeyInfo]\r\nPK_Table=Version\r\nFK_Table=Other\r\nPK_Fields=Program\r\n"
                   "[FK_NoTables.FnKeyInfo]\r\nPK_Fields=ID\r\n");
  const TIniFile ini = IniOf(text);
  TADODatabase db;
  // None of the broken keys joins two selected tables, so the read succeeds and only FK_TM
  // remains.
  EXPECT_EQ(ErrorOf([&] { db.LoadFromIni(ini, "MinPrices*", TOnlyMatching::Yes); }), "(no error)");
  ASSERT_EQ(db.FnKeys.Count(), 1);
  EXPECT_TRUE(db.FnKeys.Exists("FK_TM"));
  // Now both tables of FK_Version are selected, so it is read and its missing fields are reported.
  EXPECT_EQ(ErrorOf([&] { db.LoadFromIni(ini, "Other, Version", TOnlyMatching::Yes); }),
            "Для связи \"FK_Version\" не заданы поля!"_w);
  // Without masks all three broken keys would fail. The error is FK_Version's because it is listed
  // first in the file; by name, FK_Lost would come before it.
  EXPECT_EQ(ErrorOf([&] { db.LoadFromIni(ini, "", TOnlyMatching::No); }),
            "Для связи \"FK_Version\" не заданы поля!"_w);
}

TEST(AdoStructFile, OverlayOfTheKindIsMergedAndNeitherFileIsWritten) {
  TempDir dir;
  const std::string path = dir.Write("ferian.dbs", kStructure);
  // A leading minus removes something from the main structure, here the section Triggers and the
  // key Default of one field. A plain key replaces the value: the length of TNVED goes from 10 to
  // 12.
  const std::string overlay = "[-Triggers]\r\n[MinPrices.Flag.FieldInfo]\r\n-Default=\r\n"
                              "[MinPrices.TNVED.FieldInfo]\r\nLength=12\r\n";
  dir.Write("ferian_pgsql.dbs", overlay);
  // The suffix of the kind goes between the name and the extension.
  EXPECT_EQ(OverlayFileName(path, dbPgSql), dir.File("ferian_pgsql.dbs"));
  // The dot in the folder "b.c" is not an extension; the file "x" has none, so the suffix goes to
  // the very end.
  EXPECT_EQ(OverlayFileName("/a/b.c/x", dbSqlite), "/a/b.c/x_sqlite");

  TADODatabase pg;
  pg.LoadFromIni(*OpenStructureFile(path, dbPgSql), "", TOnlyMatching::No);
  const TADOTableInfo& prices = pg.Tables.ByName("MinPrices");
  EXPECT_FALSE(prices.Fields.Items(3).HasDefault);
  EXPECT_EQ(prices.Fields.Items(1).Length, 12);
  EXPECT_EQ(pg.Triggers.Count(), 0);

  // Another kind has no overlay file: the structure as it is.
  TADODatabase lite;
  lite.LoadFromIni(*OpenStructureFile(path, dbSqlite), "", TOnlyMatching::No);
  EXPECT_TRUE(lite.Tables.ByName("MinPrices").Fields.Items(3).HasDefault);
  EXPECT_EQ(lite.Triggers.Count(), 2);

  // The main file is opened afresh and must still hold the original text, so the merge happened in
  // memory.
  TIniFile again(path);
  EXPECT_EQ(again.Serialize(), kStructure);
}

TEST(AdoStructFile, MainDbsFileIsTheProgramsNameWithDbs) {
  TempDir dir;
  dir.Write("ferian.dbs", kStructure);
  // A name without an extension gets ".dbs"; in the next check ".exe" is replaced by it.
  EXPECT_EQ(GetMainDbsFile(dir.File("ferian")), dir.File("ferian.dbs"));
  EXPECT_EQ(GetMainDbsFile(dir.File("ferian.exe")), dir.File("ferian.dbs"));
  // The file has to exist. The message gives the path that was tried, not the program name that
  // was passed in.
  EXPECT_EQ(ErrorOf([&] { GetMainDbsFile(dir.File("other")); }),
            "Неверно задана переменная MainDbsFile:\r\nНе найден файл \""_w + dir.File("other.dbs") + "\"!");
}

// Each case: a replacement of part of the structure and the read's error.
TEST(AdoStructFile, ReadErrors) {
  // "from" is replaced by "to" in the sample text, and "error" is the full message the read must
  // give.
  struct Case {
    std::string from, to, error;
  };
  // Renaming a section to [X] makes it missing. The type must be a bare name, so "numeric(10,2)"
  // is unknown, whereas NUMERIC with its own Precision and Scale keys is read. "Fields=;+" holds
  // separators only and so yields no columns; "FK_Fields=MP,ID" gives two fields against the
  // single ID. The view and trigger cases pin both the number of the bad line and the kind of
  // object named in the message.
  const std::vector<Case> cases = {
      {"[Tables]", "[NoTables]", "Не найдена секция \"Tables\", описывающая таблицы!"_w},
      {"[Other.TableFields]", "[X]",
       "Не найдена секция \"Other.TableFields\", описывающая поля таблицы \"Other\"!"_w},
      {"[Other.A.FieldInfo]", "[X]",
       "Не найдена секция \"Other.A.FieldInfo\", описывающая поле \"A\" таблицы \"Other\"!"_w},
      {"Type=NUMERIC", "Type=numeric(10,2)", "Неизвестный тип данных \"numeric(10,2)\"!"_w},
      {"[MinPrices.UI_X.IndexInfo]", "[X]",
       "Не найдена секция \"MinPrices.UI_X.IndexInfo\", описывающая индекс \"MinPrices.UI_X\"!"_w},
      {"Fields=TNVED;Price+Flag", "Fields=;+", "Для индекса \"MinPrices.UI_X\" не заданы поля!"_w},
      {"[FK_TM.FnKeyInfo]", "[X]", "Не найдена секция \"FK_TM.FnKeyInfo\", описывающая связь \"FK_TM\"!"_w},
      {"FK_Table=MinPricesTM", "FK_Table=", "Для связи \"FK_TM\" не заданы таблицы!"_w},
      {"FK_Fields=MP", "FK_Fields=", "Для связи \"FK_TM\" не заданы поля!"_w},
      {"FK_Fields=MP", "FK_Fields=MP,ID",
       "Для связи \"FK_TM\" отличается кол-во полей главной и подчиненной таблиц!"_w},
      {"[TR_O.TriggerText]", "[X]",
       "Не найдена секция \"TR_O.TriggerText\", описывающая триггер \"TR_O\"!"_w},
      {"[V_MP.Text]", "[X]", "Не найдена секция \"V_MP.Text\", описывающая объект \"V_MP\"!"_w},
      {"V_MP=view", "V_MP=function",
       "Объект \"V_MP\" имеет неверный тип \"function\", текст: \"create view V_MP as\r\nselect * from MinPrices\""_w},
      {"Line1=\"create view V_MP as\"", "Line1=\"drop view V_MP as\"",
       "Не удалось распознать текст \"drop view V_MP as\r\nselect * from MinPrices\" объекта \"V_MP\""_w},
      {"[MinPrices.Indexes]\r\nPK_MinPrices=1", "[MinPrices.Indexes]\r\nPK_MinPrices=1\r\npk_minprices=2",
       "String list does not allow duplicates"},
      // Text lines are quoted as written: a bare, half-quoted or single-quoted line fails.
      {"Line2=\"  for insert as\"", "Line2=for insert as", "Для триггера \"TR_O\" неверно задана строка 2"_w},
      {"Line2=\"select * from MinPrices\"", "Line2=\"select * from MinPrices",
       "Для объекта \"V_MP\" неверно задана строка 2"_w},
      {"Line1=\"create view V_MP as\"", "Line1='create view V_MP as'",
       "Для объекта \"V_MP\" неверно задана строка 1"_w},
      {"Line1=\"create trigger TR_O on Other\"", "Line1=\"", "Для триггера \"TR_O\" неверно задана строка 1"_w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string text = kStructure;
    // Only the first occurrence is replaced, so a case must use a text whose first occurrence lies
    // in the section it means to break.
    const std::size_t at = text.find(c.from);
    // Stops a case that no longer matches the sample; otherwise replace() would throw on npos.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    TIniFile ini = IniOf(text);
    TADODatabase db;
    EXPECT_EQ(ErrorOf([&] { db.LoadFromIni(ini, "", TOnlyMatching::No); }), c.error);
    // A failed read must not leave the structure marked as loaded.
    EXPECT_FALSE(db.StructureLoaded);
  }
}

TEST(AdoStructFile, DefaultsAndTextLinesAsWritten) {
  // The enclosing quotes of a value are part of what the file says: an empty
  // quoted default is a default, and a text line loses only its own quotes.
  std::string text = kStructure;
  // ASSERT leaves only this lambda, not the test, so the text that wasn't found is added to the
  // message.
  auto change = [&](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  change("Default=((0))", "Default=''");
  // The first varchar of length 10 in the sample is TNVED, the field at index 1.
  change("Type=varchar\r\nLength=10\r\n", "Type=varchar\r\nLength=10\r\nDefault=\"x\"\r\n");
  // The line is written as ""as ""quoted""". Taking away one quote at each end leaves "as
  // ""quoted"", and the doubled quotes inside stay doubled.
  change("Line2=\"  for insert as\"", "Line2=\"\"as \"\"quoted\"\"\"");
  TIniFile ini = IniOf(text);
  TADODatabase db;
  db.LoadFromIni(ini, "", TOnlyMatching::No);
  const TADOFieldInfo& flag = db.Tables.ByName("MinPrices").Fields.Items(3);
  EXPECT_TRUE(flag.HasDefault);
  EXPECT_EQ(flag.DefaultValue, "''");
  const TADOFieldInfo& code = db.Tables.ByName("MinPrices").Fields.Items(1);
  EXPECT_EQ(code.DefaultValue, "\"x\"");
  // The stored value keeps its double quotes, but the SQL has single ones, since PostgreSQL reads
  // a double-quoted word as an identifier.
  EXPECT_EQ(code.GetDefaultSQL(dbPgSql), "'x'");
  EXPECT_EQ(db.Triggers.Find("TR_O")->Text, "create trigger TR_O on Other\r\n\"as \"\"quoted\"\"\r\n");

  // The included columns keep the quotes of their list.
  struct IncludeCase {
    // The raw text to the right of "Include=".
    const char* value;
    std::vector<std::string> columns;  // in the list's sorted order
  } includes[] = {
      {"Price;Flag", {"Flag", "Price"}},
      {"\"Full Name\"", {"Full Name"}},
      {"\"Price\";\"Flag\"", {"Flag", "Price"}},
      {"\"Say \"\"hi\"\"\";Flag", {"Flag", "Say \"hi\""}},
  };
  // Quotes hold a name with a blank together as one column. Unlike in text lines, doubled quotes
  // are folded here: "Say ""hi""" becomes Say "hi".
  for (const IncludeCase& c : includes) {
    SCOPED_TRACE(c.value);
    std::string withInclude = kStructure;
    const std::string from = "Include=Price;Flag";
    withInclude.replace(withInclude.find(from), from.size(), std::string("Include=") + c.value);
    TADODatabase included;
    // The ini is a temporary that is gone after this statement, so the database must keep its own
    // copies of what it read.
    included.LoadFromIni(IniOf(withInclude), "", TOnlyMatching::No);
    const TADONameList& list = included.Tables.ByName("MinPrices").Indexes.ByName("IX_MINPRICES_TNVED").Included;
    ASSERT_EQ(list.Count(), static_cast<int>(c.columns.size()));
    for (std::size_t i = 0; i < c.columns.size(); ++i) EXPECT_EQ(list[static_cast<int>(i)], c.columns[i]);
  }

  // An overlay's quoted value arrives with its quotes.
  TempDir dir;
  const std::string path = dir.Write("ferian.dbs", kStructure);
  dir.Write("ferian_sqlite.dbs", "[MinPrices.Flag.FieldInfo]\r\nDefault=''\r\n");
  TADODatabase lite;
  lite.LoadFromIni(*OpenStructureFile(path, dbSqlite), "", TOnlyMatching::No);
  // The two quotes of an empty SQL string must survive the merge; if they were stripped, the
  // default would turn into an empty text.
  EXPECT_EQ(lite.Tables.ByName("MinPrices").Fields.Items(3).DefaultValue, "''");
  EXPECT_EQ(lite.Tables.ByName("MinPrices").Fields.Items(3).GetDefaultSQL(dbSqlite), "''");
}

// Loading accepts a gap in the positions. The rule that index i holds position i + 1 is checked
// when a field is fetched.
TEST(AdoStructFile, PositionGapsFailOnFirstUse) {
  std::string text = kStructure;
  // The positions are now 1, 2, 3 and 6.
  text.replace(text.find("Flag=4"), 6, "Flag=6");
  TIniFile ini = IniOf(text);
  TADODatabase db;
  db.LoadFromIni(ini, "", TOnlyMatching::No);
  const TADOTableInfo& prices = db.Tables.ByName("MinPrices");
  EXPECT_EQ(prices.Fields.Items(2).Name, "Price");
  // Index 3 expects position 4 but finds 6. Price at index 2 has position 3 and still passes.
  EXPECT_EQ(ErrorOf([&] { prices.Fields.Items(3); }), "Неправильно упорядочен список полей!"_w);
  // Building the CREATE statement needs all the fields, so it meets the same error.
  EXPECT_EQ(ErrorOf([&] { prices.GetCreateSQL(dbSqlite, ""); }), "Неправильно упорядочен список полей!"_w);
}

// Checks how the lists treat entries whose item is null, wrong positions, missing names and
// duplicates. Each list has its own message, so a mix-up between them would show.
TEST(AdoStructLists, EntriesWithoutItemsOrderAndExchange) {
  TADOFieldsList fields;
  auto field = [](const char* name, int position) {
    auto f = std::make_unique<TADOFieldInfo>();
    f->Name = name;
    f->Position = position;
    return f;
  };
  // The fields list keeps the order of adding: b with position 2 comes to index 0, where position
  // 1 is expected, hence the first error.
  fields.Add("b", field("b", 2));
  fields.Add("a", field("a", 1));
  fields.Add("c", nullptr);
  EXPECT_EQ(ErrorOf([&] { fields.Items(0); }), "Неправильно упорядочен список полей!"_w);
  fields.SortByPosition();  // the entry without item stays before the positioned ones
  EXPECT_EQ(ErrorOf([&] { fields.Items(0); }), "Неправильно описано поле \"c\"!"_w);
  // Removes "c", which has no item, and leaves a and b in order.
  fields.Delete(0);
  EXPECT_EQ(fields.Items(0).Name, "a");
  // The exchange also renumbers: b moves to index 0 and gets position 1, a gets 2, so the rule of
  // index and position still holds.
  fields.Exchange(0, 1);
  EXPECT_EQ(fields.Items(0).Name, "b");
  EXPECT_EQ(fields.Items(0).Position, 1);
  EXPECT_EQ(fields.Items(1).Position, 2);
  EXPECT_EQ(fields.Find("A")->Name, "a");
  // Find gives null for an unknown name, while ByName, used further down, throws.
  EXPECT_EQ(fields.Find("x"), nullptr);

  TADOIndexFieldsList indexFields;
  indexFields.Add("x", nullptr);
  EXPECT_EQ(ErrorOf([&] { indexFields.Items(0); }), "В индексе неправильно описано поле \"x\"!"_w);
  TADOFnKeyFieldsList pairs;
  // This pair has no position set, so it fails the order check at index 0.
  pairs.Add("a=b", std::make_unique<TADOFnKeyFieldInfo>());
  pairs.Add("c=d", nullptr);
  EXPECT_EQ(ErrorOf([&] { pairs.Items(0); }), "В связе неправильно упорядочены поля!"_w);
  // The message counts from 1, so index 1 is pair 2.
  EXPECT_EQ(ErrorOf([&] { pairs.Items(1); }), "В связе неправильно описана 2 пара полей!"_w);

  TADOTablesList tables;
  tables.Add("T", nullptr);
  EXPECT_EQ(ErrorOf([&] { tables.Items(0); }), "Неправильно описана таблица \"T\"!"_w);
  EXPECT_EQ(ErrorOf([&] { tables.ByName("U"); }), "Таблица \"U\" не найдена!"_w);
  TADOIndexesList indexes;
  EXPECT_EQ(ErrorOf([&] { indexes.ByName("I"); }), "Индекс \"I\" не найден!"_w);
  TADOFnKeysList keys;
  keys.Add("K", nullptr);
  EXPECT_EQ(ErrorOf([&] { keys.Items(0); }), "Неправильно описана связь \"K\"!"_w);
  TADOTriggersList triggers;
  triggers.Add("R", nullptr);
  EXPECT_EQ(ErrorOf([&] { triggers.Items(0); }), "Неправильно описан триггер \"R\"!"_w);
  TADOProgObjsList objects;
  objects.Add("O", nullptr);
  EXPECT_EQ(ErrorOf([&] { objects.Items(0); }), "Неправильно описан объект \"O\"!"_w);
  // Names differing only in letter case are duplicates, and the first entry is the one that stays.
  EXPECT_EQ(ErrorOf([&] { objects.Add("o", nullptr); }), "String list does not allow duplicates");

  // AddPending passes over a name it already has, in whatever case; adding to Pending directly
  // throws on the same name.
  objects.AddPending("T1");
  objects.AddPending("t1");
  EXPECT_EQ(objects.Pending.Count(), 1);
  EXPECT_EQ(ErrorOf([&] { objects.Pending.Add("T1"); }), "String list does not allow duplicates");
}

// Each object below lacks one thing, or has one too many, so that its check ends in exactly one
// message.
TEST(AdoStructItems, Checks) {
  struct Case {
    std::function<void()> check;
    std::string error;
  };
  TADOFieldInfo noName;
  TADOFieldInfo untyped;
  untyped.Name = "F";
  TADOFieldInfo untypedOfTable = untyped;
  untypedOfTable.TableName = "T";
  TADOFieldInfo badDefault = untypedOfTable;
  badDefault.SetDataType(dtInt);
  badDefault.HasDefault = true;
  // A default made of blanks counts as wrong when HasDefault is set.
  badDefault.DefaultValue = "  ";
  // Has a table but no name, which is why the message ends in "T." with nothing after the dot.
  TADOIndexInfo index;
  index.TableName = "T";
  TADOIndexInfo noColumns;
  noColumns.TableName = "T";
  noColumns.Name = "I";
  TADOIndexInfo clustered;
  clustered.TableName = "T";
  clustered.Name = "I";
  clustered.IsCluster = true;
  // With a valid column the check gets past the missing columns and reaches the rule on included
  // ones.
  auto column = std::make_unique<TADOIndexFieldInfo>();
  column->Name = "a";
  column->Position = 1;
  clustered.Fields.Add("a", std::move(column));
  clustered.Included.Add("b");
  // Has a name but no position, and that alone makes it incomplete.
  TADOIndexFieldInfo indexColumn;
  indexColumn.Name = "a";
  TADOTableInfo table;
  table.Name = "T";
  // Only the primary side is given; a pair needs both fields.
  TADOFnKeyFieldInfo pair;
  pair.PKField = "a";
  pair.Position = 1;
  // Lacks the foreign table. keyNoPairs has both tables and so fails one step later, on its pairs.
  TADOFnKeyInfo key;
  key.Name = "K";
  key.PKTable = "A";
  TADOFnKeyInfo keyNoPairs;
  keyNoPairs.Name = "K";
  keyNoPairs.PKTable = "A";
  keyNoPairs.FKTable = "B";
  TADOTriggerInfo trigger;
  trigger.Name = "R";
  trigger.TableName = "T";
  TADOProgObjInfo object;
  object.Name = "O";
  // The lambdas hold references, so the objects above must outlive this table. TCheckType::No
  // skips only the data type: a field without a type passes, a field without a name still fails.
  const std::vector<Case> cases = {
      {[&] { noName.Check(TCheckType::No); }, "Нет информации о поле!"_w},
      {[&] { untyped.Check(TCheckType::Yes); }, "Неизвестный тип данных в поле \"F\"!"_w},
      {[&] { untypedOfTable.Check(TCheckType::Yes); }, "Неизвестный тип данных в поле \"F\" таблицы \"T\"!"_w},
      {[&] { untypedOfTable.Check(TCheckType::No); }, "(no error)"},
      {[&] { badDefault.Check(TCheckType::Yes); },
       "Неверно задано значение по умолчанию для поля \"F\" таблицы \"T\"!"_w},
      {[&] { index.Check(); }, "Нет информации об индексе \"T.\"!"_w},
      {[&] { noColumns.Check(); }, "Нет информации о полях индекса \"T.I\"!"_w},
      {[&] { clustered.Check(); },
       "Табличное ограничение или кластеризованный индекс (T.I) не может иметь включенных полей!"_w},
      {[&] { indexColumn.Check(); }, "Нет информации о поле индекса!"_w},
      {[&] { table.Check(); }, "Нет информации о полях таблицы \"T\"!"_w},
      {[&] { TADOTableInfo().Check(); }, "Нет информации о таблице!"_w},
      {[&] { pair.Check(); }, "Нет информации о полях связи!"_w},
      {[&] { key.Check(); }, "Нет информации о связе \"K\"!"_w},
      {[&] { keyNoPairs.Check(); }, "Нет информации о полях связи \"K\"!"_w},
      {[&] { trigger.Check(); }, "Нет информации о триггере \"R\"!"_w},
      {[&] { object.Check(); }, "Нет информации об объекте \"O\"!"_w},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The cases have no label, so their index marks the failing one.
    SCOPED_TRACE(i);
    EXPECT_EQ(ErrorOf(cases[i].check), cases[i].error);
  }
}

// SetText cuts off "create" and the kind word and keeps the rest unchanged; for a function it also
// picks out the body quote, the language and the return type.
TEST(AdoStructItems, SetTextFindsKindBodyQuoteLanguageAndReturnType) {
  struct Case {
    const char* text;
    std::uint8_t kind;
    const char* rest;
    const char* quote;
    const char* language;
    const char* returns;
  };
  // The language is found before or after the body, and the 'as' inside the body of g doesn't
  // mislead the search. "procedure[p]" shows that no blank is needed after the kind word. Blank
  // text gives an unknown kind and no error.
  const std::vector<Case> cases = {
      {" CREATE FUNCTION f(a int) RETURNS integer AS $$ select a $$ LANGUAGE sql", okFunction,
       "f(a int) RETURNS integer AS $$ select a $$ LANGUAGE sql", "$$", "sql", "integer"},
      {"create function g() returns text language plpgsql as $body$ begin return 'as'; end $body$", okFunction,
       "g() returns text language plpgsql as $body$ begin return 'as'; end $body$", "$body$", "plpgsql", "text"},
      {"create procedure[p] as begin select 1 end", okProcedure, "[p] as begin select 1 end", "", "", ""},
      {"create view v as select 1", okView, "v as select 1", "", "", ""},
      {"   ", okUnknown, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TADOProgObjInfo object;
    // The name is needed for the error message, as the last check of this test shows.
    object.Name = "O";
    object.SetText(c.text);
    EXPECT_EQ(object.Kind, c.kind);
    EXPECT_EQ(object.Text, c.rest);
    EXPECT_EQ(object.BodyQuote, c.quote);
    EXPECT_EQ(object.Language, c.language);
    EXPECT_EQ(object.ReturnType, c.returns);
  }
  TADOProgObjInfo object;
  object.Name = "O";
  // A table is not a program object, so text that isn't blank and has no known kind throws.
  EXPECT_EQ(ErrorOf([&] { object.SetText("create table O (a int)"); }),
            "Не удалось распознать текст \"create table O (a int)\" объекта \"O\""_w);
}

// CanHold asks whether the live column can take the values of the reference column, so the answer
// depends on which side is which: a float holds a real, but not the reverse.
TEST(AdoStructCompare, ColumnCapacity) {
  auto column = [](std::uint8_t type, int length = 0, int precision = 0, int scale = 0) {
    TADOFieldInfo f;
    f.Name = "F";
    f.SetDataType(type);
    f.Length = length;
    f.Precision = precision;
    f.Scale = scale;
    return f;
  };
  struct Case {
    TADOFieldInfo live, reference;
    bool holds;
  };
  // Money has up to 15 digits before the point and 4 after, so a decimal needs 19,4 to hold it and
  // 18,4 is too narrow; smallmoney needs 10,4. A decimal 12,2 can't hold 12,3 because a digit
  // after the point would be lost. A fixed char doesn't stand for a varchar even when longer,
  // while an n-type stands for the plain type of the same length. An int is not accepted for a
  // smallint.
  const std::vector<Case> cases = {
      {column(dtFloat), column(dtReal), true},
      {column(dtReal), column(dtFloat), false},
      {column(dtMoney), column(dtSmallMoney), true},
      {column(dtDecimal, 0, 19, 4), column(dtMoney), true},
      {column(dtDecimal, 0, 18, 4), column(dtMoney), false},
      {column(dtDecimal, 0, 10, 4), column(dtSmallMoney), true},
      {column(dtDecimal, 0, 12, 2), column(dtDecimal, 0, 11, 2), true},
      {column(dtDecimal, 0, 12, 2), column(dtDecimal, 0, 12, 3), false},
      {column(dtDateTime), column(dtSmallDateTime), true},
      {column(dtChar, 10), column(dtChar, 10), true},
      {column(dtChar, 10), column(dtVarChar, 5), false},
      {column(dtNVarChar, 10), column(dtVarChar, 10), true},
      {column(dtVarChar, 9), column(dtNVarChar, 10), false},
      {column(dtNChar, 5), column(dtChar, 5), true},
      {column(dtNText), column(dtText), true},
      {column(dtInt), column(dtSmallInt), false},
      {column(dtInt), column(dtInt), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].live.CanHold(cases[i].reference), cases[i].holds);
  }
}

// Builds a plain index, neither primary nor unique. Positions start at 1, as the lists require on
// access.
std::unique_ptr<TADOIndexInfo> MakeIndex(const char* table, const char* name, std::vector<std::string> columns) {
  auto index = std::make_unique<TADOIndexInfo>();
  index->TableName = table;
  index->Name = name;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    auto column = std::make_unique<TADOIndexFieldInfo>();
    column->Name = columns[i];
    column->Position = static_cast<int>(i + 1);
    index->Fields.Add(columns[i], std::move(column));
  }
  return index;
}

// The first part changes one property at a time on the same two indexes, so each check builds on
// the state left by the one before.
TEST(AdoStructCompare, IndexesAndStandardNames) {
  auto live = MakeIndex("T", "A", {"a", "b"});
  auto reference = MakeIndex("t", "B", {"A", "b"});
  live->IsCluster = true;
  // Index names don't count, and table and column names are compared without case. Clustering
  // makes a difference only for SQL Server under the strict comparison, as the next two checks
  // show.
  EXPECT_TRUE(live->IsEqual(*reference, dbPgSql, TStrict::Yes));
  EXPECT_TRUE(live->IsEqual(*reference, dbMsSql, TStrict::No));
  EXPECT_FALSE(live->IsEqual(*reference, dbMsSql, TStrict::Yes));
  live->IsCluster = false;
  // A unique index in SQLite stands for the primary key of the reference.
  live->IsUnique = true;
  reference->IsPrimary = true;
  reference->IsUnique = true;
  EXPECT_TRUE(live->IsEqual(*reference, dbSqlite, TStrict::Yes));
  // Outside SQLite a primary key and a unique index differ even in the loose comparison.
  EXPECT_FALSE(live->IsEqual(*reference, dbPgSql, TStrict::No));
  reference->IsPrimary = false;
  reference->IsConstr = true;
  // Being a constraint matters only in the strict comparison.
  EXPECT_FALSE(live->IsEqual(*reference, dbPgSql, TStrict::Yes));
  EXPECT_TRUE(live->IsEqual(*reference, dbPgSql, TStrict::No));
  reference->IsConstr = false;
  reference->Included.Add("C");
  EXPECT_FALSE(live->IsEqual(*reference, dbPgSql, TStrict::No));
  live->Included.Add("c");
  EXPECT_TRUE(live->IsEqual(*reference, dbPgSql, TStrict::No));
  live->Fields.Items(1).Descending = true;
  EXPECT_FALSE(live->IsEqual(*reference, dbPgSql, TStrict::No));
  auto other = MakeIndex("U", "I", {"a"});
  // Indexes of different tables are an error of the caller and throw instead of giving false.
  EXPECT_EQ(ErrorOf([&] { live->IsEqual(*other, dbPgSql, TStrict::No); }),
            "Сравниваются индексы от разных таблиц (\"T.A\" и \"U.I\")!?"_w);

  // The prefix is UI because the index is unique without being primary; plain indexes get IX. The
  // included column and the descending order don't enter the name.
  EXPECT_EQ(live->GetStdName(), "UI_T_a_b");
  EXPECT_FALSE(live->HasStdName());
  // This variable doesn't get in the way of std::string below: before "::" the compiler looks only
  // for namespaces and types.
  auto std = MakeIndex("T", "IX_T_a", {"a"});
  EXPECT_TRUE(std->HasStdName());
  std->IsPrimary = true;
  // A table has one primary key at most, so its name needs no columns.
  EXPECT_EQ(std->GetStdName(), "PK_T");
  const std::string longColumn(70, 'x');
  auto longIndex = MakeIndex("T", "I", {longColumn});
  // Names are cut to 63 characters: "IX_T_" and 70 letters make 75, so the last 12 go.
  EXPECT_EQ(longIndex->GetStdName(), ("IX_T_" + longColumn).substr(0, 63));
  // 5 + 58 = 63, so a name already cut by the server still counts as the standard one.
  longIndex->Name = "IX_T_" + longColumn.substr(0, 58);
  EXPECT_TRUE(longIndex->HasStdName());
}

TEST(AdoStructCompare, KeysTriggersObjectsAndPending) {
  TADOFnKeyInfo a;
  a.Name = "A";
  a.PKTable = "P";
  a.FKTable = "F";
  auto pair = [](const char* pk, const char* fk, int position) {
    auto p = std::make_unique<TADOFnKeyFieldInfo>();
    p->PKField = pk;
    p->FKField = fk;
    p->Position = position;
    return p;
  };
  a.Fields.Add("x=id", pair("id", "x", 1));
  TADOFnKeyInfo b;
  b.Name = "B";
  b.PKTable = "p";
  b.FKTable = "f";
  b.PKName = "PK_P";
  b.Fields.Add("X=ID", pair("ID", "X", 1));
  // The names of the keys and PKName differ, yet the keys are equal: tables, field pairs and
  // cascades decide.
  EXPECT_TRUE(a.IsEqual(b));
  b.CascUpdate = true;
  EXPECT_FALSE(a.IsEqual(b));

  // Brace initialisation fills name, table, text and the encrypted flag in the order of
  // declaration, so reordering the members would break these lines. The comparison ignores the
  // trigger names, outer blanks and letter case.
  TADOTriggerInfo t1{"R", "T", " create trigger R ", false};
  TADOTriggerInfo t2{"R2", "t", "CREATE TRIGGER R", false};
  EXPECT_TRUE(t1.IsEqual(t2));
  t2.Encrypted = true;
  EXPECT_FALSE(t1.IsEqual(t2));

  TADOProgObjsList objects;
  // The list owns the object; v1 is a reference into it and is valid as long as the entry stays.
  auto& v1 = *objects.Add("V", std::make_unique<TADOProgObjInfo>());
  v1.Name = "V";
  v1.SetText("create view V as select 1");
  v1.Dependences.Add("T1");
  TADOProgObjInfo v2;
  v2.Name = "v";
  v2.SetText("CREATE VIEW v AS SELECT 1");
  EXPECT_TRUE(v1.IsEqual(&v2));
  // Null stands for an object that doesn't exist, and nothing equals it.
  EXPECT_FALSE(v1.IsEqual(nullptr));
  // Text has lost its head, so the comparison text puts "create view " back in front.
  EXPECT_EQ(v1.GetCompareText(), "create view V as select 1");

  EXPECT_TRUE(v1.DependsOnPending());  // nothing pending
  objects.AddPending("T2");
  // Something is pending, but v1 depends on T1 only. Once "t1" is added, the match is made without
  // regard to case.
  EXPECT_FALSE(v1.DependsOnPending());
  objects.AddPending("t1");
  EXPECT_TRUE(v1.DependsOnPending());
}

}  // namespace
}  // namespace ferian::db
