/*
 * Checks how document kinds are gathered from .dcf files into a registry and looked up there, and
 * how the ED format version and folder are picked from ed.exp. The registry tests mostly write a
 * small program folder, run ReadEdSettings and then LoadDcfKinds on one TRuntime, and query
 * rt.DocKinds. That order matters: the first call sets rt.EdDir, the folder from which ed.dcf is
 * then read. The EdSettings tests need no .dcf files.
 */
#include "core/zorvel/dcfkinds.h"

#include <gtest/gtest.h>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// A declaration program folder with the main description file, two further
// files in Data/ and one in the format folder.
void WriteKindFiles(const TempDir& zrv) {
  // NOLABEL and NOEXT each lack one of the two keys a kind needs, DocFileLabel and DocFileExt, so
  // neither is registered.
  zrv.Write("Data/zorvel.dcf",
            "[GTD.HEADER]\r\nDocFileExt=gtd\r\nDocFileLabel=VRNGTD01\r\nShortName=DT\r\n"
            "FullName=Declaration\r\nMainBlock=MAIN\r\nKeyField=RegNum\r\nCDateField=G542\r\n"
            "[GTD.Fields]\r\nG542=D\r\nG33=C\r\nB_FLAG=L\r\n"
            "[TD1.HEADER]\r\nDocFileExt=TD\r\nDocFileLabel=VRNTD001\r\n"
            "[NOLABEL.HEADER]\r\nDocFileExt=NOL\r\n"
            "[NOEXT.HEADER]\r\nDocFileLabel=XX\r\n");
  // Redefines GTD (loses to zorvel.dcf) and adds OPN.
  zrv.Write("Data/a_more.dcf",
            "[gtd.header]\r\nDocFileExt=GT2\r\nDocFileLabel=OTHER\r\n"
            "[OPN.HEADER]\r\nDocFileExt=OPS\r\nDocFileLabel=VRNOPN\r\nPrefix=<ns:Inventory xmlns:ns=\"urn:x\">\r\n");
  // Read after a_more.dcf: its OPN loses.
  zrv.Write("Data/b_more.DCF", "[OPN.HEADER]\r\nDocFileExt=OP9\r\nDocFileLabel=LATE\r\n");
  // Its extension equals the kind name OPN: the extension wins in lookups.
  zrv.Write("DATA/ED/5_22_0/ed.dcf",
            "[ESADOUT.HEADER]\r\nDocFileExt=OPN\r\nDocFileLabel=VRNED\r\nPrefix=ESADout_CU\r\n");
  zrv.Write("DATA/ED/5_22_0/notes.txt", "[X.HEADER]\r\nDocFileExt=X\r\nDocFileLabel=X\r\n");
}

}  // namespace

TEST(DcfKinds, FirstDescriptionWinsInReadingOrder) {
  TempDir zrv;
  WriteKindFiles(zrv);
  TRuntime rt;
  ReadEdSettings(rt, zrv.Path());
  LoadDcfKinds(rt, zrv.Path());
  const DocKindRegistry& kinds = rt.DocKinds;
  // zorvel.dcf is read first, then the other files of Data/ by name, then the format folder. A
  // kind's place here is its index: GTD 0, TD1 1, OPN 2, ESADOUT 3.
  EXPECT_EQ(kinds.KindNames(), (std::vector<std::string>{"GTD", "TD1", "OPN", "ESADOUT"}));
  EXPECT_EQ(kinds.GetDocKindLabel("GTD"), "VRNGTD01");
  EXPECT_EQ(kinds.GetDocKindFileExt("gtd"), "GTD");
  EXPECT_EQ(kinds.GetDocKindLabel("OPN"), "VRNED");  // OPN is ESADOUT's extension
  EXPECT_EQ(kinds.Info(kinds.FindDocKind("OPS")).DocFileLabel, "VRNOPN");
  // A description that loses is dropped whole: its extension does not become another way to reach
  // the kind.
  EXPECT_EQ(kinds.FindDocKind("GT2"), -1);
  EXPECT_EQ(kinds.FindDocKind("OP9"), -1);
  EXPECT_EQ(kinds.FindDocKind("NOLABEL"), -1);
  EXPECT_EQ(kinds.FindDocKind("NOEXT"), -1);
  EXPECT_EQ(kinds.FindDocKind("X"), -1);
}

