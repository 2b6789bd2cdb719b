// The trade-mark letter (G332), the register numbers of box 31 and the
// processing rows of a goods item, through the goods loop over kit-built
// tables.
#include <gtest/gtest.h>

#include <memory>

#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/refs/refdb.h"
#include "db/connect/registers.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TFound = std::vector<std::string>;

std::string W(const char8_t* text) { return Utf8ToWin1251(U8(text)); }

// The register of the declaration database, in memory; counts the number lookups.
class TRegisterDeclDatabase : public TDisconnectedDeclDatabase {
 public:
  bool GetRoisByRegNumber(TRuntime&, std::string_view number, TRoisEntry& entry) override {
    asked.emplace_back(number);
    entry.Found = true;
    entry.Name = "ACME";
    return true;
  }
  int FindRoisMark(TRuntime&, std::string_view text, const TRoisMarks& marks) override {
    db::TRoisMarkList list;
    for (const TRoisMarkInfo& entry : marks.Entries) list.Add(entry.Texts[0], entry);
    return db::FindRoisMark(text, &list);
  }
  std::vector<std::string> asked;
};

class TradeMarkTest : public GoodsLoopFixture {
 protected:
  TradeMarkTest() {
    for (int code : {32, 119, 328, 347, 532, 559, 560, 561, 562, 583, 637, 641, 649, 650, 660, 662, 665, 671, 747, 748,
                     749, 786})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    auto database = std::make_unique<TRegisterDeclDatabase>();
    registerDb = database.get();
    rt.DeclDatabase = std::move(database);
  }

  // One run; the item's trade-mark facts set as the description check leaves them.
  TFound Run(const std::string& goods, std::initializer_list<std::string_view> fields, int bits = 0,
             std::string roisMarks = {}, std::string listed = {}, bool allRegistered = false) {
    subTables.erase("DBRTOVAR.DBF");
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    Goods(goods);
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    kind.Regimes.front().Boxes = kind.AllBoxes();
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(fillBoxes);
    TGtdCheckList checks = ItemChecksWithoutTariff();
    checks.ItemBoxes.erase("31");
    checks.AddItemBox("31", [&](TRuntime&, TGtdUnit&, TGtdTovar& item, TGoodsLoopState& loop) {
      item.TradeMarkBits = bits;
      item.RoisMarks = roisMarks;
      item.ListedMarks = listed;
      loop.Work.AllMarksInRegister = allRegistered;
    });
    CheckGoodsGTD(rt, unit, marks.Entries.empty() ? nullptr : &marks, checks);
    TFound found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      // A finding on a box rather than a field lies on the box label.
      const std::string& place = e.FieldPath.empty() ? e.BoxLabel : e.FieldPath;
      for (std::string_view field : fields)
        if (place == field)
          found.push_back(IntToStr(e.GoodsNo) + " " + place + " " + IntToStr(e.Code) +
                          (e.RequiredValue.empty() ? "" : " " + e.RequiredValue) +
                          (e.Message.empty() ? "" : " [" + e.Message + "]"));
    }
    return found;
  }

  TRegisterDeclDatabase* registerDb = nullptr;
  TRoisMarks marks;
};

const char* const kMarkGoods = "field G32 N 3\nfield G31_1 C 100\nfield G33 C 10\nfield G332 C 1\n";

TEST_F(TradeMarkTest, LetterFromTheNewRules) {
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 2 | 14020\n");
  struct TCase {
    int bits;
    const char* letter;
    TFound found;
  };
  const TCase cases[] = {
      {0, "", {"1 G332 1 N"}},     {1, "L", {"1 G332 559 N"}},  {0, "X", {"1 G332 101 N"}},
      {0, "N", {}},                {2, "", {"1 G332 1 N"}},     {3, "W", {"1 G332 347"}},
      {2, "L", {"1 G332 561 N"}},  {4, "N", {"1 G332 328 L"}},  {5, "", {"1 G332 1 L"}},
      {4, "L", {}},                {8, "", {"1 G332 1 W"}},     {9, "N", {"1 G332 560 W"}},
      {11, "W", {}},               {6, "L", {"1 G33 748"}},
      {6, "", {"1 G332 1 N", "1 G33 562 [TOP]"}},
      {12, "L", {"1 G33 583 [ACME]", "1 G33 748"}},
      {13, "N", {"1 G332 101 W", "1 G33 562 [TOP]"}},
  };
  info.DeclDate = "01.04.2025";
  for (const TCase& c : cases)
    EXPECT_EQ(Run(std::string(kMarkGoods) + "row 1 | X | 8471300000 | " + c.letter + "\n", {"G332", "G33"}, c.bits,
                  "ACME", "TOP"),
              c.found)
        << c.bits << " " << c.letter;
  // The owner's permit in box 44 for a mark outside the register and the list.
  EXPECT_EQ(Run(std::string(kMarkGoods) + "row 1 | X | 8471300000 |\nrow 2 | X | 8471300000 |\n", {"G332"}, 2),
            (TFound{"1 G332 1 N", "2 G332 749 W"}));
}

