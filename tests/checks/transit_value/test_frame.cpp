#include "checks/transit_value/frame/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "checks/transit_value/frame/boxgate.h"
#include "core/files/fileio.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "tests/checks/transit_value/frame_fixture.h"

using namespace ferian;
using ferian::testing::FrameFixture;
using ferian::testing::kFrameKinds;

namespace {

const std::string kBlanks(15, ' ');

class FrameTest : public FrameFixture {
 protected:
  TFrameUnit& Prepare(const ferian::testing::TFrameKindFixture& kindFixture) {
    if (kind.Code.empty()) SetKind(kindFixture);
    Open();
    unit = std::make_unique<TFrameUnit>(kindFixture.Kind);
    MarkLog();
    PrepareFrameUnit(rt, doc, *unit);
    return *unit;
  }
  const ferian::testing::TFrameKindFixture& Kind(TFrameKind frameKind) {
    return kFrameKinds[static_cast<std::size_t>(frameKind)];
  }
  std::vector<std::pair<std::string, int>> Visited() const {
    std::vector<std::pair<std::string, int>> visited;
    for (int i = 0; i < Findings(); ++i) visited.emplace_back(Finding(i).FileName, Finding(i).RecordNo);
    return visited;
  }
  std::unique_ptr<TFrameUnit> unit;
};

}  // namespace

// Every kind with only "Default": its own heading, the procedure's name, key
// and selection, nothing evaluated; without Document.ini every box is filled.
TEST_F(FrameTest, ChoiceOfTheOnlyProcedureAndAllBoxesWithoutDocumentIni) {
  const char* headings[] = {"Выбор режима ТД"_w, "Выбор режима ДТС"_w, "Выбор режима Описи"_w, "Выбор режима КТС"_w};
  for (const auto& kindFixture : kFrameKinds) {
    SCOPED_TRACE(kindFixture.Code);
    kind.Code.clear();
    TFrameUnit& frame = Prepare(kindFixture);
    const std::string all = kind.AllBoxes();
    EXPECT_EQ(frame.ChosenRegime, &kind.Regimes.front());
    EXPECT_EQ(frame.FillBoxes, all);
    const std::string expected = "\r\n" + std::string(headings[static_cast<int>(kindFixture.Kind)]) +
                                 "\r\nВыбран режим : Default\r\n"_w + kBlanks + "QV_\r\n" + kBlanks + all + "\r\n";
    EXPECT_EQ(NewLog().substr(0, expected.size()), expected);
  }
}

// A kind whose only box has a one-character id: its all-boxes text is that
// id, so without Document.ini the box is filled and its gate opens.
TEST_F(FrameTest, KindOfOneOneCharacterBox) {
  for (const auto& kindFixture : kFrameKinds) {
    SCOPED_TRACE(kindFixture.Code);
    SetKind({kindFixture.Kind, kindFixture.Code, kindFixture.HeaderFile, "7"});
    TFrameUnit& frame = Prepare(kindFixture);
    EXPECT_EQ(frame.FillBoxes, "7");
    EXPECT_TRUE(BeginBoxFrame(rt, frame, "7", false));
    EXPECT_EQ(Findings(), 0);
  }
}

// The last procedure whose condition holds; the first when none does.
TEST_F(FrameTest, ChoiceTakesTheLastProcedureThatHolds) {
  SetKind(Kind(TFrameKind::TD));
  kind.Regimes.clear();
  AddRegime("A", "QV_A", "");
  AddRegime("B", "QV_B", "");
  AddRegime("C", "QV_C", "NOSUCH_1=XX");
  EXPECT_EQ(Prepare(Kind(TFrameKind::TD)).ChosenRegime->Name, "B");

  kind.Regimes.clear();
  AddRegime("A", "QV_A", "NOSUCH_1=XX");
  AddRegime("B", "QV_B", "NOSUCH_1=YY");
  EXPECT_EQ(Prepare(Kind(TFrameKind::TD)).ChosenRegime->Name, "A");
}

