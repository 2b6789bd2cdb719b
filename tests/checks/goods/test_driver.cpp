#include "checks/goods/frame/driver.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FERIAN_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FERIAN_TEST_ASAN 1
#endif
#ifdef FERIAN_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "checks/goods/frame/checklist.h"
#include "core/files/inifile.h"
#include "core/refs/refdb.h"
#include "core/run/progress.h"
#include "core/zorvel/errcatalog.h"
#include "tests/checks/goods/goods_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// The boxes of the kind and the declaration number's row.
const std::string kAllRows = std::string(kGtdBoxes) + ",NGTD";

// Every row of the order with a body that records its name.
class DriverTest : public GoodsFixture {
 protected:
  DriverTest() {
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nfield G33 C 10\nrow 1 | 1111111111\nrow 2 | 2222222222\n");
    SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 1 | 03011\nrow 2 | 03011\nrow 2 | 01191\n");
    for (const char* name : {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",    "11", "14",
                             "15", "16", "17", "18", "19", "20", "21", "22", "23",   "24", "25",
                             "26", "30", "48", "NGTD", "29", "SHIPFEE", "UN2023", "12", "B", "54"})
      checks.AddBox(name, [this, name](TRuntime&, TGtdUnit&) { Record(name); });
    for (const char* box : {"36", "34", "44", "47"})
      checks.AddGoodsPass(box, [this, box](TRuntime&, TGtdUnit&, int goodsNo) {
        Record(std::string(box) + ":" + IntToStr(goodsNo));
      });
    checks.GoodsLoop = [this](TRuntime&, TGtdUnit&, const TRoisMarks* list) {
      Record(list ? "loop+register" : "loop");
    };
    checks.LoadRegister = [](TRuntime&) { return std::make_unique<TRoisMarks>(); };
  }
  void Record(std::string name) {
    ran.push_back(std::move(name));
    if (ran.back() == stopAfter) rt.CheckAborted = true;
  }
  void Run(std::string_view fillBoxes = kAllRows) {
    Open();
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    if (kind.Regimes.front().Boxes == kind.AllBoxes()) kind.Regimes.front().Boxes = kAllRows;
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(std::string(fillBoxes));
    RunChecksGTD(rt, unit, checks);
  }
  void LoadCriteria(const std::string& lines) {
    const std::string path = dir.Write("UsrErrInf.Chk", "[UserErr.GTD]\r\n" + lines);
    rt.UserErrFile = path;
    ReadUserErrors(rt, {"GTD"}, std::make_unique<TIniFile>(path));
  }

  TGtdCheckList checks;
  std::vector<std::string> ran;
  std::string stopAfter;
};

const std::vector<std::string> kFullOrder = {
    "1",  "2",    "3",  "4",       "5",      "6",    "7",    "8",    "9",    "11",   "14",   "15",   "16",
    "17", "18",   "19", "20",      "21",     "22",   "23",   "24",   "25",   "26",   "30",   "48",   "loop+register",
    "NGTD", "29", "SHIPFEE", "UN2023", "36:1", "36:2", "34:1", "34:2", "44:1", "44:2", "47:1", "47:2", "12",
    "B",  "54"};

}  // namespace

TEST_F(DriverTest, RunsEveryRowInItsOrder) {
  Run();
  EXPECT_EQ(ran, kFullOrder);
  // One step per box row (32 of them) and per goods item in each of the four passes.
  EXPECT_EQ(rt.CheckProgressForm->Progress(), 32 - 3 + 4 * 2);
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
}

TEST_F(DriverTest, BoxesTheProcedureLeavesOutAreNotRun) {
  Run("1,2,3,36");
  EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3", "7", "loop+register", "SHIPFEE", "UN2023", "36:1",
                                           "36:2"}));
  // Box 44's rows are reported by its gate: the procedure does not fill it.
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 27);
  EXPECT_EQ(Finding(0).BoxLabel, "44");
}

