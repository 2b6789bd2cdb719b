// Rate texts and the goods quantity a specific rate applies to.
#include "checklib/declaration/declinfo.h"

#include <gtest/gtest.h>

#include <functional>

#include "checklib/declaration/holders.h"
#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;
using ferian::testing::U8;

namespace {

// A rate text such as "5%+0,2 ЕВРО/КГ" is read here for its number, currency and unit, scaled by a
// factor, and matched with the mass or quantity of a goods item. The parsing tests come first,
// since the quantity and rate base routines work on the same texts. ParseNumber skips leading
// words, takes the first number with either decimal sign, gives 0 when there is none and keeps
// eight decimals. The last test marks a flag from a table of box-44 documents.
TEST(RateTexts, ParseNumber) {
  TRuntime rt;
  rt.GTDSetup.RoundMethod = 1;
  const std::pair<const char*, double> cases[] = {
      {"1.5%", 1.5},          {"1,5%", 1.5},
      {"ТП"_w, 0},            {"ЕТТ"_w, 0},
      {"", 0},                {"5%+0,2"_w, 5},
      {"0,5 ЕВРО/КГ"_w, 0.5}, {"  12.3456789129", 12.34567891},
      {"сбор 7,25"_w, 7.25},  {"1.5.3", 1.5},
  };
  for (const auto& [text, want] : cases) EXPECT_DOUBLE_EQ(ParseNumber(rt, text), want) << text;
}

// Unlike ParseNumber, this one wants the number at the start of the text: "abc" gives 0, and
// reading stops at the first character that does not fit.
TEST(RateTexts, ParseLeadingNumber) {
  EXPECT_DOUBLE_EQ(ParseLeadingNumber("12.5abc"), 12.5);
  EXPECT_DOUBLE_EQ(ParseLeadingNumber("7"), 7);
  EXPECT_DOUBLE_EQ(ParseLeadingNumber("abc"), 0);
  EXPECT_DOUBLE_EQ(ParseLeadingNumber("1,5"), 1);  // a comma is no separator here
}

// The currency is recognised by its word or sign in either letter case, and a word it does not
// know gives an empty code, as does a percentage. The unit is what follows the "/", with blanks
// removed and letters made capital.
TEST(RateTexts, CurrencyAndUnit) {
  EXPECT_EQ(GetCurrencyCode("0,3 ЕВРО/КГ"_w), "978");
  EXPECT_EQ(GetCurrencyCode("2 $/ШТ"_w), "840");
  EXPECT_EQ(GetCurrencyCode("5 долл.США/кг"_w), "840");
  EXPECT_EQ(GetCurrencyCode("10 руб/л"_w), "643");
  EXPECT_EQ(GetCurrencyCode("10%"), "");
  EXPECT_EQ(GetCurrencyCode("3 ФУНТА/КГ"_w), "");
  EXPECT_EQ(GetRateUnit("0,3 ЕВРО/ кг "_w), "КГ"_w);
  EXPECT_EQ(GetRateUnit("10%"), "");
}

TEST(RateTexts, Scaling) {
  std::string rate = "5%+0.2 ЕВРО/КГ"_w;
  // Both parts of a combined rate are scaled: 5 * 0.75 = 3.75 and 0.2 * 0.75 = 0.15. The percent
  // sign and the currency text stay as they were.
  ScaleRateText(rate, 0.75);
  EXPECT_EQ(rate, "3.75%+0.15 ЕВРО/КГ"_w);
  std::string specific = "0.5 ЕВРО/КГ"_w;
  ScaleNumberText(specific, 0.001);
  EXPECT_EQ(specific, "0.0005 ЕВРО/КГ"_w);
  // The blanks around the minus are lost when the two parts are joined again.
  std::string minus = "10% - 2 ЕВРО/КГ"_w;
  ScaleRateText(minus, 2);
  EXPECT_EQ(minus, "20%-4 ЕВРО/КГ"_w);
  std::string word = "ЕТТ"_w;  // no leading number: unchanged
  ScaleRateText(word, 2);
  EXPECT_EQ(word, "ЕТТ"_w);

  TStavka plain;
  plain.Rate1 = "10%";
  plain.Rate2 = "2 ЕВРО/КГ"_w;
  plain.Pref = "ОО"_w;
  // For the preference ОО the rates themselves are scaled, and the applied rates, empty before the
  // call, are filled from the result: 10% * 0.5 gives 5% in both Rate1 and Applied1.
  ScaleStavka(plain, 0.5);
  EXPECT_EQ(plain.Rate1, "5%");
  EXPECT_EQ(plain.Applied1, "5%");
  EXPECT_EQ(plain.Applied2, "1 ЕВРО/КГ"_w);
  EXPECT_EQ(plain.Applied3, "");

  // A number written with a decimal comma is scaled whole and keeps its
  // comma; a comma that no digit follows ends the number.
  const struct {
    const char* Rate;
    double Factor;
    const char* Scaled;
  } commas[] = {
      {"5%+0,2 ЕВРО/КГ"_w, 0.75, "3.75%+0,15 ЕВРО/КГ"_w},
      {"0,5 ЕВРО/КГ"_w, 2, "1 ЕВРО/КГ"_w},
      {"0,5 ЕВРО/КГ"_w, 0.001, "0,0005 ЕВРО/КГ"_w},
      {"48,5 РУБ/Л"_w, 0.001, "0,0485 РУБ/Л"_w},
      {"1,5%-0,25 ЕВРО/КГ"_w, 0.75, "1,125%-0,1875 ЕВРО/КГ"_w},
      {"5, ЕВРО/КГ"_w, 2, "10, ЕВРО/КГ"_w},
  };
  // The decimal sign is chosen per number: in the first row 5 has no comma and becomes 3.75, while
  // 0,2 becomes 0,15. A whole result has no sign at all, as 0,5 * 2 = 1 shows. In "5, ЕВРО/КГ" the
  // number is 5, and the comma stays behind the 10 as plain text.
  for (const auto& c : commas) {
    std::string text = c.Rate;
    ScaleRateText(text, c.Factor);
    EXPECT_EQ(text, c.Scaled) << c.Rate;
  }
  TStavka doubled;
  doubled.Rate1 = "0,5 ЕВРО/КГ"_w;
  ScaleStavka(doubled, 2);
  EXPECT_EQ(doubled.Applied1, "1 ЕВРО/КГ"_w);

  TStavka preferential;
  preferential.Rate1 = "10%";
  // The applied rate differs from Rate1 so that the source can be told: 4% * 0.5 = 2%, whereas
  // scaling Rate1 would give 5%.
  preferential.Applied1 = "4%";
  preferential.Pref = "ЛК"_w;
  ScaleStavka(preferential, 0.5);
  EXPECT_EQ(preferential.Rate1, "10%");  // only the applied rates
  EXPECT_EQ(preferential.Applied1, "2%");
}

// One letter is widened to its two-letter code and two letters stay as they are. An unknown
// letter, an empty text and a text of three letters become ОО.
TEST(RateTexts, ExpandPrefCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"З"_w, "ЛК"_w}, {"Г"_w, "ГГ"_w}, {"Ш"_w, "НИ"_w}, {"Ы"_w, "ОО"_w},
      {"ОО"_w, "ОО"_w}, {"ЛМ"_w, "ЛМ"_w}, {"", "ОО"_w}, {"ЛМК"_w, "ОО"_w},
  };
  for (const auto& [code, want] : cases) {
    std::string text = code;
    ExpandPrefCode(text);
    EXPECT_EQ(text, want);
  }
}

