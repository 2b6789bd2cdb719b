// The tables, blocks and objects the check scripts read: table selection by
// path over a declaration and its linked documents, block paths over a
// document in memory, TVornDoc and TTbl, and the lookups of a linked
// electronic document in the declaration's document list.
#include "script/checks/docobjects.h"

#include <gtest/gtest.h>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/dbconnection.h"
#include "script/checks/scriptstate.h"
#include "script/engine/variant.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace ferian::script {
namespace {

using ferian::testing::TempDir;

// The tests append a type such as ".INVOICE" or ".E3DP@" to make a full document reference. The 36
// characters plus such a suffix still fit the 60-character reference fields of the fixture tables.
constexpr const char* kGuid = "0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0";

// A goods declaration (DBR, DBRTOVAR of two goods, DbrTechD) with a linked
// value declaration DS2 and an inventory OPN (DCLLISTD), and a transit
// declaration of its own.
class DocObjectsTest : public ::testing::Test {
 protected:
  DocObjectsTest() {
    rt.log.Open(dir.File("Dolmex.log"));
    // DBR has one record and DBRTOVAR two, so record 2 exists only in the goods table and record 3
    // in neither. The DbrTechD rows leave ED_ID empty: the list holds documents but no references
    // until a test writes one.
    gtd = MakeDoc("GTD", {{"DBR.DBF", "field G071 C 8\nrow 1\n"},
                          {"DBRTOVAR.DBF", "field G32 N 3\nrow 1\nrow 2\n"},
                          {"DbrTechD.dbf", "field G441 C 5\nfield G442 C 20\nfield ED_ID C 60\n"
                                           "row 03011 | INV-1 |\nrow 03031 | P-77 |\n"}});
    // The order of the linked documents matters: the tests take the value declaration as Linked[0]
    // and the inventory as Linked[1], and drop the inventory with pop_back().
    gtd->Linked.push_back(MakeDoc("DS2", {{"DTS.DBF", "field G1 C 2\nrow a\nrow b\n"}}));
    gtd->Linked.push_back(MakeDoc("OPN", {{"OPIS.DBF", "field N C 2\nrow 1\n"},
                                          {"DCLLISTD.dbf", "field G441 C 5\nfield G442 C 20\nfield FILENAME C 60\n"
                                                           "row 03011 | INV-1 | " +
                                                               std::string(kGuid) + ".INVOICE\n"}}));
    // The parent is a plain pointer back to the declaration. The cases that start from a linked
    // document need it to reach the declaration's tables and the sibling documents.
    for (auto& linked : gtd->Linked) linked->Parent = gtd.get();
    // The transit declaration is neither linked nor given a parent, so nothing found from it can
    // come from gtd.
    transit = MakeDoc("TD1", {{"TDR.DBF", "field G1 C 2\nrow t\n"}, {"DBR44.DBF", "field G441 C 5\nrow x\n"}});
    rt.CheckState.CurrentDoc = gtd.get();
  }

  // Writes each table into a folder named after the kind, so documents of different kinds can hold
  // tables of the same name; two documents of one kind would share a folder. The open is checked
  // with EXPECT because ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<TCheckDoc> MakeDoc(const std::string& kind,
                                     const std::vector<std::pair<std::string, std::string>>& tables) {
    auto doc = std::make_unique<TCheckDoc>();
    doc->KindCode = kind;
    std::vector<std::string> files;
    for (const auto& [name, description] : tables) files.push_back(ferian::testing::WriteDbf(dir, kind + "/" + name, description));
    doc->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(doc->Tables->OpenTables(false, files, ""));
    return doc;
  }
  TDBFFile* Table(TCheckDoc& doc, const char* name) { return doc.Tables->FindTable(name); }
  // Gives "none" for a null table, so an unexpected loss of the current table shows as a failed
  // comparison, not a crash.
  std::string CurrentName() const {
    return rt.CheckState.CurrentTable ? ExtractFileName(rt.CheckState.CurrentTable->FileName()) : "none";
  }
  // Reads the whole log from disk at each call, so the text covers everything logged since the
  // fixture was built. It is in Windows-1251, hence the _w literals it is searched for.
  std::string Log() const {
    std::string text;
    ReadWholeFile(dir.File("Dolmex.log"), text);
    return text;
  }

