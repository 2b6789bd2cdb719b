#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "core/refs/refs.h"
#include "core/run/progress.h"
#include "core/startup/userio.h"
#include "core/zorvel/errcatalog.h"
#include "core/findings/boxchecks.h"
#include "tests/checks/other/kuts/kuts_fixture.h"

using namespace ferian;
using namespace std::string_literals;
using ferian::testing::CleanCar;
using ferian::testing::FindingsByCard;
using ferian::testing::KutsFixture;
using ferian::testing::TCard;
using ferian::testing::NumberedCar;
using ferian::testing::TMainGoods;
using ferian::testing::W8;

namespace {

using ::testing::IsEmpty;

class CardLoopTest : public KutsFixture {
 protected:
  // A second card of its own goods number, card number and VIN.
  static TCard SecondCar(std::string goodsNo = "2") {
    TCard card = CleanCar();
    card["G32"] = goodsNo;
    card["NUMCARD"] = "10130010/150624/0000002";
    card["VIN"] = card["KUZOV"] = "XTA21099073000002";
    card["EPTS"] = "16430101234567" + goodsNo.substr(0, 1);
    return card;
  }
  bool Has(const std::string& finding) const {
    const auto all = Findings();
    return std::find(all.begin(), all.end(), finding) != all.end();
  }
};

// A stop flag set at the poll after one box.
class StopAfterBox : public IMessagePump {
 public:
  StopAfterBox(TRuntime& rt, std::string box) : rt_(rt), box_(std::move(box)) {}
  void ProcessMessages() override {
    if (rt_.CheckState.BoxLabel == box_) rt_.CheckAborted = true;
  }

 private:
  TRuntime& rt_;
  std::string box_;
};

}  // namespace

// A clean car alone: nothing found; the log names the card table and the card.
TEST_F(CardLoopTest, CleanCardAloneHasNoFinding) {
  TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
  Run();
  EXPECT_THAT(Findings(), IsEmpty());
  const std::string log = Log();
  EXPECT_NE(log.find("Анализ таблицы KUTS.DBF(Карточи учета ТС), записей 1"_w), std::string::npos);
  EXPECT_NE(log.find("--- Карточка №1 ---"_w), std::string::npos);
  EXPECT_NE(log.find(" Графа D Ok"_w), std::string::npos);
  EXPECT_EQ(form.Form().GaugeMax(), 25);
  EXPECT_EQ(form.Form().Progress(), 25);
  EXPECT_EQ(form.Form().Label3(), "Товар №1, Карточка №1"_w);
  // Alone, the rates of the placeholders come from the references of the last working day.
  EXPECT_EQ(rt.CheckState.UsdText, "89.0499");
  EXPECT_EQ(rt.CheckState.EurText, "95.4461");
}

// Alone, a goods number given twice among vehicle cards: 450 with the second card's record.
TEST_F(CardLoopTest, RepeatedGoodsNumberAlone) {
  cards.push_back(SecondCar("1"));
  Run();
  EXPECT_TRUE(Has("2:G32:450:2"));
  EXPECT_FALSE(Has("1:G32:450:1"));
}

// Alone, a goods number written with a leading zero is that goods item's:
// the card "01" of a vehicle is the card of item 1 (no 451, no 71), and a
// second card of item 1 repeats it (450).
TEST_F(CardLoopTest, GoodsNumberWrittenWithALeadingZeroAlone) {
  cards = {CleanCar()};
  cards[0]["G32"] = "01";
  Run();
  EXPECT_EQ(FindingOf("G32", 451), nullptr);
  EXPECT_EQ(FindingOf("G073", 71), nullptr);
  cards = {CleanCar(), SecondCar("01")};
  Run();
  EXPECT_TRUE(Has("2:G32:450:2"));
}

// Linked: the rates, the date and the goods items of the main declaration.
TEST_F(CardLoopTest, LinkedCardTakesTheMainDeclaration) {
  linked = true;
  mainDeclDate = "10.06.2024";
  cards[0]["G072"] = "01.01.2000";  // box NGTD is not checked for a linked card
  Run();
  EXPECT_THAT(Findings(), IsEmpty());
  EXPECT_EQ(rt.CheckState.UsdText, "90.5000");
  EXPECT_EQ(rt.CheckState.EurText, "98.2500");
  EXPECT_EQ(static_cast<TKUTSInfo*>(doc.Holder.get())->DeclDate, "10.06.2024");
}

