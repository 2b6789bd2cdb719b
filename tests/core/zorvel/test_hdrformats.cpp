// The document formats: which structure tables of the declaration program's
// HDR folder a document kind is compared with.
#include "core/zorvel/hdrformats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/keptfiles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// Formats.exp with two versions of one format; its lists hold comments, a "-"
// placeholder and a blank line.
const char* kFormatsExp =
    "[ARMTI]\r\n"
    "4.10=old\r\n"
    "5.22=current\r\n"
    "[EMPTY]\r\n"
    "\r\n"
    "/4\r\n"
    "OLD.DBF\r\n"
    "/5\r\n"
    "; the header tables\r\n"
    "DBR.DBF  DBRTOVAR.DBF ; goods\r\n"
    "\r\n"
    "- SBRHEAD.DBF\r\n"
    "/END\r\n"
    "AFTER.DBF\r\n";

}  // namespace

TEST(HdrFormats, TablesOfTheChosenVersion) {
  TempDir dir;
  const std::string exp = dir.Write("Formats.exp", kFormatsExp);
  struct Case {
    const char* section;
    const char* prefix;
    std::vector<std::string> tables;
  };
  const Case cases[] = {
      {"ARMTI", "5", {"DBR.DBF", "DBRTOVAR.DBF", "SBRHEAD.DBF"}},
      {"armti", "5.2", {"DBR.DBF", "DBRTOVAR.DBF", "SBRHEAD.DBF"}},
      {"ARMTI", "", {"OLD.DBF"}},     // no prefix: the first version
      {"ARMTI", "9", {"OLD.DBF"}},    // no version with that prefix: the first
      {"EMPTY", "", {}},              // a section without versions
      {"NONE", "", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadFormatTables(exp, c.section, c.prefix), c.tables) << c.section << " " << c.prefix;
}

TEST(HdrFormats, FormatsOfTheProgramWithTablesAndKinds) {
  // The kind list is found in any letter case, as the document list finds it.
  for (const char* chkDoc : {"Parvek/ChkDoc.ini", "Parvek/chkdoc.ini"}) {
    SCOPED_TRACE(chkDoc);
    TempDir dir;
    TRuntime rt;
    rt.ZrvPath = dir.Path() + "zorvel/";
    rt.ParvekDir = dir.Path() + "Parvek/";
    dir.Write("zorvel/FORMATS.EXP", kFormatsExp);
    dir.Write(chkDoc,
              "[Formats]\r\nARMTI=gtd, DS1\r\nEMPTY=OPN\r\nNOKINDS=\r\n"
              "[CurrentFormats]\r\nARMTI=5\r\n");
    ASSERT_TRUE(LoadFormats(rt));
    ASSERT_EQ(rt.ArmFormats.Formats.size(), 1u);  // the formats without tables or kinds are dropped
    EXPECT_EQ(rt.ArmFormats.Formats[0].Kinds, (std::vector<std::string>{"GTD", "DS1"}));
    EXPECT_EQ(FindFormatForKind(rt, "Gtd"),
              (std::vector<std::string>{"DBR.DBF", "DBRTOVAR.DBF", "SBRHEAD.DBF"}));
    EXPECT_TRUE(FindFormatForKind(rt, "KUT").empty());
  }
}

// ChkDoc.ini is kept for the program while it is unchanged: a rewritten file
// is read again.
TEST(HdrFormats, ChangedChkDocIsReadAgain) {
  TempDir dir;
  TRuntime rt;
  rt.ZrvPath = dir.Path() + "zorvel/";
  rt.ParvekDir = dir.Path() + "Parvek/";
  dir.Write("zorvel/Formats.exp", kFormatsExp);
  dir.Write("Parvek/ChkDoc.ini", "[Formats]\r\nARMTI=GTD\r\n[CurrentFormats]\r\nARMTI=5\r\n");
  ASSERT_TRUE(LoadFormats(rt));
  EXPECT_EQ(rt.ArmFormats.Formats[0].Kinds, (std::vector<std::string>{"GTD"}));
  EXPECT_EQ(KeptSettingsFile(rt, rt.ParvekDir + "ChkDoc.ini"), KeptSettingsFile(rt, rt.ParvekDir + "ChkDoc.ini"));
  dir.Write("Parvek/ChkDoc.ini", "[Formats]\r\nARMTI=OPN,KUT\r\n[CurrentFormats]\r\nARMTI=4\r\n");
  ASSERT_TRUE(LoadFormats(rt));
  EXPECT_EQ(rt.ArmFormats.Formats[0].Kinds, (std::vector<std::string>{"OPN", "KUT"}));
  EXPECT_EQ(rt.ArmFormats.Formats[0].Tables, (std::vector<std::string>{"OLD.DBF"}));
}

TEST(HdrFormats, WithoutUsableFormatsNoStructureCheck) {
  TempDir dir;
  TRuntime rt;
  ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
  rt.ZrvPath = dir.Path() + "zorvel/";
  rt.ParvekDir = dir.Path() + "Parvek/";
  dir.Write("Parvek/ChkDoc.ini", "[Formats]\r\nARMTI=GTD\r\n");
  // No Formats.exp: the message says the structures are not checked.
  EXPECT_FALSE(LoadFormats(rt));
  EXPECT_FALSE(rt.ArmFormats.Usable);
  // Formats.exp without the format's section.
  dir.Write("zorvel/Formats.exp", "[OTHER]\r\n1=x\r\n/1\r\nA.DBF\r\n");
  EXPECT_FALSE(LoadFormats(rt));
  EXPECT_FALSE(rt.ArmFormats.Usable);
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir.File("Dolmex.log"), log));
  EXPECT_NE(log.find("Formats.exp не найден."_w), std::string::npos);
  EXPECT_NE(log.find("Ошибка в секции описания форматов."_w), std::string::npos);
}

TEST(HdrFormats, SampleKitNamesTheStructuresOfItsDeclaration) {
  const std::string kit = std::string(FERIAN_BINARY_DIR) + "/samples/zorvel/";
  ASSERT_TRUE(FileExists(kit + "Formats.exp"));
  TRuntime rt;
  rt.ZrvPath = kit;
  rt.ParvekDir = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/";
  ASSERT_TRUE(LoadFormats(rt));
  const std::vector<std::string> tables = FindFormatForKind(rt, "GTD");
  // Every table of the sample documents of the format (the declarations for
  // goods and transit with the transit declaration's inventory, the value
  // declaration, the vehicle cards) is listed once, and every listed table is
  // in HDR. The tables of the folders (the linked electronic documents beside
  // them are no tables).
  std::set<std::string> docs;
  for (const char* folder : {"gtd1", "td1", "dts1", "kut1"})
    for (const std::string& name : ListFiles(std::string(FERIAN_BINARY_DIR) + "/samples/docs/" + folder + "/"))
      if (AnsiUpperCase(ExtractFileExt(name)) == ".DBF") docs.insert(name);
  ASSERT_EQ(tables.size(), docs.size());
  for (const std::string& table : tables) EXPECT_TRUE(FileExists(kit + "HDR/" + table)) << table;
  for (const std::string& doc : docs)
    EXPECT_NE(std::find(tables.begin(), tables.end(), doc), tables.end()) << doc;
}