TEST_F(DriverTest, BoxOneUnderTheUnknownProcedureEvenWhenDeselected) {
  kind.Regimes.front().Boxes = "2";
  Run();
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.front(), "1");
  AddRegime("A", "QV_A", "");
  kind.Regimes.back().Boxes = "2";
  ran.clear();
  Open();
  unit.SetChosenRegime(&kind.Regimes.back());
  unit.SetFillBoxes(kAllRows);
  RunChecksGTD(rt, unit, checks);
  EXPECT_EQ(ran.front(), "2");
}

TEST_F(DriverTest, StopAfterBox14EndsTheRunQuietly) {
  LoadCriteria("DBR.G071#0=header|1|-1|DBR.G071 = 10000000\r\n");
  stopAfter = "14";
  Run();
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.back(), "14");
  EXPECT_EQ(Findings(), 0);  // the header's criteria did not run
}

TEST_F(DriverTest, StopDuringAPassEndsIt) {
  stopAfter = "44:1";
  Run();
  EXPECT_EQ(ran.back(), "44:1");
}

TEST_F(DriverTest, AbortOrFailureInsideTheGoodsLoopReleasesTheRunsObjects) {
  SubTable("DBRDINFO.DBF", "field G32 N 3\nfield TEXT1 C 40\nrow 1 | CODE-1\n");
  struct Case {
    bool fails;
    const char* last;  // the last row run
  } cases[] = {
      {false, "NGTD"},          // a stop: the loop has no poll of its own; the next row's step ends the run
      {true, "loop+register"},  // an exception leaves the driver at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fails);
    ran.clear();
    // Codes left from an earlier declaration are gone when the loop starts.
    unit.IdentCodeRegister.Add("CODE-0", false, 1);
    unit.TimberLabelRegister.insert("LABEL-0");
    bool emptyAtStart = false;
    checks.GoodsLoop = [&](TRuntime&, TGtdUnit& u, const TRoisMarks* list) {
      ran.push_back(list ? "loop+register" : "loop");
      emptyAtStart = u.IdentCodeRegister.Codes.empty() && u.TimberLabelRegister.empty();
      u.IdentCodeRegister.Add("CODE-1", true, 1);
      u.TimberLabelRegister.insert("LABEL-1");
      if (c.fails) throw std::runtime_error("goods item unreadable");
      rt.CheckAborted = true;
    };
    if (c.fails) {
      EXPECT_THROW(Run(), std::runtime_error);
    } else {
      Run();
    }
    EXPECT_EQ(ran.back(), c.last);
    // The registers started empty and are released now; the register list
    // too (the sanitizer build's leak check would name it).
    EXPECT_TRUE(emptyAtStart);
    EXPECT_TRUE(unit.IdentCodeRegister.Codes.empty());
    EXPECT_TRUE(unit.IdentCodeRegister.PerGoods.empty());
    EXPECT_TRUE(unit.TimberLabelRegister.empty());
    rt.CheckAborted = false;
  }
}

TEST_F(DriverTest, RegisterListOnlyWithCheckROIS) {
  rt.settings.CheckROIS = false;
  Run();
  EXPECT_EQ(ran[25], "loop");
}

