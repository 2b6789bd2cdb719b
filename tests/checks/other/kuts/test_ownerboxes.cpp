#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "checklib/goods/participants.h"
#include "tests/checks/other/kuts/kuts_fixture.h"
#include "tests/support/families.h"
#include "tests/support/u8_text.h"

using namespace ferian;
using ferian::testing::CleanCar;
using ferian::testing::KutsFixture;
using ferian::testing::TCard;

namespace {

using ::testing::UnorderedElementsAreArray;

class OwnerBoxesTest : public KutsFixture {
 protected:
  // A header of the main declaration with the direction G011 and the
  // participant fields given by their names without "G" ("082", "093CITY").
  void Header(const std::string& direction, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string description = "field G071 C 8\nfield G011 C 2\n";
    std::string row = "row 10130010 | " + direction;
    for (const auto& [name, value] : fields) {
      description += "field G" + name + " C 60\n";
      row += " | " + (value.empty() ? std::string("\\s") : value);
    }
    mainHeader = description + row + "\n";
  }
  void Participant(const std::string& box, const std::string& direction,
                   const std::vector<std::pair<std::string, std::string>>& fields) {
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& [suffix, value] : fields) named.emplace_back(box + suffix, value);
    Header(direction, named);
  }
  // The clean car's owner as participant fields: a legal entity.
  static std::vector<std::pair<std::string, std::string>> Organisation(std::string name = "ООО ВЕКТОР"_w) {
    return {{"1", "7701234560"}, {"2", name}, {"7", "770101001"}, {"3POST", "101000"}, {"3SUBD", ""},
            {"3CITY", "МОСКВА"_w}, {"3STREET", "УЛ. МЯСНИЦКАЯ"_w}};
  }
  bool Has(const std::string& finding) const {
    const auto all = Findings();
    return std::find(all.begin(), all.end(), finding) != all.end();
  }
};

const std::string kOther = "ООО ДРУГОЙ"_w;

}  // namespace

// The owner's box by the setting Owner and the direction; a participant that
// refers to box 14 hands over to box 14.
TEST_F(OwnerBoxesTest, OwnerBoxBySetting) {
  linked = true;
  vehicleRows.clear();
  struct Case {
    const char* settings;
    const char* direction;  // Windows-1251
    const char* box;       // the box that holds another organisation
    int refersTo14;  // 0 no, 1 by the wording of its name, 2 by its flag SM14
  } cases[] = {
      {"Owner=0\r\n", "ИМ"_w, "08", 0}, {"Owner=0\r\n", "ЭК"_w, "02", 0}, {"Owner=2\r\n", "ИМ"_w, "14", 0},
      {"Owner=1\r\n", "ИМ"_w, "09", 0}, {"Owner=7\r\n", "ИМ"_w, "09", 0}, {"Owner=1\r\n", "ИМ"_w, "14", 1},
      {"Owner=1\r\n", "ИМ"_w, "14", 2},
      // The direction as the declaration's check reads it: import unless the
      // box says export, in either letter case.
      {"Owner=0\r\n", "", "08", 0}, {"Owner=0\r\n", "им"_w, "08", 0}, {"Owner=0\r\n", "ЭЭ"_w, "08", 0},
      {"Owner=0\r\n", "эк"_w, "02", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + c.box);
    Settings(c.settings);
    Participant(c.box, c.direction, Organisation(kOther));
    if (c.refersTo14) {
      // Box 9 says "see box 14"; box 14 holds the organisation.
      std::vector<std::pair<std::string, std::string>> fields =
          c.refersTo14 == 1 ? std::vector<std::pair<std::string, std::string>>{{"092", "СМ. ГРАФУ 14"_w}}
                            : std::vector<std::pair<std::string, std::string>>{{"092", "ООО ВЕКТОР"_w}, {"09SM14", "1"}};
      for (const auto& [suffix, value] : Organisation(kOther)) fields.emplace_back("14" + suffix, value);
      Header("ИМ"_w, fields);
    }
    EXPECT_THAT(CheckCar({}), UnorderedElementsAreArray(std::vector<std::string>{"1:NAMESOB:53:" + kOther}));
  }
}

