// The goods boxes 3, 32, 34, 35, 37 and 38 through the goods loop over
// kit-built goods tables: each case a declaration of its own.
#include "checks/goods/goods/goodsboxes.h"

#include <gtest/gtest.h>

#include "checks/goods/goods/goodsloop.h"
#include <cstdio>

#include "core/files/fileio.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TFound = std::vector<std::string>;

class GoodsBoxesTest : public GoodsLoopFixture {
 protected:
  GoodsBoxesTest() {
    for (int code : {3, 4, 5}) AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
  }
  // A fresh run over the goods table (kit description, UTF-8) and sub-tables.
  TFound Run(const std::string& goods, std::initializer_list<std::string_view> fields,
             const TGtdCheckList* checks = nullptr) {
    subTables.erase("DBRTOVAR.DBF");
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    Goods(goods);
    RunLoop(checks);
    return On(fields);
  }
  // The finding of code on the field (the first one when there is none:
  // the assertion on it then fails).
  const TDocError& FindingOn(std::string_view field, int code) const {
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).FieldPath == field && Finding(i).Code == code) return Finding(i);
    return Finding(0);
  }
};

const char* const kMasses = "field G32 N 3\nfield G35 N 16 7\nfield G38 N 16 7\nfield G38_1 N 16 7\n";

TEST_F(GoodsBoxesTest, Box35GrossMass) {
  struct TCase {
    const char* row;  // G35 | G38 | G38_1
    TFound found;
  };
  const TCase cases[] = {
      {"9.999 | 10 |", {"1 G35 216 10.000"}},
      {"12.3456 | 10 |", {std::string("1 G35 214 12.346 [") + "3-х"_w + "]"}},
      {"0.0004567 | 0 |", {std::string("1 G35 214 0.000457 [") + "6-ти"_w + "]"}},
      {"10 | 7 |", {"1 G35 321"}},
      {"10 | 8 |", {}},
      {"0 | 8 |", {"1 G35 1"}},
      {"10 | 0.0009 |", {"1 G35 321"}},  // any net mass but 0 has its ratio
      {"-10 | -5 |", {"1 G35 321"}},  // a negative gross mass has its ratio too
  };
  for (const TCase& c : cases) EXPECT_EQ(Run(std::string(kMasses) + "row 1 | " + c.row + "\n", {"G35"}), c.found) << c.row;
}

TEST_F(GoodsBoxesTest, Box35AndBox38ByTheDeclaration) {
  // Money declaration, export under procedure 00, event goods, the mass exception.
  const std::string goods = std::string(kMasses) + "field G33 C 10\nfield G37 C 7\nrow 1 | 10 | 8 | 7 | 2716000000 | 9000099\n";
  info.MoneyDeclaring = true;
  EXPECT_EQ(Run(goods, {"G35", "G38", "G38_1"}), (TFound{"1 G35 571", "1 G38 571", "1 G38_1 571"}));
  info.MoneyDeclaring = false;
  EXPECT_EQ(Run(goods, {"G35", "G38", "G38_1"}), (TFound{"1 G35 2", "1 G38 2", "1 G38_1 2"}));  // electric energy
  info.Procedure = "90";
  const std::string event = std::string("[") + "декларировании товаров FIFA/UEFA 2017-2020"_w + "]";
  EXPECT_EQ(Run(goods, {"G35", "G38", "G38_1"}),
            (TFound{"1 G35 14 " + event, "1 G38 14 " + event, "1 G38_1 14 " + event}));
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "17kr0043");
  info.Procedure = "00";
  info.Direction = "ЭК"_w;
  EXPECT_EQ(Run(std::string(kMasses) + "row 1 | 10 | 8 | 7\n", {"G35"}), (TFound{"1 G35 342"}));
}

