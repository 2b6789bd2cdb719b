// The per-goods tables of packages, containers, excise stamps, components and
// delivery terms over kit-built tables, each routine called for a goods item
// as box 31 calls it; the components also through the goods loop, where box
// 38 compares their total with the net mass.
#include "checks/goods/goods/tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "checklib/nomenclature/tnfkit.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TFound = std::vector<std::string>;

std::string W(const char8_t* text) { return Utf8ToWin1251(U8(text)); }

class GoodsTablesTest : public GoodsLoopFixture {
 protected:
  GoodsTablesTest() {
    for (int code : {3, 4, 5, 7, 9, 42, 49, 80, 115, 125, 126, 131, 146, 171, 262, 372, 378, 397, 499, 504, 505,
                     542, 543, 545, 564, 566, 587, 739, 764})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    RefTable("CargNKTC.dbf",
             "field Code C 4\nfield Name C 20\nrow CT | a\nrow BX | b\nrow NA | c\nrow VQ | d\nrow 22G1 | e\n");
    RefTable("Currency.Dbf", "field VNM C 3\nrow USD\nrow EUR\n");
    RefTable("Units.dbf", U8(u8"field CODE C 3\nfield NAME10 C 10\nrow 796 | ШТ\nrow 166 | КГ\n"));
    RefTable("post.dbf", "field ACODE C 3\nrow FOB\nrow DAF\nrow EXW\n");
    rt.GTDSetup.VQPlaces = "VR;VO;VY;VG;VQ;VL";
    header = U8(u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G011 C 2\nfield G012 C 2\nfield G07 C 3\n"
                u8"field G221 C 3\nrow 10000000 | 20.01.2026 | 0000001 | ИМ | 40 | ИМ | USD\n");
    Goods("field G32 N 3\nfield G31_1 C 250\nfield G31_20 C 1\nrow 1 | A | 0\nrow 2 | B | 1\nrow 3 | C | 0\n"
          "row 4 | D | 0\nrow 5 | E | 0\n");
  }

  // The tables written and opened, no finding yet.
  void Prepare() {
    doc.Errors.ClearDocErrors();
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
  }
  // The goods record of item goodsNo current, as box 31 leaves it.
  void AtGoods(int goodsNo) {
    TDBFFile* goods = unit.Table(TGtdTable::Tovar);
    rt.CheckState.GoodsNo = goodsNo;
    rt.CheckState.CurrentTable = goods;
    goods->GoToRecord(goodsNo);
  }
  // Every finding: "record FIELD code [required] [object text]".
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
  const TDocError* Find(std::string_view field, int code) const {
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).FieldPath == field && Finding(i).Code == code) return &Finding(i);
    return nullptr;
  }
};

// ---- packages -----------------------------------------------------------------------------

// A table's fields without one (a table of an older format); all with "".
std::string WithoutField(std::string layout, std::string_view field) {
  if (field.empty()) return layout;
  const std::size_t at = layout.find("field " + std::string(field) + " ");
  return layout.erase(at, layout.find('\n', at) + 1 - at);
}

constexpr const char* kPackages = "field G32 N 3\nfield PKSIGN C 1\nfield PKVid C 2\nfield PKKolvo C 22\nfield PKINF C 60\n";

class PackageRowsTest : public GoodsTablesTest {
 protected:
  struct TResult {
    int bits = 0;
    std::string counts;
    TFound found;
    bool operator==(const TResult&) const = default;
  };
  // The table's fields: all by default.
  std::string layout = kPackages;
  TResult Run(const std::string& rows, int goodsNo = 1, std::uint8_t exportDuty = 2) {
    SubTable("DBRPK.DBF", layout + rows);
    Prepare();
    AtGoods(goodsNo);
    TGtdTovar goods;
    goods.GoodsNo = goodsNo;
    goods.ExportDutyKind = exportDuty;
    TResult result;
    result.bits = CheckPackagesTableGTD(rt, unit, goods, result.counts);
    result.found = All();
    EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
    return result;
  }
};

