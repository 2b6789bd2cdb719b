// Box 31 of a goods item through the goods loop over kit-built tables: the
// description rules, the reference texts, the additional information rows,
// the cars, the description rows with the register and the list of parallel
// import, and the previous documents of box 40.
#include "checks/goods/goods/box31.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "checklib/goods/goodstexts.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/refs/refdb.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "db/connect/registers.h"
#include "tests/checks/goods/goodsloop_fixture.h"
#include "tests/support/dbf_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TFound = std::vector<std::string>;

// A UTF-8 text of the test in Windows-1251.
std::string W(const char8_t* text) { return Utf8ToWin1251(U8(text)); }

// The register and the documents of the declaration database, in memory.
class TFakeDeclDatabase : public TDisconnectedDeclDatabase {
 public:
  std::string GetDocGuidByRegNumber(TRuntime&, std::string_view number, std::string_view docType) override {
    asked.push_back(std::string(number) + " " + std::string(docType));
    for (const std::string& known : documents)
      if (known == std::string(number) + " " + std::string(docType)) return "guid.xml";
    return {};
  }
  int FindRoisMark(TRuntime&, std::string_view text, const TRoisMarks& marks) override {
    db::TRoisMarkList list;
    for (const TRoisMarkInfo& entry : marks.Entries) list.Add(entry.Texts[0], entry);
    return db::FindRoisMark(text, &list);
  }
  bool IsNegationText(std::string_view text) override { return db::IsNegationText(text); }
  std::vector<std::string> documents;
  std::vector<std::string> asked;
};

TRoisMarkInfo Entry(const std::string& name, const std::string& keywords, const std::string& country = "US",
                    const std::string& date = "") {
  TRoisMarkInfo info;
  info.Texts[0] = name;
  info.Texts[3] = keywords;
  info.Texts[4] = "00001/00";
  info.Texts[5] = country;
  info.Texts[6] = date;
  return info;
}

const char* const kGoods =
    "field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G37 C 7\nfield G45 N 17 2\nfield G31_8 N 14 3\n"
    "field G31_82 C 3\nfield G31_9 N 14 3\nfield G31_92 C 3\nfield G332 C 1\n";

class Box31Test : public GoodsLoopFixture {
 protected:
  Box31Test() {
    for (int code : {0, 122, 157, 171, 181, 208, 255, 257, 258, 259, 260, 261, 327, 392, 422, 452, 471, 473, 476, 477,
                     478, 479, 481, 482, 483, 484, 517, 531, 534, 535, 536, 541, 546, 553, 576, 577, 638, 642, 644,
                     709, 710, 718, 738, 744, 745, 746, 786, 790, 822})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.GTDSetup.TSCodes22 = "87012??090^,87012*,8702*,8703*,8704*,8705*,8711*,871680*^,871690*^,8716*";
    rt.GTDSetup.SHCodes22 = "8706*";
    rt.GTDSetup.SMCodes22 = "87012??090,87012*^,8701*,8709*,842482*,8427*,8429*,8430*,8433*,8436*,84791*";
    rt.GTDSetup.AvtoKvt = true;
    auto database = std::make_unique<TFakeDeclDatabase>();
    fake = database.get();
    rt.DeclDatabase = std::move(database);
  }

  // One goods item (the row after the goods fields) and the sub-tables set.
  TFound Run(const std::string& goodsRow, std::initializer_list<std::string_view> fields) {
    subTables.erase("DBRTOVAR.DBF");
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    Goods(std::string(kGoods) + goodsRow);
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    kind.Regimes.front().Boxes = kind.AllBoxes();
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(fillBoxes);
    static const TGtdCheckList checks = ItemChecksWithoutTariff();
    CheckGoodsGTD(rt, unit, marks.Entries.empty() ? nullptr : &marks, checks);
    return On(fields);
  }

  // The finding of code on field, none when there is none.
  const TDocError* Find(std::string_view field, int code) const {
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).FieldPath == field && Finding(i).Code == code) return &Finding(i);
    return nullptr;
  }

  // The findings of the codes, wherever they lie: "goods code [required] [object text]".
  TFound ByCode(std::initializer_list<int> codes) const {
    TFound found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      for (int code : codes)
        if (e.Code == code)
          found.push_back(IntToStr(e.GoodsNo) + " " + IntToStr(e.Code) +
                          (e.RequiredValue.empty() ? "" : " " + e.RequiredValue) +
                          (e.Message.empty() ? "" : " [" + e.Message + "]"));
    }
    return found;
  }

  TFakeDeclDatabase* fake = nullptr;
  TRoisMarks marks;
};

// ---- the description and the vehicle rules ---------------------------------------------

TEST_F(Box31Test, DescriptionRules) {
  struct TCase {
    const char8_t* row;  // G31_1 | G33 | G37
    const char8_t* declType;
    TFound found;
  };
  const TCase cases[] = {
      {u8"row 1 | | 8471300000 | 4000000\n", u8"ИМ", {"1 G31_1 1"}},
      {u8"row 1 | ГУМАНИТАРНАЯ ПОМОЩЬ: КРУПА | 1006300000 | 4000002\n", u8"ИМ", {}},
      {u8"row 1 | КРУПА | 1006300000 | 4000002\n", u8"ИМ", {W(u8"1 G31_1 257 ГУМАНИТАРНАЯ ПОМОЩЬ")}},
      {u8"row 1 | КРУПА | 1006300000 | 4000003\n", u8"ИМ", {W(u8"1 G31_1 258 ТЕХНИЧЕСКАЯ ПОМОЩЬ")}},
      {u8"row 1 | ПРОЧИЕ ТОВАРЫ, ПРОЧИЕ | 1006300000 | 4000000\n", u8"ИМ", {"1 G31_1 181"}},
      {u8"row 1 | ПРОЧИЕТОВАРЫ | 1006300000 | 4000000\n", u8"ИМ", {}},
      {u8"row 1 | СТАНОК | 8458110000 | 4000000\n", u8"ЗКТ", {W(u8"1 G31_1 638 Компоненты N _____ для товара _____")}},
      {u8"row 1 | КОМПОНЕНТЫ СТАНКА | 8458110000 | 4000000\n", u8"ЗКТ", {}},
  };
  for (const TCase& c : cases) {
    info.DeclType = W(c.declType);
    EXPECT_EQ(Run(U8(c.row), {"G31_1"}), c.found) << U8(c.row);
  }
  info.DeclType = "ЗКТ"_w;
  Run("row 1 | X | 8458110000 | 4000000\n", {});
  ASSERT_NE(Find("G31_1", 638), nullptr);
  ASSERT_NE(Find("G31_1", 638)->Order, nullptr);
  EXPECT_EQ(Find("G31_1", 638)->Order->Code, "11pr0206");
}

TEST_F(Box31Test, DescriptionWordsOfTheTextRows) {
  // "ПРОЧЕЕ" in a text row of the description: one finding on the item.
  SubTable("DBRDINFO.DBF", U8(u8"field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield TEXT1 C 100\n"
                               u8"field TEXT2 C 100\nrow 1 | 31 | 01 | ПРОЧЕЕ ОБОРУДОВАНИЕ |\n"));
  EXPECT_EQ(Run(U8(u8"row 1 | ОБОРУДОВАНИЕ | 8479899708 | 4000000\n"), {"G31_1"}), (TFound{"1 G31_1 181"}));
}