TEST_F(TradeMarkTest, LetterBeforeTheNewRules) {
  info.DeclDate = "31.03.2025";
  const std::string i = "И"_w;
  EXPECT_EQ(Run(std::string(kMarkGoods) + "row 1 | X | 8471300000 | W\n", {"G332"}, 8), (TFound{"1 G332 101 " + i}));
  EXPECT_EQ(Run(std::string(kMarkGoods) + "row 1 | X | 8471300000 |\n", {"G332"}, 8), (TFound{"1 G332 560 " + i}));
  EXPECT_EQ(Run(std::string(kMarkGoods) + U8(u8"row 1 | X | 8471300000 | И\n"), {"G332"}, 8), (TFound{}));
  EXPECT_EQ(Run(std::string(kMarkGoods) + "row 1 | X | 8471300000 | N\n", {"G332"}, 1), (TFound{"1 G332 559"}));
}

TEST_F(TradeMarkTest, RegisterEntriesAndNumbers) {
  TRoisMarkInfo entry;
  entry.Texts[0] = "ACME";
  marks.Entries.push_back(entry);
  SubTable("DBRTOVS.DBF", U8(u8"field G32 N 3\nfield G32G N 3\nfield NUMREC N 3\nfield G31_15_SN C 40\n"
                             u8"row 1 | -1 | 1 | 00123/ТЗ-123456\\\\RU\n"));
  // A register mark in the goods text of an item without trade marks.
  EXPECT_EQ(Run(std::string(kMarkGoods) + U8(u8"row 1 | ПЫЛЕСОС ACME МОДЕЛЬ 5 | 8471300000 | N\n"), {"G31_1"}),
            (TFound{"1 G31_1 786 [" + W(u8"описании товара") + "|ACME]"}));
  EXPECT_TRUE(registerDb->asked.empty());  // letter N without register marks: no numbers
  // Letter N with a register mark: the numbers are checked.
  Run(std::string(kMarkGoods) + "row 1 | X | 8471300000 | N\n", {}, 8, "ACME");
  EXPECT_EQ(registerDb->asked, (std::vector<std::string>{W(u8"00123/ТЗ-123456")}));
  // All marks registered but no number given: code 641 on box 31.
  subTables["DBRTOVS.DBF"] = "field G32 N 3\nfield G32G N 3\nfield NUMREC N 3\nfield G31_15_SN C 40\n";
  EXPECT_EQ(Run(std::string(kMarkGoods) + "row 1 | X | 8471300000 | W\n", {"31"}, 8, "ACME", "", true),
            (TFound{"1 31 641"}));
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).Code == 641) {
      ASSERT_NE(Finding(i).Order, nullptr);
      EXPECT_EQ(Finding(i).Order->Code, "23kr0107");
    }
  // No register list, no group table: nothing breaks.
  marks.Entries.clear();
  subTables.erase("DBRTOVS.DBF");
  EXPECT_EQ(Run(std::string(kMarkGoods) + "row 1 | ACME | 8471300000 | L\n", {"G31_1"}, 4), (TFound{}));
}

// ---- the processing rows ---------------------------------------------------------------

const char* const kProcessingRows = "field G32 N 3\nfield GU03 C 2\nfield GU1 C 30\nfield GU1D D\nfield GU2 C 40\nfield GU3 C 40\n";

class ProcessingTest : public GoodsLoopFixture {
 protected:
  ProcessingTest() {
    for (int code : {532, 637, 660, 662, 665, 671}) AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
  }
  // The processing table's fields: all by default.
  std::string rowsLayout = kProcessingRows;
  // "goods field code [w]" of every finding.
  TFound Run(const std::string& goods, const std::string& rows) {
    subTables.erase("DBRTOVAR.DBF");
    SubTable("DBRUSLT.DBF", rowsLayout + rows);
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    Goods(goods);
    RunLoop();
    TFound found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      const std::string& place = e.FieldPath.empty() ? e.BoxLabel : e.FieldPath;
      if (place != "31" && place.rfind("GU", 0) != 0) continue;
      found.push_back(IntToStr(e.GoodsNo) + " " + place + " " + IntToStr(e.Code) + (e.Level == 2 ? " w" : ""));
    }
    return found;
  }
};