TEST_F(PackageRowsTest, SignsKindsAndCountsPerFormatVersion) {
  struct TCase {
    const char* version;
    const char8_t* rows;
    int goodsNo;
    int bits;
    const char* counts;
    std::vector<const char8_t*> found;
    const char* lacking = "";  // a field the table lacks (an older format)
  };
  const TCase cases[] = {
      // Sign "4" is no sign before format 5.14; it is individual packaging either way.
      {"5_13_0", u8"row 1 | 4 | CT | 5 |\n", 1, 32, "5", {u8"1 PKSIGN 101", u8"1 PKKOLVO 566 [индивидуальной упаковки]"}},
      {"5_14_0", u8"row 1 | 4 | CT | 5 |\n", 1, 32, "", {u8"1 PKKOLVO 566 [индивидуальной упаковки]"}},
      {"5_14_0", u8"row 1 | 1 | CT | |\n", 1, 32, "", {}},
      // The same sign and kind twice in one item; another item's row does not count.
      {"5_13_0", u8"row 1 | 0 | CT | 3 |\nrow 2 | 0 | CT | 9 |\nrow 1 | 0 | CT | 4 |\n", 1, 1, "3,4",
       {u8"3 PKVID 126 [кода видов упаковки]"}},
      {"5_13_0", u8"row 1 | 0 | CT | |\n", 1, 1, "", {u8"1 PKKOLVO 1"}},
      // "NA" is no kind of package.
      {"5_13_0", u8"row 1 | 0 | NA | 2 |\n", 1, 16, "2", {u8"1 PKVID 499"}},
      {"5_13_0", u8"row 1 | 0 | ZZ | 2 |\n", 1, 1, "2", {u8"1 PKVID 4"}},
      // A kind is read in capitals, as the reference finds it: "na" is "NA",
      // and "ct" repeats "CT".
      {"5_13_0", u8"row 1 | 0 | na | 2 |\n", 1, 16, "2", {u8"1 PKVID 499"}},
      {"5_13_0", u8"row 1 | 0 | CT | 3 |\nrow 1 | 0 | ct | 4 |\n", 1, 1, "3,4", {u8"2 PKVID 126 [кода видов упаковки]"}},
      // The kinds that need no count are read in capitals too: "ne" is "NE"
      // (no count asked for; the fixture's reference lacks the kind).
      {"5_13_0", u8"row 1 | 0 | NE | |\n", 1, 4, "", {u8"1 PKVID 4"}},
      {"5_13_0", u8"row 1 | 0 | ne | |\n", 1, 4, "", {u8"1 PKVID 4"}},
      // Equipped places: by the package indicator of the goods record.
      {"5_13_0", u8"row 2 | 2 | VQ | 3 |\n", 2, 16, "3", {u8"1 PKKOLVO 566 [оборудованной емкости]"}},
      {"5_13_0", u8"row 1 | 2 | VQ | 3 |\n", 1, 2, "3", {u8"1 PKKOLVO 566 [оборудованной емкости]"}},
      {"5_13_0", u8"row 1 | 2 | BX | |\n", 1, 4, "", {}},
      {"5_13_0", u8"row 1 | 2 | BX | 7 |\n", 1, 16, "7", {}},
      // Packaging material: count, weight, counts marked "!".
      {"5_13_0", u8"row 1 | 3 | CT | 2 | КОРОБКИ 1000 КГ\n", 1, 8, "!2", {u8"1 PKINF 764 [500]"}},
      {"5_13_0", u8"row 1 | 3 | CT | 2 |\n", 1, 8, "!2", {u8"1 PKINF 564"}},
      {"5_13_0", u8"row 1 | 3 | CT | 5 | 5000 КГ\nrow 1 | 2 | BX | 10 |\n", 1, 24, "!5,10", {}},
      // No sign: required; the row counts among the remaining kinds.
      {"5_13_0", u8"row 1 | | CT | 2 |\n", 1, 16, "2", {u8"1 PKSIGN 1"}},
      // Counts that are no whole numbers are left out.
      {"5_13_0", u8"row 1 | 2 | BX | abc |\n", 1, 16, "", {}},
      {"5_13_0", u8"row 1 | 2 | BX | 12345678901234567890 |\n", 1, 16, "", {}},
      {"5_13_0", u8"row 1 | 2 | BX | -3 |\n", 1, 16, "-3", {}},
      {"5_13_0", u8"row 1 | 3 | CT | abc | 5 КГ\n", 1, 8, "", {u8"1 PKKOLVO 8"}},
      // A table without the count: nothing of it is checked.
      {"5_14_0", u8"row 1 | 4 | CT |\n", 1, 32, "", {}, "PKKolvo"},
      {"5_13_0", u8"row 1 | 2 | VQ |\n", 1, 2, "", {}, "PKKolvo"},
      {"5_13_0", u8"row 1 | 3 | CT | 5 КГ\n", 1, 8, "", {}, "PKKolvo"},
  };
  rt.settings.CheckPWeigth = true;
  rt.settings.MinPWeigth = 600;
  for (const TCase& c : cases) {
    rt.EdVersion = c.version;
    layout = WithoutField(kPackages, c.lacking);
    TFound found;
    for (const char8_t* line : c.found) found.push_back(W(line));
    EXPECT_EQ(Run(U8(c.rows), c.goodsNo), (TResult{c.bits, c.counts, found})) << c.version << " " << U8(c.rows);
  }
  layout = kPackages;
}

TEST_F(PackageRowsTest, IndividualPackagingOfExportAndCountSettings) {
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  // Export without export duty: 146 with the instruction's link, bit 32 even without such rows.
  EXPECT_EQ(Run("row 1 | 1 | CT | 4 |\n", 1, 1),
            (TResult{32, "", {W(u8"1 PKVID 146 [индивидуальная упаковка]")}}));
  ASSERT_NE(Find("PKVID", 146), nullptr);
  ASSERT_NE(Find("PKVID", 146)->Order, nullptr);
  EXPECT_EQ(Find("PKVID", 146)->Order->Code, "10sr0257");
  EXPECT_EQ(Run("row 1 | 2 | BX | 4 |\n", 1, 1), (TResult{48, "4", {}}));
  EXPECT_EQ(Run("row 1 | 2 | BX | 4 |\n", 1, 2), (TResult{16, "4", {}}));
  // With the count of individual packages asked for, it is required (739).
  info.Direction = "ИМ"_w;
  info.Procedure = "40";
  rt.settings.FillUPK = true;
  EXPECT_EQ(Run("row 1 | 1 | CT | |\n"), (TResult{32, "", {"1 PKKOLVO 739"}}));
  rt.settings.FillUPK = false;
  rt.GTDSetup.CBCalcDvaOdin = true;
  EXPECT_EQ(Run("row 1 | 1 | CT | 2 |\n"), (TResult{32, "", {}}));
}