struct QuantityCase {
  const char* name;
  const char* rate;
  const char* prim;
  const char* base;
  // Fills in an empty goods item, so that a case names just the fields that matter to it.
  std::function<void(TGtdTovar&)> goods;
  std::string unit;
  double quantity;
  // Comes last and has a default, so a case that does not need the setting can leave it out.
  bool netto2 = false;
};

TEST(RateTexts, GoodsQuantityForUnit) {
  // Masses are in kilograms: 1500 gives 1.5 tonnes and 2 gives 2000 grams. Quantities are
  // converted by their unit code: 5000 of unit 111 is 5 litres, and 3 of unit 798 is 3000 pieces.
  // The 150 of unit 214 is taken over unchanged for horse power. Where the item has nothing in the
  // wanted unit the quantity is 0, but the unit is still returned; without a "/" both stay empty.
  const QuantityCase cases[] = {
      {"tonne by M", "1 ЕВРО/Т"_w, "", "M", [](TGtdTovar& g) { g.NetMass = 1500; }, "168", 1.5},
      {"tonne by M, second net mass", "1 ЕВРО/Т"_w, "", "M",
       [](TGtdTovar& g) { g.NetMass = 1500; g.NetMassNoPack = 1200; }, "168", 1.2},
      {"litre from cm3 of quantity 8", "1 ЕВРО/Л"_w, "Л"_w, "V",
       [](TGtdTovar& g) { g.Qty2 = 5000; g.Unit2 = "111"; g.Qty3 = 3; g.Unit3 = "796"; }, "112", 5},
      {"pieces by the expected unit", "2 $/ШТ"_w, "", "Q",
       [](TGtdTovar& g) { g.AddQty = 10; g.AddUnit = "796"; g.TnvedUnits[0] = "796"; }, "796", 10},
      {"net mass falls back to gross", "1 ЕВРО/Т"_w, "", "N",
       [](TGtdTovar& g) { g.GrossMass = 2000; }, "168", 2},
      {"Netto2 prefers the second net mass", "1 ЕВРО/Т"_w, "", "N",
       [](TGtdTovar& g) { g.NetMass = 1000; g.NetMassNoPack = 900; }, "168", 0.9, true},
      {"without Netto2 the net mass", "1 ЕВРО/Т"_w, "", "N",
       [](TGtdTovar& g) { g.NetMass = 1000; g.NetMassNoPack = 900; }, "168", 1},
      {"thousand pieces into pieces", "1 ЕВРО/ШТ"_w, "", "T",
       [](TGtdTovar& g) { g.AddQty = 3; g.AddUnit = "798"; }, "796", 3000},
      {"kilogram by K takes the second net mass", "1 ЕВРО/КГ"_w, "", "K",
       [](TGtdTovar& g) { g.NetMass = 10; g.NetMassNoPack = 8; }, "166", 8},
      {"gram by G", "1 ЕВРО/Г"_w, "", "G", [](TGtdTovar& g) { g.NetMass = 2; }, "163", 2000},
      {"pieces by the letter L (Cyrillic) and /PCS", "1 ЕВРО/ШТ"_w, "Л"_w, "V",
       [](TGtdTovar& g) { g.AddQty = 12; g.AddUnit = "796"; }, "796", 12},
      {"litres by the letter L: /pcs in small letters names no pieces", "1 ЕВРО/шт"_w, "Л"_w, "V",
       [](TGtdTovar& g) { g.AddQty = 12; g.AddUnit = "796"; }, "112", 0},
      {"horse power from quantity 9 in kW", "1 ЕВРО/Л.С."_w, "Д"_w, "V",
       [](TGtdTovar& g) { g.Qty3 = 150; g.Unit3 = "214"; }, "251", 150},
      {"no '/' no unit", "10%", "", "K", [](TGtdTovar& g) { g.NetMass = 5; }, "", 0},
      {"another letter without expected units: kilograms", "1 ЕВРО/КГ"_w, "", "",
       [](TGtdTovar& g) { g.NetMass = 7; }, "166", 7},
  };
  for (const QuantityCase& c : cases) {
    // A new runtime per case keeps the Netto2 setting of one case from reaching the next.
    TRuntime rt;
    rt.GTDSetup.RoundMethod = 1;
    rt.GTDSetup.Netto2 = c.netto2;
    TGtdTovar goods;
    c.goods(goods);
    const TRateQuantity got = GetGoodsQuantityForUnit(rt, goods, c.rate, c.prim, c.base);
    EXPECT_EQ(got.Unit, c.unit) << c.name;
    EXPECT_DOUBLE_EQ(got.Quantity, c.quantity) << c.name;
  }
}