// The owner's fields against the participant on every card: each card's
// own findings, the participant read for the box that owns the vehicles
// (box 14 when box 9 refers to it, as asked before and after the hand-over).
TEST_F(OwnerBoxesTest, OwnerOnEveryCard) {
  linked = true;
  vehicleRows.clear();
  Settings("Owner=1\r\n");
  for (const bool refersTo14 : {false, true}) {
    SCOPED_TRACE(refersTo14);
    std::vector<std::pair<std::string, std::string>> fields;
    if (refersTo14) fields.emplace_back("092", "СМ. ГРАФУ 14"_w);
    for (const auto& [suffix, value] : Organisation()) fields.emplace_back((refersTo14 ? "14" : "09") + suffix, value);
    Header("ИМ"_w, fields);
    cards.clear();
    const TCard edits[] = {{}, {{"KPP", ""}}, {{"INN", "5029876544"}, {"SOBSTREET", "УЛ. ЛЕСНАЯ 7"_w}}, {}};
    for (std::size_t i = 0; i < std::size(edits); ++i) {
      TCard card = CleanCar();
      const std::string n = std::to_string(i + 1);
      card["NUMCARD"] = "10130010/150624/000000" + n;
      card["VIN"] = card["KUZOV"] = "XTA2109907300000" + n;
      card["EPTS"] = "16430101234567" + n;
      for (const auto& [field, value] : edits[i]) card[field] = value;
      cards.push_back(card);
    }
    Run();
    EXPECT_THAT(Findings(), UnorderedElementsAreArray(std::vector<std::string>{
                                "2:KPP:1:770101001", "3:INN:53:7701234560",
                                "3:SOBSTREET:53:" + std::string("УЛ. МЯСНИЦКАЯ"_w)}));
  }
}