TEST_F(PackageRowsTest, FrameLogAndMissingFields) {
  MarkLog();
  Run("row 1 | 2 | BX | 4 |\nrow 2 | 2 | BX | 4 |\n");
  EXPECT_NE(NewLog().find("Анализ таблицы DBRPK.DBF(Товар №1 Информация об упаковках), записей 2"_w),
            std::string::npos);
  // A table without the kind: the field reads as blank, and no finding stands on it.
  SubTable("DBRPK.DBF", "field G32 N 3\nfield PKSIGN C 1\nrow 1 | 0\n");
  Prepare();
  AtGoods(1);
  TGtdTovar goods;
  goods.GoodsNo = 1;
  std::string counts;
  CheckPackagesTableGTD(rt, unit, goods, counts);
  EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
  EXPECT_EQ(counts, "");
}

// ---- containers ---------------------------------------------------------------------------

TEST_F(GoodsTablesTest, ContainersNumbersKindsAndStates) {
  SubTable("DBRCONT.DBF",
           "field G32 N 3\nfield CONTAINER C 17\nfield CONTTYPE C 4\nfield CONTSTAT C 1\n"
           "row 1 | MSKU1234565 | 22G1 | 1\n"
           "row 2 | MSKU1234565 | 22G1 | 1\n"
           "row 1 | MSKU1234565 | 22G1 | 2\n"
           "row 1 | TGHU9876542 | 22G1 | 3\n"
           "row 1 | | 22G1 | 1\n"
           "row 1 | TGHU9876542 | ZZZZ | 1\n"
           "row 3 | TGHU9876542 | | 2\n");
  Prepare();
  for (int goodsNo : {1, 2, 3}) {
    AtGoods(goodsNo);
    CheckContainersTableGTD(rt, unit, goodsNo);
    EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
    EXPECT_EQ(rt.CheckState.GoodsLabel, "");
  }
  // A container of two goods items loaded by one of them: 378 on each row
  // stating "1"; a state of "3" has no count test.
  EXPECT_EQ(All(), (TFound{"1 CONTSTAT 378 2", W(u8"3 CONTAINER 126 [номера контейнера MSKU1234565]"),
                           "4 CONTSTAT 101", "5 CONTAINER 1", W(u8"6 CONTAINER 126 [номера контейнера TGHU9876542]"),
                           "6 CONTTYPE 4", "6 CONTSTAT 378 2", "2 CONTSTAT 378 2", "7 CONTTYPE 1"}));
  ASSERT_NE(Find("CONTAINER", 1), nullptr);
  EXPECT_EQ(Find("CONTSTAT", 101)->GoodsLabel, W(u8"Контейнер № TGHU9876542"));
}

// A containers table without the number states no container: no finding
// asks for one, repeats one or counts its loads (each row would otherwise be
// one container of every goods item, 378); the kinds and states are checked,
// with no container in their label.
TEST_F(GoodsTablesTest, ContainersTableWithoutTheNumber) {
  SubTable("DBRCONT.DBF",
           "field G32 N 3\nfield CONTTYPE C 4\nfield CONTSTAT C 1\n"
           "row 1 | 22G1 | 1\n"
           "row 1 | 22G1 | 1\n"
           "row 2 | 22G1 | 1\n"
           "row 2 | ZZZZ | 3\n");
  Prepare();
  for (int goodsNo : {1, 2}) {
    AtGoods(goodsNo);
    CheckContainersTableGTD(rt, unit, goodsNo);
  }
  EXPECT_EQ(All(), (TFound{"4 CONTTYPE 4", "4 CONTSTAT 101"}));
  EXPECT_EQ(Find("CONTTYPE", 4)->GoodsLabel, "");
}

TEST_F(GoodsTablesTest, AContainerNumberInAnyLetterCaseIsTheSameContainer) {
  SubTable("DBRCONT.DBF",
           "field G32 N 3\nfield CONTAINER C 17\nfield CONTTYPE C 4\nfield CONTSTAT C 1\n"
           "row 1 | MSKU1234565 | 22G1 | 1\n"
           "row 1 | msku1234565 | 22G1 | 2\n"
           "row 2 | Msku1234565 | 22G1 | 1\n");
  Prepare();
  for (int goodsNo : {1, 2}) {
    AtGoods(goodsNo);
    CheckContainersTableGTD(rt, unit, goodsNo);
  }
  // Counted over the whole table and repeated within the item in capitals;
  // the finding and the label name the number as its box value, in capitals.
  EXPECT_EQ(All(), (TFound{"1 CONTSTAT 378 2", W(u8"2 CONTAINER 126 [номера контейнера MSKU1234565]"),
                           "3 CONTSTAT 378 2"}));
  EXPECT_EQ(Find("CONTAINER", 126)->GoodsLabel, W(u8"Контейнер № MSKU1234565"));
}

// ---- excise stamps ------------------------------------------------------------------------

constexpr const char* kStamps =
    "field G32 N 3\nfield Series C 5\nfield NumStart C 22\nfield NumEnd C 22\nfield KOLVOAM C 22\n";