// Extensions and kind names ignore case, but root names are held in capitals and compared exactly:
// ns:Inventory is kept as INVENTORY, so that spelling finds index 2 and Inventory finds nothing.
TEST(DcfKinds, FindDocKindByEachRoute) {
  TempDir zrv;
  WriteKindFiles(zrv);
  TRuntime rt;
  ReadEdSettings(rt, zrv.Path());
  LoadDcfKinds(rt, zrv.Path());
  const DocKindRegistry& kinds = rt.DocKinds;
  struct Case {
    const char* name;
    int index;
  } cases[] = {
      {"gtd", 0},         // extension, any case
      {"TD", 1},          // extension
      {"td1", 1},         // kind name, any case
      {"OPS", 2},         // extension
      {"INVENTORY", 2},   // root name, namespace and attributes cut off
      {"Inventory", -1},  // root names compare exactly
      {"OPN", 3},         // an extension before a kind of that name
      {"ESADOUT_CU", 3},  // root name
      {"", -1},
      {"NONE", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds.FindDocKind(c.name), c.index) << c.name;
}

TEST(DcfKinds, LookupsAndDefaults) {
  TempDir zrv;
  WriteKindFiles(zrv);
  TRuntime rt;
  ReadEdSettings(rt, zrv.Path());
  LoadDcfKinds(rt, zrv.Path());
  DocKindRegistry& kinds = rt.DocKinds;
  EXPECT_EQ(kinds.GetDocKindName("gtd"), "GTD");
  EXPECT_EQ(kinds.GetDocKindName("unknown"), "unknown");
  EXPECT_EQ(kinds.GetDocKindShortName("GTD"), "DT");
  EXPECT_EQ(kinds.GetDocKindFullName("GTD"), "Declaration");
  EXPECT_EQ(kinds.GetDocKindShortName("TD1"), "TD1");  // Prefix, which is the kind name
  EXPECT_EQ(kinds.GetDocKindFullName("OPS"), "INVENTORY");
  EXPECT_EQ(kinds.GetDocKindDateField("GTD"), "G542");
  EXPECT_EQ(kinds.GetDocKindKeyField("GTD"), "RegNum");
  EXPECT_EQ(kinds.GetDocKindMainBlock("GTD"), "MAIN");
  // What an unknown kind gives depends on the getter: an empty key field, the fixed word Nolabel,
  // or the very name asked for as the extension.
  EXPECT_EQ(kinds.GetDocKindKeyField("NONE"), "");
  EXPECT_EQ(kinds.GetDocKindLabel("NONE"), "Nolabel");
  EXPECT_EQ(kinds.GetDocKindFileExt("NONE"), "NONE");
  EXPECT_EQ(kinds.GetDocKindDcfFile("GTD"), ResolvePathCase(zrv.Path() + "Data/zorvel.dcf"));
  // TD1's root is the kind name itself: the transit form's root stands in.
  EXPECT_EQ(kinds.GetDocKindXmlName("TD1"), "ESADOUT_CU");
  EXPECT_EQ(kinds.GetDocKindXmlName("GTD"), "GTD");
  EXPECT_EQ(kinds.GetDocKindXmlName("OPS"), "INVENTORY");

  const TDCFDocInfo* fields = kinds.GetDocKindFields("GTD");
  ASSERT_NE(fields, nullptr);
  // Fields come back sorted by name, not in file order (G542, G33, B_FLAG). FieldValues runs
  // parallel, so B_FLAG pairs with L and G542 with D.
  EXPECT_EQ(fields->FieldNames, (std::vector<std::string>{"B_FLAG", "G33", "G542"}));
  EXPECT_EQ(fields->FieldValues, (std::vector<std::string>{"L", "C", "D"}));
  // Null means an unknown kind; a known kind without a .Fields section gives an empty list
  // instead.
  EXPECT_EQ(kinds.GetDocKindFields("NONE"), nullptr);
  const TDCFDocInfo* none = kinds.GetDocKindFields("TD1");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->FieldNames.empty());
}

// ReadDcfFile registers the kind but not its fields, which are read from the file when asked for.
// With the file gone the answer is null, not an empty list.
TEST(DcfKinds, FieldListsNeedTheirFile) {
  TempDir dir;
  const std::string path = dir.Write("k.dcf", "[GTD.HEADER]\r\nDocFileExt=GTD\r\nDocFileLabel=L\r\n");
  DocKindRegistry kinds;
  kinds.ReadDcfFile(path);
  ASSERT_TRUE(DeleteOneFile(path));
  EXPECT_EQ(kinds.GetDocKindFields("GTD"), nullptr);
}

// TD1 gets ESADOUT_CU even from a registry without kinds; a Prefix of its own takes precedence and
// is returned in capitals.
TEST(DcfKinds, TransitRootOfAnUnknownOrRenamedKind) {
  TempDir dir;
  dir.Write("k.dcf", "[TD1.HEADER]\r\nDocFileExt=TD\r\nDocFileLabel=L\r\nPrefix=TransitDecl\r\n");
  DocKindRegistry empty;
  EXPECT_EQ(empty.GetDocKindXmlName("TD1"), "ESADOUT_CU");
  DocKindRegistry kinds;
  kinds.ReadDcfFile(dir.File("k.dcf"));
  EXPECT_EQ(kinds.GetDocKindXmlName("TD1"), "TRANSITDECL");
}