// 451: a goods number that needs no card; a warning for codes of groups 84,
// 86 and 87, at the catalogue's level otherwise. The mask list is the
// case's own, since the default lists name 8703.
TEST_F(CardLoopTest, GoodsItemThatNeedsNoCard) {
  Settings("TSCodes22=8702*\r\n");
  linked = true;
  struct Case {
    const char* code;
    std::uint8_t level;
  } cases[] = {{"8703239013", 2}, {"8509400000", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    mainGoods = {TMainGoods{1, c.code}};
    Run();
    const TDocError* finding = FindingOf("G32", 451);
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->Level, c.level);
    EXPECT_EQ(finding->BoxLabel, "NTOV");
  }
}

// Two vehicle items and a card for the first only: 71 for the second on G073
// under box NGTD; no card at all: 70.
TEST_F(CardLoopTest, VehicleItemsWithoutCard) {
  linked = true;
  mainGoods = {TMainGoods{1}, TMainGoods{2}};
  Run();
  const TDocError* missing = FindingOf("G073", 71);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->BoxLabel, "NGTD");
  EXPECT_NE(missing->Message.find("№ 2"_w), std::string::npos) << missing->Message;
  EXPECT_EQ(rt.CheckState.BoxLabel, "NGTD");

  cards.clear();
  Run();
  EXPECT_NE(FindingOf("G073", 70), nullptr);
  EXPECT_EQ(FindingOf("G073", 71), nullptr);
}

// The items that need a card are those of a vehicle code, in their order,
// whatever the code of the item before: runs of one code, codes of zeros
// or none, a code after another and back. A card for the first only: 71
// for each of the others, named in the order of the items.
TEST_F(CardLoopTest, ItemsThatNeedACardByTheirOwnCodes) {
  linked = true;
  mainGoods.clear();
  const char* codes[] = {"8703239013", "8703239013", "8509400000", "8509400000", "0000000000", "",
                         "8703239013", "8509400000", "8703231983", " 8703231983", "8703239013"};
  int goodsNo = 0;
  for (const char* code : codes) mainGoods.push_back(TMainGoods{++goodsNo, code});
  Run();
  std::vector<std::string> missing;
  for (const auto& e : doc.Errors.DocErrors())
    if (e->Code == 71) missing.push_back(e->Message);
  const std::vector<std::string> expected = {"2", "7", "9", "10", "11"};
  ASSERT_EQ(missing.size(), expected.size());
  for (std::size_t n = 0; n < missing.size(); ++n) {
    const std::string named = "№ "_w + expected[n];
    const std::size_t at = missing[n].find(named);
    ASSERT_NE(at, std::string::npos) << missing[n];
    const std::size_t after = at + named.size();
    EXPECT_TRUE(after == missing[n].size() || !std::isdigit(static_cast<unsigned char>(missing[n][after])))
        << missing[n];
  }
}

// "/U": the criteria once per card, one gauge step each, no box rule;
// "/ED2": nothing at all.
TEST_F(CardLoopTest, SwitchesUAndEd2) {
  rt.UserErrList.Ensure("KUT").push_back(TUserError{"KUTS", "G32", "Карточка"_w, 0, "KUTS.G32 > 0", true});
  cards[0]["GOD"] = "2030";
  cards.push_back(SecondCar());
  cards.push_back(SecondCar("3"));
  {
    rt.ParamString = "/U";
    TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
    Run();
    EXPECT_EQ(Findings().size(), 3u);
    EXPECT_EQ(FindingOf("GOD", 157), nullptr);
    EXPECT_EQ(form.Form().GaugeMax(), 3);
    EXPECT_EQ(form.Form().Progress(), 3);
  }
  rt.ParamString = "/ED2";
  Run();
  EXPECT_THAT(Findings(), IsEmpty());
}

// Without a switch the criteria run once per card after its boxes.
TEST_F(CardLoopTest, CriteriaAfterEachCard) {
  rt.UserErrList.Ensure("KUT").push_back(TUserError{"KUTS", "G32", "Карточка"_w, 0, "KUTS.G32 > 0", true});
  cards.push_back(SecondCar());
  Run();
  EXPECT_EQ(Findings().size(), 2u);
}

