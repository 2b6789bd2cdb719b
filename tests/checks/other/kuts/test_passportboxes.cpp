#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "tests/checks/other/kuts/kuts_fixture.h"

using namespace ferian;
using ferian::testing::CleanCar;
using ferian::testing::KutsFixture;
using ferian::testing::TCard;
using ferian::testing::TMainGoods;

namespace {

using ::testing::UnorderedElementsAreArray;
using ::testing::IsEmpty;

class PassportBoxesTest : public KutsFixture {
 protected:
  // The vehicle tariff table: three codes fit a petrol car of 1001 to 2000
  // cm3 of four years or more, one a car of 2001 to 3000 cm3.
  void VehicleCodes() {
    const std::string header =
        "field TYP C 2\nfield FUEL C 2\nfield WEIGTH1 C 6\nfield WEIGTH2 C 6\nfield VOL1 C 5\nfield VOL2 C 5\n"
        "field AGE1 C 2\nfield AGE2 C 2\nfield SEAT1 C 2\nfield SEAT2 C 2\nfield ECO1 C 2\nfield ECO2 C 2\n"
        "field HYBRID C 1\nfield TNVED C 10\n";
    Table("ref/AVTOCODE.DBF", header +
                                  "row 20 | 1 | - | - | 1001 | 2000 | 4 | 99 | - | - | - | - | 0 | 8703239013\n"
                                  "row 20 | 1 | - | - | 1001 | 2000 | 4 | 99 | - | - | - | - | 0 | 8703329010\n"
                                  "row 20 | 1 | - | - | 1001 | 2000 | 4 | 99 | - | - | - | - | 0 | 8703800000\n"
                                  "row 20 | 1 | - | - | 2001 | 3000 | 0 | 99 | - | - | - | - | 0 | 8704211000\n");
  }
};

const std::string kNoNumber = "ОТСУТСТВУЕТ"_w;

}  // namespace

