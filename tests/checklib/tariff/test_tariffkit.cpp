// The tariff tables of the sample kit answer for the sample declaration's
// goods (laptops 8471300000 and smartphones 8517130000 from China) and for a
// car, through the lookups the goods checks call.
#include <gtest/gtest.h>

#include "checklib/tariff/refselect.h"
#include "core/dbf/dbfkit.h"
#include "core/startup/legalacts.h"
#include "core/text/text.h"
#include "tests/checklib/tariff_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TariffFixture;

namespace {

class TariffKit : public TariffFixture {
 protected:
  void SetUp() override {
    const std::string kit = std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/";
    for (const char* table : {"ST_IMP.DBF", "ST_EXP.DBF", "ST_ACC.DBF", "SERBIA.DBF", "PREFER.DBF",
                              "TNVED14.DBF", "GR31_FTS.DBF", "PLACE_IM.DBF", "SOOTV_M.DBF", "tn2price.dbf"}) {
      std::string error;
      ASSERT_TRUE(BuildDbfFile(kit + table + ".txt", rt.RefDir + table, error)) << error;
    }
    std::string mem;
    ASSERT_TRUE(ReadWholeFile(kit + "SOOTV_M.mem.1251", mem));
    dir.Write("ref/SOOTV_M.mem", Utf8ToWin1251(StringReplace(mem, "\n", "\r\n")));
    Declaration();
    // The user definition of the kit's Zrv.ini that a condition of ST_IMP.DBF reads.
    rt.GTDSetup.UserDefValues = {"ДОГОВОР_ПОСТАВКИ=1"_w};
  }

  TGtdTovar KitGoods(int number, const char* code, const char* origin) {
    TGtdTovar goods = Goods(number, code);
    goods.Origin.Code = origin;
    return goods;
  }

  TOrderPtr order;
};

TEST_F(TariffKit, MeasuresOfTheSampleGoods) {
  struct TCase {
    const char* table;
    const char* code;
    const char* origin;
    std::uint8_t outcome;
    const char* act;  // "" for none
  };
  const TCase cases[] = {
      {"ST_IMP.DBF", "8471300000", "CN", 1, "1001"},   // two answers, nobody asked
      {"ST_IMP.DBF", "8517130000", "CN", 2, "NOTIF"},  // the old rule has expired
      {"ST_IMP.DBF", "8517130000", "DE", 0, ""},       // condition on the origin
      {"ST_EXP.DBF", "8471300000", "CN", 0, ""},       // an import declaration
      {"SERBIA.DBF", "8471300000", "CN", 0, ""},
      {"SERBIA.DBF", "8471300000", "RS", 2, "FTA"},
      {"PREFER.DBF", "8517130000", "CN", 0, ""},       // PREFER's upper codes stay as written
      {"PREFER.DBF", "8471300000", "CN", 2, "PR1"},
      {"SOOTV_M.DBF", "8471300000", "CN", 1, ""},  // a yes/no question, nobody asked
      // Rate rows citing an act that an "=" row among the code rows defines.
      {"ST_IMP.DBF", "2204210000", "FR", 1, "ETT"},
      {"ST_IMP.DBF", "9503001000", "CN", 1, "ETT"},
      {"ST_ACC.DBF", "2203000000", "DE", 1, "NK181"},
      {"SERBIA.DBF", "0402990000", "RS", 1, "TQ0402"},
  };
  for (const TCase& c : cases) {
    const TGtdTovar goods = KitGoods(1, c.code, c.origin);
    EXPECT_EQ(IsGoodsInRef(rt, c.table, goods, "20.01.2026", order, 1), c.outcome)
        << c.table << " " << c.code << " " << c.origin;
    EXPECT_EQ(order ? order->Code : std::string(), c.act) << c.table << " " << c.code;
  }
  // Without the user definition the notification rule does not apply.
  rt.GTDSetup.UserDefValues.clear();
  rt.ResetStates();
  EXPECT_EQ(IsGoodsInRef(rt, "ST_IMP.DBF", KitGoods(1, "8517130000", "CN"), "20.01.2026", order, 1), 0);
}

TEST_F(TariffKit, QuestionOfTheImportTable) {
  rt.settings.RefAskId = 1;
  fake->Line = 1;
  EXPECT_EQ(IsGoodsInRef(rt, "ST_IMP.DBF", KitGoods(1, "8471300000", "CN"), "20.01.2026", order, 1), 2);
  EXPECT_EQ(fake->Last.Caption, "");  // the catalogue's reference list is not loaded here
  ASSERT_EQ(fake->LastAnswers.size(), 2u);
  EXPECT_EQ(fake->LastAnswers[0].CommentKey, "SH1+");
  EXPECT_EQ(fake->LastAnswers[0].Order, "SH1");
  EXPECT_EQ(Info().GroupTitle,
            "Раздел XVI. Машины, оборудование и механизмы Группа 84. Вычислительные машины"_w);
  EXPECT_EQ(Info().MsgText, "");
  EXPECT_EQ(Info().ChosenRow, 7);
  const TTarifOrdList* orders = fake->Last.Orders;
  ASSERT_NE(orders, nullptr);
  EXPECT_GE(orders->IndexOfOrderComment("+"), 0);
  // The memo form: its long texts by mark and Ref words, continued on the next row.
  fake->Line = 2;
  EXPECT_EQ(IsGoodsInRef(rt, "SOOTV_M.DBF", KitGoods(1, "8471300000", "CN"), "20.01.2026", order, 1), 0);
  EXPECT_TRUE(fake->Last.MemoForm);
  EXPECT_EQ(fake->Last.Ref, "1,2,3");
  EXPECT_EQ(ReadMemText(rt.RefDir + "SOOTV_M.mem", fake->Last.OrderMark + ";3"),
            "<p class=note>Документ указывается в графе 44 с кодом 01191.</p>"_w);
}

TEST_F(TariffKit, ActDefinedAmongTheCodeRowsLabelsTheChosenRate) {
  rt.settings.RefAskId = 1;
  fake->Line = 2;  // the sparkling wine, per litre
  EXPECT_EQ(IsGoodsInRef(rt, "ST_IMP.DBF", KitGoods(1, "2204210000", "FR"), "20.01.2026", order, 1), 2);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->Code, "ETT");
  EXPECT_EQ(order->Title, "Единый таможенный тариф ЕАЭС (пример)"_w);
  ASSERT_EQ(fake->LastAnswers.size(), 5u);
  // The window's labels: the act by the answer's mark.
  const TAnswerLabels labels = SelectedAnswerLabels(fake->Last.Orders, fake->LastAnswers[1]);
  EXPECT_EQ(labels.OrderTitle, "Единый таможенный тариф ЕАЭС (пример)"_w);
  ASSERT_NE(ActToOpen(fake->Last.Orders, fake->LastAnswers[1]), nullptr);
  EXPECT_EQ(ActToOpen(fake->Last.Orders, fake->LastAnswers[1])->Code, "ETT");
  // The acts at the top are still there, and the group title stops at the act's row.
  EXPECT_GE(fake->Last.Orders->IndexOfOrder("1001"), 0);
  EXPECT_GE(fake->Last.Orders->IndexOfOrderByName("NOTIF"), 0);
  EXPECT_EQ(Info().GroupTitle, "Группа 22. Алкогольные и безалкогольные напитки"_w);
}

