// The goods-item passes around the box checks (the documents the
// preferences require in box 44, the origin field of box 34) and box 12.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "tests/checks/goods/header/header_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

class PassesTest : public HeaderBoxesTest {
 protected:
  PassesTest() {
    // A code is added only if the catalogue already has entries and does not list this one, which
    // avoids a second entry for the same code. With an empty catalogue nothing is added.
    for (int code : {137, 228, 229, 230, 393, 430, 526, 539, 625})
      if (!rt.ErrorStrings.Codes.empty() &&
          std::find(rt.ErrorStrings.Codes.begin(), rt.ErrorStrings.Codes.end(), IntToStr(code)) ==
              rt.ErrorStrings.Codes.end())
        AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    // This is the currency the box 12 findings propose, as in "G121 1 RUB".
    rt.GTDSetup.NationalCurrency = "RUB";
  }

  // Goods items with their preference codes (UTF-8) and origins.
  void Items(std::initializer_list<std::pair<const char8_t*, const char*>> items) {
    // The old goods go first, so a call replaces the items and the numbering starts again at 1.
    // References obtained from Item before the call must not be used after it.
    info.Goods.clear();
    int n = 0;
    for (const auto& [pref, origin] : items) {
      auto goods = std::make_unique<TGtdTovar>();
      goods->GoodsNo = ++n;
      goods->PreferenceCode = Utf8ToWin1251(U8(pref));
      goods->Origin.Code = origin;
      // The item's own feature is fixed at 000, so the event cases are decided by the feature of
      // the declaration.
      goods->FeatureCode = "000";
      // Ownership passes to info.Goods, and the local pointer is empty afterwards.
      info.Goods.push_back(std::move(goods));
    }
  }
};

// ---- box 12 ----

