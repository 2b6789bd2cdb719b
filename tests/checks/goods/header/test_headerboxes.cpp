// The header boxes 1, 3, 4, 5 and 7 and the participant boxes 2, 8, 9 and 14
// over kit-built headers and references: each case a declaration of its own.
#include "checks/goods/header/headerboxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "checks/goods/frame/driver.h"
#include "core/run/progress.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TFound = std::vector<std::string>;
using TBox = std::function<void(TRuntime&, TGtdUnit&)>;

// The expected findings are written in UTF-8; the program's texts are
// Windows-1251.
TFound Win(const TFound& found) {
  TFound converted;
  for (const std::string& line : found) converted.push_back(Utf8ToWin1251(line));
  return converted;
}

class HeaderBoxesTest : public GoodsLoopFixture {
 protected:
  HeaderBoxesTest() {
    for (int code : {3, 4, 5, 12, 102, 103, 104, 113, 114, 116, 117, 177, 193, 396, 613, 621, 757})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.EdGtdTypes = "10,21,23,31,40,51,53,60,70,77,78,90,91,93,94,96,00,80";
    RefTable("Type.dbf", U8(u8"field CODE1 C 2\nfield CODE2 C 2\nfield NAME C 60\n"
                            u8"row ИМ | 40 | a\nrow ИМ | 51 | b\nrow ИМ | 53 | c\nrow ИМ | 10 | d\nrow ИМ | 60 | e\n"
                            u8"row ИМ | 21 | f\nrow ЭК | 10 | g\nrow ЭК | 31 | h\nrow ЭК | 40 | i\nrow ИМ | 45 | j\n"));
    RefTable("Vid_TD.dbf", U8(u8"field VID C 3\nfield NAME C 20\nrow ВДТ | a\nrow НВТ | b\nrow ПТД | c\nrow НТД | d\n"
                              u8"row ДВД | e\nrow ВТД | f\nrow ЗПК | g\nrow ППК | h\nrow ОКТ | i\nrow ПКТ | j\n"
                              u8"row ЗКТ | k\nrow ЗПЗ | l\nrow ПВД | m\n"));
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\n");
  }

  // A fresh declaration with the header (kit description, UTF-8), its boxes
  // run in order; the findings as "field code required [object text]".
  TFound Run(const std::string& headerText, std::initializer_list<TBox> boxes) {
    header = headerText;
    doc.Errors.ClearDocErrors();
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(kGtdBoxes);
    for (const TBox& box : boxes) {
      rt.CheckState.ObjectText.clear();
      box(rt, unit);
    }
    TFound found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      std::string line = e.FieldPath + " " + IntToStr(e.Code);
      if (!e.RequiredValue.empty()) line += " " + e.RequiredValue;
      if (!e.Message.empty()) line += " [" + e.Message + "]";
      found.push_back(line);
    }
    return found;
  }
  std::string LinkOf(int i) const { return Finding(i).Order ? Finding(i).Order->Code + " " + Finding(i).Order->Title : ""; }
};

// ---- box 1 ------------------------------------------------------------------------------

TEST_F(HeaderBoxesTest, Box1DirectionProcedureAndElectronicForm) {
  struct TCase {
    const char8_t* row;  // G011 | G0121 | G0131
    const char* features;
    const char* prev;
    TFound found;
    const char* procedureAfter;
  };
  const TCase cases[] = {
      {u8"ИМ | 40 | ЭД", "000", "00", {}, "40"},
      {u8"XX | 40 | ЭД", "000", "00", {U8(u8"G011 101 ИМ")}, "40"},
      {u8" | 40 | ЭД", "000", "00", {U8(u8"G011 1 ИМ")}, "40"},
      {u8"ИМ | 40 | ЭД", "010", "00", {"G0121 108 00"}, "40"},
      {u8"ИМ | 00 | ЭД", "010", "00", {}, "00"},
      {u8"ИМ | 45 | ЭД", "000", "00", {"G0131 613"}, "45"},
      {u8"ИМ | 44 | ЭД", "000", "00", {"G0121 102 40"}, "40"},
      {u8"ЭК | 44 | ЭД", "000", "00", {"G0121 102 10"}, "10"},
      {u8"ИМ | 60 | ЭД", "000", "53", {"G0121 103 40"}, "60"},
      {u8"ЭК | 10 | ЭД", "000", "53", {"G0121 103 31"}, "10"},
      {u8"ИМ | 51 | ЭД", "000", "53", {}, "51"},
      {u8"ИМ | 40 | ЭД", "000", "23", {"G0121 103 60"}, "40"},
      {u8"ЭК | 40 | ЭД", "000", "23", {"G0121 103 10"}, "40"},
      {u8"ИМ | 51 | ЭД", "000", "21", {"G0121 177 40"}, "51"},
      {u8"ИМ | 10 | ЭД", "000", "21", {}, "10"},
      {u8"ИМ | 60 | ЭД", "000", "21", {}, "60"},
      {u8"ЭК | 40 | ЭД", "000", "21", {}, "40"},
      {u8"ИМ |  | ЭД", "000", "00", {"G0121 1 40"}, "40"},
      {u8"ИМ |  | ЭД", "010", "00", {}, "40"},
      {u8"ИМ | 40 | XX", "000", "00", {U8(u8"G0131 101 ЭД")}, "40"},
      {u8"ИМ | 40 | ", "000", "00", {U8(u8"G0131 1 ЭД")}, "40"},
      {u8"ИМ | 45 | ", "000", "00", {}, "45"},
  };
  for (const TCase& c : cases) {
    const std::string row = U8(c.row);
    info.Direction = row.substr(0, 4) == U8(u8"ЭК") ? "ЭК"_w : "ИМ"_w;
    info.Procedure = Trim(SplitText(row, "|")[1]);
    if (info.Procedure.empty()) info.Procedure = "40";
    info.Features = c.features;
    info.PrevProcedure = c.prev;
    EXPECT_EQ(Run("field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow " + row + "\n", {CheckDeclarationBox1GTD}),
              Win(c.found))
        << row;
    EXPECT_EQ(info.Procedure, c.procedureAfter) << row;
  }
}