// The fill list of each kind from Document.ini and its correction by Zrv.ini.
TEST_F(FrameTest, FillListsOfTheKinds) {
  struct Case {
    TFrameKind kind;
    const char* documentIni;
    const char* zrvIni;  // none: no Zrv.ini
    const char* fillBoxes;
  } cases[] = {
      {TFrameKind::TD, "[TD1]\r\nQV=1,2,3\r\n", nullptr, "1,2,3"},
      {TFrameKind::TD, "[TD1]\r\nQV_=!18 21\r\n", nullptr, "1,2,5,7,40,44"},
      {TFrameKind::TD, "[TD1]\r\nQV_=!\r\n", nullptr, "1,2,5,7,18,21,40,44"},
      {TFrameKind::TD, "[TD1]\r\nQV_=1,2\r\n", "[TD1]\r\nQV_=!44\r\n", "1,2,5,7,18,21,40"},
      {TFrameKind::TD, "[TD1]\r\nQV_=1,2\r\n", "[TD1]\r\nQV=5\r\n", "1,2"},
      {TFrameKind::Dts, "[DS1]\r\nQV_=1\r\nQV=1\r\n", "[DS1]\r\nQV_=2A\r\n", "1,2A,9,10,10A,10B,NGTD"},
      {TFrameKind::OPN, "[OPN]\r\nQV=1\r\n", nullptr, "1"},
      {TFrameKind::OPN, "[OPN]\r\nQV_=1\r\n", nullptr, "1,2,NGTD"},
      {TFrameKind::KUTS, "[KUT]\r\nQV=!2\r\n", "[KUT]\r\nQV=2\r\n", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Kind(c.kind).Code) + " " + c.documentIni + (c.zrvIni ? c.zrvIni : ""));
    kind.Code.clear();
    DocumentIni(c.documentIni);
    rt.ZrvIniPath.clear();
    rt.settings.UseZrvGraf = true;
    if (c.zrvIni) ZrvIni(c.zrvIni);
    EXPECT_EQ(Prepare(Kind(c.kind)).FillBoxes, c.fillBoxes);
  }
}

// The log of the transit reading, line for line.
TEST_F(FrameTest, FillListLogOfTheTransitDeclaration) {
  DocumentIni("[TD1]\r\nQV_=!18 21\r\n");
  ZrvIni("[TD1]\r\nQV_=!44\r\n");
  rt.settings.UseZrvGraf = true;
  Prepare(Kind(TFrameKind::TD));
  const std::string now = LogNowText(rt);
  const std::string expected = "\r\nВыбор граф из Document.ini\r\nСтарт "_w + now +
                               "\r\nПолучаем заполняемые графы по режиму: QV_\r\n   Графы: !18 21\r\n"_w +
                               "   Указано не заполнять графы, изменяем\r\n"_w +
                               "Итого, заполняемые графы: 1,2,5,7,40,44\r\nСтоп "_w + now +
                               "\r\n\r\nКорректируем заполняемые графы по Zrv.ini\r\n"_w +
                               "   Указано не заполнять графы, изменяем\r\n"_w +
                               "Итого заполнямые графы : 1,2,5,7,18,21,40\r\n\r\n"_w;
  const std::string log = NewLog();
  ASSERT_NE(log.find("\r\nВыбор граф"_w), std::string::npos);
  EXPECT_EQ(log.substr(log.find("\r\nВыбор граф"_w)), expected);
}

// The gate: "7" always fillable in the transit declaration; a box outside
// the selection passes silently; the box lines of the log.
TEST_F(FrameTest, GateOfTheTransitDeclaration) {
  DocumentIni("[TD1]\r\nQV=1\r\n");
  SetKind(Kind(TFrameKind::TD));
  kind.Regimes.front().Boxes = "1,7";
  TFrameUnit& frame = Prepare(Kind(TFrameKind::TD));
  MarkLog();
  EXPECT_TRUE(BeginBoxTD(rt, frame, "1", true));
  EXPECT_TRUE(BeginBoxTD(rt, frame, "7", true));
  EXPECT_FALSE(BeginBoxTD(rt, frame, "5", true));
  const std::string now = LogNowText(rt);
  EXPECT_EQ(NewLog(), now + " Графа 1 Начали проверять...\r\n"_w + now + " Графа 1 Ok\r\n"_w + now +
                          " Графа 7 Начали проверять...\r\n"_w + now + " Графа 7 Ok\r\n"_w);
  EXPECT_EQ(Findings(), 0);
  EXPECT_EQ(rt.CheckState.BoxLabel, "5");
}