TEST_F(Box31Test, VehicleRules) {
  const std::string cars =
      "field G32 N 3\nfield NAMEMRKCAR C 40\nfield MODEL C 40\nfield YEAR C 4\nfield PRICE C 12\nfield ID C 40\n"
      "field PROBEG C 10\nfield PRIM C 10\nfield OBEM C 10\n";
  const std::string car = U8(u8"field G32 N 3\nfield NAMEMRKCAR C 40\nfield MODEL C 40\nfield YEAR C 4\n"
                             u8"field PRICE C 12\nfield ID C 40\nfield PROBEG C 10\nfield PRIM C 10\nfield OBEM C 10\n");
  // An import of a car without car rows: 546 with the table as object text.
  subTables.erase("DBRAVTMB.DBF");
  Run(U8(u8"row 1 | АВТОМОБИЛЬ | 8703231981 | 4000000\n"), {});
  EXPECT_EQ(ByCode({546, 531}), (TFound{W(u8"1 546 [Сведения об автомобилях (табл. DbrAvtmb)]")}));
  EXPECT_EQ(Find("", 546)->BoxLabel, "31");
  // Car rows for goods that are no vehicle.
  SubTable("DBRAVTMB.DBF", car + "row 1 | A | B | 2025 | 100 | | 10 | 100 | 1500\n");
  Run(U8(u8"row 1 | СТАНОК | 8458110000 | 4000000\n"), {});
  EXPECT_EQ(ByCode({546, 531}), (TFound{"1 531"}));
  // A used-vehicle code, cars of 2 years with 3000 km: the code decides
  // (used), and the description beginning with the word НОВЫЙ gives 479.
  SubTable("DBRAVTMB.DBF", car + "row 1 | A | B | 2024 | 100 | | 3000 | 100 | 1500\n");
  EXPECT_EQ(Run(U8(u8"row 1 | НОВЫЙ АВТОМОБИЛЬ | 8703239000 | 4000000\n"), {"G33"}), (TFound{"1 G33 479"}));
  EXPECT_EQ(Run(U8(u8"row 1 | ПОЛНОВЫЙ АВТОМОБИЛЬ | 8703239000 | 4000000\n"), {"G33"}), (TFound{}));
  // A new car (this year, 10 km) under a used-vehicle code: 477; a new and
  // an old one: 478.
  SubTable("DBRAVTMB.DBF", car + "row 1 | A | B | 2026 | 100 | | 10 | 100 | 1500\n");
  EXPECT_EQ(Run(U8(u8"row 1 | АВТОМОБИЛЬ | 8703239000 | 4000000\n"), {"G33"}), (TFound{"1 G33 477"}));
  SubTable("DBRAVTMB.DBF", car + "row 1 | A | B | 2026 | 100 | | 10 | 100 | 1500\n"
                                 "row 1 | A | B | 2015 | 100 | | 90000 | 100 | 1500\n");
  EXPECT_EQ(Run(U8(u8"row 1 | АВТОМОБИЛЬ | 8703231981 | 4000000\n"), {"G33"}), (TFound{"1 G33 478"}));
  // YEAR 0: the model year from the tenth character of the VIN (2010: "A").
  SubTable("DBRAVTMB.DBF", car + "row 1 | A | B | 0 | 100 | WVWZZZ1KZAW000001 | 90000 | 100 | 1500\n");
  EXPECT_EQ(Run(U8(u8"row 1 | АВТОМОБИЛЬ | 8703231981 | 4000000\n"), {"G33"}), (TFound{"1 G33 476"}));
  (void)cars;
}

TEST_F(Box31Test, CarsTable) {
  const std::string car = U8(
      u8"field G32 N 3\nfield NUD C 10\nfield KODMRK C 3\nfield NAMEMRKCAR C 40\nfield MODEL C 40\nfield YEAR C 6\n"
      u8"field PRICE C 12\nfield ID C 40\nfield NKUZ C 20\nfield PROBEG C 10\nfield PRIM C 10\nfield OBEM C 10\n");
  const std::string goods = U8(u8"row 1 | АВТОМОБИЛЬ | 8703231981 | 4000000 | 300 | 1500 | 111 | 150 | 214\n");
  // Two cars whose prices, volumes and powers do not sum to the goods
  // item's: 473, 482 and 484 on box 31, with no required value.
  SubTable("DBRAVTMB.DBF", car + U8(u8"row 1 | 1 | 999 | A | B | 2025 | 100 | | | 10 | 75 | 750\n"
                                    u8"row 1 | 1 | 999 | A | B | 2025 | 150 | | | 10 | 70 | 700\n"));
  Run(goods, {});
  EXPECT_EQ(ByCode({473, 482, 484, 101, 481, 483}), (TFound{"1 473", "1 482", "1 484"}));
  EXPECT_EQ(Item(1).CarCount, 2);
  // One car: the finding on its price, with the car as goods label; the
  // volume and power against the additional quantities.
  SubTable("DBRAVTMB.DBF", car + U8(u8"row 1 | 1 | 999 | A | B | 2025 | 250 | | | 10 | 140 | 1400\n"));
  EXPECT_EQ(Run(goods, {"31", "PRICE", "OBEM", "PRIM"}),
            (TFound{"1 PRICE 101 300", "1 OBEM 481 1500", "1 PRIM 483 150"}));
  EXPECT_EQ(ByCode({473, 482, 484}), (TFound{}));
  EXPECT_EQ(Find("PRICE", 101)->GoodsLabel, "Трансп.средство A B, VIN: "_w);
  // The make, the model and the VIN named as box values, in capitals.
  SubTable("DBRAVTMB.DBF",
           car + U8(u8"row 1 | 1 | 999 | audi | a6 | 2025 | 250 | wauzzz4g0fn000001 | | 10 | 140 | 1400\n"));
  Run(goods, {"PRICE"});
  ASSERT_NE(Find("PRICE", 101), nullptr);
  EXPECT_EQ(Find("PRICE", 101)->GoodsLabel, "Трансп.средство AUDI A6, VIN: WAUZZZ4G0FN000001"_w);
  // An electric car: no engine volume, no volume comparison.
  EXPECT_EQ(Run(U8(u8"row 1 | ЭЛЕКТРОМОБИЛЬ | 8703800002 | 4000000 | 250 | 1 | 111 | 140 | 214\n"), {"OBEM"}),
            (TFound{"1 OBEM 2"}));
  // A year after the declaration's, a year that is no number, a misspelt
  // "ОТСУТСТВУЕТ" in the body number.
  SubTable("DBRAVTMB.DBF", car + U8(u8"row 1 | 1 | 999 | A | B | 2027 | 250 | | ОТСУТСВУЕТ | 10 | 150 | 1500\n"
                                    u8"row 1 | 1 | 999 | A | B | abc | 50 | | | 10 | 150 | 1500\n"));
  EXPECT_EQ(Run(goods, {"YEAR", "NKUZ"}),
            (TFound{"1 YEAR 101 2026", W(u8"1 NKUZ 471 ОТСУТСТВУЕТ"), "1 YEAR 8", W(u8"1 NKUZ 0 ОТСУТСТВУЕТ")}));
  EXPECT_EQ(Find("NKUZ", 471)->Level, 2);
  // The word itself in small letters is the word: searched in the box value.
  SubTable("DBRAVTMB.DBF", car + U8(u8"row 1 | 1 | 999 | A | B | 2025 | 300 | | отсутствует | 10 | 150 | 1500\n"));
  EXPECT_EQ(Run(goods, {"NKUZ"}), (TFound{}));
  // An empty year, price and engine volume: each required and a number, and
  // an empty box is no number either (both codes show with the boxes'
  // findings kept apart).
  rt.NoMergeBoxes += ",YEAR,PRICE,OBEM";
  SubTable("DBRAVTMB.DBF", car + U8(u8"row 1 | 1 | 999 | A | B | | | | | 10 | 150 |\n"));
  EXPECT_EQ(Run(goods, {"YEAR", "PRICE", "OBEM"}),
            (TFound{"1 YEAR 1", "1 YEAR 8", "1 PRICE 1", "1 PRICE 8", "1 OBEM 1", "1 OBEM 8"}));
  // A 40-character VIN and a G32 that is no number: findings, no crash.
  SubTable("DBRAVTMB.DBF", car + "row 1 | 1 | 999 | A | B | 2025 | 300 | " + std::string(40, 'W') +
                               " | X | 10 | 150 | 1500\n");
  Run(goods, {});
  EXPECT_NE(Find("ID", 456), nullptr);
}