TEST_F(HeaderBoxesTest, Box1LinksAndTheResetSeenByLaterBoxes) {
  info.Features = "010";
  Run(U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow ИМ | 40 | ЭД\n"), {CheckDeclarationBox1GTD});
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(LinkOf(0), "16bn0124 Таможенный кодекс ЕАЭС (статья 281)"_w);

  info.Features = "000";
  info.PrevProcedure = "21";
  info.Procedure = "51";
  Run(U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow ИМ | 51 | ЭД\n"), {CheckDeclarationBox1GTD});
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(LinkOf(0), "16bn0124 Таможенный кодекс ЕАЭС (статья 184)"_w);

  // "ВДТ" under procedure 44 is reported by box 7; put right to 40 by box 1 it is not.
  const std::string withFeature =
      U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nfield G07 C 3\nrow ИМ | 44 | ЭД | ВДТ\n");
  info.PrevProcedure = "00";
  info.Procedure = "44";
  EXPECT_EQ(Run(withFeature, {CheckFeaturesBox7GTD}), TFound{"G07 104"});
  info.Procedure = "44";
  EXPECT_EQ(Run(withFeature, {CheckDeclarationBox1GTD, CheckFeaturesBox7GTD}), TFound{"G0121 102 40"});
}

TEST_F(HeaderBoxesTest, Box1WithoutTypeTableKeepsTheProcedure) {
  std::remove((rt.RefDir + "Type.dbf").c_str());
  info.Procedure = "44";
  EXPECT_EQ(Run(U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow ИМ | 44 | \n"), {CheckDeclarationBox1GTD}),
            TFound{});
  EXPECT_EQ(info.Procedure, "44");
}

TEST_F(HeaderBoxesTest, Box1UnderTheUnknownProcedureEvenWhenDeselected) {
  header = U8(u8"field G011 C 2\nfield G0121 C 2\nfield G0131 C 2\nrow XX | 40 | ЭД\n");
  Open();
  unit.Info = &info;
  unit.Doc = &doc;
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  kind.Regimes.front().Boxes = "2";  // the procedure "QV_" without box 1
  unit.SetChosenRegime(&kind.Regimes.front());
  unit.SetFillBoxes(kGtdBoxes);
  RunChecksGTD(rt, unit, GoodsDeclarationChecks());
  bool found = false;
  for (int i = 0; i < Findings(); ++i) found = found || (Finding(i).FieldPath == "G011" && Finding(i).Code == 101);
  EXPECT_TRUE(found);
}

// ---- boxes 3, 4, 5 ------------------------------------------------------------------------

TEST_F(HeaderBoxesTest, Box3FormsByGoodsCount) {
  struct TCase {
    int goods;
    bool list;
    const char* g032;
    TFound found;
  };
  const TCase cases[] = {
      {1, false, "1", {}}, {1, false, "2", {"G032 12 1"}}, {4, false, "2", {}}, {4, false, "3", {"G032 12 2"}},
      {5, false, "3", {}}, {5, false, "", {"G032 1 3"}},   {11, true, "1", {}}, {11, true, "2", {"G032 12 1"}},
  };
  for (const TCase& c : cases) {
    std::string goods = "field G32 N 3\n";
    for (int i = 1; i <= c.goods; ++i) goods += "row " + IntToStr(i) + "\n";
    SubTable("DBRTOVAR.DBF", goods);
    info.ListDeclaring = c.list;
    EXPECT_EQ(Run(std::string("field G032 C 3\nrow ") + c.g032 + "\n", {CheckFormsBox3GTD}), c.found)
        << c.goods << " " << c.g032;
  }
}

TEST_F(HeaderBoxesTest, Box4LoadingSpecifications) {
  struct TCase {
    bool exportDir;
    const char* procedure;
    bool list;
    const char* row;  // G040 | G04
    TFound found;
  };
  const TCase cases[] = {
      {false, "40", false, " | ", {}},
      {false, "40", true, " | ", {"G040 1", "G04 1"}},
      {false, "40", false, "2 | ", {"G04 1"}},
      {false, "40", false, "2 | 3", {}},
      {false, "40", false, "2.5 | -3", {"G040 98", "G04 116"}},
      {false, "40", false, "x | 1", {"G040 8"}},
      {true, "00", false, "2 | 3", {"G040 342", "G04 342"}},
      {true, "00", true, " | ", {}},
  };
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    info.ListDeclaring = c.list;
    EXPECT_EQ(Run(std::string("field G040 C 5\nfield G04 C 5\nrow ") + c.row + "\n", {CheckSpecificationsBox4GTD}),
              c.found)
        << c.row;
  }
}

TEST_F(HeaderBoxesTest, Box5GoodsCount) {
  struct TCase {
    int goods;
    bool list;
    bool components;
    bool exportDir;
    const char* g05;
    TFound found;
  };
  const TCase cases[] = {
      {2, false, false, false, "2", {}},
      {2, false, false, false, "3", {"G05 101 2"}},
      {2, false, false, false, "", {"G05 1"}},
      {2, false, false, false, "abc", {"G05 8"}},
      {2, false, false, false, "-3", {"G05 101 2"}},
      {2, false, false, false, "1e30", {"G05 101 2"}},
      {2, false, false, false, "2.5", {"G05 98"}},
      {11, true, false, false, "11", {}},
      {11, true, false, false, "10", {}},
      {11, true, false, false, "9", {"G05 101 10"}},
      {3, false, true, false, "1", {}},
      {3, false, true, false, "3", {U8(u8"G05 715 1 [поставке компонентов]")}},
      {3, false, true, true, "3", {U8(u8"G05 715 1 [поставке компонентов]")}},
  };
  for (const TCase& c : cases) {
    std::string goods = "field G32 N 3\n";
    for (int i = 1; i <= c.goods; ++i) goods += "row " + IntToStr(i) + "\n";
    SubTable("DBRTOVAR.DBF", goods);
    info.ListDeclaring = c.list;
    info.ComponentsDelivery = c.components;
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    EXPECT_EQ(Run(std::string("field G05 C 40\nrow ") + c.g05 + "\n", {CheckGoodsCountBox5GTD}), Win(c.found)) << c.g05;
    if (c.components && !c.found.empty())
      EXPECT_EQ(Finding(0).Order ? Finding(0).Order->Code : "", info.Direction == "ЭК"_w ? "11pr0206" : "10sr0257");
  }
}

// ---- box 7 -------------------------------------------------------------------------------

TEST_F(HeaderBoxesTest, Box7DeclarationFeatures) {
  struct TCase {
    bool exportDir;
    const char* procedure;
    const char8_t* feature;
    const char* transport;  // VIDTRANS of box 25, or none
    bool components;
    TFound found;
  };
  const TCase cases[] = {
      {false, "40", u8"", nullptr, false, {}},
      {false, "40", u8"XYZ", nullptr, false, {"G07 4"}},
      {false, "40", u8"ДВД", "71", false, {}},
      {false, "40", u8"ДВД", "72", false, {}},
      {false, "40", u8"ДВД", "30", false, {"G07 757"}},
      {false, "40", u8"ВТД", "30", false, {}},
      {true, "10", u8"ПТД", nullptr, false, {"G07 104"}},
      {true, "10", u8"НВТ", nullptr, false, {"G07 104"}},
      {false, "40", u8"НВТ", nullptr, false, {}},
      {false, "40", u8"ВДТ", nullptr, false, {}},
      {false, "60", u8"ВДТ", nullptr, false, {"G07 104"}},
      {true, "10", u8"ВДТ", nullptr, false, {"G07 104"}},
      {false, "40", u8"НТД", nullptr, false, {"G07 104"}},
      {true, "10", u8"НТД", nullptr, false, {}},
      {false, "40", u8"ЗПК", nullptr, true, {}},
      {false, "51", u8"ЗПК", nullptr, true, {"G07 104"}},
      {true, "31", u8"ОКТ", nullptr, true, {}},
      {true, "10", u8"ППК", nullptr, true, {"G07 104"}},
      {false, "40", u8"ЗКТ", nullptr, true, {"G07 104"}},
      {true, "10", u8"ЗПЗ", nullptr, true, {}},
      {false, "40", u8"НВТ", nullptr, true, {U8(u8"G07 621 ОКТ")}},
  };
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    info.ComponentsDelivery = c.components;
    if (c.transport)
      SubTable("DBRTRANS.DBF", std::string("field NGR C 2\nfield VIDTRANS C 2\nrow 25 | ") + c.transport + "\n");
    else
      subTables.erase("DBRTRANS.DBF");
    EXPECT_EQ(Run("field G07 C 3\nrow " + U8(c.feature) + "\n", {CheckFeaturesBox7GTD}), Win(c.found))
        << c.exportDir << " " << c.procedure << " " << U8(c.feature);
  }
}

TEST_F(HeaderBoxesTest, Box7WithoutItsReference) {
  std::remove((rt.RefDir + "Vid_TD.dbf").c_str());
  const TFound found = Run(U8(u8"field G07 C 3\nrow ДВД\n"), {CheckFeaturesBox7GTD});
  EXPECT_EQ(found, TFound{"G07 3"});
}

}  // namespace