class ExciseStampsTest : public GoodsTablesTest {
 protected:
  // The table's fields: all by default.
  std::string layout = kStamps;
  TFound Run(const std::string& rows, int state = 2, std::initializer_list<int> items = {1}) {
    SubTable("DBRAMNUM.DBF", layout + rows);
    Prepare();
    for (int goodsNo : items) {
      AtGoods(goodsNo);
      CheckExciseStampsGTD(rt, unit, state, goodsNo);
      EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
    }
    return All();
  }
};

TEST_F(ExciseStampsTest, RangesOfOneRow) {
  struct TCase {
    const char* row;  // Series | NumStart | NumEnd | KOLVOAM of item 1
    TFound found;
    const char* lacking = "";  // a field the table lacks (an older format)
  };
  const TCase cases[] = {
      {"ABC | 1 | 100 | 100", {}},
      {"ABC | 1 | 100 | 99", {"1 KOLVOAM 101 100"}},
      {"ABC | 1 | 100 |", {"1 KOLVOAM 1 100"}},
      {"ABC | 500 | 100 | 10", {"1 NUMEND 372 509"}},
      {"ABC | 500 | 100 |", {"1 NUMEND 372 501"}},
      {"ABC | 7 | | 3", {"1 NUMEND 1 9"}},
      {"ABC | | 10 | 3", {"1 NUMSTART 1 8"}},
      {"ABC | | 2 | 3", {"1 NUMSTART 1"}},
      {"ABC | 123456789 | 123456790 | 2", {"1 NUMSTART 115", "1 NUMEND 115"}},
      {"ABC | 1234567 | 1234567 | 1", {}},
      {"AB | 1 | 1 | 1", {"1 SERIES 115"}},
      {" | 1 | 1 | 1", {"1 SERIES 262"}},
      // Not a range: each of the three required and whole.
      // An empty box is no whole number either.
      {"ABC | abc | |", {"1 NUMSTART 8", "1 NUMEND 1", "1 NUMEND 8", "1 KOLVOAM 1", "1 KOLVOAM 8"}},
      {"ABC | 1.5 | 3 | 2", {"1 NUMSTART 98", "1 NUMSTART 1 2"}},
      // Twenty digits are no whole number: the range is read from end and count.
      {"ABC | 12345678901234567890 | 1 | 1", {"1 NUMSTART 8", "1 NUMSTART 115", "1 NUMSTART 1 1"}},
      {"ABC | -5 | 5 | 11", {}},
      // The largest whole numbers: no sum overflows.
      {"ABC | 9223372036854775807 | | 9223372036854775807", {"1 NUMSTART 115", "1 NUMEND 1 18446744073709551613"}},
      // A table without the series: nothing of it is checked.
      {"1 | 100 | 100", {}, "Series"},
  };
  // Each box's findings kept apart: an empty box shows both codes.
  rt.NoMergeBoxes += ",KOLVOAM";
  for (const TCase& c : cases) {
    layout = WithoutField(kStamps, c.lacking);
    EXPECT_EQ(Run(std::string("row 1 | ") + c.row + "\n"), c.found) << c.row;
  }
  layout = kStamps;
}

TEST_F(ExciseStampsTest, NoRowsOfAnItemRequiringStamps) {
  EXPECT_EQ(Run("row 2 | ABC | 1 | 1 | 1\n", 2), (TFound{"1 G31_1 262"}));
  EXPECT_EQ(Finding(0).FileName, "DBRTOVAR.DBF");
  EXPECT_EQ(Run("row 2 | ABC | 1 | 1 | 1\n", 1), (TFound{"1 G31_1 397"}));
  // A declaration without the stamps table.
  subTables.erase("DBRAMNUM.DBF");
  Prepare();
  AtGoods(1);
  CheckExciseStampsGTD(rt, unit, 0, 1);
  EXPECT_EQ(All(), (TFound{"1 G31_1 397"}));
}

TEST_F(ExciseStampsTest, OverlapsWithEarlierRowsOfSmallerOrEqualGoodsNumbers) {
  const std::string rows =
      "row 1 | ABC | 1 | 100 | 100\n"
      "row 2 | ABC | 50 | 60 | 11\n"
      "row 1 | ABC | 90 | 120 | 31\n"
      "row 1 | ABD | 1 | 100 | 100\n"
      "row 3 | ABC | 150 | 200 | 51\n"
      "row 3 | ABC | 110 | 115 | 6\n"
      "row 5 | ABC | 300 | 95 |\n";
  EXPECT_EQ(Run(rows, 2, {1, 2, 3, 5}),
            (TFound{"3 NUMSTART 545 [1]", "2 NUMSTART 545 [1]", "6 NUMSTART 545 [1]", "7 NUMEND 372 301",
                    "7 NUMEND 545 [1]"}));
  // A series is the same series in any letter case and with blanks around it.
  EXPECT_EQ(Run("row 1 | abc | 1 | 100 | 100\nrow 1 |  ABC | 50 | 60 | 11\n"), (TFound{"2 NUMSTART 545 [1]"}));
}

