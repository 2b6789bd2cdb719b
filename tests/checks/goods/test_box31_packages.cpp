// Box 31 of a goods item through the goods loop: parts 2 and 3 against the
// packages and containers of the item, its excise stamps and its delivery
// terms, with the table routines they call.
#include <gtest/gtest.h>

#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsloop.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TFound = std::vector<std::string>;

std::string W(const char8_t* text) { return Utf8ToWin1251(U8(text)); }

// G32 | G31_1 | G33 | G37 | G35 | G38 | G38_1 | G31_2 | G31_2PART | G31_20 | G31_3 | G31_7
const char* const kGoods =
    "field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G37 C 7\nfield G35 N 16 6\nfield G38 N 16 6\n"
    "field G38_1 N 16 6\nfield G31_2 C 10\nfield G31_2PART C 10\nfield G31_20 C 1\nfield G31_3 C 10\n"
    "field G31_7 N 14 3\n";
const char* const kPackages = "field G32 N 3\nfield PKSIGN C 1\nfield PKVid C 2\nfield PKKolvo C 22\nfield PKINF C 60\n";
const char* const kContainers = "field G32 N 3\nfield CONTAINER C 17\nfield CONTTYPE C 4\nfield CONTSTAT C 1\n";
const char* const kDescriptionRows =
    "field G32 N 3\nfield G32G C 5\nfield G31_10 C 20\nfield G31_11 C 60\nfield G31_12 C 255\nfield G31_14 C 40\n"
    "field G31_15_MOD C 40\nfield G31_15 C 40\nfield G31_16 C 20\nfield G31_17 C 20\nfield G31_18 C 20\n"
    "field G31_19 C 20\nfield LENGTH C 10\nfield WIDTH C 10\nfield HEIGHT C 10\nfield KOLVO N 14 3\n"
    "field CODE_EDI C 3\nfield NAME_EDI C 20\nfield INVOICCOST N 17 2\nfield NUMREC C 3\nfield COMPORD C 3\n";
const char* const kStamps = "field G32 N 3\nfield Series C 5\nfield NumStart C 22\nfield NumEnd C 22\nfield KOLVOAM C 22\n";

class Box31PackagesTest : public GoodsLoopFixture {
 protected:
  Box31PackagesTest() {
    for (int code : {4, 126, 132, 133, 136, 146, 150, 155, 262, 263, 339, 341, 378, 398, 499, 502, 509, 510, 511,
                     512, 564, 566, 574, 587, 588, 688, 695, 760})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    RefTable("CargNKTC.dbf",
             "field Code C 4\nfield Name C 20\nrow CT | a\nrow BX | b\nrow NA | c\nrow VQ | d\nrow 22G1 | e\n");
    RefTable("post.dbf", "field ACODE C 3\nrow FOB\nrow DAF\nrow EXW\n");
    rt.GTDSetup.VQPlaces = "VR;VO;VY;VG;VQ;VL";
    rt.EdVersion = "5_13_0";
    Header("0");
    // Box 33 stands in for the tariff: the documents of box 44 the test gives.
    checks = ItemChecksWithoutTariff();
    checks.AddItemBox("33", [this](TRuntime&, TGtdUnit&, TGtdTovar& goods, TGoodsLoopState&) {
      for (const std::string& code : docs44) goods.Docs44.push_back(TDoc44{2, code, "", 0, nullptr});
    });
  }

  void Header(const std::string& g19) {
    header = U8(u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G011 C 2\nfield G012 C 2\nfield G19 C 1\n"
                u8"row 10000000 | 20.01.2026 | 0000001 | ИМ | 40 | ") +
             g19 + "\n";
  }
  void Transport(const std::string& kind) {
    SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 25 | " + kind + "\n");
  }

  // The goods rows (after the goods fields) through the loop; the findings on the fields.
  TFound Run(const std::string& goodsRows, std::initializer_list<std::string_view> fields) {
    subTables.erase("DBRTOVAR.DBF");
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    Goods(std::string(kGoods) + goodsRows);
    RunLoop(&checks);
    return On(fields);
  }
  // The findings on box 31 itself (no field) of the codes.
  TFound OnBox(std::initializer_list<int> codes) const {
    TFound found;
    for (const std::string& line : On({""}))
      for (int code : codes)
        if (line.find("  " + IntToStr(code)) != std::string::npos) found.push_back(line);
    return found;
  }
  const TDocError* Find(std::string_view field, int code) const {
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).FieldPath == field && Finding(i).Code == code) return &Finding(i);
    return nullptr;
  }

  TGtdCheckList checks;
  std::vector<std::string> docs44;
};

