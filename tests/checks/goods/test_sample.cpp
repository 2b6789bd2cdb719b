// The goods declaration of the sample kit through the checker's entry, in a
// test runtime set up as the start-up sets it up for the kit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/frame.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/register.h"
#include "core/files/fileio.h"
#include "core/run/checkdriver.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

class SampleDeclarationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ferian::testing::OpenSampleDeclaration(rt, user, doc);
  }
  std::string Log() const { return ferian::testing::RunLogText(rt); }

  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
};

}  // namespace

TEST_F(SampleDeclarationTest, EntryChoosesTheProcedureByTheBoxesAndReadsDocumentIni) {
  TGtdUnit unit;
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  PrepareGtdUnit(rt, *doc, unit);
  ASSERT_NE(unit.ChosenRegime, nullptr);
  EXPECT_EQ(unit.ChosenRegime->Key, "QV_ИМ40"_w);
  EXPECT_EQ(rt.CheckProgressForm->Label2(), std::string("Выпуск для внутреннего потребления"_w));
  EXPECT_NE(GtdInfoOf(*doc), nullptr);
  // The boxes come from the shortened key QV_ИМ, the payments from DT_ИМ40,
  // the excise flag from the correction in Zrv.ini.
  EXPECT_EQ(unit.FillBoxes.substr(0, 6), "1,2,3,");
  EXPECT_EQ(unit.FillPayments, std::string("10/ИУ 20/ИУ 30/ИУ"_w));
  EXPECT_FALSE(unit.VatOnConditionalDuties);
  EXPECT_TRUE(unit.ExciseOnConditionalDuties);
  const std::string log = Log();
  EXPECT_NE(log.find("Выбран режим : Выпуск для внутреннего потребления\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("Получаем заполняемые графы по режиму: QV_ИМ40\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("Платежи: 10/ИУ 20/ИУ 30/ИУ\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("Акциз усл.: Да\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("Всего проверяемых граф по всем товарам :"_w), std::string::npos);
}

TEST_F(SampleDeclarationTest, MainParametersOfTheSample) {
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  RegisterGoodsDeclarationChecks(rt);
  (*rt.Checkers.Find("GTD"))(rt, *doc);
  const TGtdInfo* info = GtdInfoOf(*doc);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->Direction, "ИМ"_w);
  EXPECT_EQ(info->Procedure, "40");
  EXPECT_EQ(info->DeclDate, "20.01.2026");
  EXPECT_EQ(info->CurrencyCode, "USD");
  EXPECT_GT(info->UsdRate, 1);
  EXPECT_FALSE(rt.CheckState.GoodsAsList);  // reset when the check ends
  const std::string log = Log();
  if (std::getenv("GOODS_SAMPLE_LOG")) std::fwrite(log.data(), 1, log.size(), stderr);
  EXPECT_NE(log.find(" Устанавливаем осн. пар-ры ДТ\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("   Тип ДТ ИМ 40 ПТД ЭД\r\n"_w), std::string::npos);
  EXPECT_NE(log.find(" Установка основных параметров ДТ завершена\r\n"_w), std::string::npos);
  // The header's fields under their own names, the deal references and the
  // per-goods delivery terms of the kit.
  EXPECT_EQ(info->FormKind, "ЭД"_w);
  EXPECT_EQ(info->DealNature, "010");
  EXPECT_EQ(info->DealFeature, "00");
  EXPECT_FALSE(info->AeoDeclarant);
  EXPECT_NE(log.find("   Характер сделки: 010, 00\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("   Записей в DBRTERMS: 2\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("   Условия поставки: FOB\r\n"_w), std::string::npos);
}

TEST_F(SampleDeclarationTest, BoxFortySevenOfTheSampleHoldsOneFault) {
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  RegisterGoodsDeclarationChecks(rt);
  (*rt.Checkers.Find("GTD"))(rt, *doc);
  // Among every finding of the check, those of the payment rows: only the
  // duty amount of goods item 1, one rouble too much.
  std::vector<std::string> found;
  for (const auto& e : doc->Errors.DocErrors())
    if (e && e->FileName == "DBRPLATR.DBF")
      found.push_back(IntToStr(e->GoodsNo) + " " + e->FieldPath + " " + IntToStr(e->Code) + " " + e->RequiredValue);
  EXPECT_EQ(found, (std::vector<std::string>{"1 G474 101 140967.00"}));
  // The pass ran over both goods items and left the header table current.
  const std::string log = Log();
  EXPECT_NE(log.find("(Товар №2 Начисленные платежи), записей 4\r\n"_w), std::string::npos);
  EXPECT_NE(log.find(" Графа 47 Ok\r\n"_w), std::string::npos);
}