TEST(DcfKinds, LoadWritesItsProgressToTheLog) {
  TempDir zrv;
  WriteKindFiles(zrv);
  TempDir user;
  TRuntime rt;
  ASSERT_TRUE(rt.log.Open(user.File("Dolmex.log")));
  ReadEdSettings(rt, zrv.Path());
  LoadDcfKinds(rt, zrv.Path());
  rt.log.Close();
  std::string log;
  ASSERT_TRUE(ReadWholeFile(user.File("Dolmex.log"), log));
  EXPECT_NE(log.find("Обработка *.DCF файлов"_w), std::string::npos);
  // The count is of the 4 kinds kept, not of the 8 HEADER sections read. The line end keeps 4 from
  // matching a longer number.
  EXPECT_NE(log.find(std::string("Найдено документов: 4"_w) + "\r\n"), std::string::npos);
}

TEST(EdSettings, AutoTakesTheNewestVersionInForce) {
  TempDir zrv;
  zrv.Write("ed.exp",
            "[ED.5_21_0]\r\nPath=DATA\\ED\\5_21_0\r\nDate=01.01.2021\r\n"
            "[ED.5_22_0]\r\nPath=DATA\\ED\\5_22_0\r\nDate=01.01.2022\r\n"
            "[ed.5_22_9]\r\nPath=DATA\\ED\\5_22_9\r\nDate=01.01.2022\r\n"  // a tie keeps the first
            "[ED.5_23_0]\r\nPath=DATA\\ED\\5_23_0\r\nDate=01.01.2031\r\n"
            "[ED.BAD]\r\nPath=DATA\\ED\\BAD\r\nDate=31.02.2022\r\n");
  zrv.Write("DATA/ED/5_22_0/Edinfo.dat", "[SYSTEM]\r\nGTDTyp=10,40\r\n");
  TRuntime rt;
  // On this date 5_23_0 (2031) is not yet in force, and 31 February makes BAD unusable. The latest
  // date left is 1 January 2022, shared by 5_22_0 and 5_22_9. A running clock would change the
  // result in 2031.
  rt.clock.Fix(EncodeDate(2026, 6, 1));
  ReadEdSettings(rt, zrv.Path());
  EXPECT_EQ(rt.EdVersion, "5_22_0");
  EXPECT_EQ(rt.EdDir, zrv.Path() + "DATA/ED/5_22_0/");
  EXPECT_EQ(rt.EdGtdTypes, "10,40");
}

// An empty Path makes the named version unusable, so the choice goes by date: 5_21_0 of 2021 beats
// 5_22_0 of 2020. With no Edinfo.dat in the chosen folder, the default list of types applies.
TEST(EdSettings, NamedVersionWithoutPathFallsBackToTheNewest) {
  TempDir zrv;
  zrv.Write("ed.exp",
            "[ED.5_21_0]\r\nPath=DATA\\ED\\5_21_0\r\nDate=01.01.2021\r\n"
            "[ED.5_22_0]\r\nPath=\r\nDate=01.01.2020\r\n");
  TRuntime rt;
  rt.clock.Fix(EncodeDate(2026, 6, 1));
  rt.EdVersion = "5_22_0";
  ReadEdSettings(rt, zrv.Path());
  EXPECT_EQ(rt.EdVersion, "5_21_0");
  EXPECT_EQ(rt.EdDir, zrv.Path() + "DATA/ED/5_21_0/");
  EXPECT_EQ(rt.EdGtdTypes, "10,21,23,31,40,51,53,60,70,77,78,90,91,93,94,96,00,80");
}

TEST(EdSettings, NamedVersionWithPathAndMissingFile) {
  TempDir zrv;
  zrv.Write("ed.exp", "[ED.5_21_0]\r\nPath=DATA\\ED\\OLD\r\nDate=01.01.2021\r\n");
  TRuntime rt;
  rt.EdVersion = "5_21_0";
  ReadEdSettings(rt, zrv.Path());
  EXPECT_EQ(rt.EdVersion, "5_21_0");
  EXPECT_EQ(rt.EdDir, zrv.Path() + "DATA/ED/OLD/");

  TempDir empty;
  TRuntime fresh;
  ReadEdSettings(fresh, empty.Path());
  EXPECT_EQ(fresh.EdVersion, "5_22_0");
  EXPECT_EQ(fresh.EdDir, empty.Path() + "DATA/ED/5_22_0/");
}

// The first three parts are joined as digits: 5, 22 and 0 give 5220, and a fourth part is dropped.
// Two parts give 521, a digit shorter, and a part that is no number makes the result 0.
TEST(EdSettings, VersionNumber) {
  struct Case {
    const char* version;
    int number;
  } cases[] = {{"5_22_0", 5220}, {"5_22_0_1", 5220}, {"AUTO", 0}, {"", 0}, {"5_21", 521}, {"5_X_1", 0}};
  for (const Case& c : cases) EXPECT_EQ(GetEdVersionNumber(c.version), c.number) << c.version;
}