// The make: its code with its name a row of the makes' reference, else the
// name asked for. A table without the code names no make to look up.
TEST_F(Box31Test, CarsMakeCode) {
  AddCatalogue(4, "%TXT");
  AddCatalogue(5, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  RefTable("AvtoMark.dbf", "field Code C 3\nfield NameMrkcar C 40\nrow 101 | TOYOTA\n");
  const std::string rest = "field MODEL C 40\nfield YEAR C 4\nfield PRICE C 12\nfield ID C 40\n"
                           "field PROBEG C 10\nfield PRIM C 10\nfield OBEM C 10\n";
  const std::string goods = U8(u8"row 1 | АВТОМОБИЛЬ | 8703231981 | 4000000\n");
  struct TCase {
    const char* code;  // none: the table has no field KODMRK
    const char* name;
    TFound found;
  };
  const TCase cases[] = {
      {"101", "TOYOTA", {}},
      {"101", "LADA", {"1 NAMEMRKCAR 5 TOYOTA"}},
      {"999", "LADA", {}},
      {"999", "", {"1 NAMEMRKCAR 1"}},
      {"", "TOYOTA", {"1 KODMRK 1"}},
      {"", "", {"1 KODMRK 1", "1 NAMEMRKCAR 1"}},
      {nullptr, "TOYOTA", {}},
      {nullptr, "LADA", {}},
      {nullptr, "", {"1 NAMEMRKCAR 1"}},
  };
  for (const TCase& c : cases) {
    const std::string fields = std::string("field G32 N 3\n") + (c.code ? "field KODMRK C 3\n" : "") +
                               "field NAMEMRKCAR C 40\n" + rest;
    const std::string code = c.code ? std::string(c.code) + " | " : std::string();
    SubTable("DBRAVTMB.DBF", fields + "row 1 | " + code + c.name + " | B | 2025 | 100 | | 10 | 100 | 1500\n");
    EXPECT_EQ(Run(goods, {"KODMRK", "NAMEMRKCAR"}), c.found) << (c.code ? c.code : "no field") << " " << c.name;
  }
}

// The currency of a car's price is a currency of the reference from format
// 5.14 on: an empty one is asked for, a table without the field is left alone.
TEST_F(Box31Test, CarsPriceCurrency) {
  AddCatalogue(4, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  RefTable("Currency.Dbf", "field Vnm C 3\nrow USD\nrow EUR\n");
  const std::string car =
      U8(u8"field G32 N 3\nfield NAMEMRKCAR C 40\nfield MODEL C 40\nfield YEAR C 4\n"
         u8"field PRICE C 12\nfield ID C 40\nfield PROBEG C 10\nfield PRIM C 10\nfield OBEM C 10\n");
  const std::string goods = U8(u8"row 1 | АВТОМОБИЛЬ | 8703231981 | 4000000\n");
  struct TCase {
    const char* version;
    const char* currency;  // none: the table has no field PRICEV
    TFound found;
  };
  const TCase cases[] = {
      {"5_14_0", "", {"1 PRICEV 1"}},
      {"5_14_0", "USD", {}},
      {"5_14_0", "XYZ", {"1 PRICEV 4"}},
      {"5_13_9", "", {}},
      {"5_13_9", "XYZ", {}},
      {"5_14_0", nullptr, {}},
  };
  for (const TCase& c : cases) {
    rt.EdVersion = c.version;
    const std::string fields = c.currency ? car + "field PRICEV C 3\n" : car;
    const std::string currency = c.currency ? std::string(" | ") + c.currency : std::string();
    SubTable("DBRAVTMB.DBF", fields + "row 1 | A | B | 2025 | 100 | | 10 | 100 | 1500" + currency + "\n");
    EXPECT_EQ(Run(goods, {"PRICEV"}), c.found) << c.version << " " << (c.currency ? c.currency : "no field");
  }
}

// ---- the additional information rows ---------------------------------------------------

TEST_F(Box31Test, AdditionalInformationRows) {
  const std::string layout =
      "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield TEXT1 C 100\nfield TEXT2 C 100\nfield G32G C 5\n"
      "field IND_TEXT C 3\nfield KOLVO C 10\nfield TYP_IZM C 1\nfield CODE_EDI C 3\nfield NAME_EDI C 10\n";
  SubTable("DBRTOVG.DBF", "field G32 N 3\nfield G32G N 3\nfield G31_11 C 20\nrow 1 | 1 | X\n");
  RefTable("Units.dbf", "field CODE C 3\nfield NAME10 C 20\nrow 246 | X\n");
  struct TCase {
    std::string row;  // NGR | TYP_NGR | TEXT1 | TEXT2 | G32G | IND_TEXT | KOLVO | TYP_IZM | CODE_EDI | NAME_EDI
    TFound found;
    std::string older;  // the layout of an older table, in place of the full one
  };
  // Older tables: without the processing fields; without the box number.
  const std::string noProcessing =
      "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield TEXT1 C 100\nfield TEXT2 C 100\nfield G32G C 5\n";
  const std::string noBox =
      "field G32 N 3\nfield TYP_NGR C 2\nfield TEXT1 C 100\nfield TEXT2 C 100\nfield G32G C 5\n";
  const TCase cases[] = {
      {"33 | G2 | | | | | | | |", {"1 NGR 101 31"}},
      {"31 | G2 | A | | | | | | |", {"1 TYP_NGR 101 01"}},
      // A row of kind "13" is left to the identification-code check of box 31.
      {"31 | 13 | | | | | | | |", {"1 TEXT1 1", "1 TYP_IZM 1", "1 IND_TEXT 3"}},
      {"31 | G1 | | | 1 | | | | |", {"1 TEXT1 534 :"}},
      {"31 | G1 | A | | 7 | | | | |", {"1 G32G 535"}},
      {"31 | G1 | A | | 1.5 | | | | |", {"1 G32G 98"}},
      {"31 | 02 | A | B | | 203 | 5 | 5 | 246 | X", {}},
      {"31 | 02 | A | B | | 201 | 5 | 5 | 246 | X", {W(u8"1 TEXT2 101 ПРИНЯТО")}},
      // The processing mark and the codes are read as box values, in capitals.
      {U8(u8"31 | 02 | A | ПРИНЯТО | | 201 | 5 | 5 | 246 | X"), {}},
      {U8(u8"31 | 02 | A | принято | | 201 | 5 | 5 | 246 | X"), {}},
      {U8(u8"31 | 02 | A | Отдано | | 202 | 5 | 5 | 246 | X"), {}},
      {U8(u8"31 | 02 | A | Принято | | 202 | 5 | 5 | 246 | X"), {W(u8"1 TEXT2 101 ОТДАНО")}},
      {"31 | g1 | | | 1 | | | | |", {"1 TEXT1 534 :"}},
      {"31 | 02 | A | | | 209 | x | 4 | 166 |", {"1 IND_TEXT 101", "1 KOLVO 8", "1 TYP_IZM 101 5", "1 CODE_EDI 101 246"}},
      {"31 | 01 | | | | 201 | 5 | | |", {"1 TEXT1 1", "1 IND_TEXT 2", "1 KOLVO 2"}},
      {"31 | 14 | A | CN | | | | | |", {"1 TYP_NGR 122"}},
      // A table without a field gets no finding on it; the fields it has are checked.
      {"31 | 02 | A | B | ", {}, noProcessing},
      {"31 | 02 | | B | ", {"1 TEXT1 1"}, noProcessing},
      {"01 | A | | ", {}, noBox},
      {"01 | | | ", {"1 TEXT1 1"}, noBox},
      {"G2 | A | | ", {"1 TYP_NGR 101 01"}, noBox},
  };
  const std::vector<std::string_view> fields = {"NGR", "TYP_NGR", "TEXT1", "TEXT2", "G32G", "IND_TEXT",
                                                "KOLVO", "TYP_IZM", "CODE_EDI"};
  for (const TCase& c : cases) {
    SubTable("DBRDINFO.DBF", (c.older.empty() ? layout : c.older) + "row 1 | " + c.row + "\n");
    const TFound& expected = c.found;
    doc.Errors.ClearDocErrors();
    Run(U8(u8"row 1 | ТОВАР | 8471300000 | 4000000\n"), {});
    TFound found;
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).FileName == "DBRDINFO.DBF") {
        const TDocError& e = Finding(i);
        found.push_back(IntToStr(e.GoodsNo) + " " + e.FieldPath + " " + IntToStr(e.Code) +
                        (e.RequiredValue.empty() ? "" : " " + e.RequiredValue));
      }
    EXPECT_EQ(found, expected) << c.row;
  }
  // A temporary declaration to "99": the country row is checked against
  // the countries, and its lack is 261 on box 31.
  info.DeclType = "ВТД"_w;
  header = U8(u8"field G071 C 8\nfield G072 D\nfield G17A C 2\nrow 10000000 | 20.01.2026 | 10\n");
  SubTable("DBRDINFO.DBF", layout + "row 1 | 31 | 14 | A | CN | | | | | |\n");
  Run(U8(u8"row 1 | ТОВАР | 8471300000 | 4000000\n"), {});
  EXPECT_NE(Find("TYP_NGR", 122), nullptr);
  header = U8(u8"field G071 C 8\nfield G072 D\nfield G17A C 2\nrow 10000000 | 20.01.2026 | 99\n");
  Run(U8(u8"row 1 | ТОВАР | 8471300000 | 4000000\n"), {});
  EXPECT_EQ(ByCode({122, 261}), (TFound{}));
  SubTable("DBRDINFO.DBF", layout);
  Run(U8(u8"row 1 | ТОВАР | 8471300000 | 4000000\n"), {});
  EXPECT_EQ(ByCode({261}), (TFound{"1 261"}));
}