  // Members are destroyed in reverse order: the documents go before the runtime their tables were
  // made with, and the directory goes last. Keep this order when adding members.
  TempDir dir;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> gtd;
  std::unique_ptr<TCheckDoc> transit;
};

// Checks the forms of a table name: a bare table, "KIND:TABLE", and "KIND:" alone. A selection
// that fails must leave the current table, its record and the remembered table as they were.
TEST_F(DocObjectsTest, SelectDocTable) {
  struct Case {
    const char* what;
    bool fromLinked;  // the linked value declaration is the current context
    bool fromTransit;
    const char* name;
    int record;
    bool selected;
    const char* current;  // the current table afterwards
    int recNo;
  };
  // Records count from 1, so 0 fails just as 3 does in a table of two. "DTS:" finds the document
  // of kind DS2, and " opn : DCLLISTD" shows that case and blanks around the kind do not matter.
  // "OPN:" without a table gives OPIS.DBF, which the fixture lists before DCLLISTD.dbf.
  const Case cases[] = {
      {"own table, no extension", false, false, "DBRTOVAR", 2, true, "DBRTOVAR.DBF", 2},
      {"a record past the end", false, false, "DBRTOVAR", 3, false, "DBR.DBF", 1},
      {"record 0", false, false, "DBRTOVAR", 0, false, "DBR.DBF", 1},
      {"unknown table", false, false, "NONE.DBF", 1, false, "DBR.DBF", 1},
      {"any value declaration", false, false, "DTS:", 2, true, "DTS.DBF", 2},
      {"the inventory by kind", false, false, " opn : DCLLISTD", 1, true, "DCLLISTD.dbf", 1},
      {"unknown kind", false, false, "XYZ:", 1, false, "DBR.DBF", 1},
      {"the declaration of a linked document", true, false, "GTD:DBRTOVAR", 2, true, "DBRTOVAR.DBF", 2},
      {"a sibling of a linked document", true, false, "OPN:", 1, true, "OPIS.DBF", 1},
      {"GTD names the transit declaration", false, true, "GTD:DBR44", 1, true, "DBR44.DBF", 1},
  };
  for (const Case& c : cases) {
    rt.CheckState.CurrentDoc = c.fromTransit ? transit.get() : c.fromLinked ? gtd->Linked[0].get() : gtd.get();
    // The start table is the declaration's DBR even when another document is current, so a failed
    // case is recognised by DBR at record 1 and a restore by the same pointer.
    TDBFFile* start = Table(*gtd, "DBR.DBF");
    start->GoToRecord(1);
    rt.CheckState.CurrentTable = start;
    // Cases share one runtime; a table remembered by the previous case could otherwise break the
    // nullptr expectation of a failing one.
    ScriptCheckState(rt).RememberedTable = nullptr;
    EXPECT_EQ(SelectDocTable(rt, c.name, c.record), c.selected) << c.what;
    EXPECT_EQ(CurrentName(), c.current) << c.what;
    EXPECT_EQ(rt.CheckState.CurrentTable->RecNo(), c.recNo) << c.what;
    EXPECT_EQ(ScriptCheckState(rt).RememberedTable, c.selected ? start : nullptr) << c.what;
    // Only a successful selection remembers a table, so only then is there something to restore.
    if (c.selected) {
      EXPECT_TRUE(RestorePreviousTable(rt)) << c.what;
      EXPECT_EQ(rt.CheckState.CurrentTable, start) << c.what;
    }
  }
}