TEST_F(Box31PackagesTest, PackagesAgainstTheRows) {
  struct TCase {
    const char* goods;     // G35 | G38 | G38_1 | G31_2 | G31_2PART | G31_20 | G31_3 | G31_7
    const char8_t* rows;   // the package rows, none for an empty text
    std::vector<const char*> found;
  };
  const TCase cases[] = {
      // No rows: a count without rows; the indicator says whether they are packed.
      {"10 | 10 | | 3 | | 0 | |", u8"", {"1 G31_2 509"}},
      {"10 | 10 | | 3 | | 1 | |", u8"", {"1 G31_2 509"}},
      {"10 | 10 | | | | 1 | |", u8"", {"1 G31_20 511 0"}},
      {"10 | 10 | | | | 0 | |", u8"", {}},
      // An equipped place without a count (bit 4) and the indicator "2".
      {"10 | 10 | | | | 2 | |", u8"row 1 | 2 | BX | |\n", {"1 G31_20 101 0"}},
      // Plain counts 3 and 2 against 5 (their sum) and 6 (no word, no sum).
      {"12 | 10 | | 5 | | 1 | |", u8"row 1 | 2 | BX | 3 |\nrow 1 | 2 | BX | 2 |\n", {"1 G31_20 132"}},
      {"12 | 10 | | 6 | | 1 | |", u8"row 1 | 2 | BX | 3 |\nrow 1 | 2 | BX | 2 |\n",
       {"1 G31_20 132", "1 G31_2 760"}},
      // A single packaging count 5: 5 passes by the packaging sum, 4 does not.
      {"12 | 10 | | 5 | | 1 | |", u8"row 1 | 3 | CT | 5 | 5000 КГ\n", {}},
      {"12 | 10 | | 4 | | 1 | |", u8"row 1 | 3 | CT | 5 | 5000 КГ\n", {"1 G31_2 760 5"}},
      // The count missing, the part count above the count, the second net mass.
      {"10 | 10 | | | | 1 | |", u8"row 1 | 2 | BX | 7 |\n", {"1 G31_2 1"}},
      {"10 | 10 | 9 | 7 | 8 | 1 | |", u8"row 1 | 2 | BX | 7 |\n", {"1 G38_1 136", "1 G31_2PART 688 7"}},
      {"10 | 10 | | x | | 1 | |", u8"row 1 | 2 | BX | 7 |\n", {"1 G31_2 8"}},
      // Unpacked goods (bit 1) whose gross mass equals the net mass.
      {"10 | 10 | | 3 | | 1 | |", u8"row 1 | 0 | CT | 3 |\n", {"1 G31_20 133"}},
      // An equipped place while the indicator is not "1" (bit 2).
      {"10 | 10 | | 3 | | 2 | |", u8"row 1 | 2 | VQ | 3 |\n", {"1 G31_2 512"}},
  };
  for (const TCase& c : cases) {
    if (U8(c.rows).empty())
      subTables.erase("DBRPK.DBF");
    else
      SubTable("DBRPK.DBF", kPackages + U8(c.rows));
    TFound expected(c.found.begin(), c.found.end());
    EXPECT_EQ(Run(std::string("row 1 | A | 8458110000 | 4000000 | ") + c.goods + "\n",
                  {"G31_2", "G31_2PART", "G31_20", "G38_1"}),
              expected)
        << c.goods << " " << U8(c.rows);
  }
  // The indicator "1" raises the level of 509 to 1.
  subTables.erase("DBRPK.DBF");
  Run("row 1 | A | 8458110000 | 4000000 | 10 | 10 | | 3 | | 1 | |\n", {});
  ASSERT_NE(Find("G31_2", 509), nullptr);
  EXPECT_EQ(Find("G31_2", 509)->Level, 1);
}