// The overlap search answers as the rule reads: every earlier record of the
// series whose goods number is at most the record's, in record order, the
// first whose range holds the record's first or else last number; on tables
// sorted by goods number and on unsorted ones.
TEST_F(ExciseStampsTest, OverlapsAsTheWalkOverEarlierRecords) {
  struct TRange {
    std::string series, goodsText;
    double goods = 0;
    std::int64_t start = 0, end = 0;
  };
  auto number = [](TDBFFile& table, const char* field) {
    std::int64_t value = 0;
    return ReadWholeNumberGTD(Trim(table.GetFieldText(field)), value) ? value : std::int64_t{0};
  };
  auto holds = [](const TRange& earlier, std::int64_t n) {
    return n != 0 && earlier.start != 0 && earlier.end != 0 && earlier.start <= n && n <= earlier.end;
  };
  std::mt19937 random(7);
  for (bool sorted : {true, false}) {
    for (int round = 0; round < 20; ++round) {
      std::string rows;
      int goods = 1;
      for (int r = 0; r < 60; ++r) {
        if (sorted) goods += static_cast<int>(random() % 3 == 0);
        else goods = 1 + static_cast<int>(random() % 8);
        const int start = static_cast<int>(random() % 300);
        const int end = start + static_cast<int>(random() % 40) - 5;
        rows += "row " + IntToStr(goods) + " | " + (random() % 4 == 0 ? "XYZ" : "ABC") + " | " + IntToStr(start) +
                " | " + IntToStr(end) + " |\n";
      }
      SubTable("DBRAMNUM.DBF", kStamps + rows);
      Prepare();
      TDBFFile& table = *unit.Table(TGtdTable::AmNum);
      std::vector<TRange> ranges;
      for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
        ASSERT_TRUE(table.GoToRecord(recNo));
        const std::string goodsText = Trim(table.GetFieldText("G32"));
        ranges.push_back({Trim(table.GetFieldText("Series")), goodsText, TextToFloat(goodsText),
                          number(table, "NumStart"), number(table, "NumEnd")});
      }
      const std::vector<TStampOverlap> found = FindStampOverlapsGTD(table);
      ASSERT_EQ(found.size(), ranges.size());
      int overlaps = 0;
      for (std::size_t r = 0; r < ranges.size(); ++r) {
        TStampOverlap expected;
        for (std::size_t j = 0; j < r && expected.Record == 0; ++j) {
          const TRange& earlier = ranges[j];
          if (earlier.series != ranges[r].series || earlier.goods > ranges[r].goods) continue;
          const bool onStart = holds(earlier, ranges[r].start);
          if (onStart || holds(earlier, ranges[r].end)) expected = {static_cast<int>(j) + 1, onStart, earlier.goodsText};
        }
        EXPECT_EQ(found[r].Record, expected.Record) << sorted << " record " << r + 1;
        EXPECT_EQ(found[r].OnStart, expected.OnStart) << sorted << " record " << r + 1;
        EXPECT_EQ(found[r].Goods, expected.Goods);
        overlaps += expected.Record != 0;
      }
      EXPECT_GT(overlaps, 0);
    }
  }
}

TEST_F(ExciseStampsTest, StopMidWalkLeavesTheGoodsTable) {
  SubTable("DBRAMNUM.DBF", std::string(kStamps) + "row 1 | ABC | 1 | 1 | 1\nrow 1 | AB | 2 | 2 | 1\n");
  Prepare();
  AtGoods(1);
  rt.CheckAborted = true;
  MarkLog();
  CheckExciseStampsGTD(rt, unit, 2, 1);
  rt.CheckAborted = false;
  // The first row is checked, the stop ends the walk before the second.
  EXPECT_EQ(All(), (TFound{}));
  EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
  EXPECT_NE(NewLog().find("Анализ таблицы DBRAMNUM.DBF(Товар №1 Информация об акцизных марках), записей 2"_w),
            std::string::npos);
}

// ---- components ---------------------------------------------------------------------------

constexpr const char* kBlocks =
    "field G32 N 3\nfield KMPFB C 22\nfield KMPNM C 50\nfield KMPKOD C 10\nfield KMPADD C 3\nfield KMPQADD C 10\n"
    "field KMPQK C 22\nfield KMPQMAIN C 12\nfield KMPPRVAL C 3\nfield KMPPR C 12\n";
constexpr const char* kComponents =
    "field G32 N 3\nfield KMPFB C 5\nfield KMPK C 5\nfield KMPNM C 50\nfield KMPKOD C 10\nfield KMPADD C 3\n"
    "field KMPQADD C 10\nfield KMPQMAIN C 12\nfield KMPPRVAL C 3\nfield KMPPR C 12\n";

class ComponentsTest : public GoodsTablesTest {
 protected:
  ComponentsTest() {
    info.ComponentsDelivery = true;
    info.DeclType = "ЗПК"_w;
    info.DeclDate = "20.01.2019";
  }
  struct TResult {
    double quantity = 0;
    double price = 0;
    TFound found;
    bool operator==(const TResult&) const = default;
  };
  // The tables' fields: all by default.
  std::string blocksLayout = kBlocks;
  std::string componentsLayout = kComponents;
  TResult Run(const std::string& blocks, const std::string& components, int goodsNo = 1) {
    SubTable("DBRKMP.DBF", blocksLayout + blocks);
    SubTable("DBRKMPK.DBF", componentsLayout + components);
    Prepare();
    AtGoods(goodsNo);
    TResult result;
    CheckComponentsGTD(rt, unit, goodsNo, info.DeclDate, result.quantity, result.price);
    result.found = All();
    EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
    EXPECT_EQ(rt.CheckState.GoodsLabel, "");
    return result;
  }
};

