// The sample kit as the build produces it (<build>/samples): the declaration
// program's folder with its settings, references and structure tables, and a
// documents folder with a declaration for goods. The start-up readers must
// accept it as they accept a real installation.
#include <gtest/gtest.h>

#include "core/dbf/dbf.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// The kit lives in the build folder, not in the source tree, so its content is whatever the
// samplekit target last wrote. The closing slash lets file names be appended directly.
const std::string kKit = std::string(FERIAN_BINARY_DIR) + "/samples/";
const std::string kZorvel = kKit + "zorvel/";

// Makes the first record whose field holds the value current.
bool FindRow(TDBFFile& table, std::string_view field, std::string_view value) {
  // Records are numbered from 1. The search stops at the first match and leaves the table on it,
  // so the GetFieldText calls after a successful FindRow read that row.
  for (int n = 1; n <= table.RecordCount(); ++n)
    if (table.GoToRecord(n) && table.GetFieldText(field) == value) return true;
  // After a miss the table stays wherever the search ended, so callers assert the result before
  // they read fields.
  return false;
}

// Two files stand for the whole kit, one from its top folder and one from Ref. Each test asserts
// this first, so an unbuilt kit fails here and not in some later field comparison.
bool KitBuilt() { return FileExists(kZorvel + "zorv.exe") && FileExists(kZorvel + "Ref/Countrs.dbf"); }

}  // namespace

TEST(SampleKit, DeclarationProgramSettingsAndKinds) {
  ASSERT_TRUE(KitBuilt()) << "the sample kit is built by the target samplekit";
  TRuntime rt;
  rt.ZrvPath = kZorvel;
  rt.ZrvIniPath = kZorvel + "Zrv.ini";
  // A folder the kit does not name: the check of RefDir below can pass only if the reader replaced
  // this value.
  rt.RefDir = "/nowhere/";
  // Without this switch the reader leaves RefDir as it was, even when Zrv.ini names a folder.
  rt.settings.RefFromZrvIni = true;
  ReadDeclProgramSettings(rt);
  EXPECT_EQ(rt.RefDir, kZorvel + "Ref/");
  EXPECT_EQ(rt.EdVersion, "AUTO");
  EXPECT_EQ(rt.GTDSetup.UserDefs, (std::vector<std::string>{"ДОГОВОР_ПОСТАВКИ"_w}));
  EXPECT_EQ(rt.GTDSetup.G47Line2Code, "ИУ"_w);
  EXPECT_EQ(rt.GTDSetup.ExtraOsv_nds, "NDS_LGOT,NDS_MED");  // the kit's VAT tables
  // The start value has single stars ("01*"), so the double ones also show that a Zrv.ini was
  // found and read.
  EXPECT_EQ(rt.GTDSetup.SertTypes2, "01**,05**,06**,08**");
  // The start value of the mode is 1, so 0 has to come from the kit's own settings.
  EXPECT_EQ(rt.GTDSetup.Proxy.Mode, 0);
  EXPECT_FALSE(rt.GTDSetup.Proxy.Enabled);
  // Just the first ten characters are compared, which leaves the rest of the list free to change.
  EXPECT_EQ(rt.GTDSetup.CanSqlRef.substr(0, 10), "REG_TI,54,");

  TempDir user;
  // The document kinds are loaded with the source tree's data folder, while the settings above
  // come from the built kit.
  rt.ParvekDir = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/";
  // The user's error file is pointed into a temporary folder, and no such file is written there
  // before the load.
  rt.UserErrFile = user.File("UsrErrInf.Chk");
  ASSERT_TRUE(LoadDocKinds(rt));
  const TDocInfo* gtd = rt.DocsList.FindDocKind("GTD");
  ASSERT_NE(gtd, nullptr);
  EXPECT_EQ(gtd->Regimes.size(), 8u);  // the unknown one and seven procedures
  // Index 0 holds the unknown procedure, so the first real one is at 1.
  EXPECT_EQ(gtd->Regimes[1].Name, "Выпуск для внутреннего потребления"_w);
  EXPECT_EQ(gtd->Regimes[1].Key, "QV_ИМ40"_w);
  EXPECT_EQ(gtd->Regimes[1].Types, "1_1=ИМ,1_2=40"_w);
}

