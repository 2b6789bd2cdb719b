/*
 * Tests the gate that decides, before a box of the declaration is checked, whether the chosen
 * procedure lets it be checked, and that reports boxes filled although the procedure leaves them
 * out. The fixture's constructor prepares one header row, Use() opens the tables and sets the
 * procedure and fill list, and each test then calls the gate and reads the findings or the log.
 * The same unit, document and check state serve a whole test, so a test with several cases has to
 * clear its findings between them.
 */
#include "checks/goods/frame/gate.h"

#include <gtest/gtest.h>

#include "core/startup/settings.h"
#include "tests/checks/goods/goods_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

class GateTest : public GoodsFixture {
 protected:
  // The tests rely on this row: box 2 is blank in its three fields, G12 holds a zero, and box 14
  // has text in both G14 and G141, so it yields two findings.
  GateTest() {
    header = U8(u8"field G071 C 8\nfield G072 D\nfield G021 C 12\nfield G022 C 20\nfield G02SM14 C 1\n"
                u8"field G12 N 12 2\nfield G14 C 10\nfield G141 C 10\n"
                u8"row 10000000 | 20.01.2026 |  |  |  | 0 | ООО | 7701\n");
  }
  // kind must hold at least one procedure, since front() of an empty list is undefined. A test
  // that changes Boxes afterwards calls SetChosenRegime again.
  void Use(std::string_view fillBoxes) {
    Open();
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(std::string(fillBoxes));
  }
  void SetHeader(const char* field, const char* value) { doc.Tables->MainTable()->SetFieldText(field, value); }
};

}  // namespace

TEST_F(GateTest, BoxSevenIsAlwaysFillableButMustBeSelected) {
  Use("");
  EXPECT_TRUE(BeginBoxGTD(rt, unit, "7"));
  kind.Regimes.front().Boxes = "1,2";
  unit.SetChosenRegime(&kind.Regimes.front());
  EXPECT_FALSE(BeginBoxGTD(rt, unit, "7"));
  EXPECT_EQ(Findings(), 0);
}

TEST_F(GateTest, EmptyFillListReportsEveryFilledBox) {
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 1 | 02011\n");
  Use("");
  EXPECT_FALSE(BeginBoxGTD(rt, unit, "14"));
  EXPECT_FALSE(BeginBoxGTD(rt, unit, "2"));  // nothing in box 2: no finding
  EXPECT_FALSE(BeginBoxGTD(rt, unit, "44"));
  // Two findings come from box 14 and one from box 44; the refusal of box 2 adds none.
  ASSERT_EQ(Findings(), 3);
  // Box 14: both fields with data, each with the object text of the gate.
  EXPECT_EQ(Finding(0).Code, 14);
  EXPECT_EQ(Finding(0).FieldPath, "G14");
  EXPECT_EQ(Finding(0).Message, std::string("Графа G14 не заполняется в данном таможенном режиме"_w));
  EXPECT_EQ(Finding(1).FieldPath, "G141");
  EXPECT_EQ(Finding(1).Message, std::string("Графа G141 не заполняется в данном таможенном режиме"_w));
  EXPECT_EQ(Finding(2).Code, 27);
  EXPECT_EQ(Finding(2).BoxLabel, "44");  // on the box: the header table has no field "44"
  // The object text belongs to a single finding; left set, it would show up in later ones.
  EXPECT_TRUE(rt.CheckState.ObjectText.empty());
}

// Box 14 holds data and is missing from the fill list too, so without the selection being decisive
// it would give two findings.
TEST_F(GateTest, UnselectedBoxIsNeitherCheckedNorReported) {
  Use("1,2");
  kind.Regimes.front().Boxes = "1,2";
  unit.SetChosenRegime(&kind.Regimes.front());
  EXPECT_FALSE(BeginBoxGTD(rt, unit, "14"));
  EXPECT_EQ(Findings(), 0);
}

// "2*" admits 25, and "B" admits "b" because letter case does not matter.
TEST_F(GateTest, SelectionAndFillListMatchMasks) {
  Use("1,2*,B");
  EXPECT_TRUE(BeginBoxGTD(rt, unit, "25"));
  EXPECT_TRUE(BeginBoxGTD(rt, unit, "b"));
  EXPECT_FALSE(BeginBoxGTD(rt, unit, "3"));
}