// Unpacked goods counted in their own units whose gross mass differs from the
// net mass: the technical difference of TECH_DIFF.DBF allows it (155 with its
// letter); a reference that cannot be found is reported on box 33.
TEST_F(Box31PackagesTest, TechnicalDifferenceOfTheMasses) {
  AddCatalogue(26, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  struct TCase {
    const char* what;
    bool reference;    // TECH_DIFF.DBF is there
    const char* code;  // the goods item's commodity code
    TFound found;
    // G35 | G38 | G38_1 | G31_2 | G31_2PART | G31_20 | G31_3 | G31_7
    const char* goods = "12 | 10 | | 3 | | 1 | | 3";
    const char* count = "3";              // the count of the package row
    const char8_t* description = nullptr;  // the description rows, none when absent
  };
  // Description rows in two units: their quantity total is -1, and so is the
  // count expected of the packages when G31_7 is empty.
  const char8_t* const kTwoUnits = u8"row 1 | 1 | | M | T | | | | | | | | | | | 2 | 796 | ШТ | 1 | 1 |\n"
                                   u8"row 1 | 2 | | M | T | | | | | | | | | | | 3 | 166 | КГ | 1 | 1 |\n";
  const TCase cases[] = {
      {"no reference", false, "8458110000", {"1  26"}},
      {"the goods in the reference", true, "8458110000", {"1 G31_20 155"}},
      {"other goods", true, "8501100000", {}},
      {"a count of 0 against rows in two units", true, "8458110000", {"1 G31_20 133"}, "10 | 10 | | 0 | | 1 | |",
       "0", kTwoUnits},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    SubTable("DBRPK.DBF", std::string(kPackages) + "row 1 | 0 | CT | " + c.count + " |\n");
    if (c.description)
      SubTable("DBRTOVG.DBF", std::string(kDescriptionRows) + U8(c.description));
    else
      subTables.erase("DBRTOVG.DBF");
    if (c.reference)
      RefTable("TECH_DIFF.DBF",
               std::string(kTariffLayout) + U8(u8"row * | T1 | Письмо | T1\n"
                                               u8"row 8458000000 | 8458999999 | Станки | T1\n"));
    Run(std::string("row 1 | A | ") + c.code + " | 4000000 | " + c.goods + "\n", {});
    TFound found = On({"G31_20"});
    for (const std::string& line : OnBox({26})) found.push_back(line);
    EXPECT_EQ(found, c.found);
    if (const TDocError* allowed = Find("G31_20", 155)) {
      ASSERT_NE(allowed->Order, nullptr);
      EXPECT_EQ(allowed->Order->Code, "12p14374");
    }
  }
}

TEST_F(Box31PackagesTest, PipelineAndEventGoods) {
  SubTable("DBRPK.DBF", std::string(kPackages) + "row 1 | 2 | BX | 3 |\nrow 1 | 2 | BX | 2 |\n");
  SubTable("DBRCONT.DBF", std::string(kContainers) + "row 1 | MSKU1234565 | 22G1 | 1\n");
  Transport("71");
  EXPECT_EQ(Run("row 1 | A | 2711110000 | 4000000 | 10 | 10 | | 5 | | 1 | 1 |\n",
                {"G31_2", "G31_20", "PKVID", "G31_3"}),
            (TFound{"1 G31_2 510", "1 G31_20 511 0", "1 PKVID 510", "1 PKVID 510", "1 G31_3 695"}));
  EXPECT_EQ(Find("PKVID", 510)->FileName, "DBRPK.DBF");
  // Procedure 90 with the feature 099: 574 on every box and row, with the link.
  Transport("30");
  info.Procedure = "90";
  SubTable("DBRTERMS.DBF", U8(u8"field G32 N 3\nfield TERMS C 3\nfield TERMSPOINT C 50\nrow 1 | FOB | ШАНХАЙ\n"));
  EXPECT_EQ(Run("row 1 | A | 8458110000 | 4000099 | 10 | 10 | | 5 | | 0 | 1 |\n", {"G31_2", "PKVID", "G31_3"}),
            (TFound{W(u8"1 G31_2 574 [2- (сведения об упаковке)]"), "1 PKVID 574", "1 PKVID 574",
                    W(u8"1 G31_3 574 [3- (контейнеры)]")}));
  EXPECT_EQ(OnBox({574}), (TFound{W(u8"1  574 [5- (условяи поставки)]")}));
  ASSERT_NE(Find("PKVID", 574)->Order, nullptr);
  EXPECT_EQ(Find("PKVID", 574)->Order->Code, "17kr0043");
}

TEST_F(Box31PackagesTest, ContainersAgainstBox19) {
  SubTable("DBRCONT.DBF", std::string(kContainers) +
                              "row 1 | MSKU1234565 | 22G1 | 1\nrow 1 | TGHU9876542 | 22G1 | 1\nrow 1 | | 22G1 | 1\n");
  Header("1");
  // Three rows, two stated: 341 with the count; the rows' own check runs (an empty number).
  EXPECT_EQ(Run("row 1 | A | 8458110000 | 4000000 | 10 | 10 | | | | 0 | 2 |\n", {"G31_3", "CONTAINER"}),
            (TFound{"1 G31_3 341 3", "1 CONTAINER 1"}));
  EXPECT_EQ(Run("row 1 | A | 8458110000 | 4000000 | 10 | 10 | | | | 0 | |\n", {"G31_3"}), (TFound{"1 G31_3 1"}));
  EXPECT_EQ(Run("row 1 | A | 8458110000 | 4000000 | 10 | 10 | | | | 0 | 2.5 |\n", {"G31_3"}),
            (TFound{"1 G31_3 98"}));
  // Box 19 not "1": a filled box 3 is wrong, the rows are not checked.
  Header("0");
  EXPECT_EQ(Run("row 1 | A | 8458110000 | 4000000 | 10 | 10 | | | | 0 | 3 |\n", {"G31_3", "CONTAINER"}),
            (TFound{"1 G31_3 339"}));
  // Box 19 "1" without containers of the item; a list declaration after its first item.
  Header("1");
  const std::string two = "row 1 | A | 8458110000 | 4000000 | 10 | 10 | | | | 0 | 3 |\n"
                          "row 2 | B | 8458110000 | 4000000 | 10 | 10 | | | | 0 | |\n";
  EXPECT_EQ(Run(two, {"G31_3"}), (TFound{"2 G31_3 150"}));
  info.ListDeclaring = true;
  rt.GTDSetup.ExpG313ToLst = false;
  EXPECT_EQ(Run(two, {"G31_3"}), (TFound{}));
  rt.GTDSetup.ExpG313ToLst = true;
  EXPECT_EQ(Run(two, {"G31_3"}), (TFound{"2 G31_3 150"}));
}

TEST_F(Box31PackagesTest, ExciseStampsAndDeliveryTerms) {
  const std::string goods = "row 1 | A | 2203000100 | 4000000 | 10 | 10 | | | | 0 | |\n";
  // A required excise-stamp document without rows: the stamps check reports it.
  SubTable("DBRAMNUM.DBF", std::string(kStamps) + "row 2 | ABC | 1 | 1 | 1\n");
  docs44 = {"01261"};
  EXPECT_EQ(Run(goods, {"G31_1", "SERIES"}), (TFound{"1 G31_1 262"}));
  // Rows without the document: 263, for procedure 96 398; "01271" does not count.
  SubTable("DBRAMNUM.DBF", std::string(kStamps) + "row 1 | ABC | 1 | 1 | 1\nrow 1 | ABD | 1 | 1 | 1\n");
  docs44 = {"01271"};
  EXPECT_EQ(Run(goods, {"G31_1", "SERIES"}), (TFound{"1 SERIES 263", "1 SERIES 263"}));
  EXPECT_EQ(Find("SERIES", 263)->FileName, "DBRAMNUM.DBF");
  // A stamps table without the series (an older layout): its rows are
  // reported all the same, on the row without a field.
  SubTable("DBRAMNUM.DBF", "field G32 N 3\nfield NumStart C 22\nfield NumEnd C 22\nfield KOLVOAM C 22\n"
                           "row 1 | 1 | 1 | 1\n");
  EXPECT_EQ(Run(goods, {"G31_1", "SERIES", ""}), (TFound{"1  263"}));
  ASSERT_NE(Find("", 263), nullptr);
  EXPECT_EQ(Find("", 263)->FileName, "DBRAMNUM.DBF");
  EXPECT_EQ(Find("", 263)->FieldValue, "");
  SubTable("DBRAMNUM.DBF", std::string(kStamps) + "row 1 | ABC | 1 | 1 | 1\nrow 1 | ABD | 1 | 1 | 1\n");
  docs44 = {"01261"};
  info.Procedure = "96";
  EXPECT_EQ(Run(goods, {"G31_1", "SERIES"}), (TFound{"1 SERIES 398", "1 SERIES 398"}));
  info.Procedure = "40";
  docs44.clear();
  subTables.erase("DBRAMNUM.DBF");
  // Delivery terms: the item's rows are checked; "РАЗНЫЕ" without rows records 588.
  info.DeliveryTerms = "DAF";
  SubTable("DBRTERMS.DBF", U8(u8"field G32 N 3\nfield TERMS C 3\nfield TERMSPOINT C 50\nrow 1 | FOB | ШАНХАЙ\n"));
  EXPECT_EQ(Run(goods, {"TERMS"}), (TFound{"1 TERMS 587"}));
  EXPECT_EQ(OnBox({588}), (TFound{}));
  info.DeliveryTerms = "РАЗНЫЕ"_w;
  SubTable("DBRTERMS.DBF", U8(u8"field G32 N 3\nfield TERMS C 3\nfield TERMSPOINT C 50\nrow 2 | FOB | ШАНХАЙ\n"));
  EXPECT_EQ(Run(goods, {"TERMS"}), (TFound{}));
  EXPECT_EQ(OnBox({588}), (TFound{W(u8"1  588 5- XXX-Пункт назначения")}));
}

}  // namespace