// The steps build on each other: each selection starts from the table and record the previous one
// left, so they cannot be reordered.
TEST_F(DocObjectsTest, RestoreAndTablePaths) {
  rt.CheckState.CurrentTable = nullptr;
  EXPECT_FALSE(RestorePreviousTable(rt));
  EXPECT_EQ(rt.CheckState.CurrentTable, nullptr);
  // Selecting from no current table remembers none at record 0.
  EXPECT_TRUE(SelectTableFromPath(rt, "DBRTOVAR\\2"));
  EXPECT_EQ(CurrentName(), "DBRTOVAR.DBF");
  EXPECT_EQ(rt.CheckState.CurrentTable->RecNo(), 2);
  EXPECT_EQ(ScriptCheckState(rt).RememberedTable, nullptr);
  // An empty path succeeds and moves nothing: the goods table stays at record 2.
  EXPECT_TRUE(SelectTableFromPath(rt, ""));
  EXPECT_EQ(rt.CheckState.CurrentTable->RecNo(), 2);
  // A record part that is not a number falls back to record 1, which is seen here because the
  // table stood at 2.
  EXPECT_TRUE(SelectTableFromPath(rt, "DBRTOVAR\\x"));
  EXPECT_EQ(rt.CheckState.CurrentTable->RecNo(), 1);
  // The goods table stood at record 1 after the previous step, so 1 is the record remembered here,
  // and the restore below returns to that table.
  EXPECT_TRUE(SelectTableFromPath(rt, "DS2:DTS"));
  EXPECT_EQ(CurrentName(), "DTS.DBF");
  EXPECT_EQ(ScriptCheckState(rt).RememberedRecord, 1);
  EXPECT_TRUE(RestorePreviousTable(rt));
  EXPECT_EQ(CurrentName(), "DBRTOVAR.DBF");
}

// A document in memory: two goods items with documents and sums.
class BlockTest : public ::testing::Test {
 protected:
  // The first item has two documents and the second has one, so a count or an ID tells which item
  // a path reached. TVornDoc takes ownership of the document; the tests reach it through
  // Document().
  BlockTest() {
    auto document = std::make_unique<TDocument>(rt, "");
    EXPECT_TRUE(document->LoadFromXml(
        "<DOC><NUM>5</NUM>"
        "<GOODSITEM><DOCUMENT><ID>A</ID></DOCUMENT><DOCUMENT><ID>B</ID></DOCUMENT><SUM>0.1</SUM></GOODSITEM>"
        "<GOODSITEM><DOCUMENT><ID>C</ID></DOCUMENT><SUM>0.2</SUM></GOODSITEM></DOC>",
        "doc.xml", false, false));
    doc = std::make_unique<TVornDoc>(std::move(document));
  }
  TRuntime rt;
  std::unique_ptr<TVornDoc> doc;
};

// A path alternates block names and numbers counted from 1: GOODSITEM\2\DOCUMENT\1 is the only
// document of the second item, with ID "C".
TEST_F(BlockTest, BlockPaths) {
  TDocument& d = doc->Document();
  EXPECT_TRUE(SelectDocBlock(d, "GOODSITEM\\2\\DOCUMENT\\1"));
  EXPECT_EQ(d.GetValueByPath("ID", false), "C");
  TDataBlock* selected = d.CurrentBlock();
  EXPECT_TRUE(SelectDocBlock(d, ""));
  EXPECT_EQ(d.CurrentBlock(), selected);
  // This failure keeps the selected block, unlike the one below, where GOODSITEM\1 is found before
  // the third of two documents is missed.
  EXPECT_FALSE(SelectDocBlock(d, "A\\1\\B"));
  EXPECT_EQ(d.CurrentBlock(), selected);
  // A step that finds nothing leaves the blocks found so far current.
  EXPECT_FALSE(SelectDocBlock(d, "GOODSITEM\\1\\DOCUMENT\\3"));
  EXPECT_EQ(d.CurrentBlock()->Name, "GOODSITEM");
  // A path of backslashes alone names no block: the root block is current.
  EXPECT_TRUE(SelectDocBlock(d, "\\"));
  EXPECT_EQ(d.CurrentBlock(), d.Root());
  EXPECT_TRUE(SelectDocBlock(d, "GOODSITEM\\2\\DOCUMENT\\1"));
  EXPECT_TRUE(doc->SetBlock("\\\\\\"));
  EXPECT_EQ(d.CurrentBlock(), d.Root());

  struct Split {
    const char* path;
    const char* folder;
    const char* field;
  };
  // The field is what follows the last backslash, and surplus backslashes before it are dropped
  // from the folder. With no block name left, three backslashes give the folder "Main" but a
  // single one gives an empty folder.
  for (const Split& s : {Split{"A\\1\\F", "A\\1", "F"}, Split{"F", "", "F"}, Split{"A\\1\\\\F", "A\\1", "F"},
                         Split{"\\\\\\F", "Main", "F"}, Split{"\\F", "", "F"}}) {
    const TFieldPath split = SplitFieldPath(s.path);
    EXPECT_EQ(split.Folder, s.folder) << s.path;
    EXPECT_EQ(split.Field, s.field) << s.path;
  }
}