// A legal-entity owner against its participant.
TEST_F(OwnerBoxesTest, LegalEntityOwner) {
  linked = true;
  vehicleRows.clear();
  const std::string defaultHeader = mainHeader;
  // The participant of box 9 as the declaration's own check reads it, typed
  // in small letters: quoted as its box values, in capitals.
  auto typed = Organisation("ООО Вектор"_w);
  for (auto& [suffix, value] : typed) {
    if (suffix == "3CITY") value = "Москва"_w;
    if (suffix == "3STREET") value = "ул. Мясницкая"_w;
  }
  const struct {
    const char* name;
    TCard edits;
    std::vector<std::string> expected;
    std::vector<std::pair<std::string, std::string>> participant = {};  // box 9; the fixture's when empty
  } cases[] = {
      {"the owner itself", {}, {}},
      {"reason code empty", {{"KPP", ""}}, {"1:KPP:1:770101001"}},
      {"another taxpayer number", {{"INN", "5029876544"}}, {"1:INN:53:7701234560"}},
      {"a natural person's kind", {{"LIC", "Ф"_w}}, {std::string("1:LIC:101:") + "Ю"_w}},
      // The card's boxes read as box values, in capitals.
      {"the kind in a small letter", {{"LIC", "ю"_w}}, {}},
      {"the name and street in small letters", {{"NAMESOB", "ооо вектор"_w}, {"SOBSTREET", "ул. мясницкая 1"_w}}, {}},
      {"a surname", {{"FAM", "ИВАНОВ"_w}}, {"1:FAM:2"}},
      {"street continued by the house", {{"SOBSTREET", "УЛ. МЯСНИЦКАЯ 1"_w}}, {}},
      {"another street", {{"SOBSTREET", "УЛ. ЛЕСНАЯ 7"_w}}, {"1:SOBSTREET:53:" + std::string("УЛ. МЯСНИЦКАЯ"_w)}},
      {"a district the participant has not", {{"SOBSUBD", "ЦАО"_w}}, {"1:SOBSUBD:53"}},
      {"the participant typed in small letters", {}, {}, typed},
      {"the name asked of a participant typed in small letters",
       {{"NAMESOB", ""}},
       {"1:NAMESOB:1:" + std::string("ООО ВЕКТОР"_w)},
       typed},
      {"the street and city of a participant typed in small letters",
       {{"SOBSTREET", "УЛ. ЛЕСНАЯ 7"_w}, {"SOBCITY", "ТВЕРЬ"_w}},
       {"1:SOBSTREET:53:" + std::string("УЛ. МЯСНИЦКАЯ"_w), "1:SOBCITY:53:" + std::string("МОСКВА"_w)},
       typed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mainHeader = defaultHeader;
    if (!c.participant.empty()) Participant("09", "ИМ"_w, c.participant);
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
}

// A natural-person owner: the name joined from its parts, the identity
// document compared with the participant's, or checked on its own for an
// entrepreneur.
TEST_F(OwnerBoxesTest, NaturalPersonOwner) {
  linked = true;
  vehicleRows.clear();
  const std::string person = "ИВАНОВ ИВАН ИВАНОВИЧ"_w;
  auto header = [&](const std::string& name) {
    Participant("09", "ИМ"_w,
                {{"1", "500100732259"}, {"2", name}, {"7", ""}, {"81", "21"}, {"81A", "ПАСПОРТ"_w}, {"821", "45 01"},
                 {"822", "123456"}, {"83", "01.02.2010"}, {"823", "ОВД"_w}, {"3POST", "101000"}, {"3SUBD", ""},
                 {"3CITY", "МОСКВА"_w}, {"3STREET", "УЛ. МЯСНИЦКАЯ"_w}});
  };
  const TCard owner = {{"LIC", "Ф"_w},      {"INN", "500100732259"}, {"KPP", ""},           {"NAMESOB", ""},
                       {"FAM", "ИВАНОВ"_w}, {"IMA", "ИВАН"_w},       {"OTC", "ИВАНОВИЧ"_w}, {"KOD_DUL", "21"},
                       {"ABBREV_DUL", "ПАСПОРТ"_w}, {"SER_DUL", "45 01"}, {"NOM_DUL", "123456"},
                       {"DAT_DUL", "01.02.2010"},   {"ORG_DUL", "ОВД"_w}};
  auto with = [&](TCard edits) {
    TCard card = owner;
    for (const auto& [field, value] : edits) card[field] = value;
    return card;
  };
  header(person);
  // The reason code of a person is empty on both sides and still asked for.
  EXPECT_THAT(CheckCar(owner), UnorderedElementsAreArray(std::vector<std::string>{"1:KPP:1"}));
  EXPECT_THAT(CheckCar(with({{"OTC", ""}})), UnorderedElementsAreArray(std::vector<std::string>{"1:KPP:1", "1:FAM:53:" + person}));
  EXPECT_THAT(CheckCar(with({{"FAM", ""}, {"IMA", ""}, {"OTC", ""}})),
              UnorderedElementsAreArray(std::vector<std::string>{"1:KPP:1", "1:FAM:1:" + person}));
  EXPECT_THAT(CheckCar(with({{"LIC", "Ю"_w}})), UnorderedElementsAreArray(std::vector<std::string>{"1:KPP:1", std::string("1:LIC:101:") + "Ф"_w}));
  EXPECT_THAT(CheckCar(with({{"NOM_DUL", "654321"}, {"NAMESOB", "X"}})),
              UnorderedElementsAreArray(std::vector<std::string>{"1:KPP:1", "1:NOM_DUL:53:123456", "1:NAMESOB:2"}));

  // An entrepreneur (ИП): no comparison of the identity document with the participant's.
  header("ИП ИВАНОВ ИВАН ИВАНОВИЧ"_w);
  CheckCar(with({{"FAM", "ИП ИВАНОВ"_w}, {"NOM_DUL", "654321"}}));
  EXPECT_FALSE(Has("1:NOM_DUL:53:123456")) << ::testing::PrintToString(Findings());
}

// Cards checked on their own: the owner's form and address.
TEST_F(OwnerBoxesTest, OwnerAlone) {
  const struct {
    const char* name;
    TCard edits;
    std::vector<std::string> expected;
  } cases[] = {
      {"taxpayer number empty", {{"INN", ""}}, {"1:INN:1"}},
      {"taxpayer number of a wrong check digit", {{"INN", "7701234561"}}, {"1:INN:9"}},
      {"kind of owner unknown", {{"LIC", "X"}}, {std::string("1:LIC:101:") + "Ю"_w}},
      {"reason code empty", {{"KPP", ""}}, {"1:KPP:1"}},
      {"a surname on an organisation", {{"FAM", "ИВАНОВ"_w}}, {"1:FAM:2"}},
      {"city empty", {{"SOBCITY", ""}}, {"1:SOBCITY:1", "1:SOBSUBD:0"}},
      {"no district in Togliatti", {{"SOBCITY", "ТОЛЬЯТТИ"_w}}, {"1:SOBSUBD:0"}},
      {"no district in Sevastopol", {{"SOBCITY", "Г. СЕВАСТОПОЛЬ"_w}}, {}},
      {"postal code and street empty", {{"SOBPOST", ""}, {"SOBSTREET", ""}}, {"1:SOBPOST:0", "1:SOBSTREET:0"}},
      {"country not in the reference", {{"SOBSTR", "XX"}}, {"1:SOBSTR:4"}},
      {"country empty", {{"SOBSTR", ""}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(CheckCar(c.edits), UnorderedElementsAreArray(c.expected));
  }
  // A natural person with the name of an organisation.
  CheckCar({{"LIC", "Ф"_w}, {"FAM", "ИВАНОВ"_w}, {"IMA", "ИВАН"_w}});
  EXPECT_TRUE(Has("1:NAMESOB:2")) << ::testing::PrintToString(Findings());
  // The setting RU asks for the owner's country.
  Settings("[GTD.ArmTI]\r\nRU=1\r\n");
  EXPECT_THAT(CheckCar({{"SOBSTR", ""}}), UnorderedElementsAreArray(std::vector<std::string>{"1:SOBSTR:1:RU"}));
}

// A card table without the owner's fields: a missing box reads as empty and
// gets no finding on itself, linked or not (the owner's boxes are then no
// values that differ from the participant's); the boxes the table has are
// checked as beside empty ones (the district of a city that is not named).
TEST_F(OwnerBoxesTest, CardTableWithoutOwnerFields) {
  droppedFields = {"LIC", "INN", "KPP", "NAMESOB", "SOBPOST", "SOBCITY", "SOBSTREET", "SOBSTR"};
  CheckCar({});
  EXPECT_THAT(Findings(), UnorderedElementsAreArray(std::vector<std::string>{"1:SOBSUBD:0"}));
  linked = true;
  CheckCar({});
  EXPECT_THAT(Findings(), UnorderedElementsAreArray(std::vector<std::string>{}));
}

// The participant's fields of the owner box, asked by a literal, by a literal
// of the same bytes at another place and by a formed text, before and after
// the owner box changes: each the header's text of that box and suffix.
TEST_F(OwnerBoxesTest, ParticipantFieldsByLiteralAndFormedSuffix) {
  linked = true;
  vehicleRows.clear();
  Header("ИМ"_w,
         {{"091", "7701234560"}, {"092", "ООО ВЕКТОР"_w}, {"081", "5029876544"}, {"083CITY", "ТВЕРЬ"_w}});
  Run();
  TKutsCheck check(rt, doc);
  check.linked = true;
  static constexpr char kInn[] = "1";
  const std::string formedInn = std::string("1");
  for (const char* box : {"09", "08", "09", "14"}) {
    SCOPED_TRACE(box);
    check.ownerBox = box;
    TDBFFile* header = check.MainHeader();
    ASSERT_NE(header, nullptr);
    const auto text = [&](const std::string& suffix) {
      const std::string name = "G" + std::string(box) + suffix;
      return header->GoToRecord(1) && header->HasField(name) ? Trim(header->GetFieldText(name))
                                                             : std::string();
    };
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(check.Participant(formedInn), text("1"));
      EXPECT_EQ(check.Participant("1"), text("1"));
      EXPECT_EQ(check.Participant(kInn), text("1"));
      EXPECT_EQ(check.Participant("2"), text("2"));
      EXPECT_EQ(check.Participant(std::string("3CITY")), text("3CITY"));
      EXPECT_EQ(check.Participant("3CITY"), text("3CITY"));
    }
  }
}

// The district of the address in a federal city, in any letter case, as
// every kind's address reads the city.
TEST_F(OwnerBoxesTest, DistrictInTheFederalCities) {
  for (const ferian::testing::TFederalCityCase& c : ferian::testing::FederalCityCases()) {
    SCOPED_TRACE(ferian::testing::U8(c.city));
    const std::vector<std::string> expected =
        c.federal ? std::vector<std::string>{} : std::vector<std::string>{"1:SOBSUBD:0"};
    EXPECT_THAT(CheckCar({{"SOBSUBD", ""}, {"SOBCITY", Utf8ToWin1251(ferian::testing::U8(c.city))}}),
                UnorderedElementsAreArray(expected));
  }
}
