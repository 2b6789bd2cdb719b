// SetError of the check scripts on the kit's declarations: the catalogue of
// the program's folder as built (code 962 a note of level 3, 961 switched
// off), the scripts' own texts of the maker's and the user's script, levels
// out of range and 0, a table path to a goods item and to a record the
// declaration does not have, and the findings of an electronic document
// linked to the declaration for goods and of one linked to the transit
// declaration's inventory; the table current before the run is current
// after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/findings/errlist.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/errcatalog.h"
#include "script/checks/checkbuiltins.h"
#include "script/checks/scriptrun.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;

namespace {

// A kit sample opened for a check, with a program folder of its own: the
// built catalogue, and the maker's script written by the test.
struct KitScriptRun {
  ferian::testing::TempDir user;
  ferian::testing::TempDir program;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;

  explicit KitScriptRun(const ferian::testing::TKitSample& sample) {
    ferian::testing::OpenSampleDocument(rt, user, doc, sample);
    std::filesystem::copy(std::string(FERIAN_BINARY_DIR) + "/app/Parvek", program.File(""),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    rt.ParvekDir = program.File("");
    rt.UserDir = user.File("");
    ForceDirectories(rt.UserDir + "Parvek");
    ReadErrorTexts(rt);
    ReadErrorLevels(rt);
    script::RegisterScriptChecks(rt);
  }
  // The same body as the maker's and as the user's script of the kind; the
  // maker's runs only in SQL mode.
  void Run(const std::string& kind, const std::string& body, bool maker, TDocument* eDocument = nullptr) {
    const std::string text = "[" + kind + "]\r\nbegin\r\n  " + body + "\r\nend.\r\n";
    ASSERT_TRUE(WriteFileAtomic(rt.ParvekDir + "Script.Chk", text));
    ASSERT_TRUE(WriteFileAtomic(rt.UserDir + "Parvek/MyScript.Chk", text));
    rt.GTDSetup.SqlMode = maker;
    script::RunDocumentScripts(rt, kind, eDocument);
  }
  std::string Log() const { return ferian::testing::RunLogText(rt); }
};

TEST(KitSetError, CodesTextsLevelsAndTablePathsOnTheDeclarationForGoods) {
  KitScriptRun run({"gtd1", "GTD"});
  TCheckDoc& gtd = *run.doc;
  TDBFFile* main = gtd.Tables->MainTable();
  ASSERT_NE(main, nullptr);
  struct Case {
    const char* what;
    bool maker;
    std::string call;
    std::size_t findings;
    int code;
    std::string message;
    int level;
    std::string required;
    std::string file;
    int goodsNo;
  };
  const std::string text = "Текст"_w;
  const Case cases[] = {
      {"a catalogue note with its level", false, "SetError('DBR\\1\\G222', 962, '10.1', 0);", 1, 962, "", 3,
       "10.1", "DBR.DBF", 0},
      {"a catalogue code with a given level", false, "SetError('DBR\\1\\G222', 962, '10.1', 1);", 1, 962, "", 1,
       "10.1", "DBR.DBF", 0},
      {"a switched-off code", false, "SetError('DBR\\1\\G221', 961, 'USD,EUR', 0);", 0, 0, "", 0, "", "", 0},
      {"own text, level out of range", false, "SetError('DBRTOVAR\\2\\G38', '" + text + "', '1234', 9);", 1,
       kPlainTextCode, text, 4, "1234", "DBRTOVAR.DBF", 2},
      {"own text of level 0", false, "SetError('DBRTOVAR\\2\\G38', '" + text + "', '1234', 0);", 0, 0, "", 0, "",
       "", 0},
      {"the maker's and the user's own text", true, "SetError('DBRTOVAR\\1\\G38', '" + text + "', '7', 2);", 2,
       kEd2TextCode, "[ЭД-2] "_w + text, 2, "7", "DBRTOVAR.DBF", 1},
      {"a goods item the declaration does not have", true, "SetError('DBRTOVAR\\9\\G38', 962, '1', 0);", 0, 0, "",
       0, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gtd.Errors.ClearDocErrors();
    run.rt.CheckState.CurrentTable = main;
    run.Run("GTD", c.call, c.maker);
    const auto& findings = gtd.Errors.DocErrors();
    ASSERT_EQ(findings.size(), c.findings) << Win1251ToUtf8(run.Log());
    if (c.findings > 0) {
      const TDocError& e = *findings.front();
      EXPECT_EQ(e.Code, c.code);
      if (!c.message.empty()) {
        EXPECT_EQ(e.Message, c.message);
      }
      EXPECT_EQ(e.Level, c.level);
      EXPECT_EQ(e.RequiredValue, c.required);
      EXPECT_EQ(e.FileName, c.file);
      EXPECT_EQ(e.GoodsNo, c.goodsNo);
    }
    if (c.findings == 2) {
      EXPECT_EQ(findings[1]->Code, kPlainTextCode);
    }
    // The table the run found is current again.
    EXPECT_EQ(run.rt.CheckState.CurrentTable, main);
  }
}

// An electronic document of the kit linked to the declaration for goods (the
// passport that box 44 links) and the same document linked to the transit
// declaration's inventory: the finding goes to the record the run began
// with, with the document's identifier; on the inventory without a box in
// the goods label it goes to the inventory's document number (G442, the
// inventory's box 3).
TEST(KitSetError, ElectronicDocumentsOfTheDeclarationAndOfTheInventory) {
  const std::string guid = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  std::string xml;
  ASSERT_TRUE(ReadWholeFile(ferian::testing::SampleKitDir() + "docs/gtd1/{" + guid + "}.xml", xml));

  KitScriptRun run({"gtd1", "GTD"});
  TDocument document(run.rt, "PASSPORT", guid);
  ASSERT_TRUE(document.LoadFromXml(xml, guid + ".xml", false, true));
  TDBFFile* techd = run.doc->Tables->FindTable("DBRTECHD.DBF");
  ASSERT_NE(techd, nullptr);
  ASSERT_TRUE(techd->GoToRecord(5));
  run.rt.CheckState.CurrentTable = techd;
  run.rt.CheckState.GoodsLabel = "G44|" + std::string("Паспорт 45 01 123456"_w);
  run.Run("PASSPORT", "SetError('', 'T', 'V', 2);", false, &document);
  const auto& findings = run.doc->Errors.DocErrors();
  ASSERT_EQ(findings.size(), 1u) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(findings[0]->FileName, "DBRTECHD.DBF");
  EXPECT_EQ(findings[0]->RecordNo, 5);
  EXPECT_EQ(findings[0]->BoxLabel, "G44");
  EXPECT_EQ(findings[0]->GoodsLabel, "Паспорт 45 01 123456"_w);
  EXPECT_EQ(findings[0]->Ed2Id, guid);
  EXPECT_EQ(run.rt.CheckState.CurrentTable, techd);

  KitScriptRun transit({"td1", "TD1"});
  TCheckDoc* inventory = nullptr;
  for (const auto& linked : transit.doc->Linked)
    if (linked->KindCode == "OPN") inventory = linked.get();
  ASSERT_NE(inventory, nullptr);
  TDocument linkedDocument(transit.rt, "PASSPORT", guid);
  ASSERT_TRUE(linkedDocument.LoadFromXml(xml, guid + ".xml", false, true));
  TDBFFile* list = inventory->Tables->FindTable("DCLLISTD.DBF");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->GoToRecord(2));
  transit.rt.CheckState.CurrentDoc = inventory;
  transit.rt.CheckState.CurrentTable = list;
  transit.rt.CheckState.GoodsLabel = "Паспорт"_w;
  transit.Run("PASSPORT", "SetError('', 'T', 'V', 2);", false, &linkedDocument);
  const auto& inventoryFindings = inventory->Errors.DocErrors();
  ASSERT_EQ(inventoryFindings.size(), 1u) << Win1251ToUtf8(transit.Log());
  EXPECT_EQ(inventoryFindings[0]->FileName, "DCLLISTD.DBF");
  EXPECT_EQ(inventoryFindings[0]->RecordNo, 2);
  // Box G442 of the inventory's list is its box 3 (DocGrafs.chk [OPN.Gr2Flds]).
  EXPECT_EQ(inventoryFindings[0]->BoxLabel, "3");
  EXPECT_EQ(inventoryFindings[0]->GoodsLabel, "Паспорт"_w);
  EXPECT_EQ(inventoryFindings[0]->Ed2Id, guid);
  EXPECT_EQ(transit.rt.CheckState.CurrentTable, list);
}

}  // namespace