TEST_F(BlockTest, VornDocMethods) {
  TDocument& d = doc->Document();
  // GetField, GetSum and BlocksCount may walk to other blocks but must put the current block back;
  // the checks against Root() below rely on starting here.
  d.SetCurrentBlock(d.Root());
  EXPECT_EQ(doc->GetField("GOODSITEM\\2\\DOCUMENT\\1\\ID"), "C");
  EXPECT_EQ(doc->GetField("NUM"), "5");
  // A missing block gives an empty value, not an error.
  EXPECT_EQ(doc->GetField("GOODSITEM\\3\\SUM"), "");
  EXPECT_EQ(d.CurrentBlock(), d.Root());
  // 0.1 + 0.2 is 0.3, not its binary neighbour.
  EXPECT_EQ(VarFloatText(doc->GetSum("GOODSITEM", "SUM")), "0.3");
  EXPECT_EQ(doc->GetSum("GOODSITEM", "SUM"), 0.3);
  // An empty block path sums the field in the current block, here the root, whose NUM is 5.
  EXPECT_EQ(doc->GetSum("", "NUM"), 5);
  EXPECT_EQ(doc->GetSum("NONE", "SUM"), 0);
  EXPECT_EQ(d.CurrentBlock(), d.Root());
  struct Count {
    const char* path;
    int count;
  };
  // The last name in a counted path carries no number: GOODSITEM\1\DOCUMENT counts the documents
  // of the first item, 2. "Main" in either case counts as one block, while an empty path or a lone
  // backslash counts none.
  for (const Count& c : {Count{"Main", 1}, Count{"main", 1}, Count{"", 0}, Count{"\\", 0}, Count{"GOODSITEM", 2},
                         Count{"GOODSITEM\\1\\DOCUMENT", 2}, Count{"GOODSITEM\\2\\DOCUMENT", 1}, Count{"NONE", 0}})
    EXPECT_EQ(doc->BlocksCount(c.path), c.count) << c.path;
  EXPECT_EQ(d.CurrentBlock(), d.Root());
  // A trailing backslash is accepted. Unlike GetField, SetBlock does move the current block, so
  // the bare SUM that follows is read from the second item.
  EXPECT_TRUE(doc->SetBlock("GOODSITEM\\2\\"));
  EXPECT_EQ(doc->GetField("SUM"), "0.2");
  // A name without a number selects nothing, although such blocks exist.
  EXPECT_FALSE(doc->SetBlock("GOODSITEM"));
  EXPECT_EQ(doc->DocType(), d.KindName());
}