// A stop after box 6: box 6's finding stays, nothing later of that card,
// no criteria, no later card and no test of the goods without a card.
TEST_F(CardLoopTest, StopAfterBoxSixEndsTheCheck) {
  rt.UserErrList.Ensure("KUT").push_back(TUserError{"KUTS", "G32", "Карточка"_w, 0, "KUTS.G32 > 0", true});
  linked = true;
  mainGoods = {TMainGoods{1}, TMainGoods{2}};
  cards[0]["GOD"] = "2030";
  cards[0]["MODDVIG"] = "";
  rt.pump = std::make_unique<StopAfterBox>(rt, "6");
  Run();
  // The year is wrong for the VIN too (box 1); nothing after box 6.
  EXPECT_THAT(Findings(), ::testing::ElementsAre("1:VIN:460", "1:GOD:157:2024"));
}

namespace {

// A row of the main declaration's vehicle table.
std::string VehicleRow(const std::string& g32, const std::string& id, const std::string& engine,
                       const std::string& chassis, const std::string& body, const std::string& year) {
  auto value = [](const std::string& text) { return text.empty() ? std::string("\\s") : text; };
  return "row " + g32 + " | " + value(id) + " | " + value(engine) + " | " + value(chassis) + " | " + value(body) +
         " | \\s | " + year + " | 0 | 0\n";
}

}  // namespace