const char* const kTwoComponents =
    "row 1 | 1 | 1 | A | | | | 2 | USD | 100\n"
    "row 1 | 1 | 2 | B | | | | 3 | USD | 200\n";

TEST_F(ComponentsTest, BlockTotalsAgainstTheirComponents) {
  struct TCase {
    const char* block;  // KMPFB | KMPNM | KMPKOD | KMPADD | KMPQADD | KMPQK | KMPQMAIN | KMPPRVAL | KMPPR
    const char* components;
    double quantity, price;
    TFound found;
    const char* lacking = "";  // a field the blocks' table lacks (an older format)
    const char* componentsLacking = "";  // a field the components' table lacks
  };
  const TCase cases[] = {
      {"1 | X | | | | 2 | 5 | USD | 300", kTwoComponents, 5, 300, {}},
      {"1 | X | | | | 3 | 5 | USD | 300", kTwoComponents, 5, 300, {"1 KMPQK 101 2"}},
      {"1 | X | | | | 2 | 6 | USD | 301", kTwoComponents, 5, 300, {"1 KMPQMAIN 101 5", "1 KMPPR 101 300"}},
      // Without the block's currency no price comparison, and no total price.
      {"1 | X | | | | 2 | 5 | | 1", kTwoComponents, 5, 0, {}},
      {"1 | X | | | | 2 | 5 | EUR | 300", kTwoComponents, 5, 0, {"1 KMPPRVAL 125 USD"}},
      // A component in another currency, one without price or quantity: void sums.
      {"1 | X | | | | 2 | 5 | USD | 300", "row 1 | 1 | 1 | A | | | | 2 | EUR | 100\nrow 1 | 1 | 2 | B | | | | 3 | USD | 200\n",
       5, 0, {"1 KMPPRVAL 125 USD"}},
      {"1 | X | | | | 1 | 5 | USD | 300", "row 1 | 1 | 1 | A | | | | | |\n", 0, 0, {"1 KMPQMAIN 1"}},
      {"1 | X | | | | 1 | | USD | 1", "row 1 | 1 | 1 | A | | | | 2 | |\n", 2, 0, {}},
      // A block number that is no whole number: no components, void totals.
      {"abc | X | | | | | 5 | USD | 300", kTwoComponents, 0, 0, {"1 KMPFB 8"}},
      {"12345678901234567890 | X | | | | | 5 | USD | 300", kTwoComponents, 0, 0, {"1 KMPFB 8"}},
      {"1 | | | | | 2 | 5 | USD | 300", kTwoComponents, 5, 300, {"1 KMPNM 1"}},
      // The block's and a component's numbers required and whole: an empty one is no number either.
      {" | X | | | | | 5 | USD | 300", kTwoComponents, 0, 0, {"1 KMPFB 1", "1 KMPFB 8"}},
      {"1 | X | | | | 2 | 5 | USD | 300", "row 1 | 1 | | A | | | | 2 | USD | 100\nrow 1 | 1 | 2 | B | | | | 3 | USD | 200\n",
       5, 300, {"1 KMPK 1", "1 KMPK 8"}},
      // A blocks' table without the number of components: nothing of it is checked.
      {"1 | X | | | | 5 | USD | 300", kTwoComponents, 5, 300, {}, "KMPQK"},
      // A components' table without the additional unit gives no quantity in
      // it: the quantity in the main unit is required.
      {"1 | X | | | | 1 | 5 | USD | 300", "row 1 | 1 | 1 | A | | | | |\n", 0, 0, {"1 KMPQMAIN 1"}, "", "KMPADD"},
  };
  // Each box's findings kept apart: an empty number shows both codes.
  rt.NoMergeBoxes += ",KMPFB,KMPK";
  for (const TCase& c : cases) {
    blocksLayout = WithoutField(kBlocks, c.lacking);
    componentsLayout = WithoutField(kComponents, c.componentsLacking);
    const TResult result = Run(std::string("row 1 | ") + c.block + "\n", c.components);
    EXPECT_EQ(result, (TResult{c.quantity, c.price, c.found})) << c.block << " / " << c.components;
  }
  blocksLayout = kBlocks;
  componentsLayout = kComponents;
  // The labels name the block's and the component's numbers as their box values, in capitals.
  Run("row 1 | abc | X | | | | | 5 | USD | 300\n", kTwoComponents);
  EXPECT_EQ(Find("KMPFB", 8)->GoodsLabel, W(u8"Компоненты функциональный блок №ABC"));
  Run("row 1 | 1 | X | | | | 2 | 5 | USD | 300\n", "row 1 | 1 | x1 | A | | | | 2 | USD | 100\n");
  EXPECT_EQ(Find("KMPK", 8)->GoodsLabel, W(u8"Компонент №X1 (Функ.блок №1)"));
  // The differences of quantity and price are warnings.
  Run("row 1 | 1 | X | | | | 2 | 6 | USD | 301\n", kTwoComponents);
  EXPECT_EQ(Find("KMPQMAIN", 101)->Level, 2);
  EXPECT_EQ(Find("KMPPR", 101)->Level, 2);
}