TEST_F(DriverTest, RegisterListIsGoneBeforeTheBox47Pass) {
#ifndef FERIAN_TEST_ASAN
  GTEST_SKIP() << "needs the address sanitizer to see freed memory";
#else
  // Box 44 checked or not: its pass releases the list all the same.
  const std::string without44 = "1,2,3,29,34,36,47,NGTD";
  struct Case {
    const char* name;
    std::string fillBoxes;
  } cases[] = {{"every box", kAllRows}, {"box 44 deselected", without44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRoisMarks* list = nullptr;
    const TRoisMarkInfo* entries = nullptr;
    std::map<std::string, bool> released;  // per pass:item, whether the list was freed then
    checks.LoadRegister = [](TRuntime&) {
      auto marks = std::make_unique<TRoisMarks>();
      marks->Entries.resize(3);
      return marks;
    };
    checks.GoodsLoop = [&](TRuntime&, TGtdUnit&, const TRoisMarks* l) {
      list = l;
      entries = l ? l->Entries.data() : nullptr;
    };
    for (const char* box : {"36", "34", "44", "47"})
      checks.AddGoodsPass(box, [&, box](TRuntime&, TGtdUnit&, int goodsNo) {
        released[std::string(box) + ":" + IntToStr(goodsNo)] =
            __asan_address_is_poisoned(list) && __asan_address_is_poisoned(entries);
      });
    Run(c.fillBoxes);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(entries, nullptr);
    std::map<std::string, bool> expected = {{"36:1", false}, {"36:2", false}, {"34:1", false},
                                            {"34:2", false}, {"47:1", true},  {"47:2", true}};
    if (c.fillBoxes == kAllRows) {
      expected["44:1"] = false;
      expected["44:2"] = false;
    }
    EXPECT_EQ(released, expected);
  }
#endif
}

TEST_F(DriverTest, HeaderCriteriaRunLast) {
  LoadCriteria("DBR.G071#0=header|1|-1|DBR.G071 = 10000000\r\n");
  Run();
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 65535);
  EXPECT_EQ(Finding(0).FileName, "DBR.DBF");
}

TEST_F(DriverTest, UserCriteriaOnlyWithSwitchU) {
  LoadCriteria("DBR.G071#0=header|1|-1|DBR.G071 = 10000000\r\n"
               "DBRTOVAR.G33#0=goods|1|-1|DBRTOVAR.G33 = 2222222222\r\n"
               "DBRTECHD.G441#0=docs|1|-1|DBRTECHD.G441 = 03011\r\n");
  rt.ParamString = "/U";
  Run("");  // no box is filled: the gate would report every filled one
  EXPECT_TRUE(ran.empty());
  ASSERT_EQ(Findings(), 4);
  EXPECT_EQ(Finding(0).Message, "header");
  EXPECT_EQ(Finding(1).Message, "docs");
  EXPECT_EQ(Finding(1).GoodsNo, 1);
  EXPECT_EQ(Finding(2).Message, "goods");
  EXPECT_EQ(Finding(3).Message, "docs");
  EXPECT_EQ(Finding(3).GoodsNo, 2);
  // One step for the header and one per row of the counted tables.
  EXPECT_EQ(rt.CheckProgressForm->GaugeMax(), 1 + 2 + 3);
  EXPECT_EQ(rt.CheckProgressForm->Progress(), 1 + 2 + 3);
}

TEST_F(DriverTest, SwitchED2ChecksNothing) {
  rt.ParamString = "/ED2";
  Run("");
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Findings(), 0);
  EXPECT_NE(Log().find("Устанавливаем осн. пар-ры ДТ"_w), std::string::npos);
}

TEST_F(DriverTest, UserWalkOfSubTables) {
  // Sorted rows with a group index; a table without G32; a table out of the walk.
  SubTable("DBRPK.DBF", "field G32 N 3\nfield PKSIGN C 1\nrow 1 | 1\nrow 2 | 2\nrow 2 | 3\nrow 3 | 4\n");
  SubTable("DBRSUMPP.DBF", "field NUM C 5\nrow A\nrow B\n");
  SubTable("DBRDOP48.DBF", "field G32 N 3\nrow 1\n");
  LoadCriteria("DBRPK.PKSIGN#0=pk|1|-1|DBRPK.PKSIGN <> 0\r\n"
               "DBRSUMPP.NUM#0=sum|1|-1|DBRSUMPP.NUM <> 0\r\n"
               "DBRDOP48.G32#0=dop|1|-1|DBRDOP48.G32 <> 0\r\n");
  rt.ParamString = "/U";
  Run("");
  std::vector<std::string> found;
  for (int i = 0; i < Findings(); ++i) found.push_back(Finding(i).Message + IntToStr(Finding(i).RecordNo));
  // Item 3 has no goods record: its package row is never walked.
  EXPECT_EQ(found, (std::vector<std::string>{"sum1", "sum2", "pk1", "pk2", "pk3"}));
}