// One TTbl interface serves a table of a document, a cached reference and the rows of a query. The
// first two are passed as plain pointers; the query's rows are moved in.
TEST_F(DocObjectsTest, TablesOfScripts) {
  TTbl dbf("DTS.DBF", Table(*gtd->Linked[0], "DTS.DBF"));
  EXPECT_EQ(dbf.RecCount(), 2);
  EXPECT_TRUE(dbf.SetRecord(2));
  // Field names are matched without regard to case, and DBF text comes back in upper case: the row
  // holds "b".
  EXPECT_EQ(dbf.GetField("g1"), "B");
  // An unknown field gives "NOT_FOUND" in a DBF table, but an empty string in query rows, as
  // checked at the end of this test.
  EXPECT_EQ(dbf.GetField("NONE"), "NOT_FOUND");
  EXPECT_FALSE(dbf.SetRecord(3));

  // A reference of the run's reference cache.
  ferian::testing::WriteDbf(dir, "ref/Codes.dbf", "field KOD C 3\nfield NAME C 20\nrow 643 | Russia\n");
  rt.RefDir = dir.File("ref/");
  std::string name = "CODES.DBF";
  FindReferenceFile(rt, name);
  TDBFFile* cached = nullptr;
  ASSERT_TRUE(OpenReference(rt, name, cached));
  TTbl reference(name, cached);
  EXPECT_EQ(reference.RecCount(), 1);
  EXPECT_TRUE(reference.SetRecord(1));
  EXPECT_EQ(reference.GetField("name"), "RUSSIA");

  auto rows = std::make_unique<db::TDbRecordSet>();
  rows->AddField("Code", 200);
  rows->AddField("Name", 200);
  rows->AddRow({std::string("1"), std::string("one")});
  rows->AddRow({std::string("2"), std::nullopt});
  TTbl sql("CODES", std::move(rows));
  EXPECT_EQ(sql.RecCount(), 2);
  // Query rows stand at the first record without SetRecord, and their text keeps its case.
  EXPECT_EQ(sql.GetField("name"), "one");
  // Record numbers outside 1 to 2 are refused and leave the first record current, so Code still
  // reads "1".
  EXPECT_FALSE(sql.SetRecord(0));
  EXPECT_FALSE(sql.SetRecord(3));
  EXPECT_EQ(sql.GetField("Code"), "1");
  EXPECT_TRUE(sql.SetRecord(2));
  EXPECT_EQ(sql.GetField("Code"), "2");
  // The second row's name is null and reads as an empty string, the same as a missing field.
  EXPECT_EQ(sql.GetField("Name"), "");
  EXPECT_EQ(sql.GetField("Missing"), "");
}

TEST_F(DocObjectsTest, DocMatchesKind) {
  struct Case {
    const char* code;
    const char* type;
    const char* kinds;
    bool matches;
  };
  // Kinds are a comma-separated list that may hold masks, compared without regard to case. Either
  // the code or the type may match: 09999 matches "E3DP,CDP" only through its type e3dp and fails
  // once the type is empty.
  const Case cases[] = {
      {"03031", "", "03031", true},      {"03031", "", "0303*", true},     {"03011", "INVOICE", "03031", false},
      {"09999", "e3dp", "E3DP,CDP", true}, {"09999", "", "E3DP", false}, {"03011", "INVOICE", "invoice", true},
  };
  for (const Case& c : cases) EXPECT_EQ(DocMatchesKind(rt, c.code, c.type, c.kinds), c.matches) << c.code << c.kinds;
}

// The declaration's own list serves when it names a document; otherwise the
// inventory's list does.
TEST_F(DocObjectsTest, DocListTables) {
  TDBFFile* tech = Table(*gtd, "DbrTechD.dbf");
  TDBFFile* inventory = Table(*gtd->Linked[1], "DCLLISTD.dbf");
  // No row of the declaration's list has a reference yet, so the inventory's list is chosen,
  // whichever of the three documents is current.
  EXPECT_EQ(FindDocListTable(rt, false), inventory);
  EXPECT_EQ(FindDocListTable(rt, true), inventory);
  rt.CheckState.CurrentDoc = gtd->Linked[0].get();
  EXPECT_EQ(FindDocListTable(rt, false), inventory);
  rt.CheckState.CurrentDoc = gtd->Linked[1].get();
  EXPECT_EQ(FindDocListTable(rt, false), inventory);
  EXPECT_EQ(DocListReferenceField(*inventory), "FileName");
  EXPECT_EQ(DocListReferenceField(*tech), "ED_ID");

  rt.CheckState.CurrentDoc = gtd.get();
  // The reference goes into record 2 while the table is left at record 1: the search must look
  // past the current record and then return to it.
  ASSERT_TRUE(tech->GoToRecord(2));
  tech->SetFieldText("ED_ID", std::string(kGuid) + ".E3DP@");
  tech->GoToRecord(1);
  EXPECT_EQ(FindDocListTable(rt, false), tech);
  EXPECT_EQ(tech->RecNo(), 1);
  // This destroys the inventory document and its tables, so the inventory pointer must not be used
  // from here on.
  gtd->Linked.pop_back();
  tech->GoToRecord(2);
  tech->SetFieldText("ED_ID", "");
  // With no inventory left, the declaration's list is returned even without references; the same
  // call with true gives nullptr.
  EXPECT_EQ(FindDocListTable(rt, false), tech);
  EXPECT_EQ(FindDocListTable(rt, true), nullptr);
}