TEST_F(PassesTest, Box12) {
  struct Case {
    const char* name;
    // The function gets info and the runtime as arguments and is called inside the loop, after the
    // reset, so it works on the fresh state.
    std::function<void(TGtdInfo&, TRuntime&)> setup;
    const char* g12;
    const char* g121;
    const char* g12zpk;
    const char* g222;
    TFound found;
    // An empty text means that the link is not compared for this case.
    const char* link = "";  // the act code of the first finding's link
  };
  const auto import = [](TGtdInfo& i, TRuntime&) {
    i.Direction = "ИМ"_w;
    i.CustomsValueTotal = 1000;
  };
  const auto exportAdValorem = [](TGtdInfo& i, TRuntime&) {
    i.Direction = "ЭК"_w;
    i.Procedure = "10";
    i.CustomsValueTotal = 1000;
    // Needs a goods item to exist, so Items has to run before the setup.
    i.Goods.front()->ExportDutyKind = 2;
  };
  // The inner function keeps a copy of the pointer, not of the text. That holds because the calls
  // below pass string literals, which live as long as the program.
  const auto byList = [](const char* terms) {
    return [terms](TGtdInfo& i, TRuntime&) {
      i.Direction = "ИМ"_w;
      i.CustomsValueTotal = 0;
      i.ListDeclaring = true;
      i.DeliveryTermsCode = terms;
      i.CurrencyRate = 90;
      i.CurrencyUnits = 1;
    };
  };
  // In the cases by list an invoice of 10 at rate 90 makes 900. FOB has to be above it, so 900
  // itself gives 228, and 2000 is more than twice 900 and gives 229. For CFR the margin is 0.011:
  // 900.01 is too near and gives 526. An invoice of 2.87 makes 258.30, so 258.311 passes and
  // 258.3109 does not. The value 1e400 does not fit a double and gives 8, as letters do.
  const Case cases[] = {
      {"import, the value within rounding", import, "1000.004", "RUB", "", "", {}},
      {"import, another value", import, "999.99", "RUB", "", "", {U8(u8"G12 137 1000 [Общая таможенная стоимость]")}},
      {"import, empty", import, "", "", "", "", {"G12 1 1000"}},
      {"import, no number", import, "1e400", "RUB", "", "", {"G12 8"}},
      {"import, letters", import, "12a", "RUB", "", "", {"G12 8"}},
      {"import, another currency", import, "1000", "USD", "", "", {"G121 101 RUB"}},
      {"import, no currency", import, "1000", "", "", "", {"G121 1 RUB"}},
      {"export above the goods", exportAdValorem, "1200", "RUB", "", "", {"G12 393"}},
      {"export below the goods", exportAdValorem, "800", "RUB", "", "", {"G12 430"}},
      {"export without ad valorem duty",
       [](TGtdInfo& i, TRuntime&) {
         i.Direction = "ЭК"_w;
         i.Procedure = "10";
         i.CustomsValueTotal = 1000;
       },
       "1000", "RUB", "", "", {"G12 2", "G121 2"}},
      {"export under procedure 00",
       [](TGtdInfo& i, TRuntime&) {
         i.Direction = "ЭК"_w;
         i.Procedure = "00";
       },
       "1000", "RUB", "", "", {"G12 342", "G121 342"}},
      {"components, first declaration",
       [](TGtdInfo& i, TRuntime&) { i.DeclType = "ЗКТ"_w; }, "1000", "", "", "", {"G12 539"}},
      {"money declaration", [](TGtdInfo& i, TRuntime&) { i.MoneyDeclaring = true; }, "", "RUB", "", "",
       {"G121 571"}},
      {"event goods",
       [](TGtdInfo& i, TRuntime&) {
         i.Procedure = "90";
         i.Features = "099";
       },
       "1000", "", "", "", {U8(u8"G12 14 [декларировании товаров FIFA/UEFA 2017-2020]")}, "17kr0043"},
      {"hidden for one goods item",
       [](TGtdInfo& i, TRuntime& r) {
         i.CustomsValueTotal = 1000;
         r.GTDSetup.One1 = true;
         r.GTDSetup.One1F = "12_1";
       },
       "1000", "RUB", "5", "", {"G12 2", "G12ZPK 2", "G121 2"}},
      {"hidden under procedure 70",
       [](TGtdInfo& i, TRuntime& r) {
         i.Procedure = "70";
         i.CustomsValueTotal = 1000;
         r.GTDSetup.IM7090 = true;
         r.GTDSetup.IM70F = "12_1,45_1";
       },
       "1000", "", "", "", {"G12 2"}},
      {"the final components declaration without its field",
       [](TGtdInfo& i, TRuntime&) {
         i.CustomsValueTotal = 1000;
         i.ComponentsDelivery = true;
         i.LastComponent = true;
       },
       "1000", "RUB", "", "", {"G12ZPK 1"}},
      {"another components declaration with the field",
       [](TGtdInfo& i, TRuntime&) {
         i.CustomsValueTotal = 1000;
         i.ComponentsDelivery = true;
       },
       "1000", "RUB", "7", "", {"G12ZPK 503"}},
      {"by list, FOB above the invoice", byList("FOB"), "1000", "RUB", "", "10", {}},
      {"by list, FOB not above the invoice", byList("FOB"), "900", "RUB", "", "10",
       {U8(u8"G12 228 [Там.стоимость]")}},
      {"by list, DAF below the invoice", byList("DAF"), "800", "RUB", "", "10", {"G12 625 900"}},
      {"by list, CFR within 0.011", byList("CFR"), "900.01", "RUB", "", "10", {"G12 526"}},
      // 0.011 above the invoice's 258.30 is not within it, whatever the binary remainder.
      {"by list, CFR 0.011 above", byList("CFR"), "258.311", "RUB", "", "2.87", {}},
      {"by list, CFR 0.0109 above", byList("CFR"), "258.3109", "RUB", "", "2.87", {"G12 526"}},
      {"by list, CIF another value", byList("CIF"), "901", "RUB", "", "10", {"G12 230 900"}},
      {"by list, FOB more than twice", byList("FOB"), "2000", "RUB", "", "10", {"G12 229"}},
      {"by list, no invoice amount", byList("CIF"), "2000", "RUB", "", "", {"G12 229"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: wipe info, set the common values, build the goods, then let the case
    // change them. Wiping info after Items would lose the goods.
    info = TGtdInfo();
    info.Procedure = "40";
    info.DeclDate = "20.01.2026";
    Items({{u8"ОООО-ОО", "CN"}});
    // The switches live in the runtime, which the line wiping info does not touch. Their lists may
    // keep text from an earlier case, which has no effect while the switches are off.
    rt.GTDSetup.One1 = false;
    rt.GTDSetup.IM7090 = false;
    c.setup(info, rt);
    // The row gives its values in the order of the fields, so an empty string between two bars
    // leaves that column empty.
    const std::string headerText = "field G12 C 20\nfield G121 C 3\nfield G12ZPK C 20\nfield G222 C 20\nrow " +
                                   std::string(c.g12) + " | " + c.g121 + " | " + c.g12zpk + " | " + c.g222 + "\n";
    EXPECT_EQ(Run(headerText, {CheckCustomsValueBox12GTD}), Win(c.found));
    // Tests the first character, not the pointer. The link is read after Run because it belongs to
    // the findings of that run, and its first eight characters, such as 17kr0043, are enough to
    // tell the act.
    if (*c.link) {
      EXPECT_EQ(LinkOf(0).substr(0, 8), c.link);
    }
  }
}

// ---- box 34 ----

TEST_F(PassesTest, Box34OriginOfADutyPreference) {
  struct Case {
    const char* name;
    const char8_t* pref;
    const char* g342c;
    // Goes into the item's PrefFindingBits; the value 2 stands for an earlier finding on the duty
    // element and makes a filled origin wrong.
    std::uint16_t bits;
    bool money;
    TFound found;
    bool event = false;  // procedure "90" with the declaration's feature "099"
  };
  // The duty element is the second pair of letters. With ГГ an empty origin is asked for with the
  // item's own CN, and IN is accepted although it differs from CN. With dashes there the box has
  // to stay empty, and so it does for an event or money declaration.
  const Case cases[] = {
      {"duty preference of developing countries, empty", u8"ООГГ-ОО", "", 0, false, {"G34_2C 1 CN"}},
      // The event goods are the declaration's situation, whatever the item's
      // own feature (here "000").
      {"an event declaration", u8"ООГГ-ОО", "IN", 0, false, {"G34_2C 2"}, true},
      {"an event declaration, empty", u8"ООГГ-ОО", "", 0, false, {}, true},
      {"the same, filled", u8"ООГГ-ОО", "IN", 0, false, {}},
      {"the same after a finding on the duty", u8"ООГГ-ОО", "IN", 2, false, {"G34_2C 2"}},
      {"no duty preference, filled", u8"ОО---ОО", "IN", 0, false, {"G34_2C 2"}},
      {"no duty preference, empty", u8"ОО---ОО", "", 0, false, {}},
      {"money declaration", u8"ООГГ-ОО", "IN", 0, true, {"G34_2C 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info.MoneyDeclaring = c.money;
    info.Procedure = c.event ? "90" : "40";
    info.Features = c.event ? "099" : "000";
    Items({{c.pref, "CN"}});
    // Set after Items, which builds new goods and would drop the bits.
    Item(1).PrefFindingBits = c.bits;
    SubTable("DBRTOVAR.DBF", std::string("field G32 N 3\nfield G34_2C C 2\nrow 1 | ") + c.g342c + "\n");
    EXPECT_EQ(Run("field G12 C 20\nrow 1\n",
                  {[](TRuntime& r, TGtdUnit& u) {
                    // The pass gets the item number as an argument, but the goods table is placed
                    // on the matching record by the caller, as here.
                    u.Table(TGtdTable::Tovar)->GoToRecord(1);
                    CheckPreferenceOriginPassGTD(r, u, 1);
                  }}),
              Win(c.found));
  }
  EXPECT_EQ(LinkOf(0), "");  // the last case's finding needs no link
}

// ---- box 36: the documents the preferences require ----

TEST_F(PassesTest, Box36RequirementsFromPref44_71) {
  // Type 2 answers to the duty element of the preference and type 4 to the VAT element. Four
  // backslashes in the source are two in the kit's row and one in the table, where one backslash
  // ends an entry.
  RefTable("Pref.dbf", U8(u8"field Type C 1\nfield Code C 2\nfield 44_71 C 200\n"
                          u8"row 2 | ГГ | 07011 Сертификат о происхождении\\\\07012\\\\01011 Лицензия\n"
                          u8"row 4 | ЛК | 07011 ТР\n"));
  struct Case {
    const char* name;
    const char8_t* pref;
    const char8_t* direction;
    const char* procedure;
    std::vector<const char8_t*> docs;  // code|text|key
  };
  // Of the entries for ГГ the two that begin with 0701 become documents and 01011 is passed over.
  // The first five characters are the code and the rest is the text, in capitals; an entry of a
  // bare code gives an empty text.
  const Case cases[] = {
      {"three entries, two of them 0701", u8"ООГГ-ОО", u8"ИМ", "40",
       {u8"07011|СЕРТИФИКАТ О ПРОИСХОЖДЕНИИ|2", u8"07012||2"}},
      {"the VAT element", u8"ОО---ЛК", u8"ИМ", "40", {u8"07011|ТР|4"}},
      {"no preference", u8"ОООО-ОО", u8"ИМ", "40", {}},
      {"a preference the reference lacks", u8"ООЯЯ-ОО", u8"ИМ", "40", {}},
      {"export under procedure 00", u8"ООГГ-ОО", u8"ЭК", "00", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info.Direction = Utf8ToWin1251(U8(c.direction));
    info.Procedure = c.procedure;
    Items({{c.pref, "CN"}});
    // The findings are not looked at: the pass leaves its result in the item's Docs44, read below.
    Run("field G12 C 20\nrow 1\n", {[](TRuntime& r, TGtdUnit& u) { AddPreferenceDocsGTD(r, u, 1); }});
    std::vector<std::string> docs;
    for (const TDoc44& doc : Item(1).Docs44) {
      EXPECT_EQ(doc.State, 2);
      // The check has to stop the test, since the next line goes through the order.
      ASSERT_TRUE(doc.Order);
      EXPECT_EQ(doc.Order->Code, "11pr2613");
      docs.push_back(doc.Code + "|" + doc.Text2 + "|" + IntToStr(doc.Key));
    }
    std::vector<std::string> expected;
    for (const char8_t* d : c.docs) expected.push_back(Utf8ToWin1251(U8(d)));
    // Vectors are compared in order, so the documents must come in the order of their entries in
    // the reference.
    EXPECT_EQ(docs, expected);
  }
}

// A text of ten thousand entries: no crash, one pass over what is read.
TEST_F(PassesTest, Box36RequirementsOfALongText) {
  std::string text;
  // Entries separated by a backslash, written "\\" in the kit's rows.
  for (int n = 0; n < 10000; ++n) text += (n % 2 ? "07011\\\\" : "01011\\\\");
  // The column is just wide enough: 10000 entries of five digits and one backslash make 60000
  // characters.
  RefTable("Pref.dbf", U8(u8"field Type C 1\nfield Code C 2\nfield 44_71 C 60000\nrow 2 | ГГ | ") + text + "\n");
  Items({{u8"ООГГ-ОО", "CN"}});
  Run("field G12 C 20\nrow 1\n", {[](TRuntime& r, TGtdUnit& u) { AddPreferenceDocsGTD(r, u, 1); }});
  // The reference layer reads the first 254 characters of a column: 21
  // entries of the pairs "01011\\07011\\" reach the pass, and every other one
  // is a requirement.
  EXPECT_EQ(Item(1).Docs44.size(), 21u);
  for (const TDoc44& doc : Item(1).Docs44) EXPECT_EQ(doc.Code, "07011");
}

// Without Pref.dbf nothing is required.
TEST_F(PassesTest, Box36RequirementsWithoutTheReference) {
  Items({{u8"ООГГ-ОО", "CN"}});
  // The fixture's constructor makes no Pref.dbf, so the same preference that led to two documents
  // above finds no entry and the list stays empty.
  Run("field G12 C 20\nrow 1\n", {[](TRuntime& r, TGtdUnit& u) { AddPreferenceDocsGTD(r, u, 1); }});
  EXPECT_TRUE(Item(1).Docs44.empty());
}

}  // namespace