// The country row of a temporary declaration is looked up without a validity
// date: a country whose reference row ended before the declaration still
// stands (the units of a processing row keep theirs).
TEST_F(Box31Test, AdditionalInformationCountryRowTakesNoValidityDate) {
  for (int code : {4, 87, 88, 89}) AddCatalogue(code, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  info.DeclType = "ВТД"_w;
  header = U8(u8"field G071 C 8\nfield G072 D\nfield G17A C 2\nrow 10000000 | 20.01.2026 | 99\n");
  RefTable("Countrs.dbf", U8(u8"field CODE C 3\nfield ALFA2 C 2\nfield KRNAME C 40\nfield _date1 D\n"
                             u8"field _date2 D\nrow 156 | CN | КИТАЙ | 01.01.2000 | 01.01.2020\n"));
  SubTable("DBRDINFO.DBF",
           U8(u8"field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield TEXT1 C 100\nfield TEXT2 C 100\n"
              u8"row 1 | 31 | 14 | КИТАЙ | CN\n"));
  Run(U8(u8"row 1 | ТОВАР | 8471300000 | 4000000\n"), {});
  EXPECT_EQ(ByCode({4, 87, 88, 89}), (TFound{}));
}

TEST_F(Box31Test, GroupDescriptionNamingARegisteredMark) {
  rt.settings.CheckROISTovG = true;
  marks.Entries = {Entry("ACME", "ROADRUNNER")};
  SubTable("DBRTOVG.DBF", "field G32 N 3\nfield G32G N 3\nfield G31_12 C 40\nrow 1 | 1 | OTHER\n");
  SubTable("DBRDINFO.DBF",
           "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield TEXT1 C 100\nfield TEXT2 C 100\nfield G32G C 5\n"
           "row 1 | 31 | G1 | TOOLS OF ACME | | 1\n");
  Run(U8(u8"row 1 | ТОВАР | 8471300000 | 4000000\n"), {});
  const TDocError* found = Find("TEXT1", 786);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Message, "описании группы №1|ACME"_w);
}

// ---- the previous documents -------------------------------------------------------------

class PrevDocsTest : public Box31Test {
 protected:
  // The rows of goods item 1 in DBRPREDD.DBF, checked for the kind.
  TFound Check(std::string_view kind, const std::string& rows,
               const std::string& fields = "field G32 N 3\nfield G40_1 C 8\nfield G40_2 D\nfield G40_3 C 20\n"
                                           "field G40_4 C 5\nfield G40_21 C 2\nfield G40_DocTyp C 5\n") {
    SubTable("DBRPREDD.DBF", fields + rows);
    Goods(std::string(kGoods) + "row 1 | X | 8471300000 | 4000000\n");
    doc.Errors.ClearDocErrors();
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    CheckPrevDocsTableGTD(rt, unit, kind, 1);
    TFound found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      found.push_back(IntToStr(e.RecordNo) + " " + e.FieldPath + " " + IntToStr(e.Code) +
                      (e.RequiredValue.empty() ? "" : " " + e.RequiredValue));
    }
    return found;
  }
};

TEST_F(PrevDocsTest, RowsOfTheKinds) {
  RefTable("Tam.Dbf", "field CODE C 8\nrow 10000000\n");
  RefTable("Doc_44.Dbf", "field COD5 C 5\nrow 09035\nrow 09037\nrow 09011\n");
  // Kind "11" skips the item number; an empty kind needs no office.
  EXPECT_EQ(Check("11", "row 1 | 10000000 | 10.01.2026 | 1 | | | 09035\n"), (TFound{}));
  EXPECT_EQ(Check("", "row 1 | | 10.01.2026 | 1 | x | | 09035\n"), (TFound{"1 G40_4 8"}));
  EXPECT_EQ(Check("10", "row 1 | | 21.01.2026 | 1 | 1 | | 09035\n"), (TFound{"1 G40_1 1", "1 G40_2 157 20.01.2026"}));
  // The document type: 422 for "00000" (not 101), 101 at level 2 for another code.
  EXPECT_EQ(Check("10", "row 1 | 10000000 | 10.01.2026 | 1 | 1 | | 00000\n"), (TFound{"1 G40_DOCTYP 422 09035"}));
  EXPECT_EQ(Check("10", "row 1 | 10000000 | 10.01.2026 | 1 | 1 | | 09011\n"), (TFound{"1 G40_DOCTYP 101 09035"}));
  EXPECT_EQ(Finding(0).Level, 2);
  EXPECT_EQ(Check("10", "row 1 | 10000000 | 10.01.2026 | 1 | 1 | |\n"), (TFound{"1 G40_DOCTYP 1 09035"}));
}

TEST_F(PrevDocsTest, OlderTableWithoutSomeFields) {
  RefTable("Tam.Dbf", "field CODE C 8\nrow 10000000\n");
  RefTable("Doc_44.Dbf", "field COD5 C 5\nrow 09035\nrow 09037\n");
  // No office, date, item number or document type: nothing to fill, no finding on them.
  EXPECT_EQ(Check("01", "row 1 | 1\n", "field G32 N 3\nfield G40_3 C 20\n"), (TFound{}));
  EXPECT_EQ(Check("20", "row 1 | 1\n", "field G32 N 3\nfield G40_3 C 20\n"),
            (TFound{W(u8"1 G40_3 553 ОБ000000")}));
  EXPECT_EQ(Check("20", "row 1 | 10000000 | 10.01.2026 | 1\n", "field G32 N 3\nfield G40_1 C 8\nfield G40_2 D\nfield G40_4 C 5\n"),
            (TFound{}));
  // The fields the table has are checked as usual.
  EXPECT_EQ(Check("10", "row 1 | | 21.01.2026 | 1 | \n",
                  "field G32 N 3\nfield G40_1 C 8\nfield G40_2 D\nfield G40_3 C 20\nfield G40_4 C 5\n"),
            (TFound{"1 G40_1 1", "1 G40_2 157 20.01.2026", "1 G40_4 1"}));
}

TEST_F(PrevDocsTest, ObligationsOfKind20) {
  RefTable("Tam.Dbf", "field CODE C 8\nrow 10000000\n");
  RefTable("Doc_44.Dbf", "field COD5 C 5\nrow 09035\nrow 09037\n");
  struct TCase {
    const char* date;
    const char8_t* number;
    const char8_t* kind;
    TFound found;
  };
  const TCase cases[] = {
      {"31.12.2017", u8"ЗВ12345", u8"ЗВ", {W(u8"1 G40_3 553 ОБ000000")}},
      {"30.09.2019", u8"ЗВ12345", u8"ЗВ", {}},
      {"30.09.2019", u8"ЗВ12345", u8"ОБ", {}},
      {"30.09.2019", u8"З1234", u8"ОБ", {W(u8"1 G40_3 553 ЗВ000000")}},
      {"01.10.2019", u8"В1234", u8"ОБ", {}},
      {"01.10.2019", u8"В1", u8"ОБ", {W(u8"1 G40_3 553 В000000")}},
  };
  for (const TCase& c : cases) {
    const std::string row = std::string("row 1 | 10000000 | ") + c.date + " | " + U8(c.number) + " | 1 | " +
                            U8(c.kind) + " | 09037\n";
    EXPECT_EQ(Check("20", row), c.found) << c.date << " " << row;
  }
}