// A header box that the procedure does not fill: one finding per filled
// field of its prefix, with the kind's text unless the caller set one.
TEST_F(FrameTest, FilledHeaderBoxOfTheTransitDeclaration) {
  struct Case {
    const char* header;
    const char* objectText;
    std::vector<std::string> fields;
    const char* message;
  } cases[] = {
      {"field G05 N 3\nfield G12 C 5\nrow 4 | x\n", "", {"G05"}, "Графа G05 не заполняется в данном виде перемещения"_w},
      {"field G05 N 3\nfield G051 C 5\nrow 4 | x\n", "", {"G05", "G051"}, nullptr},
      {"field G05 N 3\nfield G051 C 5\nrow 0 | \n", "", {}, nullptr},
      {"field G05 N 3\nrow 4\n", "своем"_w, {"G05"}, "Графа G05 не заполняется в своем"_w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    doc.Errors.ClearDocErrors();
    kind.Code.clear();
    header = c.header;
    DocumentIni("[TD1]\r\nQV=1\r\n");
    TFrameUnit& frame = Prepare(Kind(TFrameKind::TD));
    if (*c.objectText) {
      rt.CheckState.ObjectText = c.objectText;
      ReportFilledBoxTD(rt, frame, "5", 14, nullptr, {});
    } else {
      EXPECT_FALSE(BeginBoxTD(rt, frame, "5", true));
    }
    ASSERT_EQ(Findings(), static_cast<int>(c.fields.size()));
    for (int i = 0; i < Findings(); ++i) {
      EXPECT_EQ(Finding(i).FieldPath, c.fields[static_cast<std::size_t>(i)]);
      EXPECT_EQ(Finding(i).Code, 14);
    }
    if (c.message) {
      EXPECT_EQ(Finding(0).Message, c.message);
    }
  }
}

// Box 18 outside the fill list points at its transport row with code 27;
// boxes 40 and 44 at their tables; 47 and B record nothing.
TEST_F(FrameTest, FilledSubTableBoxesOfTheTransitDeclaration) {
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield G32 N 3\nrow 21 | 0\nrow 18 | 0\n");
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 1 | 02011\n");
  DocumentIni("[TD1]\r\nQV=1\r\n");
  TFrameUnit& frame = Prepare(Kind(TFrameKind::TD));
  for (const char* box : {"18", "40", "44", "47", "B"}) ReportFilledBoxTD(rt, frame, box, 14, nullptr, {});
  ASSERT_EQ(Findings(), 2);
  EXPECT_EQ(Finding(0).FileName, "DBRTRANS.DBF");
  EXPECT_EQ(Finding(0).FieldPath, "NGR");
  EXPECT_EQ(Finding(0).RecordNo, 2);
  EXPECT_EQ(Finding(0).Code, 27);
  EXPECT_EQ(Finding(1).FileName, "DBR.DBF");
  EXPECT_EQ(Finding(1).Code, 27);
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
}

// The value declaration's header boxes by prefix and valuation method.
TEST_F(FrameTest, FilledBoxesOfTheValueDeclarationByMethod) {
  struct Case {
    int method;
    const char* box;
    std::vector<std::string> fields;
  } cases[] = {
      {2, "10", {"D10", "TAMST_KURS"}},
      {1, "10", {"D10"}},
      {1, "10B", {"TAMST_KURS"}},
      {1, "2A", {"D02A", "D02_X"}},
      {2, "9", {"KOLDOPL"}},
      {1, "10A", {"KOLDOPL"}},
      {6, "13", {"TAMST_R"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " method " + IntToStr(c.method));
    doc.Errors.ClearDocErrors();
    kind.Code.clear();
    header = "field D10 C 3\nfield TAMST_KURS N 10 4\nfield D02A C 3\nfield D02_X C 3\nfield KOLDOPL N 3\n"
             "field TAMST_R N 12 2\nrow a | 75.5 | b | c | 2 | 100\n";
    TFrameUnit& frame = Prepare(Kind(TFrameKind::Dts));
    rt.CheckState.MethodNo = static_cast<std::uint8_t>(c.method);
    ReportFilledBoxDts(rt, frame, c.box, 14, nullptr, {});
    ASSERT_EQ(Findings(), static_cast<int>(c.fields.size()));
    for (int i = 0; i < Findings(); ++i) EXPECT_EQ(Finding(i).FieldPath, c.fields[static_cast<std::size_t>(i)]);
    EXPECT_NE(Finding(0).Message.find("методе "_w + IntToStr(c.method)), std::string::npos);
  }
  rt.CheckState.MethodNo = 0;
  EXPECT_EQ(MethodTextDts(rt), "");
  rt.CheckState.MethodNo = 4;
  rt.CheckState.MethodSubNo = 2;
  EXPECT_EQ(MethodTextDts(rt), "методе 4(2)"_w);
}

// The inventory and the vehicle cards skip a box the procedure does not
// fill without a finding; the inventory's gate always logs the start line
// and leaves ObjectText as it was.
TEST_F(FrameTest, GatesOfTheInventoryAndTheVehicleCards) {
  for (TFrameKind frameKind : {TFrameKind::OPN, TFrameKind::KUTS}) {
    SCOPED_TRACE(Kind(frameKind).Code);
    kind.Code.clear();
    header = "field G01 C 3\nfield G02 C 3\nrow a | b\n";
    DocumentIni("[OPN]\r\nQV=1\r\n[KUT]\r\nQV=1\r\n");
    TFrameUnit& frame = Prepare(Kind(frameKind));
    rt.CheckState.ObjectText = "x";
    EXPECT_FALSE(BeginBoxFrame(rt, frame, "2", false));
    EXPECT_EQ(Findings(), 0);
    MarkLog();
    EXPECT_TRUE(BeginBoxFrame(rt, frame, "NGTD", false));
    const bool inventory = frameKind == TFrameKind::OPN;
    EXPECT_EQ(NewLog().find("Начали проверять"_w) != std::string::npos, inventory);
    EXPECT_EQ(rt.CheckState.ObjectText, inventory ? "x" : "");
  }
}

// The gate's answers follow the procedure's selection and the fill list
// through every change of either, for many names asked in turn (more than
// the gate keeps at hand, long ones, ones alike in their first bytes), each
// as the lists themselves answer; the vehicle card's "NGTD" passes by the
// always-fillable boxes alone.
TEST_F(FrameTest, GateAnswersFollowTheListsThroughTheirChanges) {
  std::vector<std::string> names = {"NGTD", "HOMEP", "NTOV", "D", "DD", "12345678", "123456789", "LONGBOXNAME12",
                                    "LONGBOXNAME13", "7C", "7c", "НОМЕР"_w};
  for (int i = 1; i <= 300; ++i) names.push_back(IntToStr(i));
  struct Case {
    const char* selection;
    const char* fill;
  } cases[] = {
      {"1,2,NGTD,HOMEP,LONGBOXNAME12,12345678", "1,NGTD,123456789,LONGBOXNAME12"},
      {"1,2,NGTD,HOMEP,LONGBOXNAME12,12345678", "2,12345678,7C"},
      {"1*,D,7C,LONGBOXNAME13", "1*,2*,D,DD,LONGBOXNAME13,HOMEP"},
      {"", ""},
      {"*", "3??,D"},
  };
  TFrameUnit frame(TFrameKind::KUTS);
  TRegim regim;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selection) + " / " + c.fill);
    regim.Boxes = c.selection;
    frame.SetChosenRegime(&regim);
    // The fill list set after the selection, and once more after a first round.
    for (const char* fill : {"5", c.fill}) {
      frame.SetFillBoxes(fill);
      const TWordList selected(c.selection, BlankCommaSemicolon());
      const TWordList filled(fill, BlankCommaSemicolon());
      for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < names.size(); ++i) {
          const std::string& box = round == 0 ? names[i] : names[names.size() - 1 - i];
          SCOPED_TRACE(box);
          const bool fillable = filled.HasMatch(box) || box == "NGTD" || box == "NTOV" || box == "НОМЕР"_w;
          EXPECT_EQ(IsBoxFillableFrame(rt, frame, box), fillable);
          EXPECT_EQ(BeginBoxFrame(rt, frame, box, false), selected.HasMatch(box) && fillable);
          // The label is the box's name, whatever the length of the one before.
          EXPECT_EQ(rt.CheckState.BoxLabel, box);
        }
      }
    }
  }
  // The label's own text as the box: it stays as it is.
  rt.CheckState.BoxLabel = "LONGBOXNAME12";
  BeginBoxFrame(rt, frame, rt.CheckState.BoxLabel, false);
  EXPECT_EQ(rt.CheckState.BoxLabel, "LONGBOXNAME12");
  EXPECT_EQ(Findings(), 0);
}