TEST_F(ComponentsTest, AdditionalUnitsWithoutACommodityCode) {
  struct TCase {
    const char* unit;  // KMPADD | KMPQADD of the component
    TFound found;
    const char* lacking = "";  // a field the components' table lacks (an older format)
  };
  const TCase cases[] = {
      {"796 | 2", {}},
      {"796 | 2.5", {"1 KMPQADD 171 2"}},
      {"796 | 0.4", {"1 KMPQADD 171 1"}},
      {"166 | 2.5", {}},
      {"796 | ", {"1 KMPQADD 1", "1 KMPQADD 8"}},
      {"796 | x", {"1 KMPQADD 8"}},
      {" | 2", {"1 KMPADD 1"}},
      {"999 | 2", {"1 KMPADD 4"}},
      // A components' table without the unit: nothing of it is checked.
      {"2", {}, "KMPADD"},
  };
  // The quantity's findings kept apart: an empty one shows both codes.
  rt.NoMergeBoxes += ",KMPQADD";
  for (const TCase& c : cases) {
    componentsLayout = WithoutField(kComponents, c.lacking);
    const std::string component = std::string("row 1 | 1 | 1 | A | | ") + c.unit + " | 2 | USD | 100\n";
    EXPECT_EQ(Run("row 1 | 1 | X | | | | 1 | 2 | USD | 100\n", component).found, c.found) << c.unit;
  }
  componentsLayout = kComponents;
}

// A component's commodity code with its additional unit: the unit given
// must be the code's.
TEST_F(ComponentsTest, AdditionalUnitOfTheCommodityCode) {
  std::string image, error;
  ASSERT_TRUE(BuildNomenclatureFromText(U8(u8"section | X\n  chapter 84 | Машины\n    heading 8471 | Машины\n"
                                           u8"      leaf 8471300000 | - портативные\n        unit 796 шт\n"),
                                        image, error))
      << error;
  dir.Write("ref/TN2.TNF", image);
  struct TCase {
    const char* unit;  // KMPADD | KMPQADD of the component
    TFound found;
    const char* lacking = "";  // a field the components' table lacks (an older format)
  };
  const TCase cases[] = {
      {"796 | 2", {}},
      {"166 | 2", {"1 KMPADD 101 796"}},
      {" | 2", {"1 KMPADD 1 796"}},
      // A components' table without the unit: nothing of it is checked.
      {"2", {}, "KMPADD"},
  };
  for (const TCase& c : cases) {
    componentsLayout = WithoutField(kComponents, c.lacking);
    const std::string component = std::string("row 1 | 1 | 1 | A | 8471300000 | ") + c.unit + " | 2 | USD | 100\n";
    EXPECT_EQ(Run("row 1 | 1 | X | | | | 1 | 2 | USD | 100\n", component).found, c.found) << c.unit;
  }
  componentsLayout = kComponents;
}

TEST_F(ComponentsTest, SwitchDateAndDeliveryKind) {
  const std::string block = "row 1 | 1 | X | | | | 2 | 5 | USD | 300\n";
  // On the switch date every block and component row is reported, nothing else.
  info.DeclDate = "01.08.2019";
  EXPECT_EQ(Run(block, kTwoComponents),
            (TResult{0, 0, {"1 KMPFB 504 [01.08.2019]", "1 KMPK 505 [01.08.2019]", "2 KMPK 505 [01.08.2019]"}}));
  rt.GTDSetup.KMP2TovGDate = "01.09.2019";
  EXPECT_EQ(Run(block, kTwoComponents).found, (TFound{}));
  rt.GTDSetup.KMP2TovGDate = "";
  // An item of a components delivery without blocks: 542 on the header before the switch date only.
  info.DeclDate = "31.07.2019";
  EXPECT_EQ(Run("row 2 | 1 | X | | | | 2 | 5 | USD | 300\n", kTwoComponents).found, (TFound{"1 G07 542"}));
  EXPECT_EQ(Finding(0).FileName, "DBR.DBF");
  info.DeclDate = "01.08.2019";
  EXPECT_EQ(Run("row 2 | 1 | X | | | | 2 | 5 | USD | 300\n", kTwoComponents).found, (TFound{}));
  info.DeclDate = "20.01.2019";
  // Blocks of a declaration that is no components delivery, or the final one.
  info.ComponentsDelivery = false;
  EXPECT_EQ(Run(block, kTwoComponents).found, (TFound{"1 KMPFB 543"}));
  info.ComponentsDelivery = true;
  info.DeclType = "ЗПЗ"_w;
  EXPECT_EQ(Run(block, kTwoComponents).found, (TFound{"1 KMPFB 543"}));
}

TEST_F(ComponentsTest, BlocksReadOnlyTheirOwnComponents) {
  const std::string blocks =
      "row 1 | 1 | X | | | | 1 | 2 | USD | 100\n"
      "row 1 | 2 | Y | | | | 2 | 7 | USD | 500\n";
  const std::string components =
      "row 1 | 2 | 1 | C | | | | 3 | USD | 200\n"
      "row 1 | 1 | 1 | A | | | | 2 | USD | 100\n"
      "row 2 | 1 | 1 | Z | | | | 9 | USD | 900\n"
      "row 1 | 2 | 2 | D | | | | 4 | USD | 300\n";
  MarkLog();
  EXPECT_EQ(Run(blocks, components), (TResult{9, 600, {}}));
  const std::string log = NewLog();
  EXPECT_NE(log.find("Анализ таблицы DBRKMP.DBF(Товар №1 Поставка компонентами - список компонентов), записей 2"_w),
            std::string::npos);
  EXPECT_NE(log.find("Анализ таблицы DBRKMPK.DBF, записей 4"_w), std::string::npos);
}