TEST_F(GoodsBoxesTest, Box38NetMasses) {
  struct TCase {
    const char* row;  // G35 | G38 | G38_1 | G39 | G3912
    TFound found;
  };
  // The masses with the quota of box 39 (a number field, as the declaration program writes it).
  const std::string masses = std::string(kMasses) + "field G39 N 12 3\nfield G3912 C 3\n";
  const TCase cases[] = {
      {"9.999 | 10 | 9", {"1 G38 217 9.999"}},
      {"20 | 12.3456 | 10", {std::string("1 G38 214 12.346 [") + "3-х"_w + "]"}},
      {"20 | 10 | 11", {"1 G38_1 679 9.999"}},
      {"20 | 0.0005 | 0.0007", {"1 G38_1 679 0.000499"}},
      {"20 | 10 | 10", {"1 G38_1 680"}},
      {"20 | 10 | 5.12345", {std::string("1 G38_1 214 5.123 [") + "3-х"_w + "]"}},
      {"20 | 10 | 9", {}},
      {"20 | 10 |", {}},
      {"20 | |", {"1 G38 1"}},
      // A quota in kilograms below the net mass; a quota box left blank or 0 holds none.
      {"20 | 9 | | 5 | 166", {"1 G38_1 552"}},
      {"20 | 9 | | 10 | 166", {}},
      {"20 | 9 | | | 166", {}},
      {"20 | 9 | | 0 | 166", {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Run(masses + "row 1 | " + c.row + "\n", {"G38", "G38_1"}), c.found) << c.row;
}

TEST_F(GoodsBoxesTest, Box38AgainstTheDescriptionRowsAndComponents) {
  struct TCase {
    const char* unit;
    double quantity;
    const char* row;  // G35 | G38 | G38_1
    TFound found;
  };
  const TCase cases[] = {
      {"168", 1.5, "2000 | 1500 | 1490", {}},
      {"168", 1.5, "2000 | 1490 | 1480", {"1 G38_1 661 1500"}},
      {"166", 12.25, "20 | 12.25 | 12", {}},
      {"796", 12.25, "20 | 10 | 9", {}},
  };
  for (const TCase& c : cases) {
    TGtdCheckList checks = ItemChecksWithoutTariff();
    checks.AddItemBox("38", [&](TRuntime& run, TGtdUnit& u, TGtdTovar& goods, TGoodsLoopState& loop) {
      loop.Work.RowsUnit = c.unit;
      loop.Work.RowsQuantity = c.quantity;
      CheckNetMassBox38GTD(run, u, goods, loop);
    });
    EXPECT_EQ(Run(std::string(kMasses) + "row 1 | " + c.row + "\n", {"G38", "G38_1"}, &checks), c.found) << c.row;
  }
  // Components delivery: their total against the net mass. The components
  // check that writes the total is not built yet: the test sets it.
  struct TComponentsCase {
    bool delivery;
    double total;      // -1: a component lacks its mass
    const char* row;   // G35 | G38 | G38_1
    TFound found;
  };
  const TComponentsCase components[] = {
      {true, 9.5, "20 | 10 | 9", {"1 G38_1 729 9.500"}},
      {true, 10.0000004, "20 | 10 | 9", {}},
      {true, 0.0005, "20 | 0.0004 | 0.0003", {"1 G38_1 729 0.000500"}},
      {true, -1, "20 | 10 | 9", {}},
      {true, 0, "20 | 10 | 9", {}},
      {false, 9.5, "20 | 10 | 9", {}},
  };
  for (const TComponentsCase& c : components) {
    info.ComponentsDelivery = c.delivery;
    TGtdCheckList checks = ItemChecksWithoutTariff();
    checks.AddItemBox("38", [&](TRuntime& run, TGtdUnit& u, TGtdTovar& goods, TGoodsLoopState& loop) {
      loop.Work.ComponentsNetMass = c.total;
      CheckNetMassBox38GTD(run, u, goods, loop);
    });
    EXPECT_EQ(Run(std::string(kMasses) + "row 1 | " + c.row + "\n", {"G38_1"}, &checks), c.found) << c.total;
  }
}

TEST_F(GoodsBoxesTest, MassesThatAreNoNumbers) {
  // A character gross mass: "abc" is no number, "0" over a negative net mass gives no ratio.
  const std::string fields = "field G32 N 3\nfield G35 C 10\nfield G38 C 10\n";
  EXPECT_EQ(Run(fields + "row 1 | abc | 5\n", {"G35"}), (TFound{"1 G35 8"}));
  EXPECT_EQ(Run(fields + "row 1 | 0 | -5\n", {"G35"}), (TFound{}));
  EXPECT_EQ(Run(fields + "row 1 | 10 | x5\n", {"G38"}), (TFound{"1 G38 8"}));
  EXPECT_EQ(Item(1).NetMass, 0);
  // No mass fields at all: nothing to report on.
  EXPECT_EQ(Run("field G32 N 3\nrow 1\n", {"G35", "G38", "G38_1"}), (TFound{}));
}

TEST_F(GoodsBoxesTest, Box32GoodsNumberAndPostalMark) {
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 25 | 50\nrow 26 | 30\n");
  const std::string fields = U8(u8"field G32 N 3\nfield G32_1 C 3\n");
  EXPECT_EQ(Run(fields + U8(u8"row 1 | МПО\nrow 2 | ЭКГ\nrow 2 |\n"), {"G32", "G32_1"}),
            (TFound{std::string("2 G32_1 101 ") + "МПО"_w, "3 G32 211 3", std::string("3 G32_1 1 ") + "МПО"_w}));
  // The mark is read as its box value: "мпо" is the mark "МПО".
  EXPECT_EQ(Run(fields + U8(u8"row 1 | мпо\nrow 2 | экг\n"), {"G32", "G32_1"}),
            (TFound{std::string("2 G32_1 101 ") + "МПО"_w}));
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 26 | 31\n");
  EXPECT_EQ(Run(fields + U8(u8"row 1 | ЭКГ\nrow 2 | ABC\n"), {"G32", "G32_1"}), (TFound{std::string("2 G32_1 101 ") + "ЭКГ"_w}));
  EXPECT_EQ(Run(fields + U8(u8"row 1 | экг\nrow 2 | Мпо\n"), {"G32", "G32_1"}), (TFound{}));
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 25 | 10\n");
  EXPECT_EQ(Run(fields + U8(u8"row 1 | ЭКГ\nrow 2 |\n"), {"G32", "G32_1"}), (TFound{"1 G32_1 678"}));
  // A goods number with a fraction, a negative one.
  EXPECT_EQ(Run("field G32 C 5\nrow 1\nrow 2.5\nrow -3\n", {"G32"}), (TFound{"2 G32 98", "3 G32 211 3"}));
  // Components delivery: one goods item.
  info.ComponentsDelivery = true;
  info.DeclType = "ЗКТ"_w;
  EXPECT_EQ(Run(fields + "row 1 |\nrow 2 |\n", {"G32"}), (TFound{std::string("2 G32 715 [") + "поставке компонентов"_w + "]"}));
  ASSERT_NE(FindingOn("G32", 715).Order, nullptr);
  EXPECT_EQ(FindingOn("G32", 715).Order->Code, "11pr0206");
}

TEST_F(GoodsBoxesTest, Box34CountryOfOrigin) {
  struct TCase {
    const char* row;  // G34 | G340 | G37
    TFound found;
  };
  const std::string origin = std::string("[") + "происхождения"_w + "]";
  const TCase cases[] = {
      {"CN | 1 | 4000000", {}},
      {"CS | 2 | 4000000", {"1 G34 119 RS " + origin, "1 G340 101 1"}},
      {"KP | 1 | 4000000", {"1 G34 152"}},
      {"RU | 1 | 4000000", {"1 G34 119 " + origin}},
      {"RU | 1 | 4000010", {}},
      {"CN | 1 | 4000009", {"1 G34 101 RU"}},
      // A country in small letters is the one the reference finds.
      {"ru | 1 | 4000000", {"1 G34 119 " + origin}},
      {"ru | 1 | 4000009", {"1 G34 119 " + origin}},
      {"EU | 1 | 4000000", {"1 G340 101 2"}},
      {"00 | 1 | 4000000", {"1 G340 2"}},
      {"XX | 1 | 4000000", {"1 G34 4"}},
      {" | 1 | 4000000", {"1 G34 1"}},
  };
  const std::string fields = "field G32 N 3\nfield G34 C 2\nfield G340 C 1\nfield G37 C 7\n";
  for (const TCase& c : cases) EXPECT_EQ(Run(fields + "row 1 | " + c.row + "\n", {"G34", "G340"}), c.found) << c.row;
  EXPECT_EQ(Run(fields + "row 1 | CS | 1 | 4000000\n", {"G34"}).size(), 1u);
  ASSERT_NE(FindingOn("G34", 119).Order, nullptr);
  EXPECT_EQ(FindingOn("G34", 119).Order->Code, "06tr0316");
  // Re-import: the warning level.
  info.Procedure = "60";
  info.PrevProcedure = "78";
  EXPECT_EQ(Run(fields + "row 1 | CN | 1 | 6078112\n", {"G34"}), (TFound{"1 G34 101 RU"}));
  EXPECT_EQ(FindingOn("G34", 101).Level, 2);
  // Export of goods of Russian origin under the procedure 40, in either case.
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  info.PrevProcedure = "40";
  EXPECT_EQ(Run(fields + "row 1 | RU | 1 | 1040000\n", {"G34"}), (TFound{"1 G34 101"}));
  EXPECT_EQ(Run(fields + "row 1 | ru | 1 | 1040000\n", {"G34"}), (TFound{"1 G34 101"}));
}

TEST_F(GoodsBoxesTest, Box37ProcedureCode) {
  struct TCase {
    const char* codes;  // G37 of items 1 and 2
    TFound found;
  };
  const TCase cases[] = {
      {"4000000 | 4000000", {}},
      {"1000000 | 4000000", {"1 G37 218 4000000"}},
      {"400000 | 4000000", {"1 G37 115 4000000"}},
      {"4000031 | 4000000", {"1 G37 222 4000???"}},
      {"4077000 | 4000000", {"1 G37 219 4000000"}},
      {"4000000 | 4053000", {"2 G37 161 4000000"}},
      {"4000013 | 4000000", {"1 G37 222 4000???"}},
      {"4000133 | 4000000", {"1 G37 222 4000???"}},
      {"4000ABC | 4000000", {"1 G37 8"}},
      // An empty code is no number either (both codes show with the box's
      // findings kept apart).
      {"4000000 | ", {"2 G37 1", "2 G37 8"}},
  };
  rt.NoMergeBoxes += ",G37";
  const std::string fields = "field G32 N 3\nfield G33 C 10\nfield G37 C 7\n";
  for (const TCase& c : cases) {
    const std::string codes = c.codes;
    const std::string first = codes.substr(0, codes.find(" |"));
    const std::string second = codes.substr(codes.find("| ") + 2);
    EXPECT_EQ(Run(fields + "row 1 | 1 | " + first + "\nrow 2 | 2 | " + second + "\n", {"G37"}), c.found) << c.codes;
  }
  // The deal code 050 asks for the feature 013; the feature 000 is not tested.
  info.DealNature = "050";
  EXPECT_EQ(Run(fields + "row 1 | 1 | 4000000\n", {"G37"}), (TFound{}));
  EXPECT_EQ(Run(fields + "row 1 | 1 | 4000001\n", {"G37"}), (TFound{"1 G37 222 4000013"}));
  info.DealNature.clear();
  // Aircraft under processing need the feature 044.
  info.Procedure = "51";
  EXPECT_EQ(Run(fields + "row 1 | 8802110000 | 5100001\n", {"G37"}), (TFound{"1 G37 222 5100044"}));
  info.Procedure = "40";
  // A box-44 document 01410 asks for the feature 064.
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 1 | 03011\nrow 1 | 01410\n");
  EXPECT_EQ(Run(fields + "row 1 | 1 | 4000001\n", {"G37"}), (TFound{"1 G37 186 4000064"}));
  subTables.erase("DBRTECHD.DBF");
  // A list declaration: every item but the first repeats the declaration's code.
  info.ListDeclaring = true;
  EXPECT_EQ(Run(fields + "row 1 | 1 | 4000000\nrow 2 | 2 | 4000001\n", {"G37"}), (TFound{"2 G37 206 4000000"}));
}

TEST_F(GoodsBoxesTest, Box37WithoutTheProcedureReference) {
  // The lookup reports its own failure; the codes of a code not in the
  // reference are not recorded.
  std::remove((rt.RefDir + "Type.dbf").c_str());
  std::remove((rt.RefDir + "Proc2.dbf").c_str());
  const std::string fields = "field G32 N 3\nfield G37 C 7\n";
  EXPECT_EQ(Run(fields + "row 1 | 4077001\n", {"G37"}), (TFound{}));
}

TEST_F(GoodsBoxesTest, Box3SheetNumber) {
  const std::string fields = "field G32 N 3\nfield G031 N 3\n";
  EXPECT_EQ(Run(fields + "row 1 | 1\nrow 2 | 3\nrow 3 | 2\n", {"G031"}), (TFound{"2 G031 13 2"}));
  info.ListDeclaring = true;
  EXPECT_EQ(Run(fields + "row 1 | 2\nrow 2 | 2\nrow 3 |\n", {"G031"}), (TFound{"1 G031 13 1", "2 G031 2"}));
}

}  // namespace