// The declaration's vehicle row of a card: one row per item by goods
// number; several rows by the field sets in order; none without the table.
TEST_F(CardLoopTest, DeclarationVehicleRowOfTheCard) {
  linked = true;
  const std::string header =
      "field G32 N 3\nfield ID C 17\nfield NDV C 20\nfield NSH C 20\nfield NKUZ C 20\nfield KABINA C 20\n"
      "field YEAR C 4\nfield PRIM N 8 2\nfield OBEM N 8\n";
  const std::string vin = "XTA21099073000001", engine = "7654321", none = "ОТСУТСТВУЕТ"_w;
  struct Case {
    const char* name;
    int goodsNo;
    int carCount;
    std::string rows;
    const char* expectedYear;  // the row's year that box 6 reports; none: no row
  } cases[] = {
      {"one row by goods number", 1, 1, VehicleRow("1", "OTHERVIN000000001", "1", "", "", "2001"), "2001"},
      {"second set: VIN and engine, body differs", 1, 3,
       VehicleRow("1", vin, "0000000", none, "OTHER", "2001") + VehicleRow("1", vin, engine, none, "OTHER", "2002") +
           VehicleRow("1", "XTA21099073000009", engine, none, vin, "2003"),
       "2002"},
      {"last set: VIN alone", 1, 2, VehicleRow("2", vin, "1", "", "", "2004") + VehicleRow("1", vin, "1", "", "", "2005"),
       "2005"},
      {"no goods item: the sets without G32", 5, 2, VehicleRow("7", vin, engine, none, vin, "2006"), "2006"},
      {"no row of the goods item", 1, 0, VehicleRow("1", vin, engine, none, vin, "2001"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mainGoods = {TMainGoods{c.goodsNo}};
    mainGoods[0].CarCount = c.carCount;
    vehicleRows = header + c.rows;
    Run();
    const TDocError* year = FindingOf("GOD", 53);
    if (c.expectedYear) {
      ASSERT_NE(year, nullptr);
      EXPECT_EQ(year->RequiredValue, c.expectedYear);
    } else {
      EXPECT_EQ(year, nullptr);
    }
  }
  // A main declaration without its vehicle table: a log line, nothing compared.
  mainGoods = {TMainGoods{1}};
  vehicleRows.clear();
  Run();
  EXPECT_THAT(Findings(), IsEmpty());
  EXPECT_NE(Log().find("В декларации нет таблицы DBRAVTMB.DBF"_w), std::string::npos);
}

// The set-up of a card: the category of the code when KATEGTS is empty
// ("87031" before "8703"), the kind of vehicle by the mask lists, the goods
// number of an empty or non-numeric G32.
TEST_F(CardLoopTest, CardSetUp) {
  struct Case {
    const char* name;
    TCard edits;
    std::vector<std::string> expected;
  } cases[] = {
      {"motorcycle code: category A", {{"KATEGTS", ""}, {"G33", "8703101100"}}, {"1:KATEGTS:1:A"}},
      {"bus code: category D", {{"KATEGTS", ""}, {"G33", "8702109900"}, {"TIPTS", "40"}}, {"1:KATEGTS:1:D"}},
      // No code: no kind of vehicle, so an empty VIN is 468 and any type but 99 a warning.
      {"empty code", {{"G33", ""}, {"VIN", ""}, {"KATEGTS", ""}},
       {"1:VIN:468", "1:TIPTS:461:99"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cards = {CleanCar()};
    for (const auto& [field, value] : c.edits) cards[0][field] = value;
    Run();
    std::vector<std::string> found = Findings();
    for (const std::string& expected : c.expected) EXPECT_TRUE(Has(expected)) << expected;
  }
}

// Bad goods numbers: an empty or non-numeric G32 gives the goods number 0,
// which is never tested for a card; the box reports the value itself.
TEST_F(CardLoopTest, EmptyOrNonNumericGoodsNumber) {
  linked = true;
  for (const char* g32 : {"", "abc"}) {
    SCOPED_TRACE(g32);
    cards = {CleanCar()};
    cards[0]["G32"] = g32;
    Run();
    EXPECT_EQ(FindingOf("G32", 451), nullptr);
    EXPECT_TRUE(FindingOf("G32", *g32 ? 8 : 1) != nullptr);
    EXPECT_NE(FindingOf("G073", 71), nullptr);  // goods item 1 stays without a card
  }
}

// The card's goods number (its label shows it) is G32 truncated to a whole
// number, "0" for an empty or non-numeric G32: plain digits stand for
// themselves, any other text is read as a number.
TEST_F(CardLoopTest, GoodsNumberOfTheCardLabel) {
  fieldTypes["G32"] = "C 20";
  const std::pair<const char*, const char*> cases[] = {
      {"1", "1"},        {"12", "12"},     {"012", "12"},     {"0", "0"},          {"00", "0"},
      {"1.5", "1"},      {"1,9", "1"},     {"-3", "-3"},      {"-0", "0"},         {"+5", "5"},
      {"1e3", "1000"},   {"abc", "0"},     {"", "0"},         {"12a", "0"},        {"9.99", "9"},
      {"999999999999999", "999999999999999"},  {"0999999999999999", "999999999999999"},
      {"1000000000000000", "1000000000000000"}, {"1000000000000001", "0"},
      {"123456789012345678", "0"},
  };
  for (const auto& [g32, goodsNo] : cases) {
    SCOPED_TRACE(g32);
    cards = {CleanCar()};
    cards[0]["G32"] = g32;
    TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
    Run();
    EXPECT_EQ(form.Form().Label3(), "Товар №"_w + std::string(goodsNo) + ", Карточка №1"_w);
  }
}

// The repeat tests over many cards: every value seen stays known for the
// rest of the run (the kept values grow many times over), and a later card
// that repeats one finds it with the goods number of the last card that
// held it.
TEST_F(CardLoopTest, RepeatsFoundAmongManyCards) {
  cards.clear();
  for (int n = 1; n <= 60; ++n) {
    TCard card = CleanCar();
    const std::string tail = IntToStr(100 + n).substr(1);
    card["G32"] = IntToStr(n);
    card["NUMCARD"] = "10130010/150624/00000" + tail;
    card["VIN"] = card["KUZOV"] = "XTA210990730000" + tail;
    card["EPTS"] = "1643010123456" + tail;
    cards.push_back(card);
  }
  // Card 50 repeats the card number of card 7; cards 55 and 60 the VIN of
  // card 12, which card 55 holds last when card 60 comes.
  cards[49]["NUMCARD"] = cards[6]["NUMCARD"];
  cards[54]["VIN"] = cards[54]["KUZOV"] = cards[11]["VIN"];
  cards[59]["VIN"] = cards[59]["KUZOV"] = cards[11]["VIN"];
  Run();
  std::vector<std::string> repeats, messages;
  for (const auto& e : doc.Errors.DocErrors()) {
    if (e->Code != 455 && e->Code != 464) continue;
    repeats.push_back(std::to_string(e->RecordNo) + ":" + AnsiUpperCase(e->FieldPath) + ":" + IntToStr(e->Code));
    messages.push_back(e->Message);
  }
  EXPECT_THAT(repeats, ::testing::ElementsAre("50:NUMCARD:455", "55:VIN:464", "60:VIN:464"));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[0].find("№ 7"_w), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("№ 12"_w), std::string::npos) << messages[1];
  EXPECT_NE(messages[2].find("№ 55"_w), std::string::npos) << messages[2];
}

// The card's gates follow the procedure's selection of boxes on every card:
// a box runs (its start line logged) exactly when the gate answers it for
// the selection; each card steps the gauge by all 25 gates.
TEST_F(CardLoopTest, GatesOfEveryCardFollowTheSelection) {
  const std::vector<std::string> all = SplitText(kAllBoxes, ",");
  struct Case {
    const char* selection;
    const char* started;  // the boxes started on each card
  } cases[] = {
      {kAllBoxes, "NGTD,HOMEP,NTOV,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,23,D,"},
      {"1,5,16,D", "1,5,16,D,"},
      {"1*,NTOV", "NTOV,1,10,11,12,13,14,15,16,17,18,19,"},
      {"HOMEP,2?,23", "HOMEP,20,23,"},
      {"", ""},
  };
  for (const auto& [selection, startedOnEach] : cases) {
    SCOPED_TRACE(selection);
    kind.Regimes[0].Boxes = selection;
    cards = {CleanCar(), SecondCar()};
    TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
    const std::size_t logStart = Log().size();
    Run();
    // The boxes the gate passes, asked of a unit of the same lists.
    TFrameUnit unit(TFrameKind::KUTS);
    unit.SetChosenRegime(&kind.Regimes[0]);
    unit.SetFillBoxes(kAllBoxes);
    std::string expected;
    for (const std::string& box : all)
      if (unit.BoxInLists(box).Checked) expected += box + ",";
    EXPECT_EQ(expected, startedOnEach);
    const std::string log = Log().substr(logStart);
    for (int card = 1; card <= 2; ++card) {
      const std::string head = "--- Карточка №"_w + IntToStr(card) + " ---";
      const std::size_t from = log.find(head);
      ASSERT_NE(from, std::string::npos);
      const std::size_t to = card == 1 ? log.find("--- Карточка №2"_w) : log.size();
      std::string started;
      for (const std::string& box : all)
        if (log.substr(from, to - from).find(" Графа "_w + box + " Начали проверять"_w) != std::string::npos)
          started += box + ",";
      EXPECT_EQ(started, expected) << "card " << card;
    }
    EXPECT_EQ(form.Form().Progress(), 50);
  }
}

// A card's value is kept for the later cards' repeat tests upper-cased,
// whatever its letters (Latin or Cyrillic) and length: the second card's
// passport number repeats the first one's in either case, and only then.
TEST_F(CardLoopTest, RepeatsOfValuesInEitherCase) {
  struct Case {
    std::string first, second;
    bool repeat;
  } cases[] = {
      {"77ab123456", "77AB123456", true},        {"77AB123456", "77ab123456", true},
      {"77уа123456"_w, "77УА123456"_w, true},    {"77УА123456"_w, "77уа123456"_w, true},
      {"x7уа"_w, "X7УА"_w, true},                {"ab1", "AB1", true},
      {"abcdef", "ABCDEF", true},                {"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRST", true},
      {"77ab123456", "77ab123457", false},       {"77уа123456"_w, "77уб123456"_w, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    cards = {CleanCar(), SecondCar()};
    cards[0]["EPTS"] = cards[1]["EPTS"] = "";
    cards[0]["NUMPTS"] = c.first;
    cards[1]["NUMPTS"] = c.second;
    Run();
    EXPECT_FALSE(Has("1:NUMPTS:464"));
    EXPECT_EQ(Has("2:NUMPTS:464"), c.repeat);
  }
}

// A pump that empties the lookup cache once, after a box of a card.
class EmptyCacheAfterBox : public IMessagePump {
 public:
  EmptyCacheAfterBox(TRuntime& rt, int card, std::string box) : rt_(rt), card_(card), box_(std::move(box)) {}
  void ProcessMessages() override {
    if (done_ || rt_.CheckState.GoodsNo != card_ || rt_.CheckState.BoxLabel != box_) return;
    rt_.LookupCache.Clear();
    done_ = true;
  }

 private:
  TRuntime& rt_;
  int card_;
  std::string box_;
  bool done_ = false;
};

// A pump that puts a table into its place once, at the first look from a
// card on.
class WriteTableFromCard : public IMessagePump {
 public:
  WriteTableFromCard(TRuntime& rt, int card, std::function<void()> write)
      : rt_(rt), card_(card), write_(std::move(write)) {}
  void ProcessMessages() override {
    if (done_ || rt_.CheckState.GoodsNo < card_) return;
    write_();
    done_ = true;
  }

 private:
  TRuntime& rt_;
  int card_;
  std::function<void()> write_;
  bool done_ = false;
};

// A reference not found on the first cards of a run (the vehicle tariff
// codes, asked on every card) and put into the reference folder in the
// middle of the run is found from the card it appears at: each card of the
// run finds what it finds checked alone with the table there or not yet
// there. The table's one row fits every card with another code than the
// cards', so the cards from there on have a finding the first cards lack.
TEST_F(CardLoopTest, AReferenceThatAppearsInARunIsFoundFromThatCard) {
  rt.log.Close();  // the run log has every question asked
  const std::string table = "ref/AVTOCODE.DBF";
  const auto write = [&] {
    Table(table,
          "field TYP C 2\nfield FUEL C 2\nfield WEIGTH1 C 6\nfield WEIGTH2 C 6\nfield VOL1 C 5\nfield VOL2 C 5\n"
          "field AGE1 C 2\nfield AGE2 C 2\nfield SEAT1 C 2\nfield SEAT2 C 2\nfield ECO1 C 2\nfield ECO2 C 2\n"
          "field HYBRID C 1\nfield TNVED C 10\n"
          "row - | - | - | - | - | - | - | - | - | - | - | - | - | 9999999999\n");
  };
  const std::size_t count = 9;
  for (const int from : {4, 1, 9}) {
    SCOPED_TRACE("from card " + IntToStr(from));
    FreeReferences(rt);
    std::remove(dir.File(table).c_str());
    cards.clear();
    for (std::size_t i = 0; i < count; ++i) cards.push_back(NumberedCar(i));
    rt.pump = std::make_unique<WriteTableFromCard>(rt, from, write);
    Run();
    rt.pump.reset();
    const auto run = FindingsByCard(doc, count);
    std::size_t withCode = 0;
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("card " + IntToStr(static_cast<long long>(i) + 1));
      FreeReferences(rt);
      if (static_cast<int>(i) + 1 >= from)
        write();
      else
        std::remove(dir.File(table).c_str());
      cards = {NumberedCar(i)};
      Run();
      const auto alone = FindingsByCard(doc, 1);
      EXPECT_EQ(run[i], alone[0]);
      const bool coded = std::any_of(run[i].begin(), run[i].end(),
                                     [](const std::string& f) { return f.find(":488:9999999999:") != std::string::npos; });
      EXPECT_EQ(coded, static_cast<int>(i) + 1 >= from);
      withCode += coded;
    }
    EXPECT_EQ(withCode, count + 1 - static_cast<std::size_t>(from));
  }
}

// The card tests read the card's fields by their places, and a reference
// question asked again over the same card bytes is answered from its kept
// answer: each card of a run finds what it finds checked alone (the field,
// code, required value and message of every finding). The run's cards pass,
// fail, change and come back to their references' values (a two-box maker
// reference with Cyrillic names among them), blank and zero numbers; in a
// card table of text fields, of numeric fields, and of an older form that
// lacks fields (one box of the two-box reference among them); and with the
// lookup cache emptied in the middle of the run.
TEST_F(CardLoopTest, EachCardOfARunFindsWhatItFindsAlone) {
  rt.log.Close();  // the run log has every question asked
  const std::vector<TCard> edits = {
      {},
      {},
      {{"ZVET", "99"}},
      {},
      {{"TIPTS", "40"}},
      {{"IZGOTOV", "ТОЙОТА"_w}},
      {{"KODIZGOT", "00002"}, {"IZGOTOV", "TOYOTA"}},
      {},
      {{"KATEGTS", "c"}, {"NAMESOB", "ооо вектор"_w}},
      {{"MEST", "0"}, {"GOD", "0"}},
      {{"MEST", ""}, {"OBDVIG", "0"}},
      {{"TIPDV", "7"}, {"EKOCLASS", "0"}},
      {},
      {{"G071", "10130011"}, {"KODMRK", "999"}},
      {{"IZGOTOV", "АВТОВАЗ"_w}, {"KATEG3", "N1"}},
      {},
  };
  const auto card = [&](std::size_t i) {
    TCard made = NumberedCar(i);
    made["KATEG3"] = "M1";
    for (const auto& [field, value] : edits[i]) made[field] = value;
    return made;
  };
  const auto byCard = [&](std::size_t count) { return FindingsByCard(doc, count); };
  const std::map<std::string, std::string> numeric = {{"G32", "N 5"},     {"MEST", "N 3"},    {"GOD", "N 4"},
                                                       {"OBDVIG", "N 10"}, {"EKOCLASS", "N 3"}, {"MAXMASS", "N 10"},
                                                       {"MINMASS", "N 10"}};
  struct TForm {
    const char* Name;
    std::map<std::string, std::string> Types;
    std::set<std::string> Dropped;
    bool EmptyCache;
  };
  const std::vector<TForm> forms = {{"text", {}, {}, false},
                                    {"numeric", numeric, {}, false},
                                    {"older", {}, {"IZGOTOV", "KATEG3", "EKOCLASS", "ZVET"}, false},
                                    {"cache emptied", numeric, {}, true}};
  for (const TForm& form : forms) {
    SCOPED_TRACE(form.Name);
    fieldTypes = form.Types;
    droppedFields = form.Dropped;
    cards.clear();
    for (std::size_t i = 0; i < edits.size(); ++i) cards.push_back(card(i));
    if (form.EmptyCache) rt.pump = std::make_unique<EmptyCacheAfterBox>(rt, 8, "9");
    Run();
    rt.pump.reset();
    const auto run = byCard(edits.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      SCOPED_TRACE("card " + IntToStr(static_cast<long long>(i) + 1));
      cards = {card(i)};
      Run();
      const auto alone = byCard(1);
      EXPECT_EQ(run[i], alone[0]);
      total += alone[0].size();
    }
    // The older layout's lacking maker and categories read blank, for the
    // reference look-ups too: fewer findings stand there.
    EXPECT_GE(total, form.Dropped.empty() ? 10u : 7u);
  }
}
namespace {

// The check window's card label as it stands after each card's first box.
class CardLabels : public IMessagePump {
 public:
  explicit CardLabels(TRuntime& rt) : rt_(rt) {}
  void ProcessMessages() override {
    if (rt_.CheckState.BoxLabel == "NGTD") Labels.push_back(CurrentCheckForm(rt_)->Label3());
  }
  std::vector<std::string> Labels;

 private:
  TRuntime& rt_;
};

}  // namespace

// Each card's label names its own goods number and card, after cards of
// goods numbers longer and shorter than its own.
TEST_F(CardLoopTest, EachCardsLabelNamesItsGoodsAndCard) {
  fieldTypes["G32"] = "C 20";
  const std::vector<std::string> numbers = {"7", "12345", "1", "", "31", "1000000000"};
  cards.clear();
  for (const std::string& g32 : numbers) {
    cards.push_back(CleanCar());
    cards.back()["G32"] = g32;
  }
  TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
  auto pump = std::make_unique<CardLabels>(rt);
  CardLabels& labels = *pump;
  rt.pump = std::move(pump);
  Run();
  std::vector<std::string> expected;
  for (std::size_t n = 0; n < numbers.size(); ++n)
    expected.push_back("Товар №"_w + (numbers[n].empty() ? "0" : numbers[n]) + ", Карточка №"_w + IntToStr(n + 1));
  EXPECT_EQ(labels.Labels, expected);
  rt.pump.reset();
}