TEST_F(PrevDocsTest, FrameLogAndStop) {
  // A goods item without rows: the log line (records of the whole table), no finding.
  MarkLog();
  EXPECT_EQ(Check("10", "row 2 | 10000000 | 10.01.2026 | 1 | 1 | | 09035\nrow 2 | 10000000 | 10.01.2026 | 2 | 1 | | 09035\n"),
            (TFound{}));
  EXPECT_NE(NewLog().find("Анализ таблицы DBRPREDD.DBF(Товар №1 Предшествующие док-ты (гр. 40)), записей 2"_w),
            std::string::npos);
  EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
  // A stop during the first row ends the walk: the goods table is current again.
  int rows = 0;
  const bool done = WalkGoodsTableGTD(rt, unit, TGtdTable::PredD, 2, " X", [&](TDBFFile&, int) {
    ++rows;
    rt.CheckAborted = true;
    return TGoodsRowOutcome::Examined;
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
  rt.CheckAborted = false;
}

TEST_F(PrevDocsTest, SeveralObligations) {
  RefTable("Tam.Dbf", "field CODE C 8\nrow 10000000\n");
  RefTable("Doc_44.Dbf", "field COD5 C 5\nrow 09037\n");
  const std::string rows = U8(u8"row 1 | 10000000 | 10.01.2026 | 1 | 1 | В | 09037\n"
                              u8"row 1 | 10000000 | 10.01.2026 | 2 | 1 | В | 09037\n"
                              u8"row 1 | 10000000 | 10.01.2026 | 3 | 1 | В | 09037\n");
  EXPECT_EQ(Check("20", rows), (TFound{"2 G40_3 790", "3 G40_3 790"}));
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "16p41445");
  rt.GtProtocolMode = true;
  EXPECT_EQ(Check("20", rows), (TFound{"2 G40_3 790"}));
}

TEST_F(PrevDocsTest, DocumentsOfTheDeclarationDatabase) {
  RefTable("Tam.Dbf", "field CODE C 8\nrow 10000000\n");
  RefTable("Doc_44.Dbf", "field COD5 C 5\nrow 09035\n");
  rt.GTDSetup.SqlMode = true;
  fake->documents = {"10000000/100126/0000001 GTD"};
  EXPECT_EQ(Check("10", "row 1 | 10000000 | 10.01.2026 | 0000001 | 1 | | 09035\n"), (TFound{}));
  EXPECT_EQ(fake->asked, (std::vector<std::string>{"10000000/100126/0000001 GTD"}));
  EXPECT_EQ(Check("10", "row 1 | 10000000 | 10.01.2026 | 0000002 | 1 | | 09035\n"), (TFound{"1 G40_3 822"}));
  EXPECT_EQ(Finding(0).Message, "10000000/100126/0000002");
  // An obligation's key: the kind and the number read as box values, in capitals.
  const TFound found = Check("20", U8(u8"row 1 | 10000000 | 10.01.2026 | в12 | 1 | в | 09037\n"));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "1 G40_3 822");
  EXPECT_EQ(Finding(0).Message, "10000000/100126/ВВ12"_w);
  EXPECT_EQ(fake->asked.back(), "10000000/100126/ВВ12 AppReleaseGoodsBeforeDT"_w);
  // Without the database nothing is found: a failing lookup is a finding, no crash.
  rt.DeclDatabase.reset();
  fake = nullptr;
  EXPECT_EQ(Check("10", "row 1 | 10000000 | 10.01.2026 | 0000001 | 1 | | 09035\n"), (TFound{"1 G40_3 822"}));
}

// ---- the description rows ---------------------------------------------------------------

const char* const kRows =
    "field G32 N 3\nfield G32G C 5\nfield G31_10 C 20\nfield G31_11 C 60\nfield G31_12 C 255\nfield G31_14 C 40\n"
    "field G31_15_MOD C 40\nfield G31_15 C 40\nfield G31_16 C 20\nfield G31_17 C 20\nfield G31_18 C 20\n"
    "field G31_19 C 20\nfield LENGTH C 10\nfield WIDTH C 10\nfield HEIGHT C 10\nfield KOLVO N 14 3\n"
    "field CODE_EDI C 3\nfield NAME_EDI C 20\nfield INVOICCOST N 17 2\nfield NUMREC C 3\nfield COMPORD C 3\n";

class DescriptionRowsTest : public Box31Test {
 protected:
  DescriptionRowsTest() {
    SubTable("DBRDINFO.DBF", U8(u8"field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield TEXT1 C 100\n"
                                 u8"field TEXT2 C 100\nfield G32G C 5\nrow 1 | 31 | G1 | Обувь | | 1\n"
                                 u8"row 1 | 31 | G1 | Одежда | | 2\n"));
    RefTable("Units.dbf", U8(u8"field CODE C 3\nfield NAME10 C 20\nrow 796 | ШТ\nrow 166 | КГ\nrow 008 | ТОННА\n"));
    rt.settings.FillFirm = false;
    info.DeclDate = "20.01.2025";  // before the new rules on trade marks
  }
  // The description rows of goods item 1 (kit rows after kRows), checked
  // directly with the goods item as the test sets it.
  TDescriptionTotals Check(const std::string& rows, const std::string& code = "6403990000",
                           const std::string& layout = kRows) {
    SubTable("DBRTOVG.DBF", layout + rows);
    Goods(std::string(kGoods) + "row 1 | X | " + code + " | 4000000\n");
    doc.Errors.ClearDocErrors();
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
    unit.Table(TGtdTable::Tovar)->GoToRecord(1);
    goods.GoodsNo = 1;
    goods.TnvedCode = code;
    return CheckGoodsDescriptionGTD(rt, unit, goods, marks.Entries.empty() ? nullptr : &marks);
  }
  TFound All() const {
    TFound found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      found.push_back(IntToStr(e.RecordNo) + " " + e.FieldPath + " " + IntToStr(e.Code) +
                      (e.RequiredValue.empty() ? "" : " " + e.RequiredValue) +
                      (e.Message.empty() ? "" : " [" + e.Message + "]"));
    }
    return found;
  }
  TGtdTovar goods;
};