// Without a written log the gate answers as with one and leaves the same
// label and texts: for names of every length after ones shorter, longer and
// as long, names within the label's own text, every answer of the lists,
// on a kind that clears the texts and one that keeps them.
TEST_F(FrameTest, GateWithoutALogAsWithOne) {
  const std::vector<std::string> names = {"NGTD", "HOMEP", "NTOV", "1", "2", "10", "11", "23", "D", "", "7C",
                                          "12345678", "123456789", "1234567890123456", "12345678901234567",
                                          "LONGBOXNAME12", "НОМЕР"_w, "1", "LONGBOXNAME13"};
  struct TGate {
    bool result;
    std::string label, objectText, goodsLabel;
  };
  const auto run = [&](TFrameUnit& frame) {
    std::vector<TGate> gates;
    rt.CheckState.BoxLabel.clear();
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = round == 0 ? names[i] : names[names.size() - 1 - i];
        for (int answer = 0; answer < 4; ++answer) {
          const TFrameUnit::TBoxLists lists{(answer & 1) != 0, (answer & 2) != 0};
          rt.CheckState.ObjectText = "x";
          rt.CheckState.GoodsLabel = "y";
          const bool result = BeginBoxFrameWithLists(rt, frame, name, answer == 3, lists);
          gates.push_back({result, rt.CheckState.BoxLabel, rt.CheckState.ObjectText, rt.CheckState.GoodsLabel});
          // A part of the label's own text as the next name.
          const std::size_t from = std::min<std::size_t>(1, name.size());
          const std::string_view own = std::string_view(rt.CheckState.BoxLabel).substr(from);
          const bool ownResult = BeginBoxFrameWithLists(rt, frame, own, false, lists);
          gates.push_back({ownResult, rt.CheckState.BoxLabel, rt.CheckState.ObjectText, rt.CheckState.GoodsLabel});
          EXPECT_EQ(rt.CheckState.BoxLabel, name.substr(from));
        }
      }
    }
    return gates;
  };
  for (TFrameKind frameKind : {TFrameKind::KUTS, TFrameKind::OPN}) {
    SCOPED_TRACE(Kind(frameKind).Code);
    TFrameUnit frame(frameKind);
    ASSERT_TRUE(rt.log.IsOn());
    const std::vector<TGate> logged = run(frame);
    const std::string logText = Log();
    rt.log.Close();
    const std::vector<TGate> quiet = run(frame);
    ASSERT_EQ(quiet.size(), logged.size());
    for (std::size_t i = 0; i < quiet.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(quiet[i].result, logged[i].result);
      EXPECT_EQ(quiet[i].label, logged[i].label);
      EXPECT_EQ(quiet[i].objectText, logged[i].objectText);
      EXPECT_EQ(quiet[i].goodsLabel, logged[i].goodsLabel);
    }
    EXPECT_EQ(Log(), logText);
    EXPECT_EQ(Findings(), 0);
    rt.log.Open(dir.File("Dolmex.log"));
  }
}