// A percentage is marked "%" and has no currency. A specific rate is marked "*" and brings its
// currency and unit codes along.
TEST(RateTexts, RateBase) {
  TRuntime rt;
  TGtdTovar goods;
  goods.NetMass = 3;
  const TRateBase adValorem = GetRateBase(rt, goods, "10%", "", "K");
  EXPECT_EQ(adValorem.Mark, "%");
  EXPECT_EQ(adValorem.Currency, "");
  const TRateBase specific = GetRateBase(rt, goods, "0,5 ЕВРО/КГ"_w, "", "K");
  EXPECT_EQ(specific.Mark, "*");
  EXPECT_EQ(specific.Currency, "978");
  EXPECT_EQ(specific.Unit, "166");
}

class Doc44Mark : public RefsFixture {};

TEST_F(Doc44Mark, MarksOnlyTheGoodsItemWithTheCode) {
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(Table("docs/DBR44.DBF",
                                    "field G32 N 3\nfield G441 C 5\n"
                                    "row 1 | 01191\nrow 2 | 03011\nrow 3 | 01401\n"),
                              false));
  std::uint8_t flag = 0;
  // The last two arguments are the goods number and the value to store: item 1 has 01191, so the
  // flag becomes 2.
  MarkIfDoc44Present(flag, table, "01191,0140?", 1, 2);
  EXPECT_EQ(flag, 2);
  // Set back to 0 because a call without a match does not touch the flag. Item 2 has only 03011,
  // and the matching 01401 belongs to item 3.
  flag = 0;
  MarkIfDoc44Present(flag, table, "0140*", 2, 1);
  EXPECT_EQ(flag, 0);
  MarkIfDoc44Present(flag, table, "01191,0140?", 3, 1);
  EXPECT_EQ(flag, 1);
}

}  // namespace
