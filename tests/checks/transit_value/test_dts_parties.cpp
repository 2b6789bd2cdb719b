// The participants of a value declaration: foreign and Russian parties, the
// natural-person test, the comparisons with the main declaration and with the
// primary value declaration.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "checks/transit_value/dts/dts.h"
#include "tests/checks/transit_value/dts_fixture.h"
#include "tests/support/families.h"
#include "tests/support/served_operator_register.h"
#include "tests/support/u8_text.h"

using namespace ferian;
using namespace std::string_literals;
using ferian::testing::DtsFixture;
using ferian::testing::TDtsField;
using ferian::testing::Utf8;

namespace {

using TFound = std::vector<std::string>;

std::string Joined(const TFound& found) {
  std::string text;
  for (const std::string& item : found) text += item + " ";
  return text;
}

// The findings on fields starting with one of the prefixes.
TFound On(const TFound& found, const std::vector<std::string>& prefixes) {
  TFound kept;
  for (const std::string& item : found)
    for (const std::string& prefix : prefixes)
      if (item.rfind(prefix, 0) == 0) {
        kept.push_back(item);
        break;
      }
  return kept;
}

class DtsPartiesTest : public DtsFixture {
 public:
  DtsPartiesTest() {
    Ref("Countrs.dbf",
        u8"field ALFA2 C 2\nfield KRNAME C 30\nrow DE | ГЕРМАНИЯ\nrow CN | КИТАЙ\nrow RU | РОССИЯ\n");
    Ref("sono.dbf", u8"field CODE C 4\nrow 7736\n");
    Ref("Reg_TI.dbf",
        u8"field INN C 12\nfield KPP C 9\nfield OGRN C 15\nfield ZAYV C 60\nfield POST9 C 9\n"
        u8"field SUBCNTRY C 30\nfield CITY C 30\nfield STREET C 60\n"
        u8"row 7707083893 | 773601001 | 1027700132195 | ООО РОМАШКА | 117997 |  | МОСКВА | УЛ ВАВИЛОВА\n"
        u8"row 7707083893 | 00000000 | 1027700132195 | ООО РОМАШКА | 117997 |  | МОСКВА | УЛ ВАВИЛОВА\n"
        u8"row 7707083893 | 990001001 | 1027700132195 | ООО РОМАШКА | 117997 |  | МОСКВА | УЛ ВАВИЛОВА\n");
    Ref("Fizlic.dbf",
        u8"field INN C 12\nfield OGRN C 15\nfield FIO C 60\nfield SER_UD C 10\nfield N_UD C 20\n"
        u8"field ORG_V_UD C 60\nfield DATE_UD D\n");
    const std::vector<TDtsField> parties = {{"D011", "C 60", "SELLER GMBH"},
                                            {"D012POST", "C 9", ""},
                                            {"D012SUBD", "C 30", ""},
                                            {"D012CITY", "C 30", "BERLIN"},
                                            {"D012STREET", "C 60", "HAUPTSTR 1"},
                                            {"D012BUILD", "C 10", ""},
                                            {"D0121", "C 2", "DE"},
                                            {"D0121N", "C 30", Utf8(u8"ГЕРМАНИЯ")},
                                            {"D01_INN", "C 12", ""},
                                            {"D01_KPP", "C 9", ""},
                                            {"D01_OGRN", "C 15", ""},
                                            {"D02A1", "C 60", Utf8(u8"ООО РОМАШКА")},
                                            {"D02A2POST", "C 9", "117997"},
                                            {"D02A2SUBD", "C 30", ""},
                                            {"D02A2CITY", "C 30", Utf8(u8"МОСКВА")},
                                            {"D02A2STREE", "C 60", Utf8(u8"УЛ ВАВИЛОВА")},
                                            {"D02A21", "C 2", "RU"},
                                            {"D02A21N", "C 30", Utf8(u8"РОССИЯ")},
                                            {"D02_INN", "C 12", "7707083893"},
                                            {"D02_KPP", "C 9", "773601001"},
                                            {"D02_OGRN", "C 15", "1027700132195"},
                                            {"D02A821", "C 10", ""},
                                            {"D02A822", "C 20", ""},
                                            {"D02B1", "C 60", Utf8(u8"ООО РОМАШКА")},
                                            {"D02B2POST", "C 9", "117997"},
                                            {"D02B2SUBD", "C 30", ""},
                                            {"D02B2CITY", "C 30", Utf8(u8"МОСКВА")},
                                            {"D02B2STREE", "C 60", Utf8(u8"УЛ ВАВИЛОВА")},
                                            {"D02B21", "C 2", "RU"},
                                            {"D02B21N", "C 30", Utf8(u8"РОССИЯ")},
                                            {"D02B_INN", "C 12", "7707083893"},
                                            {"D02B_KPP", "C 9", "773601001"},
                                            {"D02B_OGRN", "C 15", "1027700132195"},
                                            {"D02B821", "C 10", ""},
                                            {"D02B822", "C 20", ""},
                                            {"D02B823", "C 60", ""}};
    for (const TDtsField& f : parties) header.push_back(f);
  }