TEST_F(TariffKit, CarsByEnginePower) {
  TGtdTovar car = KitGoods(1, "8703239000", "DE");
  car.Description = "Автомобиль легковой"_w;
  car.AddQty = 150;
  car.AddUnit = "251";
  EXPECT_EQ(IsGoodsInRef(rt, "ST_ACC.DBF", car, "20.01.2026", order, 1), 2);
  EXPECT_EQ(Info().ChosenRow, 4);
}

TEST_F(TariffKit, FieldValuesOfTheKitTables) {
  std::string value;
  EXPECT_EQ(GetRefValue(rt, "TNVED14.DBF", KitGoods(1, "8517130000", "CN"), "20.01.2026", "UNIT",
                        value, order, 1),
            1);
  EXPECT_EQ(value, "796,715");
  value.clear();
  EXPECT_EQ(GetRefValue(rt, "GR31_FTS.DBF", KitGoods(1, "8471300000", "CN"), "20.01.2026",
                        "INFORM+RECOMM", value, order, 1),
            2);
  EXPECT_EQ(value, "Укажите товарный знак, марку и модели|модели и серийные номера каждого изделия"_w);
  value.clear();
  EXPECT_EQ(GetRefValue(rt, "PLACE_IM.DBF", KitGoods(1, "8517130000", "CN"), "20.01.2026", "PLACE",
                        value, order, 1),
            2);
  EXPECT_EQ(value, "10130010 10005030");
}

// The price and mass limits of tn2price.dbf answer by commodity code range,
// as the goods checks ask them, each with the kit's act.
TEST_F(TariffKit, PriceLimitsOfTheSampleGoods) {
  struct TCase {
    const char* code;
    const char* field;
    std::uint8_t outcome;
    std::string value;
  };
  const TCase cases[] = {
      {"8471300000", "Price", 2, ">=5 ДОЛЛ/КГ"_w},
      {"8517130000", "Price", 2, "<=0.5 КГ/ШТ"_w},
      {"8517130000", "Price2", 2, ""},
      {"6403990000", "Price", 2, ""},  // a heading: the row's range holds every code of it
      {"6403990000", "Price2", 2, "<3 ЕВРО/КГ"_w},
      {"8471410000", "Price", 0, ""},
  };
  for (const TCase& c : cases) {
    std::string value;
    EXPECT_EQ(
        GetRefValue(rt, "tn2price.dbf", KitGoods(1, c.code, "CN"), "20.01.2026", c.field, value, order, 1),
        c.outcome)
        << c.code << " " << c.field;
    EXPECT_EQ(value, c.value) << c.code << " " << c.field;
    EXPECT_EQ(order ? order->Code : std::string(), c.outcome ? "TN2P" : "") << c.code;
  }
  // Not before the limits were set.
  std::string value;
  EXPECT_EQ(
      GetRefValue(rt, "tn2price.dbf", KitGoods(1, "8471300000", "CN"), "31.12.2019", "Price", value, order, 1),
      0);
}

}  // namespace