namespace {

// A goods table without the boxes of packages and containers (an older
// format): the rows are still checked, a box the table lacks gets no finding
// (a finding on it would have no field to stand on).
TEST_F(Box31PackagesTest, GoodsTableWithoutThePackageBoxes) {
  struct TCase {
    const char* fields;  // the goods fields after G32 | G31_1 | G33 | G37
    const char* values;
    const char8_t* rows;  // the package rows
    TFound found;
  };
  const TCase cases[] = {
      {"", "", u8"row 1 | 2 | BX | 3 |\n", {"1 CONTAINER 1"}},
      // Without the indicator: the count is still compared with the rows.
      {"field G35 N 16 6\nfield G38 N 16 6\nfield G31_2 C 10\n", " | 12 | 10 | 6",
       u8"row 1 | 2 | BX | 3 |\nrow 1 | 2 | BX | 2 |\n", {"1 G31_2 760", "1 CONTAINER 1"}},
      // Without the count: nothing asks for it; the indicator is still compared with the rows.
      {"field G35 N 16 6\nfield G38 N 16 6\nfield G31_20 C 1\n", " | 10 | 10 | 1", u8"row 1 | 2 | BX | 7 |\n",
       {"1 CONTAINER 1"}},
      {"field G35 N 16 6\nfield G38 N 16 6\nfield G31_20 C 1\n", " | 10 | 10 | 2", u8"row 1 | 2 | BX | |\n",
       {"1 G31_20 101 0", "1 CONTAINER 1"}},
      // Without both: they read as blank, the masses and the part count are
      // still checked against the rows.
      {"field G35 N 16 6\nfield G38 N 16 6\nfield G38_1 N 16 6\nfield G31_2PART C 10\n", " | 10 | 10 | 9 | 8",
       u8"row 1 | 2 | BX | 7 |\n", {"1 G38_1 136", "1 CONTAINER 1"}},
      {"field G35 N 16 6\nfield G38 N 16 6\nfield G31_2PART C 10\n", " | 10 | 10 | 3", u8"row 1 | 2 | VQ | 3 |\n",
       {"1 G31_2PART 512", "1 CONTAINER 1"}},
  };
  for (const TCase& c : cases) {
    SubTable("DBRPK.DBF", kPackages + U8(c.rows));
    SubTable("DBRCONT.DBF", std::string(kContainers) + "row 1 | | 22G1 | 1\n");
    Header("1");
    subTables.erase("DBRTOVAR.DBF");
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    Goods(std::string("field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G37 C 7\n") + c.fields +
          "row 1 | A | 8458110000 | 4000000" + c.values + "\n");
    RunLoop(&checks);
    // The findings on the package boxes, and those of box 31 that lost their field.
    TFound found = On({"G31_2", "G31_20", "G31_3", "CONTAINER", "G38_1", "G31_2PART"});
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).FieldPath.empty() && Finding(i).BoxLabel == "31")
        found.push_back("1 31 " + IntToStr(Finding(i).Code));
    EXPECT_EQ(found, c.found) << c.fields;
  }
}

}  // namespace