TEST_F(DocObjectsTest, FindDocGuid) {
  // The name is copied now because the inventory's table is destroyed further down, before the log
  // is compared.
  const std::string listName = Table(*gtd->Linked[1], "DCLLISTD.dbf")->FileName();
  // Found in the inventory's list.
  EXPECT_EQ(FindDocGuid(rt, "03011"), std::string(kGuid) + ".INVOICE");
  // The inventory's list does not hold the passport, and the declaration's
  // list names no document: not found, and not looked up by a number.
  EXPECT_EQ(FindDocGuid(rt, "03031"), "");
  // This must be checked before the last lookup, which does write the phrase to the same log.
  EXPECT_EQ(Log().find("Паспорт сделки"_w), std::string::npos);
  // Listed by the declaration with its GUID.
  TDBFFile* tech = Table(*gtd, "DbrTechD.dbf");
  tech->GoToRecord(2);
  tech->SetFieldText("ED_ID", std::string(kGuid) + ".E3DP@");
  // The kind matches the type inside the reference, though the row's code is 03031, and the
  // trailing "@" is returned as stored.
  EXPECT_EQ(FindDocGuid(rt, "E3DP"), std::string(kGuid) + ".E3DP@");
  // Without the inventory the declaration's list serves as it is: a
  // passport listed without its GUID is looked up by its number, which
  // finds nothing without the declaration database.
  tech->SetFieldText("ED_ID", "");
  gtd->Linked.pop_back();
  EXPECT_EQ(FindDocGuid(rt, "03031"), "");
  const std::string log = Log();
  const std::string techName = tech->FileName();
  const std::string guid = kGuid;
  const std::vector<std::string> lines = {
      "Получаем GUID документа 03011\r\n"_w,
      "Нашли в "_w + listName + ": " + guid + ".INVOICE INV-1\r\n",
      "Guid получен: "_w + guid + ".INVOICE\r\n",
      "Получаем GUID документа 03031\r\n"_w,
      "Guid документа найти не удалось\r\n"_w,
      "Нашли в "_w + techName + ": " + guid + ".E3DP@ P-77\r\n",
      "Нашли в "_w + techName + " но Guid отсутствует P-77\r\n"_w,
      "Паспорт сделки не привязан, ищем по номеру: P-77\r\nGuid документа найти не удалось\r\n"_w};
  // Only the presence of each line is checked, not its order or how often it occurs.
  for (const std::string& line : lines)
    EXPECT_NE(log.find(line), std::string::npos) << Win1251ToUtf8(line) << "\n" << Win1251ToUtf8(log);
}

// An empty kind is not checked. The skip list is separated by commas with optional blanks, ignores
// case and takes masks, so "E3D*" excludes E3DP while CONTRACT stays checked.
TEST_F(DocObjectsTest, CheckedEdKinds) {
  EXPECT_FALSE(IsCheckedEdKind(rt, ""));
  EXPECT_TRUE(IsCheckedEdKind(rt, "E3DP"));
  rt.ErrorStrings.SkipEd2Chk = "INVOICE, E3D*";
  EXPECT_FALSE(IsCheckedEdKind(rt, "E3DP"));
  EXPECT_FALSE(IsCheckedEdKind(rt, "invoice"));
  EXPECT_TRUE(IsCheckedEdKind(rt, "CONTRACT"));
}

}  // namespace
}  // namespace ferian::script