  // The main declaration's participant boxes 2, 8, 9 and 14.
  void MainParties() {
    DefaultMain();
    // The buyer is compared with box 8 unless the setting copies it from box 9.
    rt.GTDSetup.DS1.CopyG2FromG9 = false;
    // The country of dispatch the goods declaration's check took from G15A.
    mainInfo.DispatchCountry.Code = "DE";
    const std::vector<TDtsField> boxes = {{"G11", "C 2", "DE"},
                                          {"G15A", "C 2", "DE"},
                                          {"G17A", "C 2", "RU"},
                                          {"G022", "C 60", "SELLER GMBH"},
                                          {"G023STREET", "C 60", "HAUPTSTR 1"},
                                          {"G0231", "C 2", "DE"},
                                          {"G023CITY", "C 30", "BERLIN"},
                                          {"G082", "C 60", Utf8(u8"ООО РОМАШКА")},
                                          {"G081", "C 12", "7707083893"},
                                          {"G087", "C 9", "773601001"},
                                          {"G080", "C 15", "1027700132195"},
                                          {"G083POST", "C 9", "117997"},
                                          {"G0831", "C 2", "RU"},
                                          {"G083CITY", "C 30", Utf8(u8"МОСКВА")},
                                          {"G083STREET", "C 60", Utf8(u8"УЛ ВАВИЛОВА")},
                                          {"G08SM14", "C 1", ""},
                                          {"G142", "C 60", Utf8(u8"ООО РОМАШКА")},
                                          {"G141", "C 12", "7707083893"},
                                          {"G147", "C 9", "773601001"},
                                          {"G140", "C 15", "1027700132195"},
                                          {"G143POST", "C 9", "117997"},
                                          {"G1431", "C 2", "RU"},
                                          {"G143CITY", "C 30", Utf8(u8"МОСКВА")},
                                          {"G143STREET", "C 60", Utf8(u8"УЛ ВАВИЛОВА")}};
    for (const TDtsField& f : boxes) mainHeader.push_back(f);
  }

  void SetMain(const std::string& field, const std::string& value) {
    for (TDtsField& f : mainHeader)
      if (f.Name == field) {
        f.Value = value;
        return;
      }
    ADD_FAILURE() << "no main field " << field;
  }

  static const std::vector<std::string>& PartyFields() {
    // The party boxes' fields, and the party boxes' findings on no field.
    static const std::vector<std::string> prefixes = {"D01", "D02", "[1]", "[2A]", "[2B]"};
    return prefixes;
  }
};

}  // namespace

// A well-filled foreign seller, Russian buyer and declarant, alone and linked.
TEST_F(DtsPartiesTest, WellFilledPartiesHaveNoFindings) {
  Check(OpenAlone());
  EXPECT_TRUE(On(Found(), PartyFields()).empty()) << Joined(Found());
  MainParties();
  Check(OpenLinked());
  EXPECT_TRUE(On(Found(), PartyFields()).empty()) << Joined(Found());
}