// Box 23 and the commodity-code and card-form rules of box D on a card alone.
TEST_F(PassportBoxesTest, BoxesOfACardAlone) {
  const struct {
    const char* name;
    TCard edits;
    std::vector<std::string> expected;
  } cases[] = {
      // 23
      {"no passport at all", {{"EPTS", ""}}, {"1:EPTS:462"}},
      {"electronic passport of 14 digits", {{"EPTS", "16430101234567"}}, {"1:EPTS:32"}},
      {"electronic passport with a letter", {{"EPTS", "1643010123456A8"}}, {"1:EPTS:32"}},
      {"both passports", {{"NUMPTS", "77УА123456"_w}}, {"1:NUMPTS:2"}},
      {"paper passport", {{"EPTS", ""}, {"NUMPTS", "77УА123456"_w}, {"DATPTS", "15.06.2024"}}, {}},
      {"paper passport of the next day",
       {{"EPTS", ""}, {"NUMPTS", "77УА123456"_w}, {"DATPTS", "16.06.2024"}},
       {"1:DATPTS:157:15.06.2024"}},
      {"paper passport without a date", {{"EPTS", ""}, {"NUMPTS", "77УА123456"_w}, {"DATPTS", ""}}, {}},
      // D
      {"code not in the nomenclature", {{"G33", "8703239099"}}, {"1:G33:22"}},
      {"card form in a Latin letter", {{"P_TS", "A"}}, {}},
      {"card form of a machine on a car", {{"P_TS", "С"_w}}, {std::string("1:P_TS:101:") + "А"_w}},
      {"card form empty", {{"P_TS", ""}}, {"1:P_TS:1"}},
      // A chassis of type 99 (the additional data of machines then too), out of the nomenclature.
      {"chassis card in the vehicle form", Machine({{"G33", "8706001000"}, {"TIPTS", "99"}, {"P_TS", "А"_w}}),
       {std::string("1:P_TS:101:") + "Ш"_w, "1:G33:22"}},
      {"machine card", Machine({{"TIPTS", "99"}}), {}},
      {"machine without its gearbox and axle numbers", Machine({{"TIPTS", "99"}, {"NUMKPER", ""}, {"NUMMOST", ""}}),
       {"1:NUMKPER:1:" + kNoNumber, "1:NUMMOST:1:" + kNoNumber}},
      {"machine without its sizes", Machine({{"TIPTS", "99"}, {"MAXSPEED", ""}, {"WIDTH", "2,5m"}}),
       {"1:MAXSPEED:1", "1:WIDTH:8"}},
      {"machine without its work", Machine({{"TIPTS", "99"}, {"WORK", ""}}), {"1:WORK:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
  CheckCar(Machine({{"TIPTS", "99"}, {"WORK", ""}}));
  EXPECT_EQ(FindingOf("WORK", 1)->Level, 2);
}

// A card table of an older form, without the machine's gearbox and axle
// numbers, sizes and work: a field the table lacks counts as filled, as
// the shared box tests count it, and nothing is reported on it.
TEST_F(PassportBoxesTest, MachineBoxesTheCardTableLacks) {
  droppedFields = {"NUMKPER", "NUMMOST", "MAXSPEED", "WIDTH", "HEIGHT", "LENGTH", "WORK"};
  EXPECT_THAT(CheckCar(Machine({{"TIPTS", "99"}})), IsEmpty());
  // The fields there and empty are reported as before.
  droppedFields = {"NUMMOST", "WORK"};
  EXPECT_THAT(CheckCar(Machine({{"TIPTS", "99"}, {"NUMKPER", ""}, {"MAXSPEED", ""}})),
              UnorderedElementsAreArray(std::vector<std::string>{"1:NUMKPER:1:" + kNoNumber, "1:MAXSPEED:1"}));
}

// The card form's title as the required value in the machine-readable
// protocol's mode.
TEST_F(PassportBoxesTest, CardFormTitleInProtocolMode) {
  rt.GtProtocolMode = true;
  CheckCar({{"P_TS", "Ш"_w}});
  ASSERT_NE(FindingOf("P_TS", 101), nullptr);
  EXPECT_EQ(FindingOf("P_TS", 101)->RequiredValue, "КАРТОЧКА ТРАНСПОРТНОГО СРЕДСТВА"_w);
}

// Repeated passport numbers: the later card, with the earlier card's goods number.
TEST_F(PassportBoxesTest, RepeatedPassportNumbers) {
  TCard second = CleanCar(), third = CleanCar(), fourth = CleanCar();
  int goodsNo = 2;
  for (TCard* card : {&second, &third, &fourth}) {
    (*card)["G32"] = std::to_string(goodsNo);
    (*card)["NUMCARD"] = "10130010/150624/000000" + std::to_string(goodsNo);
    (*card)["VIN"] = (*card)["KUZOV"] = "XTA2109907300000" + std::to_string(goodsNo);
    ++goodsNo;
  }
  third["EPTS"] = fourth["EPTS"] = "";
  third["NUMPTS"] = fourth["NUMPTS"] = "77УА123456"_w;
  third["DATPTS"] = fourth["DATPTS"] = "01.06.2024";
  // The same number in small letters is a repeat too.
  TCard fifth = fourth;
  fifth["G32"] = "5";
  fifth["NUMCARD"] = "10130010/150624/0000005";
  fifth["VIN"] = fifth["KUZOV"] = "XTA21099073000005";
  fifth["NUMPTS"] = "77уа123456"_w;
  cards = {CleanCar(), second, third, fourth, fifth};
  Run();
  EXPECT_THAT(Findings(), UnorderedElementsAreArray({"2:EPTS:464", "4:NUMPTS:464", "5:NUMPTS:464"}));
  EXPECT_NE(FindingOf("EPTS", 464)->Message.find("номера ЭПТС"_w), std::string::npos);
  EXPECT_NE(FindingOf("EPTS", 464)->Message.find("№ 1"_w), std::string::npos);
  EXPECT_NE(FindingOf("NUMPTS", 464)->Message.find("номера ПТС"_w), std::string::npos);
  EXPECT_NE(FindingOf("NUMPTS", 464)->Message.find("№ 3"_w), std::string::npos);
}

// The age test of the code on every card, a code repeated on several cards
// answered each time: a used vehicle's code on the new vehicles (the first
// and the third card) gives 475, on the vehicle of 2007 nothing; a new
// vehicle's code on the vehicles of 2007 (the fourth and the sixth) gives
// 474, on the new one nothing.
TEST_F(PassportBoxesTest, AgeTestOfTheCodeOnEveryCard) {
  const auto car = [](int n, const char* year, const char* vin, const char* code) {
    TCard card = CleanCar();
    card["G32"] = std::to_string(n);
    card["NUMCARD"] = "10130010/150624/000000" + std::to_string(n);
    card["VIN"] = card["KUZOV"] = vin;
    card["EPTS"] = "16430101234567" + std::to_string(n);
    card["GOD"] = year;
    card["WORK"] = "100";
    card["G33"] = code;
    return card;
  };
  const char* used = "8703239013";
  const char* fresh = "8703231940";
  cards = {car(1, "2024", "XTA210990R3000001", used),  car(2, "2007", "XTA21099073000002", used),
           car(3, "2024", "XTA210990R3000003", used),  car(4, "2007", "XTA21099073000004", fresh),
           car(5, "2024", "XTA210990R3000005", fresh), car(6, "2007", "XTA21099073000006", fresh)};
  Run();
  std::vector<std::string> codeFindings;
  for (const std::string& finding : Findings())
    if (finding.find(":G33:") != std::string::npos) codeFindings.push_back(finding);
  EXPECT_THAT(codeFindings, UnorderedElementsAreArray({"1:G33:475", "3:G33:475", "4:G33:474", "6:G33:474"}));
}

// The commodity code of every card checked, a code repeated on several
// cards, in turn or after another, answered alike each time: the code out of
// the nomenclature gives 22 on each of its cards.
TEST_F(PassportBoxesTest, NomenclatureTestOfTheCodeOnEveryCard) {
  const auto car = [](int n, const char* code) {
    TCard card = CleanCar();
    card["G32"] = std::to_string(n);
    card["NUMCARD"] = "10130010/150624/000000" + std::to_string(n);
    card["VIN"] = card["KUZOV"] = "XTA2109907300000" + std::to_string(n);
    card["EPTS"] = "16430101234567" + std::to_string(n);
    card["G33"] = code;
    return card;
  };
  const char* listed = "8703239013";
  const char* unlisted = "8703239099";
  cards = {car(1, listed), car(2, listed), car(3, unlisted), car(4, unlisted), car(5, listed), car(6, unlisted)};
  Run();
  EXPECT_THAT(Findings(), UnorderedElementsAreArray({"3:G33:22", "4:G33:22", "6:G33:22"}));
}

// The commodity code read as the card stores it (digits alone in a text
// field) or by the code check itself (a letter in it, a number field, blanks
// after it): the same answers, on every card and again when repeated.
TEST_F(PassportBoxesTest, CommodityCodeReadEitherWay) {
  const struct {
    const char* name;
    const char* type;
    std::vector<std::string> codes;
    std::vector<std::string> expected;
  } cases[] = {
      {"digits in a text field",
       "C 10",
       {"8703239013", "8703239099", "8703239099", "8703239013"},
       {"2:G33:22", "3:G33:22"}},
      {"digits in a wider text field", "C 14", {"8703239099", "8703239013"}, {"1:G33:22"}},
      {"digits in a number field", "N 10", {"8703239099", "8703239013", "8703239099"}, {"1:G33:22", "3:G33:22"}},
      {"a lower-case letter", "C 10", {"870323901a", "8703239013", "870323901a"}, {"1:G33:21", "3:G33:21"}},
      {"too few digits", "C 10", {"870323", "870323"}, {"1:G33:20", "2:G33:20"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fieldTypes["G33"] = c.type;
    cards.clear();
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      TCard card = ferian::testing::NumberedCar(i);
      card["G33"] = c.codes[i];
      cards.push_back(card);
    }
    Run();
    std::vector<std::string> codeFindings;
    for (const std::string& finding : Findings())
      if (finding.find(":G33:") != std::string::npos) codeFindings.push_back(finding);
    EXPECT_THAT(codeFindings, UnorderedElementsAreArray(c.expected));
  }
}

// The tariff-code test of a vehicle: 489 when more than two codes fit and the
// card's is among them, 488 when it is not; a finding of the age test
// (a new vehicle under a used-vehicle code) leaves the tariff test out.
TEST_F(PassportBoxesTest, TariffCodeOfTheVehicle) {
  VehicleCodes();
  EXPECT_THAT(CheckCar({}), UnorderedElementsAreArray({"1:G33:489:8703329010"}));
  EXPECT_THAT(CheckCar({{"OBDVIG", "2500"}}), UnorderedElementsAreArray({"1:G33:488:8704211000"}));
  EXPECT_THAT(CheckCar({{"OBDVIG", "2500"}, {"VIN", "XTA210990R3000001"}, {"GOD", "2024"}, {"WORK", "100"}}),
              UnorderedElementsAreArray({"1:G33:475"}));
  // A code other than the goods item's: 53, no test of the code.
  linked = true;
  mainGoods = {TMainGoods{1, "8703329010"}};
  vehicleRows.clear();
  EXPECT_THAT(CheckCar({{"TIPDV", "2"}}), UnorderedElementsAreArray({"1:G33:53:8703329010"}));
}

// The mileage and the age of the card's vehicle.
TEST_F(PassportBoxesTest, MileageAndAge) {
  struct Case {
    const char* god;
    const char* vin;
    const char* work;
    const char* declDate;
    TCardVehicleKind kind;
    int age;
    int mileage;
  } cases[] = {
      {"2024", "XTA21099073000001", "100", "15.06.2023", TCardVehicleKind::Vehicle, 0, 100},
      {"2025", "XTA21099073000001", "", "15.06.2023", TCardVehicleKind::Vehicle, -1, 0},
      {"", "XTA21099053000001", "1 000", "15.06.2010", TCardVehicleKind::Vehicle, 5, 0},
      {"", "XTA21099053000001", "12.5", "15.06.2010", TCardVehicleKind::Machine, -1, 0},
      {"2007", "", "abc", "15.06.2024", TCardVehicleKind::Vehicle, 17, 0},
      {"1979", "", "7", "15.06.2024", TCardVehicleKind::Vehicle, -1, 7},
      {"2007", "", "", "", TCardVehicleKind::Vehicle, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.god) + " " + c.vin + " " + c.declDate);
    cards = {CleanCar()};
    cards[0]["GOD"] = c.god;
    cards[0]["VIN"] = c.vin;
    cards[0]["WORK"] = c.work;
    rt.CheckState.StartDocument(nullptr);
    Run();
    TKutsCheck check(rt, doc);
    TKUTSInfo info;
    info.DeclDate = c.declDate;
    check.info = &info;
    check.cardTable = doc.Tables->MainTable();
    check.cardTable->GoToRecord(1);
    EXPECT_EQ(GetVehicleAgeKUTS(check, c.kind), c.age);
    EXPECT_EQ(GetMileageKUTS(check), c.mileage);
  }
  // Linked: the mileage of the declaration's vehicle row; a blank inside the number gives 0.
  linked = true;
  for (const auto& [probeg, mileage] : {std::pair{"12000", 12000}, std::pair{"12 000", 0}}) {
    vehicleRows = std::string("field G32 N 3\nfield ID C 17\nfield PROBEG C 10\nrow 1 | XTA21099073000001 | ") + probeg +
                  "\n";
    Run();
    TKutsCheck check(rt, doc);
    TKUTSInfo info;
    check.info = &info;
    check.cardTable = doc.Tables->MainTable();
    check.cardTable->GoToRecord(1);
    check.declRowTable = mainDoc.Tables->FindTable("DBRAVTMB.DBF");
    check.declVehicleRow = 1;
    EXPECT_EQ(GetMileageKUTS(check), mileage) << probeg;
  }
}