TEST(SampleKit, ReferenceListAndTables) {
  ASSERT_TRUE(KitBuilt());
  TRuntime rt;
  rt.RefDir = kZorvel + "Ref/";
  rt.ParvekDir = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/";
  ReadReferenceList(rt);
  // The vectors are compared element by element, so the order counts and a duplicate would fail.
  // The names are in capitals although the file itself is opened below as "Countrs.dbf".
  EXPECT_EQ(rt.ErrorStrings.RefFiles(),
            (std::vector<std::string>{"COUNTRS.DBF", "CURRENCY.DBF", "VALUTA.DBF", "TYPE.DBF", "47_1.DBF",
                                      "TN2PRICE.DBF", "ST_IMP.DBF", "ST_EXP.DBF", "ST_ACC.DBF", "SERBIA.DBF",
                                      "PREFER.DBF", "TNVED14.DBF", "GR31_FTS.DBF", "PLACE_IM.DBF",
                                      "SOOTV_M.DBF", "PRICE2.DBF", "ST_SBOR.DBF", "PROC2.DBF", "SBOR2023.DBF",
                                      "OS_DEAL.DBF", "F_DEAL.DBF", "VID_TD.DBF", "UEO.DBF", "TRANSP.DBF", "TAM.DBF",
                                      "POST.DBF", "27_TYPE.DBF", "SKL_VH.DBF", "SKL_TS.DBF", "CHECK_PT.DBF",
                                      "SHIPSBOR.DBF", "DO_PDT.DBF", "TAMPRED.DBF", "DOC_44.DBF", "MARK_ID.DBF",
                                      "MRK_EXPR.DBF", "PROSLEZH.DBF", "PROSL_EXPR.DBF", "PERMIT.DBF", "UK_226.DBF",
                                      "CITS_RNG.DBF", "GB_PLAT.DBF", "GR31_DL.DBF", "TRUBA4.DBF",
                                      "MY_LIC.DBF", "CARGNKTC.DBF", "GR31_888.DBF", "G31_14.DBF", "GR31_EXP.DBF",
                                      "PARIMP.DBF", "TM.DBF", "KATEGWAR.DBF", "47_5.DBF"}));
  // The titles are asked for in small letters while the list above holds capitals, so the lookup
  // must ignore case.
  EXPECT_EQ(rt.ErrorStrings.ReferenceTitle("cargnktc.dbf"), "Виды грузовых мест и контейнеров"_w);
  EXPECT_EQ(rt.ErrorStrings.ReferenceTitle("skl_vh.dbf"), "Реестр владельцев складов временного хранения"_w);
  EXPECT_EQ(rt.ErrorStrings.ReferenceTitle("f_deal.dbf"), "Характер сделки"_w);
  EXPECT_EQ(rt.ErrorStrings.ReferenceTitle("sootv_m.dbf"), "Документы о соответствии"_w);
  EXPECT_EQ(rt.ErrorStrings.ReferenceTitle("countrs.dbf"), "Классификатор стран мира"_w);

  TDBFFile countries(rt);
  ASSERT_TRUE(countries.OpenTable(rt.RefDir + "Countrs.dbf", false));
  ASSERT_TRUE(FindRow(countries, "ALFA2", "RU"));
  EXPECT_EQ(countries.GetFieldText("CODE"), "643");
  EXPECT_EQ(countries.GetFieldText("KRNAME"), "РОССИЯ"_w);
  EXPECT_NE(countries.GetFieldText("DESCR").find("ЕЭК"_w), std::string::npos);

  TDBFFile currencies(rt);
  ASSERT_TRUE(currencies.OpenTable(rt.RefDir + "Currency.dbf", false));
  ASSERT_TRUE(FindRow(currencies, "VNM", "USD"));
  EXPECT_EQ(currencies.GetFieldText("CODE"), "840");
  EXPECT_EQ(currencies.GetFieldText("DATE"), "20.01.2026");

  TDBFFile rates(rt);
  ASSERT_TRUE(rates.OpenTable(rt.RefDir + "Valuta.dbf", false));
  // A lower bound, so the kit may gain rates without a change here.
  EXPECT_GT(rates.RecordCount(), 10);
}