// The parties checked alone, one fault at a time.
TEST_F(DtsPartiesTest, PartiesAlone) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> set;
    std::vector<std::string> expected;  // the party findings, in full
    std::vector<std::string> absent = {};  // header fields the declaration lacks
    std::uint8_t formFlag = 0;             // 1: DTS-3
  };
  const Case cases[] = {
      {"INN of 11 digits is an organisation's", {{"D02B_INN", "77070838931"}}, {"D02B_INN:111"}},
      {"KPP 00000000", {{"D02B_KPP", "00000000"}}, {"D02B_KPP:115"}},
      {"KPP of another office", {{"D02B_KPP", "990001001"}}, {"D02B_KPP:110"}},
      {"KPP of zeros makes a person",
       {{"D02B_KPP", "000000000"}, {"D02B_OGRN", ""}},
       {"D02B_INN:105", "D02B822:1", "D02B823:1"}},
      {"person with the document's issuer",
       {{"D02B_KPP", "000000000"}, {"D02B_OGRN", ""}, {"D02B823", Utf8(u8"ОВД")}},
       {"D02B_INN:105", "D02B822:1"}},
      {"OGRN other than the register's", {{"D02B_OGRN", "10277001321"}}, {"D02B_OGRN:5=1027700132195"}},
      {"no INN", {{"D02B_INN", ""}}, {"D02B_INN:1"}},
      {"identity document of an organisation", {{"D02B822", "123456"}}, {"D02B822:2"}},
      {"second address without town", {{"D02B_INN", "7707083893"}}, {}},
      {"country of a Russian party", {{"D02B21N", "RUSSIA"}}, {"D02B21N:101="s + "РОССИЯ"_w}},
      {"foreign seller with an INN", {{"D01_INN", "123"}}, {"D01_INN:2"}},
      {"foreign seller without town", {{"D012CITY", ""}}, {"D012CITY:1"}},
      {"declarant's table without the country fields", {}, {}, {"D02B21", "D02B21N"}},
      {"seller's table without the country fields", {}, {}, {"D0121", "D0121N"}},
      // DTS-3, a Russian seller with the declarant's INN (one the register
      // does not know): the OGRN is the declarant's, and the address is not
      // asked after it. A header without the seller's OGRN reads as one with
      // it blank: the address is not asked either (no "РОССИЯ" on D0121N),
      // and the findings are those of a blank OGRN less its own.
      {"DTS-3 seller with the declarant's INN, without the OGRN field",
       {{"D01_INN", "7707083894"}, {"D02B_INN", "7707083894"}, {"D0121", "RU"}, {"FORMADTC", "3"}},
       {"D01_INN:9", "D01_KPP:1", "D02_OGRN:2", "D02_INN:2", "D02_KPP:2", "D02B_INN:9"},
       {"D01_OGRN"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto saved = header;
    for (const auto& [field, value] : c.set) Set(field, value);
    for (const std::string& field : c.absent)
      header.erase(std::remove_if(header.begin(), header.end(), [&](const TDtsField& f) { return f.Name == field; }),
                   header.end());
    SetKind(c.formFlag == 1 ? "DS3" : "DS1");
    Check(OpenAlone(), c.formFlag);
    EXPECT_EQ(Joined(On(Found(), PartyFields())), Joined(c.expected));
    header = saved;
  }
  SetKind("DS1");
}

// An organisation's INN, OGRN and KPP are asked and tested as whole numbers
// apart: an empty one is no number either. With the findings of each box
// kept apart (not merged into the first of its place), both codes show.
TEST_F(DtsPartiesTest, EmptyNumbersOfAnOrganisationAreNoNumberEither) {
  rt.NoMergeBoxes += ",D02B_INN,D02B_OGRN,D02B_KPP";
  for (const char* field : {"D02B_INN", "D02B_OGRN", "D02B_KPP"}) {
    SCOPED_TRACE(field);
    const auto saved = header;
    Set(field, "");
    Check(OpenAlone());
    const std::vector<std::string> found = On(Found(), PartyFields());
    for (const std::string& item : {field + ":1"s, field + ":8"s})
      EXPECT_NE(std::find(found.begin(), found.end(), item), found.end()) << item << " in " << Joined(found);
    header = saved;
  }
}

// The region of a party's address in a federal city, in any letter case, as
// every kind's address reads the city.
TEST_F(DtsPartiesTest, RegionInTheFederalCities) {
  for (const ferian::testing::TFederalCityCase& c : ferian::testing::FederalCityCases()) {
    SCOPED_TRACE(ferian::testing::U8(c.city));
    const auto saved = header;
    Set("D02B2CITY", ferian::testing::U8(c.city));
    Check(OpenAlone());
    EXPECT_EQ(Joined(On(Found(), {"D02B2SUBD"})), Joined(c.federal ? TFound{} : TFound{"D02B2SUBD:0"}));
    header = saved;
  }
}

// The country name of a Russian party, as every kind compares it.
TEST_F(DtsPartiesTest, RussiaByNameInAnyCase) {
  for (const ferian::testing::TRussiaNameCase& c : ferian::testing::RussiaNameCases()) {
    SCOPED_TRACE(ferian::testing::U8(c.name));
    const auto saved = header;
    Set("D02B21N", ferian::testing::U8(c.name));
    Check(OpenAlone());
    EXPECT_EQ(Joined(On(Found(), {"D02B21N"})),
              Joined(c.russia ? TFound{} : TFound{"D02B21N:101="s + "РОССИЯ"_w}));
    header = saved;
  }
}

// The natural-person test by KPP, INN and OGRN.
TEST_F(DtsPartiesTest, IndividualParty) {
  struct Case {
    const char* kpp;
    const char* inn;
    const char* ogrn;
    const char* document;
    bool individual;
  };
  const Case cases[] = {
      {"000000000", "7707083893", "1027700132195", "", true},
      {"", "", "", "", false},
      {"", "", "304500116000157", "", true},
      {"", "", "1027700132195", "", false},
      {"", "500100732259", "", "", true},
      {"773601001", "7707083893", "", "", false},
      {"", "77070838931", "", "123", false},
      {"", "123", "", "123", true},
      {"", "123", "", "", false},
      {"", "123", "304500116000157", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kpp) + "/" + c.inn + "/" + c.ogrn + "/" + c.document);
    Set("D02B_KPP", c.kpp);
    Set("D02B_INN", c.inn);
    Set("D02B_OGRN", c.ogrn);
    Set("D02B822", c.document);
    TCheckDoc& dts = OpenAlone();
    TDtsUnit unit(rt, dts, 0, 1);
    EXPECT_EQ(IsIndividualPartyDts(unit, "2B"), c.individual);
  }
}