TEST_F(ComponentsTest, StopInAComponentWalk) {
  SubTable("DBRKMP.DBF", kBlocks + std::string("row 1 | 1 | X | | | | 2 | 5 | USD | 300\nrow 1 | 2 | | | | | | | |\n"));
  SubTable("DBRKMPK.DBF", kComponents + std::string(kTwoComponents));
  Prepare();
  AtGoods(1);
  rt.CheckAborted = true;
  double quantity = 0, price = 0;
  CheckComponentsGTD(rt, unit, 1, info.DeclDate, quantity, price);
  rt.CheckAborted = false;
  // One component, then the stop: the first block is finished, the second never read.
  EXPECT_EQ(All(), (TFound{"1 KMPQK 101 1", "1 KMPQMAIN 101 2", "1 KMPPR 101 100"}));
  EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
}

// The components' total quantity is the item's net mass of box 38 (729),
// through box 31 of the goods loop.
TEST_F(ComponentsTest, NetMassOfBox38AgainstTheComponents) {
  SubTable("DBRKMP.DBF", kBlocks + std::string("row 1 | 1 | X | | | | 2 | 5 | USD | 300\n"));
  SubTable("DBRKMPK.DBF", kComponents + std::string(kTwoComponents));
  Goods(U8(u8"field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G35 N 12 3\nfield G38 N 12 3\n"
           u8"field G38_1 N 12 3\n"
           u8"row 1 | КОМПОНЕНТЫ СТАНКА | 8458110000 | 12 | 10 | 9\n"
           u8"row 2 | КОМПОНЕНТЫ СТАНКА | 8458110000 | 12 | 10 | 9\n"));
  info.DeclDate = "20.01.2019";
  doc.Errors.ClearDocErrors();
  RunLoop();
  const TDocError* mass = Find("G38_1", 729);
  ASSERT_NE(mass, nullptr);
  EXPECT_EQ(mass->RequiredValue, "5.000");
  EXPECT_EQ(mass->GoodsNo, 1);
  // The second item has no blocks: 542, and no comparison with box 38.
  ASSERT_NE(Find("G07", 542), nullptr);
  EXPECT_EQ(Find("G07", 542)->GoodsNo, 2);
  EXPECT_EQ(On({"G38_1"}), (TFound{"1 G38_1 729 5.000"}));
}

// ---- delivery terms -----------------------------------------------------------------------

TEST_F(GoodsTablesTest, DeliveryTermsAgainstTheHeaderAndTheTransport) {
  struct TCase {
    const char8_t* declared;  // the declaration's delivery terms
    const char* transport;
    const char8_t* row;  // TERMS | TERMSPOINT of item 1
    std::vector<const char8_t*> found;
  };
  const TCase cases[] = {
      {u8"FOB", "10", u8"FOB | ШАНХАЙ", {u8"1 TERMS 587"}},
      {u8"РАЗНЫЕ", "10", u8"FOB | ШАНХАЙ", {}},
      {u8"РАЗНЫЕ", "80", u8"FOB | ШАНХАЙ", {}},
      {u8"РАЗНЫЕ", "30", u8"FOB | ШАНХАЙ", {u8"1 TERMS 131"}},
      {u8"РАЗНЫЕ", "30", u8"fob | ШАНХАЙ", {u8"1 TERMS 131"}},  // compared as the lists compare
      {u8"РАЗНЫЕ", "10", u8"fob | ШАНХАЙ", {}},
      {u8"РАЗНЫЕ", "40", u8"daf | БРЕСТ", {u8"1 TERMS 131"}},
      {u8"РАЗНЫЕ", "20", u8"DAF | БРЕСТ", {}},
      {u8"РАЗНЫЕ", "10", u8"DAF | БРЕСТ", {u8"1 TERMS 131"}},
      {u8"РАЗНЫЕ", "", u8"FOB | ШАНХАЙ", {}},
      {u8"РАЗНЫЕ", "30", u8"ФОБ | ШАНХАЙ", {u8"1 TERMS 7"}},
      {u8"РАЗНЫЕ", "30", u8"XXX | ШАНХАЙ", {u8"1 TERMS 4"}},
      {u8"РАЗНЫЕ", "30", u8" | ", {u8"1 TERMS 1", u8"1 TERMSPOINT 1"}},
  };
  for (const TCase& c : cases) {
    SubTable("DBRTERMS.DBF", U8(u8"field G32 N 3\nfield TERMS C 3\nfield TERMSPOINT C 50\nrow 1 | ") + U8(c.row) +
                                 "\nrow 2 | EXW | X\n");
    Prepare();
    AtGoods(1);
    info.DeliveryTerms = W(c.declared);
    TGoodsDeclFacts facts;
    facts.TransportKind = c.transport;
    CheckDeliveryTermsTableGTD(rt, unit, facts, 1);
    TFound found;
    for (const char8_t* line : c.found) found.push_back(W(line));
    EXPECT_EQ(All(), found) << U8(c.row) << " " << c.transport;
    EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
    if (const TDocError* e = Find("TERMS", 131)) {
      ASSERT_NE(e->Order, nullptr);
      EXPECT_EQ(e->Order->Code, "incoterm");
    }
  }
}

}  // namespace