// The transit walk: the header, the transport rows of no goods item, then
// each goods item with its rows of the seven sub-tables.
TEST_F(FrameTest, UserCriteriaWalkOfTheTransitDeclaration) {
  SetKind(Kind(TFrameKind::TD));
  SubTable("DBRTRANS.DBF", "field ID N 3\nfield G32 N 3\nrow 1 | 0\nrow 2 | 1\nrow 3 | \n");
  SubTable("DBRTOVAR.DBF", "field ID N 3\nfield G32 N 3\nrow 1 | 1\nrow 2 | 2\n");
  SubTable("DBRTOVG.DBF", "field ID N 3\nfield G32 N 3\nrow 1 | 2\nrow 2 | 1\nrow 3 | 1\n");
  SubTable("DBRTECHD.DBF", "field ID N 3\nfield G32 N 3\nrow 1 | 1\nrow 2 | 2\n");
  for (const char* table : {"DBR", "DBRTRANS", "DBRTOVAR", "DBRTOVG", "DBRTECHD"}) CriterionOn(table);
  TFrameUnit& frame = Prepare(Kind(TFrameKind::TD));
  WalkUserErrorsTD(rt, frame, frame.Header, 0);
  const std::vector<std::pair<std::string, int>> expected = {
      {"DBR.DBF", 1},      {"DBRTRANS.DBF", 1}, {"DBRTRANS.DBF", 3}, {"DBRTOVAR.DBF", 1}, {"DBRTOVG.DBF", 2},
      {"DBRTOVG.DBF", 3},  {"DBRTECHD.DBF", 1}, {"DBRTOVAR.DBF", 2}, {"DBRTOVG.DBF", 1}, {"DBRTECHD.DBF", 2}};
  EXPECT_EQ(Visited(), expected);
  EXPECT_EQ(Finding(4).GoodsNo, 1);
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
}

