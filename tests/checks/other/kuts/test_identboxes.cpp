#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "tests/checks/other/kuts/kuts_fixture.h"
#include "tests/support/served_operator_register.h"

using namespace ferian;
using ferian::testing::CleanCar;
using ferian::testing::KutsFixture;
using ferian::testing::TCard;
using ferian::testing::TMainGoods;

namespace {

using ::testing::UnorderedElementsAreArray;

class IdentBoxesTest : public KutsFixture {};

struct TBoxCase {
  const char* name;
  TCard edits;
  std::vector<std::string> expected;
};

// A trailer card that the check accepts: no engine, no seats, no power.
TCard Trailer(TCard more = {}) {
  TCard card = {{"G33", "8716390000"}, {"TIPTS", "82"}, {"KATEGTS", "E"}, {"MEST", ""},   {"MODDVIG", ""},
                {"NUMDVIG", ""},       {"POWERLS", ""}, {"POWERKW", ""},  {"OBDVIG", ""}, {"TIPDV", ""},
                {"EKOCLASS", ""}};
  for (const auto& [field, value] : more) card[field] = value;
  return card;
}

}  // namespace

// Boxes NGTD to 6 on a card checked on its own (today 15.06.2024): each case
// edits the clean car, whose check finds nothing.
TEST_F(IdentBoxesTest, BoxesOfACardAlone) {
  const std::string vin1995 = "XTA210990S3000001";  // tenth character S: 1995, and 2025
  const std::string vin2005 = "XTA21099053000001";
  // A new vehicle of little mileage would be a fault of its commodity code
  // (box D): the year cases run 10000 km.
  const TBoxCase cases[] = {
      // NGTD
      {"declaration date yesterday", {{"G072", "14.06.2024"}}, {"1:G072:335:15.06.2024"}},
      {"declaration date empty", {{"G072", ""}}, {"1:G072:1:15.06.2024"}},
      {"number of 6 characters", {{"G073", "000123"}}, {"1:G073:115"}},
      {"office not in the reference", {{"G071", "99999999"}}, {"1:G071:4"}},
      {"office of zeros is not looked up", {{"G071", "00000000"}}, {}},
      {"office empty: its reference check reports it too", {{"G071", ""}}, {"1:G071:1", "1:G071:1"}},
      // HOMEP
      {"card number empty", {{"NUMCARD", ""}}, {"1:NUMCARD:1"}},
      {"card number of a wrong layout", {{"NUMCARD", "10130010/150624/01"}},
       {"1:NUMCARD:32:00000000/000000/0000000"}},
      {"card number of no date", {{"NUMCARD", "10130010/320624/0000001"}}, {"1:NUMCARD:32:00000000/000000/0000000"}},
      // NTOV
      {"goods number empty", {{"G32", ""}}, {"1:G32:1"}},
      // Alone, the card's G32 is the goods number that needs a card; the card
      // stands for its whole goods number (1, or 0 for no number).
      {"goods number of a fraction", {{"G32", "1.5"}}, {"1:G32:98", "1:G073:71"}},
      {"goods number no number", {{"G32", "abc"}}, {"1:G32:8", "1:G073:71"}},
      // 1
      {"VIN empty, vehicle", {{"VIN", ""}}, {"1:VIN:468"}},
      {"VIN empty, self-propelled machine", Machine({{"VIN", ""}, {"TIPTS", "99"}}), {"1:VIN:471"}},
      {"VIN of 30 characters", {{"VIN", "XTA210990730000011234567890123"}}, {"1:VIN:456"}},
      {"year 2035 on a VIN of 2005: one cycle later", {{"WORK", "10000"}, {"VIN", vin2005}, {"GOD", "2035"}}, {"1:GOD:157:2024"}},
      {"year 2007 on a VIN of 2005", {{"WORK", "10000"}, {"VIN", vin2005}, {"GOD", "2007"}}, {"1:VIN:460", "1:GOD:460:2005"}},
      {"year 1975 on a VIN of 2005", {{"WORK", "10000"}, {"VIN", vin2005}, {"GOD", "1975"}}, {}},
      {"year 1970 on a VIN of 2005", {{"WORK", "10000"}, {"VIN", vin2005}, {"GOD", "1970"}}, {"1:VIN:460", "1:GOD:460:1975"}},
      {"year 2010 on a VIN of 2009: 1980, difference 29",
       {{"WORK", "10000"}, {"VIN", "XTA2109909300001A"}, {"GOD", "2010"}},
       {}},
      // 2
      {"model empty", {{"MODEL", ""}}, {"1:MODEL:1"}},
      {"brand in Russian", {{"NAMEMRKCAR", "ЛАДА"_w}}, {}},
      {"brand that the reference does not give", {{"NAMEMRKCAR", "VAZ"}}, {"1:NAMEMRKCAR:5:LADA"}},
      {"brand in small letters is the reference's", {{"NAMEMRKCAR", "Lada"}}, {}},
      {"brand code 999: no brand test", {{"KODMRK", "999"}, {"NAMEMRKCAR", "VAZ"}}, {}},
      {"brand code not in the reference", {{"KODMRK", "123"}}, {"1:KODMRK:4:999"}},
      {"brand code empty", {{"KODMRK", ""}}, {"1:KODMRK:1:999"}},
      // 3
      {"car of type 40", {{"TIPTS", "40"}}, {"1:TIPTS:461:20"}},
      {"bus of type 20", {{"G33", "8702109900"}, {"TIPTS", "20"}, {"KATEGTS", "D"}, {"TIPDV", "2"}},
       {"1:TIPTS:461:40"}},
      {"motorcycle of type 20", {{"G33", "8711201000"}, {"KATEGTS", "A"}}, {"1:TIPTS:461:70"}},
      {"lorry of type 40", {{"G33", "8704311000"}, {"TIPTS", "40"}, {"KATEGTS", "C"}}, {"1:TIPTS:461:09"}},
      {"trailer of type 82", Trailer(), {}},
      {"trailer of type 20", Trailer({{"TIPTS", "20"}}), {"1:TIPTS:461:80"}},
      {"machine of type 20: a warning", Machine(), {"1:TIPTS:461:99"}},
      {"type empty", {{"TIPTS", ""}}, {"1:TIPTS:1"}},
      {"type not in the reference", {{"TIPTS", "55"}}, {"1:TIPTS:4"}},
      // 4
      {"category of another code", {{"KATEGTS", "C"}}, {"1:KATEGTS:461:B"}},
      {"category in small letters", {{"KATEGTS", "b"}}, {}},
      {"trailer of category in small letters", Trailer({{"KATEGTS", "e"}}), {}},
      {"trailer of category in small letters with seats", Trailer({{"KATEGTS", "e"}, {"MEST", "2"}}), {"1:MEST:2"}},
      {"category not in the reference", {{"KATEGTS", "X"}}, {"1:KATEGTS:4"}},
      {"category empty", {{"KATEGTS", ""}}, {"1:KATEGTS:1:B"}},
      {"category empty, type 99", Machine({{"G33", "8703239013"}, {"KATEGTS", ""}, {"TIPTS", "99"}}), {}},
      // 5
      {"seats empty", {{"MEST", ""}}, {"1:MEST:1"}},
      {"seats of a fraction", {{"MEST", "2.5"}}, {"1:MEST:98"}},
      {"trailer with seats", Trailer({{"MEST", "2"}}), {"1:MEST:2"}},
      // 6
      {"year empty", {{"GOD", ""}}, {"1:GOD:1"}},
      {"year 20x5", {{"GOD", "20x5"}}, {"1:GOD:8"}},
      {"year 2026 on 15.06.2024", {{"WORK", "10000"}, {"VIN", vin1995}, {"GOD", "2026"}}, {"1:GOD:157:2024"}},
      {"year 2025 on 15.06.2024", {{"WORK", "10000"}, {"VIN", vin1995}, {"GOD", "2025"}}, {}},
  };
  for (const TBoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
}

// A card table of an older form without the brand code: no brand is looked
// up or compared, and nothing is reported on the code it lacks; the model is
// still asked for.
TEST_F(IdentBoxesTest, BrandOfACardTableWithoutTheBrandCode) {
  droppedFields = {"KODMRK"};
  const TBoxCase cases[] = {
      {"brand of the reference", {}, {}},
      {"brand the reference does not give", {{"NAMEMRKCAR", "VAZ"}}, {}},
      {"brand empty", {{"NAMEMRKCAR", ""}}, {}},
      {"model empty", {{"MODEL", ""}}, {"1:MODEL:1"}},
  };
  for (const TBoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
}

// The register of brands served by the declaration program's database gives
// the brand's names padded to the column's width: a brand the register does
// not give is told the register's name without the padding.
TEST_F(IdentBoxesTest, BrandOfARegisterServedByTheDatabase) {
  rt.GTDSetup.SqlRef = "AvtoMark";
  rt.RefDatabase = std::make_unique<ferian::testing::TServedRegister>(
      "AvtoMark",
      ferian::testing::TServedRegister::TRow{{"NAMEMRKCAR", "LADA    "}, {"NAMEMRKRUS", "ЛАДА    "_w}});
  EXPECT_THAT(CheckCar({{"NAMEMRKCAR", "ЛАДА"_w}}), UnorderedElementsAreArray(std::vector<std::string>{}));
  EXPECT_THAT(CheckCar({{"NAMEMRKCAR", "VAZ"}}), UnorderedElementsAreArray({"1:NAMEMRKCAR:5:LADA"}));
}

// The goods number and the year are asked and tested as numbers apart: an
// empty one is no number either. With the findings of each box kept apart
// (not merged into the first of its place), both codes show.
TEST_F(IdentBoxesTest, EmptyGoodsNumberOrYearIsNoNumberEither) {
  rt.NoMergeBoxes += ",G32,GOD";
  const TBoxCase cases[] = {
      {"goods number empty", {{"G32", ""}}, {"1:G32:1", "1:G32:8"}},
      {"year empty", {{"GOD", ""}}, {"1:GOD:1", "1:GOD:8"}},
  };
  for (const TBoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
}

// Box 4's third category is asked from format version 5.14.5 on: each check
// weighs the version the run holds when it starts.
TEST_F(IdentBoxesTest, ThirdCategoryByFormatVersionOfEachCheck) {
  struct Case {
    const char* version;
    const char* kateg3;
    std::vector<std::string> expected;
  } cases[] = {
      {"5_14_4", "", {}},
      {"5_14_5", "", {"1:KATEG3:1"}},
      {"5_14_5", "X1", {"1:KATEG3:4"}},
      {"5_14_4", "X1", {}},
      {"5_22_0", "M1", {}},
      {"AUTO", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " [" + c.kateg3 + "]");
    rt.EdVersion = c.version;
    EXPECT_THAT(CheckCar({{"KATEG3", c.kateg3}}), UnorderedElementsAreArray(c.expected));
  }
}

// The warning levels of box 3 and the texts of the card number's findings.
TEST_F(IdentBoxesTest, LevelsAndTexts) {
  CheckCar(Machine());
  ASSERT_NE(FindingOf("TIPTS", 461), nullptr);
  EXPECT_EQ(FindingOf("TIPTS", 461)->Level, 2);

  CheckCar({{"NUMCARD", "1"}});
  ASSERT_NE(FindingOf("NUMCARD", 32), nullptr);
  EXPECT_NE(FindingOf("NUMCARD", 32)->Message.find("Карточки"_w), std::string::npos);
}

// The brand by the setting MrkRus: the reference's Russian name.
TEST_F(IdentBoxesTest, BrandInRussianBySetting) {
  Settings("MrkRus=1\r\n");
  EXPECT_THAT(CheckCar({{"NAMEMRKCAR", "VAZ"}}), UnorderedElementsAreArray({std::string("1:NAMEMRKCAR:5:") + "ЛАДА"_w}));
}

// With the run log off a card of the make's Latin name is passed without
// the Russian name asked: each card of a run finds what it finds checked
// alone with the log on, where both names are asked on every card. The
// run's makes change and come back, its names are Latin, Russian, neither,
// in small letters, of another make, and of a make without a Russian name;
// by the setting MrkRus and without it.
TEST_F(IdentBoxesTest, BrandNamesOfARunAsOfEachCardAlone) {
  Table("ref/AvtoMark.Dbf", std::string("field Code C 3\nfield NAMEMRKCAR C 30\nfield NAMEMRKRUS C 30\n") +
                                "row 001 | LADA | " + "ЛАДА"_w + "\nrow 002 | TOYOTA | " + "ТОЙОТА"_w +
                                "\nrow 003 | UAZ | \\s\nrow 999 | OTHER | " + "ПРОЧИЕ"_w + "\n");
  const std::vector<TCard> edits = {
      {},
      {{"NAMEMRKCAR", "ЛАДА"_w}},
      {{"NAMEMRKCAR", "VAZ"}},
      {},
      {{"KODMRK", "002"}, {"NAMEMRKCAR", "TOYOTA"}},
      {{"KODMRK", "002"}, {"NAMEMRKCAR", "LADA"}},
      {{"KODMRK", "002"}, {"NAMEMRKCAR", "ТОЙОТА"_w}},
      {{"NAMEMRKCAR", "lada"}},
      {{"KODMRK", "003"}, {"NAMEMRKCAR", "UAZ"}},
      {{"KODMRK", "003"}, {"NAMEMRKCAR", "УАЗ"_w}},
      {{"KODMRK", "999"}, {"NAMEMRKCAR", "VAZ"}},
      {{"KODMRK", "004"}},
      {{"NAMEMRKCAR", ""}},
      {},
  };
  const auto card = [&](std::size_t i) {
    TCard made = ferian::testing::NumberedCar(i);
    for (const auto& [field, value] : edits[i]) made[field] = value;
    return made;
  };
  const std::string logName = rt.log.FileName();
  for (const char* setting : {"", "MrkRus=1\r\n"}) {
    SCOPED_TRACE(setting);
    Settings(setting);
    cards.clear();
    for (std::size_t i = 0; i < edits.size(); ++i) cards.push_back(card(i));
    rt.log.Close();
    Run();
    const auto run = ferian::testing::FindingsByCard(doc, edits.size());
    rt.log.Open(logName);
    std::size_t brandFindings = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      SCOPED_TRACE("card " + IntToStr(static_cast<long long>(i) + 1));
      cards = {card(i)};
      Run();
      EXPECT_EQ(run[i], ferian::testing::FindingsByCard(doc, 1)[0]);
      brandFindings += FindingOf("NAMEMRKCAR", 5) != nullptr;
    }
    EXPECT_EQ(brandFindings, 4u);
  }
}

// Repeated card numbers and VINs: the later card, with the goods number of
// the last earlier card that holds the value.
TEST_F(IdentBoxesTest, RepeatedCardNumberAndVin) {
  TCard second = CleanCar(), third = CleanCar();
  second["G32"] = "2";
  second["VIN"] = second["KUZOV"] = "XTA21099073000002";
  second["EPTS"] = "164301012345672";
  third["G32"] = "3";
  third["EPTS"] = "164301012345673";
  third["NUMCARD"] = "10130010/150624/0000003";
  // A fourth card repeats the number of the third.
  TCard fourth = CleanCar();
  fourth["G32"] = "4";
  fourth["NUMCARD"] = "10130010/150624/0000003";
  fourth["VIN"] = fourth["KUZOV"] = "XTA21099073000004";
  fourth["EPTS"] = "164301012345674";
  cards = {CleanCar(), second, third, fourth};
  Run();
  EXPECT_THAT(Findings(), UnorderedElementsAreArray({"2:NUMCARD:455", "3:VIN:464", "4:NUMCARD:455"}));
  EXPECT_NE(FindingOf("NUMCARD", 455)->Message.find("№ 1"_w), std::string::npos);
  const std::string vinMessage = FindingOf("VIN", 464)->Message;
  EXPECT_NE(vinMessage.find("идентификационного номера ТС"_w), std::string::npos) << vinMessage;
  EXPECT_NE(vinMessage.find("№ 1"_w), std::string::npos) << vinMessage;
}

// The repeat tests compare the values upper-cased: a VIN in small letters
// repeats one in capitals and the other way round, a passport number in
// small Cyrillic letters one in capitals.
TEST_F(IdentBoxesTest, RepeatsWithoutRegardToCase) {
  cards.clear();
  for (int n = 1; n <= 4; ++n) {
    TCard card = CleanCar();
    card["G32"] = IntToStr(n);
    card["NUMCARD"] = "10130010/150624/000000" + IntToStr(n);
    card["VIN"] = card["KUZOV"] = "XTA2109907300000" + IntToStr(n);
    card["EPTS"] = "";
    card["NUMPTS"] = "77" + std::string("УТ"_w) + "12345" + IntToStr(n);
    cards.push_back(card);
  }
  // Card 3 repeats the VIN of card 2 in small letters, card 4 that of card 1.
  cards[1]["VIN"] = "xta21099073000002";
  cards[2]["VIN"] = cards[2]["KUZOV"] = "XTA21099073000002";
  cards[3]["VIN"] = "xta21099073000001";
  cards[0]["NUMPTS"] = "77" + std::string("ут"_w) + "123459";
  cards[3]["NUMPTS"] = "77" + std::string("УТ"_w) + "123459";
  Run();
  std::vector<std::string> repeats;
  for (const std::string& finding : Findings())
    if (finding.find(":464") != std::string::npos) repeats.push_back(finding);
  EXPECT_THAT(repeats, UnorderedElementsAreArray({"3:VIN:464", "4:VIN:464", "4:NUMPTS:464"}));
}

// A repeat is the same value, not a value an earlier one matches as a mask:
// a paper passport number holding "*" or "?" repeats only its own text.
TEST_F(IdentBoxesTest, RepeatsOfValuesWithMaskCharacters) {
  cards.clear();
  for (const char* number : {"77AB123456", "77AB*", "77AB12345?", "77AB*"}) {
    TCard card = CleanCar();
    card["G32"] = IntToStr(static_cast<long long>(cards.size()) + 1);
    card["NUMCARD"] = "10130010/150624/000000" + card["G32"];
    card["VIN"] = card["KUZOV"] = "XTA2109907300000" + card["G32"];
    card["EPTS"] = "";
    card["NUMPTS"] = number;
    cards.push_back(card);
  }
  Run();
  std::vector<std::string> repeats;
  for (const std::string& finding : Findings())
    if (finding.find(":464") != std::string::npos) repeats.push_back(finding);
  EXPECT_THAT(repeats, UnorderedElementsAreArray({"4:NUMPTS:464"}));
}

// Linked cards: the card number against the goods number with NumByTovar;
// a goods number that no goods item has.
TEST_F(IdentBoxesTest, LinkedCardNumberAndGoodsNumber) {
  Settings("NumByTovar=1\r\n");
  linked = true;
  mainGoods = {TMainGoods{1}, TMainGoods{2}, TMainGoods{3}};
  vehicleRows.clear();
  cards.clear();
  for (const char* goodsNo : {"1", "2", "3"}) {
    TCard card = CleanCar();
    card["G32"] = goodsNo;
    card["NUMCARD"] = std::string("10130010/150624/000000") + goodsNo;
    card["VIN"] = card["KUZOV"] = std::string("XTA2109907300000") + goodsNo;
    card["EPTS"] = std::string("16430101234567") + goodsNo;
    cards.push_back(card);
  }
  cards[2]["NUMCARD"] = "10130010/150624/0000002";
  Run();
  // The repeat (455) stands at the same place and gives way to the first finding.
  EXPECT_THAT(Findings(), UnorderedElementsAreArray({"3:NUMCARD:454:10130010/150624/0000003"}));

  // Without as many goods items as cards nothing is compared.
  mainGoods.pop_back();
  Run();
  EXPECT_EQ(FindingOf("NUMCARD", 454), nullptr);

  // A goods number of no goods item: 211 with the vehicle row's goods number.
  mainGoods = {TMainGoods{1}};
  vehicleRows = "field G32 N 3\nfield ID C 17\nrow 4 | XTA21099073000009\n";
  TCard card = CleanCar();
  card["G32"] = "9";
  card["VIN"] = card["KUZOV"] = "XTA21099073000009";
  cards = {card};
  Run();
  ASSERT_NE(FindingOf("G32", 211), nullptr);
  EXPECT_EQ(FindingOf("G32", 211)->RequiredValue, "4");
}

// The category of a commodity code by its heading: every code beginning
// and its neighbours.
TEST(KutsCategory, CategoryOfTheHeading) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},           {"8", ""},          {"870", ""},         {"8702", "D"},      {"8702109000", "D"},
      {"8703", "B"},      {"87031", "A"},     {"8703101100", "A"}, {"87032", "B"},     {"8703239013", "B"},
      {"8704", "C"},      {"8704211000", "C"}, {"8711", "A"},      {"8711900000", "A"}, {"8716", "E"},
      {"8716390000", "E"}, {"8701", ""},      {"8705", ""},        {"8710", ""},       {"8712", ""},
      {"8715", ""},       {"8717", ""},       {"8802", ""},        {"9702", ""},       {"8 02", ""},
      {"87 2", ""},       {"870 ", ""},       {" 8702", ""},       {"8603", ""},       {"8773", ""}};
  for (const auto& [code, category] : cases) EXPECT_EQ(CategoryOfCode(code), category) << code;
}