TEST(SampleKit, DeclarationForGoodsMatchesItsStructures) {
  ASSERT_TRUE(KitBuilt());
  TRuntime rt;
  const std::string docs = kKit + "docs/gtd1/";
  TDBFFile head(rt);
  ASSERT_TRUE(head.OpenTable(docs + "DBR.DBF", false));
  ASSERT_TRUE(head.GoToRecord(1));
  // The number is compared as text, which keeps its leading zeros in the check.
  EXPECT_EQ(head.GetFieldText("G073"), "0000123");
  EXPECT_EQ(head.GetFieldText("G072"), "20.01.2026");
  EXPECT_EQ(head.GetFieldText("G221"), "USD");
  EXPECT_EQ(head.GetFieldText("G542"), "20.01.2026");
  EXPECT_EQ(head.GetFieldText("G0131"), "ЭД"_w);
  EXPECT_EQ(head.GetFieldText("G3012"), "10130010");
  EXPECT_EQ(head.GetFieldText("AEONUM"), "");  // the last field, empty

  TDBFFile goods(rt);
  ASSERT_TRUE(goods.OpenTable(docs + "DBRTOVAR.DBF", false));
  // The exact count is asserted because the sum below is meant for these two items.
  ASSERT_EQ(goods.RecordCount(), 2);
  double total = 0;
  for (int n = 1; n <= goods.RecordCount(); ++n) {
    ASSERT_TRUE(goods.GoToRecord(n));
    // A text that is no number adds 0, so a broken field shows up as a wrong total.
    total += StrToFloatDef(goods.GetFieldText("G45"), 0);
  }
  // Box 12 differs from the goods items' customs values: a fault the check
  // has to find (code 137).
  EXPECT_NEAR(total, 3905569.05, 0.005);
  // The gap is 3905600.00 - 3905569.05 = 30.95, far above the tolerance of 0.005, so the two
  // checks together hold the planted difference in place.
  EXPECT_NEAR(StrToFloatDef(head.GetFieldText("G12"), 0), 3905600.00, 0.005);

  // Every document table has its structure table, and every table of the
  // declaration kind is in the documents folder.
  // The linked electronic documents beside the tables are no tables.
  std::vector<std::string> tables;
  // The extension is compared in capitals, so ".dbf" and ".DBF" both count as tables.
  for (const std::string& name : ListFiles(docs))
    if (AnsiUpperCase(ExtractFileExt(name)) == ".DBF") tables.push_back(name);
  // Without this count the loop below would also pass on an empty folder.
  ASSERT_EQ(tables.size(), 24u);
  for (const std::string& table : tables) EXPECT_TRUE(FileExists(kZorvel + "HDR/" + table)) << table;
}

TEST(SampleKit, DocumentKindsOfTheDeclarationProgram) {
  ASSERT_TRUE(KitBuilt());
  TRuntime rt;
  // The same kit gives "AUTO" through ReadDeclProgramSettings in the first test; this reader
  // arrives at a definite version.
  ReadEdSettings(rt, kZorvel);
  EXPECT_EQ(rt.EdVersion, "5_22_0");
  LoadDcfKinds(rt, kZorvel);
  for (const char* kind : {"GTD", "TD1", "DS1", "DS2", "DS4", "OPN", "KUT", "EXPRESSCARGODECLARATION",
                           "APPRELEASEGOODSBEFOREDT", "STATICFORM"})
    EXPECT_GE(rt.DocKinds.FindDocKind(kind), 0) << kind;
  // Two names for one kind must give the same index. The loop above has shown that "GTD" is found,
  // so two failed lookups cannot pass as equal.
  EXPECT_EQ(rt.DocKinds.FindDocKind("VORNGTD"), rt.DocKinds.FindDocKind("GTD"));
}