// The value declaration's walk and the inventory's (every row of its two
// list tables); the vehicle cards have none.
TEST_F(FrameTest, UserCriteriaWalksOfTheOtherKinds) {
  struct Case {
    TFrameKind kind;
    std::vector<std::pair<std::string, std::string>> tables;
    std::vector<std::pair<std::string, int>> expected;
  } cases[] = {
      {TFrameKind::Dts,
       {{"SBRDINFO.DBF", "field ID N 3\nrow 1\n"},
        {"SBRSSTC.DBF", "field ID N 3\nfield G32 N 3\nrow 1 | 1\nrow 2 | 2\n"},
        {"SBRSSCV.DBF", "field ID N 3\nfield G32 N 3\nrow 1 | 2\nrow 2 | 1\n"}},
       {{"SBR.DBF", 1}, {"SBRDINFO.DBF", 1}, {"SBRSSTC.DBF", 1}, {"SBRSSCV.DBF", 2}, {"SBRSSTC.DBF", 2},
        {"SBRSSCV.DBF", 1}}},
      {TFrameKind::OPN,
       {{"DCLLISTL.DBF", "field ID N 3\nfield G32 N 3\nrow 1 | 5\nrow 2 | 0\n"},
        {"DCLLISTD.DBF", "field ID N 3\nrow 1\n"}},
       {{"DCLLIST.DBF", 1}, {"DCLLISTL.DBF", 1}, {"DCLLISTL.DBF", 2}, {"DCLLISTD.DBF", 1}}},
      {TFrameKind::KUTS, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Kind(c.kind).Code);
    doc.Errors.ClearDocErrors();
    subTables.clear();
    SetKind(Kind(c.kind));
    rt.UserErrList.Clear();
    CriterionOn(ChangeFileExt(Kind(c.kind).HeaderFile, ""));
    for (const auto& [name, description] : c.tables) {
      SubTable(name, description);
      CriterionOn(ChangeFileExt(name, ""));
    }
    TFrameUnit& frame = Prepare(Kind(c.kind));
    WalkUserErrorsFrame(rt, frame, frame.Header, 0);
    EXPECT_EQ(Visited(), c.expected);
  }
}
