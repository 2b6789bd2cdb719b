#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/text/numdates.h"
#include "tests/checks/other/kuts/kuts_fixture.h"

using namespace ferian;
using ferian::testing::CleanCar;
using ferian::testing::KutsFixture;
using ferian::testing::TCard;
using ferian::testing::TMainGoods;

namespace {

using ::testing::UnorderedElementsAreArray;

class EngineBoxesTest : public KutsFixture {};

struct TBoxCase {
  const char* name;
  TCard edits;
  std::vector<std::string> expected;
};

const std::string kNoNumber = "ОТСУТСТВУЕТ"_w;

TCard Trailer(TCard more = {}) {
  TCard card = {{"G33", "8716390000"}, {"TIPTS", "82"}, {"KATEGTS", "E"}, {"MEST", ""},   {"MODDVIG", ""},
                {"NUMDVIG", ""},       {"POWERLS", ""}, {"POWERKW", ""},  {"OBDVIG", ""}, {"TIPDV", ""},
                {"EKOCLASS", ""}};
  for (const auto& [field, value] : more) card[field] = value;
  return card;
}

}  // namespace

// Boxes 7 to 15 on a card checked on its own.
TEST_F(EngineBoxesTest, BoxesOfACardAlone) {
  const TBoxCase cases[] = {
      // 7
      {"engine model empty", {{"MODDVIG", ""}}, {"1:MODDVIG:0"}},
      {"engine number empty", {{"NUMDVIG", ""}}, {"1:NUMDVIG:1"}},
      {"trailer without an engine number", Trailer({{"NUMDVIG", kNoNumber}}), {}},
      {"trailer with an engine number", Trailer({{"NUMDVIG", "123"}}), {"1:NUMDVIG:463:" + kNoNumber}},
      {"trailer with a misspelt word", Trailer({{"MODDVIG", "НЕ УСТАНОВЛ"_w}}), {std::string("1:MODDVIG:463:") + "НЕ УСТАНОВЛЕНО"_w}},
      // 8, 9
      {"chassis empty, no row", {{"SHASSI", ""}}, {"1:SHASSI:0:" + kNoNumber}},
      {"chassis misspelt", {{"SHASSI", "ОТСУТСВУЕТ"_w}}, {"1:SHASSI:471:" + kNoNumber}},
      {"cabin empty, no row", {{"KABINA", ""}}, {"1:KABINA:0:" + kNoNumber}},
      {"body misspelt", {{"KUZOV", "НЕ УСТАНОВЛ"_w}}, {std::string("1:KUZOV:471:") + "НЕ УСТАНОВЛЕНО"_w}},
      {"cabin misspelt among words", {{"KABINA", "КАБИНА ОТСУТСВУЕТ"_w}}, {"1:KABINA:471:" + kNoNumber}},
      {"chassis the whole word", {{"SHASSI", kNoNumber}}, {}},
      {"chassis with a Cyrillic letter", {{"SHASSI", "X1234567Ж"_w}}, {}},
      {"chassis of Latin letters", {{"SHASSI", "OTSUTSTVUET"}}, {}},
      // 10
      {"colour empty", {{"ZVET", ""}}, {}},
      {"colour not in the reference", {{"ZVET", "77"}}, {"1:ZVET:4"}},
      // 11
      {"power only in kilowatts", {{"POWERLS", ""}, {"POWERKW", "100"}}, {"1:POWERLS:1:136.0"}},
      {"kilowatts that do not match", {{"POWERKW", "60"}}, {"1:POWERKW:101:55.2"}},
      {"kilowatts no number", {{"POWERKW", "6x"}}, {"1:POWERKW:8:55.2"}},
      {"no power at all", {{"POWERLS", ""}, {"POWERKW", ""}}, {"1:POWERLS:1", "1:POWERKW:1"}},
      {"trailer with power", Trailer({{"POWERLS", "75"}}), {"1:POWERLS:463"}},
      // 12
      {"electric car with a volume", {{"G33", "8703800000"}, {"TIPDV", "4"}, {"EKOCLASS", ""}}, {"1:OBDVIG:463"}},
      {"volume empty, petrol", {{"OBDVIG", ""}}, {"1:OBDVIG:1"}},
      {"volume no number", {{"OBDVIG", "1.5l"}}, {"1:OBDVIG:8"}},
      // 13
      {"engine type not for the code", {{"G33", "8703329010"}}, {"1:TIPDV:461:2"}},
      {"engine type 4 with an eco class", {{"G33", "8703800000"}, {"TIPDV", "4"}, {"OBDVIG", ""}},
       {"1:EKOCLASS:463"}},
      {"engine type not in the reference", {{"TIPDV", "7"}}, {"1:TIPDV:4"}},
      // Rule 3 holds as well (eco 0 and 4, from 2018); one finding per place.
      {"eco class empty on a car", {{"EKOCLASS", ""}}, {"1:EKOCLASS:1"}},
      {"eco class of a fraction", {{"EKOCLASS", "4.5"}}, {"1:EKOCLASS:98"}},
      // 14, 15
      {"maximum mass below the unladen mass", {{"MAXMASS", "1000"}, {"MINMASS", "1500"}},
       {"1:MAXMASS:480", "1:MINMASS:466"}},
      {"maximum mass empty on a car", {{"MAXMASS", ""}}, {}},
      {"maximum mass empty on a trailer", Trailer({{"MAXMASS", ""}}), {"1:MAXMASS:1"}},
      {"unladen mass empty", {{"MINMASS", ""}}, {"1:MINMASS:1"}},
      {"unladen mass no number", {{"MINMASS", "abc"}}, {"1:MINMASS:8"}},
      // The masses read as numbers of every form: decimals, a comma, an exponent.
      {"masses with decimals", {{"MAXMASS", "1000.5"}, {"MINMASS", "1000.25"}}, {}},
      {"maximum mass below by a decimal", {{"MAXMASS", "1000.25"}, {"MINMASS", "1000.5"}},
       {"1:MAXMASS:480", "1:MINMASS:466"}},
      {"maximum mass with a comma", {{"MAXMASS", "1000,25"}, {"MINMASS", "1000.5"}},
       {"1:MAXMASS:480", "1:MINMASS:466"}},
      {"maximum mass of an exponent", {{"MAXMASS", "1.5e3"}, {"MINMASS", "1499.99"}}, {}},
      {"masses with a point at either end", {{"MAXMASS", "1500."}, {"MINMASS", ".5"}}, {}},
      {"masses apart in the fifth decimal", {{"MAXMASS", "1000.00001"}, {"MINMASS", "1000.00002"}},
       {"1:MAXMASS:480", "1:MINMASS:466"}},
  };
  for (const TBoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
  CheckCar(Trailer({{"NUMDVIG", "123"}}));
  EXPECT_EQ(FindingOf("NUMDVIG", 463)->Level, 2);
}

// The unladen mass is asked and tested as a number apart: an empty one is
// no number either. With the box's findings kept apart (not merged into the
// first of its place), both codes show; the empty mass is no mass above a
// maximum mass.
TEST_F(EngineBoxesTest, EmptyUnladenMassIsNoNumberEither) {
  rt.NoMergeBoxes += ",MINMASS";
  EXPECT_THAT(CheckCar({{"MINMASS", ""}}), UnorderedElementsAreArray({"1:MINMASS:1", "1:MINMASS:8"}));
}

// Linked: the card's numbers and power against the declaration's vehicle
// row and the goods item's supplementary quantities.
TEST_F(EngineBoxesTest, BoxesOfALinkedCard) {
  linked = true;
  const std::string header =
      "field G32 N 3\nfield ID C 17\nfield NDV C 20\nfield NSH C 20\nfield NKUZ C 20\nfield KABINA C 20\n"
      "field YEAR C 4\nfield PRIM N 8 2\nfield OBEM N 8\n";
  struct Case {
    const char* name;
    TMainGoods goods;
    std::string row;  // the vehicle row of the card
    TCard edits;
    std::vector<std::string> expected;
    const char* settings = "";
  } cases[] = {
      {"engine number of the row", {}, "row 1 | XTA21099073000001 | 1111111 | ABC | XTA21099073000001 | \\s | 2007 | 0 | 0",
       {{"SHASSI", ""}},
       {"1:NUMDVIG:53:1111111", "1:SHASSI:1:ABC"}},
      {"body of the row", {}, "row 1 | XTA21099073000001 | 7654321 | \\s | XTA21099073000009 | CAB1 | 2007 | 0 | 0",
       {{"KABINA", "CAB2"}},
       {"1:KUZOV:53:XTA21099073000009", "1:KABINA:53:CAB1"}},
      // 150 horsepower declared, 149.6 on the card; the kilowatts then follow the declared power.
      {"horsepower of the goods item", {1, "8703239013", 1, 150, "251"}, "", {{"POWERLS", "149.6"}},
       {"1:POWERLS:53:150.0", "1:POWERKW:101:110.3"}},
      // 55.2 kW declared: the horsepower follows, 1.35962 x 55.2 = 75.05.
      {"kilowatts of the goods item, second quantity", {1, "8703239013", 1, 0, "", 55.2, "214"}, "", {},
       {"1:POWERLS:101:75.1"}},
      // Several rows of the item: the row's power in kilowatts and its volume replace the item's.
      {"power and volume of the row", {1, "8703239013", 2},
       "row 1 | XTA21099073000001 | 7654321 | \\s | XTA21099073000001 | \\s | 2007 | 60 | 1600",
       {}, {"1:POWERKW:53:60.0", "1:POWERLS:101:81.6", "1:OBDVIG:53:1600.0"}},
      // The row's power replaces the item's quantity in the unit of AvtoKvt
      // only: 150 horsepower of the item stay beside the row's 60 kW.
      {"row power in kilowatts beside the item's horsepower", {1, "8703239013", 2, 150, "251"},
       "row 1 | XTA21099073000001 | 7654321 | \\s | XTA21099073000001 | \\s | 2007 | 60 | 1500",
       {}, {"1:POWERLS:53:150.0", "1:POWERKW:53:60.0"}},
      {"row power in horsepower without AvtoKvt", {1, "8703239013", 2, 150, "251"},
       "row 1 | XTA21099073000001 | 7654321 | \\s | XTA21099073000001 | \\s | 2007 | 60 | 1500",
       {}, {"1:POWERLS:53:60.0", "1:POWERKW:101:44.1"}, "AvtoKvt=0\r\n"},
      {"volume of the goods item, field empty", {1, "8703239013", 1, 1500, "111"}, "", {{"OBDVIG", ""}},
       {"1:OBDVIG:1:1500.0"}},
      // Another number of the same text as the item's volume: no finding.
      {"volume of the goods item, the same rounded", {1, "8703239013", 1, 1500, "111"}, "", {{"OBDVIG", "1500.04"}},
       {}},
      {"volume of the goods item, another rounded", {1, "8703239013", 1, 1500, "111"}, "", {{"OBDVIG", "1500.05"}},
       {"1:OBDVIG:53:1500.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.settings);
    mainGoods = {c.goods};
    vehicleRows = c.row.empty() ? std::string() : header + c.row + "\n";
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
}

// Power in both directions with 0 to 3 decimals, and the format texts and
// kvt2 that read as nothing.
TEST_F(EngineBoxesTest, PowerDecimalsAndSettings) {
  struct Case {
    const char* settings;
    const char* kilowattsOfHp100;  // required PowerKw for PowerLs 100
    const char* hpOfKw100;         // required PowerLs for PowerKw 100
  } cases[] = {
      {"PowerFormat=0\r\nPowerFormat2=0\r\n", "74", "136"},
      {"PowerFormat=0.0\r\nPowerFormat2=0.0\r\n", "73.5", "136.0"},
      {"PowerFormat=0.00\r\nPowerFormat2=0.00\r\n", "73.55", "135.96"},
      {"PowerFormat=0.000\r\nPowerFormat2=0.000\r\n", "73.550", "135.962"},
      {"PowerFormat=\r\nPowerFormat2=abc\r\n", "74", "136"},
      {"kvt2=0\r\n", "73.5", "136.0"},
      {"kvt2=1.5\r\n", "66.7", "150.0"},
      {"kvt2=\r\n", "73.5", "136.0"},  // a changed setting read again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Settings(c.settings);
    EXPECT_THAT(CheckCar({{"POWERLS", "100"}, {"POWERKW", ""}}),
                UnorderedElementsAreArray({std::string("1:POWERKW:1:") + c.kilowattsOfHp100}));
    EXPECT_THAT(CheckCar({{"POWERLS", ""}, {"POWERKW", "100"}}),
                UnorderedElementsAreArray({std::string("1:POWERLS:1:") + c.hpOfKw100}));
  }
}

// Both power boxes filled: the one not given by the goods held against the
// other, each box read as a number once for every test of it.
TEST_F(EngineBoxesTest, PowerBoxesAgainstEachOther) {
  struct Case {
    const char* hp;
    const char* kw;
    std::vector<std::string> findings;
  } cases[] = {
      {"100", "73.5", {}},
      {"100", "70", {"1:POWERKW:101:73.5"}},
      {"100", "abc", {"1:POWERKW:8:73.5"}},
      {"abc", "100", {"1:POWERLS:8:136.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hp) + "/" + c.kw);
    EXPECT_THAT(CheckCar({{"POWERLS", c.hp}, {"POWERKW", c.kw}}), UnorderedElementsAreArray(c.findings));
  }
}

// The rules of the ecological class, each on its own side; rule 3 on both
// sides of 01.01.2018. Dates come from the main declaration.
TEST_F(EngineBoxesTest, EcoClassRules) {
  linked = true;
  vehicleRows.clear();
  struct Case {
    const char* name;
    const char* code;
    const char* engineType;
    const char* maxMass;
    const char* eco;
    const char* date;
    bool finding;
  } cases[] = {
      {"rule 1: M1 diesel below 5", "8703329010", "2", "2000", "4", "31.12.2017", true},
      {"rule 1: M1 diesel 5", "8703329010", "2", "2000", "5", "31.12.2017", false},
      {"rule 2: N1 diesel below 4", "8704211000", "2", "3000", "3", "31.12.2017", true},
      {"rule 2: N1 diesel 4", "8704211000", "2", "3000", "4", "31.12.2017", false},
      {"rule 4: N2 diesel below 4", "8704221000", "2", "8000", "3", "31.12.2017", true},
      {"rule 6: M1 petrol above 3500 below 4", "8703239013", "1", "4000", "3", "31.12.2017", true},
      {"rule 6 does not hold up to 3500", "8703239013", "1", "2000", "3", "31.12.2017", false},
      {"rule 7: below 3", "8703239013", "1", "2000", "2", "31.12.2017", true},
      {"rule 3 before 2018", "8703239013", "1", "2000", "4", "31.12.2017", false},
      {"rule 3 from 2018", "8703239013", "1", "2000", "4", "01.01.2018", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mainGoods = {TMainGoods{1, c.code}};
    mainDeclDate = c.date;
    const std::string category(CategoryOfCode(c.code));
    CheckCar({{"G33", c.code},
              {"TIPDV", c.engineType},
              {"MAXMASS", c.maxMass},
              {"EKOCLASS", c.eco},
              {"KATEGTS", category},
              {"TIPTS", category == "C" ? "09" : "20"},
              {"DATODOB", "01.02.2016"}});
    const TDocError* finding = FindingOf("EKOCLASS", 465);
    EXPECT_EQ(finding != nullptr, c.finding) << ::testing::PrintToString(Findings());
    if (finding) {
      ASSERT_TRUE(finding->Order);
      EXPECT_EQ(finding->Order->Code, "11sr0877");
      EXPECT_EQ(finding->Order->Title,
                "Решение 877 от 09.12.11 (Техрегламент \"О безопасности колесных транспортных средств\")"_w);
    }
    EXPECT_EQ(Findings().size(), c.finding ? 1u : 0u) << ::testing::PrintToString(Findings());
  }
}