TEST_F(DescriptionRowsTest, TotalsDuplicatesAndUnits) {
  // Two identical rows: 709 on the second, one distinct row; a third row of
  // another quantity is the same row all the same.
  const std::string row = U8(u8"row 1 | 1 | | ACME LTD | ACME | | | | | | | | | | | 2 | 796 | ШТ | 10.5 | 1 |\n");
  TDescriptionTotals totals = Check(row + row + U8(u8"row 1 | 1 | | ACME LTD | ACME | | | | | | | | | | | 3 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(totals.DistinctRows, 1);
  EXPECT_DOUBLE_EQ(totals.Quantity, 7);
  EXPECT_EQ(totals.Unit, "796");
  EXPECT_DOUBLE_EQ(totals.InvoiceCost, 22);
  ASSERT_NE(Find("G32G", 709), nullptr);
  EXPECT_EQ(Find("G32G", 709)->RecordNo, 2);
  EXPECT_EQ(Find("G32G", 709)->Message, "Произв.: ACME LTD"_w);
  // The particulars quoted as box values, in capitals.
  const std::string small =
      U8(u8"row 1 | 1 | | acme ltd | ACME | m1 | mod1 | a1 | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n");
  Check(small + small);
  ASSERT_NE(Find("G32G", 709), nullptr);
  EXPECT_EQ(Find("G32G", 709)->Message, BuildGoodsDetailsText("A1", "MOD1", "M1", "ACME LTD"));
  // The label names the group number as its box value.
  Check(U8(u8"row 1 | x1 | | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{"1 G32G 8"}));
  EXPECT_EQ(Finding(0).GoodsLabel, "Таблица TovG, группа товаров №X1"_w);
  // Rows in "796" and "166" with different names: -1 and "---".
  totals = Check(U8(u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"
                    u8"row 1 | 2 | | M | T | | | | | | | | | | | 3 | 166 | КГ | 1 | 1 |\n"));
  EXPECT_EQ(totals.DistinctRows, 2);
  EXPECT_DOUBLE_EQ(totals.Quantity, -1);
  EXPECT_EQ(totals.Unit, "---");
  // A fractional count in the unit "796": 171 with the value halved to the even neighbour.
  Check(U8(u8"row 1 | 1 | | M | T | | | | | | | | | | | 2.5 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{"1 KOLVO 171 2"}));
  // A group missing from the additional information; a group number that is no integer.
  Check(U8(u8"row 1 | 7 | | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"
           u8"row 1 | 1.5 | | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{"1 G32G 536 [7]", "2 G32G 98"}));
}

// A blank quantity in a number field reads as "0.000" and is empty all the
// same: a unit without a quantity asks for the quantity, a row without both
// (nothing seen elsewhere, no unit of the goods item) records nothing.
TEST_F(DescriptionRowsTest, BlankQuantityOfANumberField) {
  Check(U8(u8"row 1 | 1 | | M | T | | | | | | | | | | | | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{"1 KOLVO 1"}));
  Check(U8(u8"row 1 | 1 | | M | T | | | | | | | | | | | | | | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{}));
}

TEST_F(DescriptionRowsTest, UnitCodeFromTheUnitName) {
  // Rows that give the unit's name without its code: the code comes from the
  // units reference; a name the reference does not know leaves it empty.
  struct TCase {
    const char8_t* rows;
    const char* unit;
  };
  const TCase cases[] = {
      {u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | | ШТ | 1 | 1 |\n"
       u8"row 1 | 2 | | M | T | | | | | | | | | | | 3 | | ШТ | 1 | 1 |\n", "796"},
      {u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | | КГ | 1 | 1 |\n", "166"},
      {u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | | ЯЩИК | 1 | 1 |\n", ""},
      {u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 008 | | 1 | 1 |\n", "008"},
      // A negative quantity in one unit is no difference of units.
      {u8"row 1 | 1 | | M | T | | | | | | | | | | | -2.5 | 796 | ШТ | 1 | 1 |\n", "796"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Check(U8(c.rows)).Unit, c.unit) << W(c.rows);
}

TEST_F(DescriptionRowsTest, BlankRowsAndRequirements) {
  goods.MarkState = 2;
  goods.MarkOrder = std::make_unique<TOrder>(TOrder{"M1", "", "Mark"});
  goods.ModelState = 1;
  goods.SerialState = 1;
  // Rows of blanks only (a field after INVOICCOST does not count) are blank.
  const TDescriptionTotals totals = Check("row 1 | | | | | | | | | | | | | | | | | | | 5 |\nrow 1\n");
  EXPECT_EQ(totals.DistinctRows, 0);
  EXPECT_EQ(All(), (TFound{"1 G31_1 576", "1 G31_1 718", std::string("1 G31_1 710 [") + "У товара"_w + "]"}));
  EXPECT_EQ(Finding(0).FileName, "DBRTOVAR.DBF");
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "M1");
  EXPECT_EQ(Finding(2).Level, 2);  // the serial number only possibly required
  // A quantity and a cost of 0 are values: the row is no blank row.
  EXPECT_EQ(Check("row 1 | | | | | | | | | | | | | | | 0 | | | 0 | |\n").DistinctRows, 1);
}

// A description table of an older layout that lacks a field reads it as
// there and blank: the rows are blank or not, repeat each other and ask for a
// quantity as they do with it blank, and nothing stands on the field. Each row: the field lacking, the rows without its
// column, the findings and the distinct rows.
TEST_F(DescriptionRowsTest, TableWithoutAField) {
  struct TCase {
    const char* lacking;
    const char8_t* rows;
    TFound found;
    int distinct;
    // The declaration program's layout of the table in the HDR folder gives
    // the field; else it lacks it too, as an older installation's does.
    bool layout = false;
  };
  const TCase cases[] = {
      // A row of blanks to the unit's name, its row number given: blank.
      {"INVOICCOST", u8"row 1 | | | | | | | | | | | | | | | | | | 5 |\n", {}, 0},
      // The same row twice: the second repeats the first.
      {"G31_10",
       u8"row 1 | 1 | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"
       u8"row 1 | 1 | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n",
       {"2 G32G 709 [" + BuildGoodsDetailsText("", "", "", "M") + "]"}, 1},
      {"G31_10", u8"row 1 | 1 | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n", {}, 1},
      // A unit without a quantity: the quantity is not asked for.
      {"KOLVO", u8"row 1 | 1 | | M | T | | | | | | | | | | | 796 | ШТ | 1 | 1 |\n", {}, 1},
      // The unit's code and name are looked up together, a key box the
      // table lacks reading blank as every rule reads it, whatever the
      // layout: the box beside it is looked up as with the key box blank.
      {"CODE_EDI", u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | ШТ | 1 | 1 |\n", {}, 1},
      {"CODE_EDI", u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | ЯЩИК | 1 | 1 |\n", {"1 NAME_EDI 4"}, 1},
      {"NAME_EDI", u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 796 | 1 | 1 |\n", {}, 1},
      {"NAME_EDI", u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 999 | 1 | 1 |\n", {"1 CODE_EDI 4"}, 1},
      // The old code of tonnes stands in its row; the name read blank does
      // not, so the pair is not found: no 452.
      {"NAME_EDI", u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 008 | 1 | 1 |\n", {}, 1},
      {"NAME_EDI", u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 008 | 1 | 1 |\n", {}, 1, true},
      {"CODE_EDI", u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | ШТ | 1 | 1 |\n", {}, 1, true},
      {"NAME_EDI", u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 796 | 1 | 1 |\n", {}, 1, true},
  };
  AddCatalogue(4, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  doc.FileNames = {"DBRTOVG.DBF"};
  rt.HdrDir = dir.File("hdr/");
  for (const TCase& c : cases) {
    std::string layout = kRows;
    const std::size_t at = layout.find(std::string("field ") + c.lacking + " ");
    layout.erase(at, layout.find('\n', at) + 1 - at);
    WriteDbf(dir, "hdr/DBRTOVG.DBF", c.layout ? std::string_view(kRows) : std::string_view(layout));
    const TDescriptionTotals totals = Check(U8(c.rows), "6403990000", layout);
    EXPECT_EQ(All(), c.found) << c.lacking << " " << W(c.rows);
    EXPECT_EQ(totals.DistinctRows, c.distinct) << c.lacking << " " << W(c.rows);
  }
}

TEST_F(DescriptionRowsTest, TradeMarksAndTheRegister) {
  marks.Entries = {Entry("ACME", "ROADRUNNER;COYOTE"), Entry("ZETA", "", "BY")};
  // "ACME" in quotes, a slash and Beta: two words; ACME registered, Beta not.
  Check(U8(u8"row 1 | 1 | | M | \"ACME\"/Beta | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(goods.RoisMarks, "ACME");
  EXPECT_EQ(goods.TradeMarkBits, 8 | 2);
  // A trade mark in small letters is kept as its box value, in capitals.
  goods = TGtdTovar{};
  Check(U8(u8"row 1 | 1 | | M | \"acme\"/zeta | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(goods.RoisMarks, "ACME,ZETA");
  // An empty trade mark: bit 1 and 327; a negation word counts as unregistered.
  goods = TGtdTovar{};
  Check(U8(u8"row 1 | 1 | | M | | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"
           u8"row 1 | 1 | | M | НЕТ | | | | | | | | | | | 3 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(goods.TradeMarkBits, 1 | 2);
  EXPECT_NE(Find("G31_12", 327), nullptr);
  // A trade mark of 255 punctuation characters: nothing left of it, no crash.
  goods = TGtdTovar{};
  Check("row 1 | 1 | | M | " + std::string(255, '.') + " | | | | | | | | | | | 2 | 796 | | 1 | 1 |\n");
  EXPECT_EQ(goods.TradeMarkBits, 2);
  // A maker named in the register under a keyword (the row's mark unknown).
  rt.settings.CheckROISTovG = true;
  goods = TGtdTovar{};
  Check(U8(u8"row 1 | 1 | | COYOTE | OTHER | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  ASSERT_NE(Find("G31_11", 786), nullptr);
  EXPECT_EQ(Find("G31_11", 786)->Message, "поле производитель|ACME"_w);
}

TEST_F(DescriptionRowsTest, ParallelImport) {
  RefTable("Countrs.dbf", U8(u8"field CODE C 3\nfield ALFA2 C 2\nfield DESCR C 40\n"
                              u8"row 840 | US | НЕДРУЖ\nrow 112 | BY | ТС ЕЭК\nrow 156 | CN | РАЗВИВ\n"));
  RefTable("ParImp.dbf", std::string(kTariffLayout) + U8(u8"row * | P1 | Перечень | P1\n"
                                                          u8"row 6403000000 | 6403999999 | Обувь | P1 | PI1,PI2\n"
                                                          u8"row 6404000000 | 6404999999 | Обувь | P1 | PI1\n"));
  // Any trade mark of the goods but ACME; NIKO listed by name.
  dir.Write("ref/ParImp.mem", std::string("[PI1]\r\n<TR CLASS=B><TD>1)") + "Любой товарный знак (за исключением ACME)"_w +
                                  "</TD></TR>\r\n[PI2]\r\n<tr class=B><td>2)NIKO</td>\r\n[PI3]\r\n" +
                                  std::string(5 * 1024 * 1024, 'x') + "\r\n");
  marks.Entries = {Entry("ACME", "", "US"), Entry("ZETA", "", "US"), Entry("BYMARK", "", "BY")};
  const std::string row = U8(u8"row 1 | 1 | | M | ACME, ZETA, NIKO, BYMARK | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n");
  // NIKO listed by name, ACME excluded: the others are registered only.
  Check(row);
  EXPECT_EQ(goods.ListedMarks, "NIKO");
  EXPECT_EQ(goods.RoisMarks, "ACME,ZETA,BYMARK");
  EXPECT_EQ(goods.TradeMarkBits, 4 | 8);
  // Any trade mark but ACME: a registered mark of an unfriendly right
  // holder is allowed, ACME never, BYMARK's holder is no unfriendly one.
  goods = TGtdTovar{};
  Check(row, "6404990000");
  EXPECT_EQ(goods.ListedMarks, "ZETA");
  EXPECT_EQ(goods.RoisMarks, "ACME,ZETA,BYMARK");
  EXPECT_EQ(goods.TradeMarkBits, 2 | 4 | 8);
  // The marks in small letters: the lists hold their box values, in capitals.
  goods = TGtdTovar{};
  Check(U8(u8"row 1 | 1 | | M | acme, zeta, niko, bymark | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(goods.ListedMarks, "NIKO");
  EXPECT_EQ(goods.RoisMarks, "ACME,ZETA,BYMARK");
}

TEST_F(DescriptionRowsTest, TimberCategoryAndTradeMarkReference) {
  // Timber needs its particulars and a dimension; other goods have none of them.
  Check(U8(u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"), "4403110000");
  EXPECT_EQ(All(), (TFound{"1 G31_16 1", "1 G31_17 1", "1 G31_19 1", "1 LENGTH 208", "1 G31_18 1"}));
  Check(U8(u8"row 1 | 1 | | M | T | | | | | | 12 | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{"1 G31_18 517"}));
  // Dimensions kept as numbers: blank ones are empty, a stored size is given.
  std::string numeric = kRows;
  const std::string sizes = "field LENGTH C 10\nfield WIDTH C 10\nfield HEIGHT C 10\n";
  numeric.replace(numeric.find(sizes), sizes.size(), "field LENGTH N 10 3\nfield WIDTH N 10 3\nfield HEIGHT N 10 3\n");
  Check(U8(u8"row 1 | 1 | | M | T | | | | S | P | Q | R | | | | 2 | 796 | ШТ | 1 | 1 |\n"), "4407100000", numeric);
  EXPECT_EQ(All(), (TFound{"1 LENGTH 208"}));
  Check(U8(u8"row 1 | 1 | | M | T | | | | S | P | Q | R | | 2.5 | | 2 | 796 | ШТ | 1 | 1 |\n"), "4407100000", numeric);
  EXPECT_EQ(All(), (TFound{}));
  // The goods category that a needed document of box 44 names.
  RefTable("KategWar.dbf", "field KATEG C 20\nrow A\nrow C\n");
  struct TCase {
    const char* category;
    TFound found;
  };
  const TCase cases[] = {{"", {"1 G31_10 259 A"}}, {"B", {"1 G31_10 260 A"}}, {"C", {"1 G31_10 260 A"}}, {"A", {}}};
  for (const TCase& c : cases) {
    goods = TGtdTovar{};
    goods.Docs44.push_back(TDoc44{2, "01161", "A", 0, std::make_unique<TOrder>(TOrder{"K1", "", "Kateg"})});
    Check(std::string("row 1 | 1 | ") + c.category + U8(u8" | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
    EXPECT_EQ(All(), c.found) << c.category;
    if (!c.found.empty()) {
      ASSERT_NE(Finding(0).Order, nullptr);
      EXPECT_EQ(Finding(0).Order->Code, "K1");
    }
  }
  // A trade mark of the trade-mark reference, within its code range.
  rt.settings.UseTM = true;
  RefTable("TM.DBF", "field NAME1 C 40\nfield MINCODE C 10\nfield MAXCODE C 10\nrow ACME | 6403000000 | 6403999999\n"
                     "row BETA | 8471000000 | 8471999999\n");
  goods = TGtdTovar{};
  Check(U8(u8"row 1 | 1 | | M | \"ACME\", BETA | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{}));  // the whole text is no name of the reference
  goods = TGtdTovar{};
  Check(U8(u8"row 1 | 1 | | M | ACME | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"
           u8"row 1 | 1 | | M | BETA | | | | | | | | | | | 3 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{"1 G31_12 746 [ACME]"}));
  // Found in any letter case and quoted as the box value.
  goods = TGtdTovar{};
  Check(U8(u8"row 1 | 1 | | M | acme | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"));
  EXPECT_EQ(All(), (TFound{"1 G31_12 746 [ACME]"}));
}

// ---- the reference texts of box 31 --------------------------------------------------------

TEST_F(Box31Test, ReferenceTextsSetTheRequirements) {
  const std::string layout = std::string(kTariffLayout) + "field NM C 250\n";
  // "ТОРГОВАЯ МАРКА" and "МОДЕЛЬ": the phrase goes before "МАРКА" is looked for.
  RefTable("GR31_888.dbf", layout + U8(u8"row * | G1 | Описание | G1\n"
                                        u8"row 6403000000 | 6403999999 | Обувь | G1 | | | | | | | | | "
                                        u8"Укажите: торговая марка, модель\n"));
  RefTable("GR31_dl.dbf", layout + U8(u8"row * | D1 | Сведения | D1\n"
                                       u8"row 6403000000 | 6403999999 | Обувь | D1 | | | | | | | | | Артикул\n"));
  EXPECT_EQ(Run(U8(u8"row 1 | ОБУВЬ | 6403990000 | 4000000\n"), {"G31_1"}),
            (TFound{W(u8"1 G31_1 255 Артикул"), W(u8"1 G31_1 255 Укажите: торговая марка, модель"),
                    // no description rows: the requirements fall on the description
                    "1 G31_1 718", "1 G31_1 577"}));
  EXPECT_EQ(Item(1).ModelState, 2);
  EXPECT_EQ(Item(1).MarkState, 0);
  EXPECT_EQ(Item(1).ArticleState, 2);
  EXPECT_EQ(Item(1).DetailsState, 2);
  // The information and the recommendation of GR31_fts.dbf.
  RefTable("GR31_888.dbf", layout);
  RefTable("GR31_dl.dbf", layout);
  RefTable("GR31_fts.dbf", std::string(kTariffLayout) + "field Inform C 100\nfield Recomm C 100\n" +
                               U8(u8"row * | F1 | ФТС | F1\n"
                                  u8"row 6403000000 | 6403999999 | Обувь | F1 | | | | | | | | | Сведения | Совет\n"));
  Run(U8(u8"row 1 | ОБУВЬ | 6403990000 | 4000000\n"), {});
  ASSERT_NE(Find("G31_1", 744), nullptr);
  EXPECT_EQ(Find("G31_1", 744)->RequiredValue, "Сведения"_w);
  EXPECT_EQ(Find("G31_1", 745)->RequiredValue, "Совет"_w);
}

// The further-details text asks for the mark, model or article only when it
// holds the whole word; the serial number stays a mask. The description
// text of the other table asks for what it merely contains.
TEST_F(Box31Test, DetailsTextAsksByWholeWords) {
  const std::string layout = std::string(kTariffLayout) + "field NM C 250\n";
  struct TCase {
    const char8_t* text;
    int mark, model, article, serial;
  };
  const TCase cases[] = {
      {u8"Модельный ряд, артикул", 0, 0, 2, 0},
      {u8"Модель; марка", 2, 2, 0, 0},
      {u8"С указанием марками", 0, 0, 0, 0},
      {u8"Серийные номера", 0, 0, 0, 2},
  };
  for (const TCase& c : cases) {
    RefTable("GR31_dl.dbf", layout + U8(u8"row * | D1 | Сведения | D1\n"
                                         u8"row 6403000000 | 6403999999 | Обувь | D1 | | | | | | | | | ") +
                                U8(c.text) + "\n");
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    Run(U8(u8"row 1 | ОБУВЬ | 6403990000 | 4000000\n"), {});
    EXPECT_EQ(Item(1).MarkState, c.mark) << U8(c.text);
    EXPECT_EQ(Item(1).ModelState, c.model) << U8(c.text);
    EXPECT_EQ(Item(1).ArticleState, c.article) << U8(c.text);
    EXPECT_EQ(Item(1).SerialState, c.serial) << U8(c.text);
  }
  // The same text in GR31_888.dbf: contained is enough.
  RefTable("GR31_dl.dbf", layout);
  RefTable("GR31_888.dbf", layout + U8(u8"row * | G1 | Описание | G1\n"
                                        u8"row 6403000000 | 6403999999 | Обувь | G1 | | | | | | | | | "
                                        u8"Модельный ряд\n"));
  rt.RefCache.Free(rt.TempDir);
  rt.LookupCache.Clear();
  Run(U8(u8"row 1 | ОБУВЬ | 6403990000 | 4000000\n"), {});
  EXPECT_EQ(Item(1).ModelState, 2);
}

TEST_F(Box31Test, SeveralGroupsOfParticularGoodsAndCashRegisters) {
  const std::string layout = std::string(kTariffLayout) + "field NM C 250\n";
  RefTable("GR31_dl.dbf", layout + U8(u8"row * | D1 | Сведения | D1\n"
                                       u8"row 6403000000 | 6403999999 | Обувь | D1 | | | | | | | | | Модель\n"));
  RefTable("GR31_888.dbf", layout + U8(u8"row * | G1 | Описание | G1\n"
                                        u8"row 6403000000 | 6403999999 | Обувь | G1 | | | | | | | | | Сведения о КАС\n"));
  SubTable("DBRDINFO.DBF", U8(u8"field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield TEXT1 C 100\n"
                               u8"field TEXT2 C 100\nfield G32G C 5\nrow 1 | 31 | G1 | А | | 1\nrow 1 | 31 | G1 | Б | | 2\n"));
  SubTable("DBRTOVG.DBF", U8(u8"field G32 N 3\nfield G32G C 5\nfield G31_10 C 20\nfield G31_11 C 60\n"
                              u8"field G31_12 C 60\nfield G31_15_MOD C 40\nfield INVOICCOST N 17 2\n"
                              u8"row 1 | 1 | | M | T | X1 | 1\nrow 1 | 2 | | M | T | X2 | 1\n"));
  Run(U8(u8"row 1 | ОБУВЬ | 6403990000 | 4000000\n"), {});
  EXPECT_EQ(ByCode({392, 642, 644}), (TFound{"1 642 " + W(u8"Сведения о КАС"), "1 392"}));
  ASSERT_NE(Find("G31_1", 392)->Order, nullptr);
  EXPECT_EQ(Find("G31_1", 392)->Order->Code, "D1");
  // A description that names the cash register; one group only.
  SubTable("DBRTOVG.DBF", U8(u8"field G32 N 3\nfield G32G C 5\nfield G31_10 C 20\nfield G31_11 C 60\n"
                              u8"field G31_12 C 60\nfield G31_15_MOD C 40\nfield INVOICCOST N 17 2\n"
                              u8"row 1 | 1 | | M | T | X1 | 1\nrow 1 | 1 | | M | T | X1 | 1\n"));
  Run(U8(u8"row 1 | ОБУВЬ, КАС | 6403990000 | 4000000\n"), {});
  EXPECT_EQ(ByCode({392, 642, 644}), (TFound{}));
}

// ---- the register search --------------------------------------------------------------

TEST(RoisSearchTest, IndexedSearchFindsTheWalksEntry) {
  TRuntime rt;
  TRoisMarks marks;
  // 2,000 names and 6,000 keywords, words shared between entries, a few
  // masks (bench/bench_roismarks compares the two over the full register).
  for (int i = 0; i < 2000; ++i) {
    std::string name = "MARK" + IntToStr(i % 1700);
    if (i % 97 == 0) name = "PRE" + IntToStr(i % 50) + "*";
    marks.Entries.push_back(Entry(name, "KW" + IntToStr(i % 900) + ";KEY " + IntToStr(i % 700) + ",A/B" +
                                            IntToStr(i % 500)));
  }
  int found = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string texts[] = {"MARK" + IntToStr(i * 53 % 1800), "KW" + IntToStr(i * 31 % 950),
                                 "KEY " + IntToStr(i * 7 % 710), "B" + IntToStr(i % 510), "PRE" + IntToStr(i % 60) + "X",
                                 "KEY", "NOTHING " + IntToStr(i)};
    for (const std::string& text : texts) {
      const int indexed = FindRoisEntryGTD(rt, marks, text);
      ASSERT_EQ(indexed, FindRoisEntryByWalkGTD(marks, text)) << text;
      if (indexed >= 0) ++found;
    }
  }
  EXPECT_GT(found, 200);
}

// The full register: 20,000 names and 60,000 keywords, 10,000 texts. The
// walk's answer for every text comes from the entries' names, keyword parts
// and keyword words sorted with their entry numbers: the first entry in
// register order that answers is the smallest number under the text (or its
// first word), or an earlier mask that matches it; the entry named exactly so
// wins. The routine's own walk answers every 250th text.
TEST(RoisSearchTest, IndexedSearchFindsTheWalksEntryInAFullRegister) {
  TRuntime rt;
  TRoisMarks marks;
  constexpr int kNames = 20000;
  for (int i = 0; i < kNames; ++i) {
    std::string name = "MARK" + IntToStr(i % 17000);
    if (i % 97 == 0) name = "PRE" + IntToStr(i % 50) + "*";
    marks.Entries.push_back(Entry(name, "KW" + IntToStr(i % 9000) + ";KEY " + IntToStr(i % 7000) + ",A/B" +
                                            IntToStr(i % 5000)));
  }
  using TKeys = std::vector<std::pair<std::string, int>>;
  TKeys names, parts, words, masks;
  std::size_t keywords = 0;
  for (std::size_t i = 0; i < marks.Entries.size(); ++i) {
    const TRoisMarkInfo& info = marks.Entries[i];
    const int entry = static_cast<int>(i);
    const std::string name = AnsiUpperCase(Trim(info.Texts[0]));
    names.emplace_back(name, entry);
    if (name.find_first_of("*?") != std::string::npos) masks.emplace_back(name, entry);
    const std::string upper = AnsiUpperCase(info.Texts[3]);
    for (const std::string& item : SplitText(upper, ",/;")) parts.emplace_back(Trim(item), entry);
    for (const std::string& item : SplitText(upper, " ,;")) words.emplace_back(Trim(item), entry);
    keywords += SplitText(upper, ",;").size();
  }
  ASSERT_EQ(keywords, 60000u);
  for (TKeys* keys : {&names, &parts, &words}) std::sort(keys->begin(), keys->end());
  // The smallest entry number under a key, -1 for none.
  const auto first = [](const TKeys& keys, const std::string& key) {
    if (key.empty()) return -1;
    const auto at = std::lower_bound(keys.begin(), keys.end(), std::make_pair(key, -1));
    return at != keys.end() && at->first == key ? at->second : -1;
  };
  const auto walked = [&](const std::string& text) {
    const std::string value = AnsiUpperCase(Trim(text));
    if (value.empty()) return -1;
    std::string firstWord;
    for (const std::string& word : SplitText(value, " ,;"))
      if (!word.empty()) {
        firstWord = word;
        break;
      }
    int hit = -1;
    for (const int found : {first(names, value), first(parts, value), first(words, firstWord)})
      if (found >= 0 && (hit < 0 || found < hit)) hit = found;
    for (const auto& [mask, entry] : masks)
      if ((hit < 0 || entry < hit) && MatchesMask(value, mask)) {
        hit = entry;
        break;
      }
    if (hit < 0) return -1;
    const int exact = first(names, value);
    return exact >= 0 ? exact : hit;
  };
  int found = 0;
  int texts = 0;
  for (int i = 0; texts < 10000; ++i) {
    const std::string kinds[] = {"MARK" + IntToStr(i * 53 % 18000), "KW" + IntToStr(i * 31 % 9500),
                                 "KEY " + IntToStr(i * 7 % 7100),    "B" + IntToStr(i % 5100),
                                 "PRE" + IntToStr(i % 60) + "X",     "NOTHING " + IntToStr(i),
                                 "A/B" + IntToStr(i * 13 % 5200) + " " + IntToStr(i)};
    for (const std::string& text : kinds) {
      const int indexed = FindRoisEntryGTD(rt, marks, text);
      ASSERT_EQ(indexed, walked(text)) << text;
      if (texts % 250 == 0) {
        ASSERT_EQ(indexed, FindRoisEntryByWalkGTD(marks, text)) << text;
      }
      if (indexed >= 0) ++found;
      if (++texts == 10000) break;
    }
  }
  EXPECT_GT(found, 6000);
}

TEST_F(DescriptionRowsTest, ManyRowsOfOneItem) {
  std::string rows;
  for (int i = 0; i < 10000; ++i)
    rows += "row 1 | 1 | | M" + IntToStr(i % 100) + " | T | | | | | | | | | | | 1 | 796 | | 1 | 1 |\n";
  rows += "row abc | 1 | | M | T | | | | | | | | | | | 1 | 796 | | 1 | 1 |\nrow -1 | 1 |\n";
  const TDescriptionTotals totals = Check(rows);
  EXPECT_EQ(totals.DistinctRows, 100);
  EXPECT_DOUBLE_EQ(totals.Quantity, 10000);
}

}  // namespace