// Linked: the seller's country against the main declaration's trading
// country, dispatch and destination; the parties against the main boxes.
TEST_F(DtsPartiesTest, PartiesAgainstTheMainDeclaration) {
  struct Case {
    const char* name;
    void (*prepare)(DtsPartiesTest&);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"seller of the dispatch country", [](DtsPartiesTest& t) { t.SetMain("G11", "CN"); }, {}},
      {"seller of another country",
       [](DtsPartiesTest& t) {
         t.SetMain("G11", "CN");
         t.SetMain("G15A", "FR");
         t.mainInfo.DispatchCountry.Code = "FR";
       },
       {"D0121:672=CN", "D0121N:672="s + "КИТАЙ"_w}},
      {"seller of the country of destination of an import",
       [](DtsPartiesTest& t) { t.Set("D0121", "RU"); },
       {"D0121:672=DE"}},
      // The seller's country is matched in capitals against the trading
      // and the dispatch country alike.
      {"seller of the trading country in small letters",
       [](DtsPartiesTest& t) {
         t.SetMain("G11", "CN");
         t.Set("D0121", "cn");
       },
       {}},
      {"buyer of another name is the same party by INN",
       [](DtsPartiesTest& t) { t.SetMain("G082", "OOO ROMASHKA"); },
       {"D02A1:53=OOO ROMASHKA"}},
      {"buyer of another INN, KPP and name is no party of box 8",
       [](DtsPartiesTest& t) {
         t.SetMain("G082", "OOO LUTIK");
         t.SetMain("G081", "7736050003");
         t.SetMain("G087", "773601002");
       },
       {}},
      {"buyer given in box 14 by flag",
       [](DtsPartiesTest& t) {
         t.SetMain("G08SM14", "1");
         t.SetMain("G082", "OOO LUTIK");
         t.SetMain("G081", "7736050003");
         t.SetMain("G087", "773601002");
       },
       {}},
      {"buyer given in box 14 by the mask",
       [](DtsPartiesTest& t) {
         t.SetMain("G082", Utf8(u8"СМ. ГРАФУ 14"));
         t.SetMain("G142", "OOO ROMASHKA");
       },
       {"D02A1:53=OOO ROMASHKA", "D02B1:53=OOO ROMASHKA"}},
      // The whole name against the mask: a hyphen or a small letter in it changes nothing.
      {"buyer given in box 14 by the mask, with a hyphen",
       [](DtsPartiesTest& t) {
         t.SetMain("G082", Utf8(u8"СМ. ГРАФУ 14 - ДЕКЛАРАНТ"));
         t.SetMain("G142", "OOO ROMASHKA");
       },
       {"D02A1:53=OOO ROMASHKA", "D02B1:53=OOO ROMASHKA"}},
      {"buyer given in box 14 by the mask, in small letters",
       [](DtsPartiesTest& t) {
         t.SetMain("G082", Utf8(u8"см. гр. 14, декларант"));
         t.SetMain("G142", "OOO ROMASHKA");
       },
       {"D02A1:53=OOO ROMASHKA", "D02B1:53=OOO ROMASHKA"}},
      {"declarant of another town",
       [](DtsPartiesTest& t) { t.SetMain("G143CITY", "TVER"); },
       {"D02B2CITY:53=TVER"}},
      // The register of countries served by the database gives the short
      // name padded to the column's width: the seller named as the register
      // names the country is not reported for the name (last, and of a
      // country of its own: the lookups are kept for the run).
      {"seller of another country, named as the register served by the database names it",
       [](DtsPartiesTest& t) {
         t.SetMain("G11", "KZ");
         t.SetMain("G15A", "FR");
         t.mainInfo.DispatchCountry.Code = "FR";
         t.Set("D0121N", Utf8(u8"КАЗАХСТАН"));
         t.rt.GTDSetup.SqlRef = "Countrs";
         t.rt.RefDatabase = std::make_unique<ferian::testing::TServedRegister>(
             "Countrs", ferian::testing::TServedRegister::TRow{{"KRNAME", "КАЗАХСТАН     "_w}});
       },
       {"D0121:672=KZ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto saved = header;
    MainParties();
    c.prepare(*this);
    Check(OpenLinked());
    EXPECT_EQ(Joined(On(Found(), PartyFields())), Joined(c.expected));
    mainInfo = TGtdInfo();
    mainHeader.clear();
    header = saved;
  }
}

// The same-party comparison at level 2 records at level 1; the declarant at
// level 0 records at the catalogue's level.
TEST_F(DtsPartiesTest, SamePartyRecordsAtLevelOne) {
  AddCatalogue(53, "Значение \"%F\" (%S) не совпадает"_w);
  rt.ErrorStrings.Levels.back() = "3";
  rt.ErrorStrings.ReindexCodes();
  MainParties();
  SetMain("G082", "OOO ROMASHKA");
  SetMain("G142", "OOO ROMASHKA");
  Check(OpenLinked());
  int buyer = 0, declarant = 0;
  for (int i = 0; i < checked->Errors.DocErrorCount(); ++i) {
    const TDocError& e = checked->Errors.DocError(i);
    if (AnsiUpperCase(e.FieldPath) == "D02A1") buyer = e.Level;
    if (AnsiUpperCase(e.FieldPath) == "D02B1") declarant = e.Level;
  }
  EXPECT_EQ(buyer, 1);
  EXPECT_EQ(declarant, 3);
}

// A second linked value declaration compares its parties with the primary
// one (83) and skips their own checks.
TEST_F(DtsPartiesTest, SecondDeclarationComparedWithThePrimary) {
  MainParties();
  OpenLinked(2);
  // The second one differs from the first in the declarant's town and has no INN.
  TCheckDoc& second = *main->Linked[1];
  second.Tables->MainTable()->GoToRecord(1);
  Set("D02B2CITY", "TVER");
  Set("D02B_INN", "");
  auto other = MakeDts("other/");
  other->Parent = main.get();
  main->Linked[1] = std::move(other);
  Check(*main->Linked[1]);
  const TFound found = On(Found(), PartyFields());
  EXPECT_NE(std::find(found.begin(), found.end(), "D02B2CITY:83="s + "МОСКВА"_w), found.end())
      << Joined(found);
  EXPECT_NE(std::find(found.begin(), found.end(), "D02B_INN:83=7707083893"), found.end()) << Joined(found);
  EXPECT_EQ(std::find(found.begin(), found.end(), "D02B_INN:1"), found.end()) << Joined(found);
}

// Bad input: a main header without participant fields, a Reg_TI.dbf that
// cannot be opened.
TEST_F(DtsPartiesTest, BadInputGivesFindingsNotCrashes) {
  DefaultMain();
  Check(OpenLinked());
  EXPECT_FALSE(Found().empty());
  mainInfo = TGtdInfo();
  dir.Write("ref/Reg_TI.dbf", "not a table");
  Check(OpenAlone());
  SUCCEED() << Joined(Found());
}
