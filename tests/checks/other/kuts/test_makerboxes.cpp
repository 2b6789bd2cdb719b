#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "checklib/goods/participants.h"
#include "tests/checks/other/kuts/kuts_fixture.h"
#include "tests/support/families.h"
#include "tests/support/u8_text.h"

using namespace ferian;
using ferian::testing::CleanCar;
using ferian::testing::FindingsByCard;
using ferian::testing::KutsFixture;
using ferian::testing::TCard;
using ferian::testing::NumberedCar;
using ferian::testing::TMainGoods;

namespace {

using ::testing::UnorderedElementsAreArray;

class MakerBoxesTest : public KutsFixture {
 protected:
  // How many times the conformity-number check ran (its log line).
  int ConformityChecks() const {
    const std::string log = Log(), line = "сертификата соответствия"_w;
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }
};

}  // namespace

// Boxes 16 to 18 on a card checked on its own (today 15.06.2024).
TEST_F(MakerBoxesTest, BoxesOfACardAlone) {
  const struct {
    const char* name;
    TCard edits;
    std::vector<std::string> expected;
  } cases[] = {
      // 16
      {"country of manufacture empty", {{"STRIZG", ""}}, {"1:STRIZG:1"}},
      {"country of manufacture not in the reference", {{"STRIZG", "XX"}},
       {"1:STRIZG:4", "1:IZGSTR:470:XX", "1:STRVYVOZ:469:XX"}},
      {"maker code and name empty", {{"KODIZGOT", ""}, {"IZGOTOV", ""}}, {"1:IZGOTOV:1"}},
      {"maker by name only", {{"KODIZGOT", ""}}, {}},
      {"postal code empty", {{"IZGPOST", ""}}, {"1:IZGPOST:0"}},
      {"street empty", {{"IZGSTREET", ""}}, {"1:IZGSTREET:0"}},
      {"district empty in Togliatti", {{"IZGSUBD", ""}}, {"1:IZGSUBD:0"}},
      {"district empty in Saint Petersburg", {{"IZGSUBD", ""}, {"IZGCITY", "Г. САНКТ-ПЕТЕРБУРГ"_w}}, {}},
      {"district empty in Sevastopol", {{"IZGSUBD", ""}, {"IZGCITY", "Г. СЕВАСТОПОЛЬ"_w}}, {}},
      {"maker's country of another country", {{"IZGSTR", "JP"}}, {"1:IZGSTR:470:RU"}},
      {"maker's country empty", {{"IZGSTR", ""}}, {"1:IZGSTR:1"}},
      // 17
      {"approval date after the declaration", {{"DATODOB", "16.06.2024"}}, {"1:DATODOB:467:14.06.2024"}},
      // A date that is no date is not later than the declaration.
      {"approval date 99.99.9999", {{"DATODOB", "99.99.9999"}}, {}},
      {"approval number empty", {{"NUMODOB", ""}}, {"1:NUMODOB:1"}},
      {"approval number and authority empty", {{"NUMODOB", ""}, {"ORGODOB", ""}}, {"1:NUMODOB:1"}},
      {"authority empty", {{"ORGODOB", ""}}, {"1:ORGODOB:1"}},
      // 18
      {"export country empty", {{"STRVYVOZ", ""}}, {"1:STRVYVOZ:1"}},
      {"export country not the country of manufacture", {{"STRVYVOZ", "DE"}}, {"1:STRVYVOZ:469:RU"}},
      {"export country not in the reference", {{"STRVYVOZ", "XX"}}, {"1:STRVYVOZ:4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
}

// A maker code and name that are no row of the maker reference: the
// reference check's own finding, the code that goes with the name.
TEST_F(MakerBoxesTest, MakerNotInTheReference) {
  EXPECT_THAT(CheckCar({{"KODIZGOT", "00009"}}), UnorderedElementsAreArray({"1:KODIZGOT:5:00001"}));
}

// Linked: the goods item's origin, the declaration's country of departure
// and its approval documents of box 44.
TEST_F(MakerBoxesTest, BoxesOfALinkedCard) {
  linked = true;
  vehicleRows.clear();
  const std::string docsHeader = "field G32 N 3\nfield G441 C 5\nfield G442 C 50\nfield G443 C 10\n";
  const std::string number = "ТС RU Е-RU.МТ02.00001"_w;
  // The number as entered goes to the conformity check, which asks for its union prefix.
  const std::string noPrefix = std::string("1:NUMODOB:742:") + "ТС RU Е-ХХ.ХХХХ.ХХХХХ"_w;
  struct Case {
    const char* name;
    std::string origin, dispatch, docs;
    TCard edits;
    std::vector<std::string> expected;
    int conformityChecks;
  } cases[] = {
      {"origin of the goods item", "JP", "", "", {}, {"1:STRIZG:53:JP"}, 1},
      {"country of departure", "", "DE", "", {}, {"1:STRVYVOZ:53:DE"}, 1},
      {"no document of the item: the card alone", "", "",
       docsHeader + "row 2 | 01191 | " + number + " | 01.02.2020\n", {}, {}, 1},
      {"the same number and date", "", "", docsHeader + "row 1 | 01401 | " + number + " | 01.02.2020\n", {}, {}, 0},
      {"another code is no approval", "", "", docsHeader + "row 1 | 01011 | X | 01.02.2020\n", {}, {}, 1},
      {"number without its union prefix", "", "",
       docsHeader + "row 1 | 01191 | " + number + " | 01.02.2020\n", {{"NUMODOB", "RU Е-RU.МТ02.00001"_w}}, {noPrefix}, 1},
      {"number without its prefix, in Latin look-alikes", "", "",
       docsHeader + "row 1 | 01191 | " + number + " | 01.02.2020\n", {{"NUMODOB", "RU E-RU.MT02.00001"}}, {noPrefix}, 1},
      {"another number and date", "", "",
       docsHeader + "row 1 | 01191 | " + number + " | 01.03.2020\n", {{"NUMODOB", "ТС RU Е-RU.МТ02.00002"_w}},
       {"1:NUMODOB:53:" + number, "1:DATODOB:53:01.03.2020"}, 0},
      {"number and date empty", "", "", docsHeader + "row 1 | 01191 | " + number + " | 01.02.2020\n",
       {{"NUMODOB", ""}, {"DATODOB", ""}, {"ORGODOB", ""}},
       {"1:NUMODOB:1:" + number, "1:DATODOB:1:01.02.2020", "1:ORGODOB:1"}, 0},
      // A box-44 row without a number expects none: an empty authority beside
      // an empty number is not asked for; beside a number it is.
      {"declared without a number, card number and authority empty", "", "",
       docsHeader + "row 1 | 01191 |  | 01.02.2020\n", {{"NUMODOB", ""}, {"ORGODOB", ""}},
       {"1:NUMODOB:1"}, 0},
      {"declared without a number, authority empty", "", "", docsHeader + "row 1 | 01191 |  | 01.02.2020\n",
       {{"ORGODOB", ""}}, {"1:NUMODOB:53", "1:ORGODOB:1"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mainGoods = {TMainGoods{}};
    mainGoods[0].Origin = c.origin;
    mainDispatchCountry = c.dispatch;
    techDocs = c.docs;
    const int before = ConformityChecks();
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
    EXPECT_EQ(ConformityChecks() - before, c.conformityChecks);
  }
  // Without the declaration's box-44 table: a log line, the card alone.
  EXPECT_NE(Log().find("В декларации нет таблицы DBRTECHD.DBF"_w), std::string::npos);
}

// With the run log off a card reads box 17's number and date as the card
// before read them when its fields hold the same bytes: each card of a run
// finds what it finds checked alone with the log on, where the conformity
// check reads the boxes itself. The run's numbers repeat, change, fail,
// come back, meet another country of manufacture and another date, in
// small letters, in Latin look-alikes and with a leading blank; the dates
// repeat, pass and come after the declaration's. In a card table of text
// fields, with the date as a date field, and of a form that lacks the date.
TEST_F(MakerBoxesTest, ApprovalNumberKeptFromTheCardBefore) {
  const std::string number = "ТС RU Е-RU.МТ02.00001"_w;
  const std::vector<TCard> edits = {
      {},
      {},
      {{"STRIZG", "JP"}},
      {{"STRIZG", "JP"}},
      {{"NUMODOB", "тс ru е-ru.мт02.00001"_w}},
      {{"NUMODOB", "тс ru е-ru.мт02.00001"_w}},
      {{"NUMODOB", "ТС RU Е-RU.МТ02.0001"_w}},
      {{"NUMODOB", "ТС RU Е-RU.МТ02.0001"_w}},
      {},
      {{"NUMODOB", "ТС RU С-RU.АБ12.В.00001"_w}, {"DATODOB", "01.02.2018"}},
      {{"NUMODOB", "ТС RU С-RU.АБ12.В.00001"_w}},
      {{"NUMODOB", "ТС RU С-RU.АБ12.В.00001"_w}},
      {{"NUMODOB", "TC RU E-RU.MT02.00001"}},
      {{"NUMODOB", "ТС №RU Е-RU.МТ02.00001"_w}},
      {{"NUMODOB", " " + number}},
      {{"DATODOB", "16.06.2024"}},
      {{"DATODOB", "16.06.2024"}},
      {{"DATODOB", "15.06.2024"}},
      {{"DATODOB", "99.99.9999"}},
      {{"DATODOB", "16.06.2024"}},
      {{"NUMODOB", "РОСС RU.АЯ46.В12345"_w}},
      {{"NUMODOB", "РОСС RU.АЯ46.В12345"_w}},
      {{"NUMODOB", "ЕАЭС RU Д-RU.АБ12.В.00001/20"_w}, {"DATODOB", "01.02.2021"}},
      {{"NUMODOB", "ЕАЭС RU Д-RU.АБ12.В.00001/20"_w}, {"DATODOB", "01.02.2021"}},
      {},
  };
  const auto card = [&](std::size_t i) {
    TCard made = NumberedCar(i);
    for (const auto& [field, value] : edits[i]) made[field] = value;
    return made;
  };
  const auto byCard = [&](std::size_t count) { return FindingsByCard(doc, count); };
  struct TForm {
    const char* Name;
    std::map<std::string, std::string> Types;
    std::set<std::string> Dropped;
    std::size_t Findings;  // at least, over the cards
  };
  const std::vector<TForm> forms = {{"text", {}, {}, 17},
                                    {"date field", {{"DATODOB", "D"}}, {}, 17},
                                    {"without the date", {}, {"DATODOB"}, 12}};
  const std::string logName = rt.log.FileName();
  for (const TForm& form : forms) {
    SCOPED_TRACE(form.Name);
    fieldTypes = form.Types;
    droppedFields = form.Dropped;
    cards.clear();
    for (std::size_t i = 0; i < edits.size(); ++i) cards.push_back(card(i));
    rt.log.Close();
    Run();
    const auto run = byCard(edits.size());
    rt.log.Open(logName);
    std::size_t total = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      SCOPED_TRACE("card " + IntToStr(static_cast<long long>(i) + 1));
      cards = {card(i)};
      const int before = ConformityChecks();
      Run();
      EXPECT_EQ(ConformityChecks() - before, 1);
      const auto alone = byCard(1);
      EXPECT_EQ(run[i], alone[0]);
      total += alone[0].size();
    }
    EXPECT_GE(total, form.Findings);
  }
}

// The three federal cities in any case, anywhere in the address's city.
TEST(MakerBoxes, FederalCitiesInAnyCase) {
  const struct {
    const char* city;
    bool federal;
  } cases[] = {
      {"МОСКВА"_w, true},           {"г. Москва"_w, true},      {"санкт-петербург"_w, true},
      {"Спб"_w, true},              {"г.Сп-б"_w, true},         {"СЕВАСТОПОЛЬ"_w, true},
      {"севастополь г."_w, true},   {"Самара"_w, false},        {"Московский"_w, false},
      {"МОСКВ"_w, false},           {"", false},                {"MOSCOW", false},
      {"Тольятти"_w, false},        {"сПб"_w, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFederalCity(c.city), c.federal) << Win1251ToUtf8(c.city);
}

// The district of the address in a federal city, in any letter case, as
// every kind's address reads the city.
TEST_F(MakerBoxesTest, DistrictInTheFederalCities) {
  for (const ferian::testing::TFederalCityCase& c : ferian::testing::FederalCityCases()) {
    SCOPED_TRACE(ferian::testing::U8(c.city));
    const std::vector<std::string> expected =
        c.federal ? std::vector<std::string>{} : std::vector<std::string>{"1:IZGSUBD:0"};
    EXPECT_THAT(CheckCar({{"IZGSUBD", ""}, {"IZGCITY", Utf8ToWin1251(ferian::testing::U8(c.city))}}),
                UnorderedElementsAreArray(expected));
  }
}