// The list entry "2" has no star, so it covers neither 29 nor 21. Record 2 is the first row of box
// 29; the second such row, record 3, adds no finding.
TEST_F(GateTest, TransportBoxReportedOnceOnTheTransportTable) {
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield G32 N 3\nrow 18 | 0\nrow 29 | 0\nrow 29 | 0\n");
  Use("1,2");
  TDBFFile* headerTable = rt.CheckState.CurrentTable;
  EXPECT_FALSE(BeginBoxGTD(rt, unit, "29"));
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 27);
  EXPECT_EQ(Finding(0).FieldPath, "NGR");
  EXPECT_EQ(Finding(0).FileName, "DBRTRANS.DBF");
  EXPECT_EQ(Finding(0).RecordNo, 2);
  EXPECT_EQ(rt.CheckState.CurrentTable, headerTable);  // restored after the finding
  EXPECT_FALSE(BeginBoxGTD(rt, unit, "21"));            // no row of box 21
  EXPECT_EQ(Findings(), 1);
}

// G021 and G022 stay blank, so the flag alone decides whether box 2 is empty: "0" is text but
// still counts as empty.
TEST_F(GateTest, Box14FlagCountsOnlyWhenOne) {
  struct Case {
    const char* flag;
    bool filled;
  };
  for (const Case& c : {Case{"", false}, Case{"0", false}, Case{"1", true}}) {
    SCOPED_TRACE(c.flag);
    Use("1");
    SetHeader("G02SM14", c.flag);
    EXPECT_EQ(IsBoxEmptyGTD(rt, unit, "2", 0), !c.filled);
    BeginBoxGTD(rt, unit, "2");
    EXPECT_EQ(Findings(), c.filled ? 1 : 0);
    if (c.filled) {
      EXPECT_EQ(Finding(0).FieldPath, "G02SM14");
    }
    // Without this, findings of one case would be counted in the next.
    doc.Errors.ClearDocErrors();
  }
}

TEST_F(GateTest, EmptinessOfBoxes) {
  SubTable("DBRTRANS.DBF", "field NGR C 2\nrow 18\n");
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 2 | 02011\n");
  SubTable("DBRPLATV.DBF", "field G32 N 3\n");
  Use("");
  struct Case {
    const char* label;
    int goodsNo;
    bool empty;
  } cases[] = {
      {"B", 0, true},   {"18", 0, false}, {"21", 0, true},  {"44", 2, false}, {"44", 1, true},
      {"44", 0, true},  // rows present: the rows of goods "0" are sought
      {"40", 0, true},  // no table at all
      {"12", 0, true},  // zero in a numeric field
      {"14", 0, false}, {"22", 0, true},  // no field with the prefix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IsBoxEmptyGTD(rt, unit, c.label, c.goodsNo), c.empty);
  }
}

// The answer depends on both arguments: 40 is neutral after procedure 10 but not after 40. Codes
// of one or three characters are neutral as well.
TEST_F(GateTest, NeutralPreviousProcedure) {
  struct Case {
    const char* procedure;
    const char* code;
    bool neutral;
  } cases[] = {{"40", "", true},   {"40", "00", true},  {"40", "80", true}, {"40", "1", true},
               {"40", "123", true}, {"10", "40", true}, {"40", "10", true}, {"40", "40", false},
               {"40", "31", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.procedure) + "/" + c.code);
    EXPECT_EQ(IsNeutralPrevProcedure(c.procedure, c.code), c.neutral);
  }
}

TEST_F(GateTest, TransportDocumentsCountedByCodeNumberAndDate) {
  SubTable("DBRTECHD.DBF",
           "field G32 N 3\nfield G441 C 5\nfield G442 C 20\nfield G443 D\n"
           "row 1 | 02011 | cmr1 | 01.01.2026\nrow 2 | 02011 | CMR1 | 02.01.2026\n"
           "row 1 | 02015 | AWB | 01.01.2026\nrow 2 | 02015 | AWB | 02.01.2026\n"
           "row 1 | 03011 | K-1 | 01.01.2026\n");
  Use("");
  // A plain count of the rows would give 5.
  EXPECT_EQ(CountTransportDocsGTD(rt, unit), 3);
}

TEST_F(GateTest, NoTransportDocumentsCountZero) {
  Use("");
  EXPECT_EQ(CountTransportDocsGTD(rt, unit), 0);
}

// A box that passes logs a start line and an Ok line, while box 3, outside the fill list, logs
// only Ok. The last argument, false, keeps box 7 out of the log.
TEST_F(GateTest, BoxLogLines) {
  Use("1");
  MarkLog();
  BeginBoxGTD(rt, unit, "1");
  BeginBoxGTD(rt, unit, "3");
  BeginBoxGTD(rt, unit, "7", false);
  const std::string now = LogNowText(rt);
  const std::string expected = now + " Графа 1 Начали проверять...\r\n"_w + now + " Графа 1 Ok\r\n"_w + now +
                               " Графа 3 Ok\r\n"_w;
  EXPECT_EQ(NewLog(), expected);
}