TEST_F(ProcessingTest, RowsByProcedureAndPermit) {
  const std::string goods = "field G32 N 3\nfield G37 C 7\nrow 1 | 5100044\n";
  const std::string permit = "field G32 N 3\nfield G441 C 5\nfield G442 C 30\n";
  // Processing without its permit, movement feature 044: the rows are checked; no yield row.
  info.Procedure = "51";
  EXPECT_EQ(Run(goods, "row 1 | C | | | X |\nrow 1 | E | | | Y |\n"), (TFound{"1 31 662"}));
  EXPECT_EQ(Run(goods, "row 1 | C | 1 | | |\n"), (TFound{"1 GU1 2", "1 GU2 1", "1 31 662", "1 31 665"}));
  // A table without the permit's number (an older layout): a yield row "B"
  // is no permit row.
  rowsLayout = "field G32 N 3\nfield GU03 C 2\nfield GU1D D\nfield GU2 C 40\nfield GU3 C 40\n";
  EXPECT_EQ(Run(goods, "row 1 | B | | X |\nrow 1 | E | | Y |\n"), (TFound{}));
  rowsLayout = kProcessingRows;
  // A kind of two letters carries no bit and no field check.
  EXPECT_EQ(Run(goods, "row 1 | AB | 1 | | |\n"), (TFound{"1 31 637"}));
  // The permit is there: the rows are not filled for this procedure.
  SubTable("DBRTECHD.DBF", permit + "row 1 | 08011 | 10000000/200126/0000001\n");
  EXPECT_EQ(Run(goods, "row 1 | C | | | X |\nrow 1 | E | | | Y |\n"), (TFound{"1 GU03 660"}));
  // Processing finished under 40 with the permit of the earlier one: no rows, a warning.
  info.Procedure = "40";
  info.PrevProcedure = "51";
  EXPECT_EQ(Run("field G32 N 3\nfield G37 C 7\nrow 1 | 4051000\n", ""), (TFound{"1 31 637 w"}));
  // No processing at all: the rows are reported once.
  info.PrevProcedure = "00";
  subTables.erase("DBRTECHD.DBF");
  EXPECT_EQ(Run("field G32 N 3\nfield G37 C 7\nrow 1 | 4000000\n", "row 1 | C | | | X |\nrow 1 | E | | | Y |\n"),
            (TFound{"1 GU03 532"}));
  // A table without the kind (an older layout, as the kit's own, a text
  // only): the rows are reported all the same, once, on the first row
  // without a field, its value and the message's blank.
  for (const std::string layout : {"field G32 N 3\nfield GU1 C 30\nfield GU1D D\nfield GU2 C 40\nfield GU3 C 40\n",
                                   "field G32 N 3\nfield USLT C 250\n"}) {
    rowsLayout = layout;
    const std::string rows = layout.find("USLT") != std::string::npos ? "row 1 | X\nrow 1 | Y\n"
                                                                        : "row 1 | | | X |\nrow 1 | | | Y |\n";
    EXPECT_EQ(Run("field G32 N 3\nfield G37 C 7\nrow 1 | 4000000\n", rows), (TFound{"1 31 532"})) << layout;
    int rowFindings = 0;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      if (e.Code != 532) continue;
      ++rowFindings;
      EXPECT_EQ(e.FileName, "DBRUSLT.DBF");
      EXPECT_EQ(e.RecordNo, 1);
      EXPECT_EQ(e.FieldPath + e.FieldValue, "");
    }
    EXPECT_EQ(rowFindings, 1) << layout;
  }
  rowsLayout = kProcessingRows;
  // The findings on the item's processing rows as a whole (637, 662, 665)
  // stand on the processing table.
  info.Procedure = "51";
  info.PrevProcedure = "00";
  Run(goods, "row 1 | C | | | X |\nrow 1 | E | | | Y |\n");
  for (int i = 0; i < Findings(); ++i) {
    if (Finding(i).Code == 662) {
      EXPECT_EQ(Finding(i).FileName, "DBRUSLT.DBF") << "662 on the processing table";
    }
  }
  info.Procedure = "40";
  // Three hundred rows of one item.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "row 1 | B | | | X |\n";
  EXPECT_EQ(Run("field G32 N 3\nfield G37 C 7\nrow 1 | 4000000\n", many), (TFound{"1 GU03 532"}));
}

}  // namespace
