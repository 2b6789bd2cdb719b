// The participants, packages, serial and register numbers of the sample
// declaration of the kit, as the build produces it (<build>/samples/): the
// box routines over the declaration's own tables and the kit's registers
// Reg_TI.dbf, Fizlic.dbf, sono.dbf and Countrs.dbf find nothing, and what they
// compute is what the tables hold.
#include <gtest/gtest.h>

#include "checklib/goods/goodstexts.h"
#include "checklib/declaration/holders.h"
#include "checklib/goods/participants.h"
#include "checks/goods/register.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/refs/refdb.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

class SampleKitBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ferian::testing::OpenSampleDeclaration(rt, user, doc, ferian::testing::TFormatVersions::FromKit);
    if (HasFatalFailure()) return;
    // The goods checker fills the declaration's parameters (date, direction,
    // countries) as a run does; its own findings are the protocol's.
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    RegisterGoodsDeclarationChecks(rt);
    (*rt.Checkers.Find("GTD"))(rt, *doc);
    info = GtdInfoOf(*doc);
    ASSERT_NE(info, nullptr);
    doc->Errors.ClearDocErrors();
    rt.CheckState.StartDocument(doc.get());
  }
  TDBFFile& Table(const char* name) {
    TDBFFile* table = doc->Tables->FindTable(name);
    EXPECT_NE(table, nullptr) << name;
    return *table;
  }
  std::vector<std::string> Findings() const {
    std::vector<std::string> out;
    for (const auto& e : doc->Errors.DocErrors())
      out.push_back(e->FieldPath + ":" + std::to_string(e->Code) + ":" + e->RequiredValue);
    return out;
  }
  std::string Log() const { return ferian::testing::RunLogText(rt); }

  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  TGtdInfo* info = nullptr;
};

}  // namespace

TEST_F(SampleKitBoxes, ParticipantsMatchTheRegistersOfTheKit) {
  ASSERT_EQ(rt.EdVersion, "5_22_0");  // the mark of box 14 and the building fields apply
  ASSERT_EQ(info->Direction, "ИМ"_w);
  ASSERT_EQ(info->DeclDate, "20.01.2026");
  ASSERT_EQ(info->DispatchCountry.Code, "CN");
  TDBFFile& header = Table("DBR.DBF");
  ASSERT_TRUE(header.GoToRecord(1));
  // The foreign consignor; the consignee and the declarant registered in
  // Russia; box 9 stands for box 14.
  CheckParticipantAddress(rt, "2", &header, true);
  for (const char* box : {"8", "9", "14"}) CheckParticipant(rt, box, &header, true);
  EXPECT_EQ(Findings(), std::vector<std::string>{});
  // The registers were asked: the organisations by their INN and KPP, the
  // tax offices by the KPP.
  const std::string log = Log();
  EXPECT_NE(log.find("Reg_TI"), std::string::npos);
  EXPECT_NE(log.find("sono"), std::string::npos);

  // The same routines do find a box that the registers contradict: the
  // consignee under the declarant's name.
  header.SetFieldText("G082", "ООО ВЕКТОР"_w);
  CheckParticipant(rt, "8", &header, true);
  EXPECT_EQ(Findings(), std::vector<std::string>{"G082:5:АО СЕВЕРНЫЙ ПУТЬ"_w});
}

TEST_F(SampleKitBoxes, PackagesOfTheSample) {
  TGtdInfo totals;
  // The pallets of goods item 2 lack their weight: 60.5 kg are stated.
  EXPECT_EQ(BuildPackagesText(Table("DBRPK.DBF"), totals), "общее количество (15 шт) и общий вес (60.5 кг)"_w);
  EXPECT_EQ(totals.PalletCount, 15);
  EXPECT_DOUBLE_EQ(totals.PalletWeight, 60.5);
}

TEST_F(SampleKitBoxes, SerialAndRegisterNumbersOfTheSample) {
  TDBFFile& groups = Table("DBRTOVG.DBF");
  TDBFFile& goods = Table("DBRTOVAR.DBF");
  EXPECT_EQ(CheckSerialNumbers(rt, groups, &goods, 1, 1, 1, "", "", "LENOVO", ""), 3);
  EXPECT_EQ(CheckSerialNumbers(rt, groups, &goods, 2, 1, 1, "", "", "SAMSUNG", ""), 2);
  EXPECT_EQ(rt.CheckState.CurrentTable, &goods);
  // The register row of goods item 2: its form and country; the register
  // itself is not connected in the kit.
  EXPECT_EQ(CheckRoisNumbers(rt, groups, 2, "SAMSUNG", true, TRoisMarks{}, "8517130000"), 1);
  EXPECT_EQ(CheckRoisNumbers(rt, groups, 1, "LENOVO", true, TRoisMarks{}, "8471300000"), 0);
  EXPECT_EQ(Findings(), std::vector<std::string>{});
  ResetSerialNumbers(rt);
}
