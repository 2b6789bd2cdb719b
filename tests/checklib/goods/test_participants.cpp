// The participants of boxes 2, 8, 9 and 14 against the registers of the kit.
#include "checklib/goods/participants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "checklib/declaration/holders.h"
#include "tests/checklib/numbers_fixture.h"
#include "tests/support/families.h"
#include "tests/support/served_operator_register.h"
#include "tests/support/test_paths.h"
#include "tests/support/u8_text.h"

using namespace ferian;
using ferian::testing::FederalCityCases;
using ferian::testing::RussiaNameCases;
using ferian::testing::TRussiaNameCase;
using ferian::testing::TServedRegister;
using ferian::testing::NumbersFixture;
using ferian::testing::TFederalCityCase;
using ferian::testing::U8;
using ferian::testing::W;

namespace {

using TValues = std::map<std::string, std::u8string>;

// The fields of one participant box ("02", "08", "09", "14").
std::vector<std::string> BoxFields(const std::string& d) {
  return {"1",    "0",      "7",      "7A",     "2",      "SM14",    "3POST",   "3SUBD",
          "3CITY", "3STREET", "3BUILD", "31",    d == "08" ? "31A" : "31N", d == "08" ? "31AA" : "31A",
          "31AN", "2A",     "3APOST", "3ASUBD", "3ACITY", "3ASTREE", "3ABUILD", "81",
          "81A",  "821",    "822",    "823",    "83",     "9",       "PHONE",   "EMAIL"};
}

struct Participants : NumbersFixture {
  Participants() {
    for (const char* table : {"Countrs.dbf", "ns_dul.dbf", "Reg_TI.dbf", "Fizlic.dbf", "sono.dbf"}) {
      std::string error;
      EXPECT_TRUE(BuildDbfFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/" + table + ".txt",
                               rt.RefDir + table, error))
          << error;
    }
    auto holder = std::make_unique<TGtdInfo>();
    info = holder.get();
    info->DeclDate = "20.01.2026";
    info->DispatchCountry.Code = "CN";
    info->TradingCountry.Code = "CN";
    doc.Holder = std::move(holder);
    rt.EdVersion = "5_22_0";
  }

  // The organisation of the kit in box 14, as its register row has it.
  static TValues Declarant() {
    return {{"G141", u8"7701234560"},    {"G140", u8"1027700123450"}, {"G147", u8"770101001"},
            {"G142", u8"ООО ВЕКТОР"},     {"G143POST", u8"101000"},    {"G143CITY", u8"МОСКВА"},
            {"G143STREET", u8"УЛ. МЯСНИЦКАЯ"}, {"G143BUILD", u8"Д. 1"}, {"G1431", u8"RU"},
            {"G1431N", u8"РОССИЯ"},       {"G14PHONE", u8"+7 (495) 123-45-67"}, {"G147A", u8"771001001"}};
  }

  // The header record: every field of boxes 2, 8, 9 and 14.
  void Header(const TValues& values) {
    std::u8string description, row = u8"row ";
    bool first = true;
    for (const std::string d : {"02", "08", "09", "14"}) {
      for (const std::string& suffix : BoxFields(d)) {
        const std::string name = "G" + d + suffix;
        if (lacking.count(name) != 0) continue;
        const bool date = suffix == "83";
        description += u8"field " + std::u8string(name.begin(), name.end()) + (date ? u8" D\n" : u8" C 150\n");
        const auto it = values.find(name);
        if (!first) row += u8" | ";
        first = false;
        if (it != values.end()) row += it->second;
      }
    }
    Document(std::u8string_view(description + row + u8"\n"));
  }

  std::vector<std::string> Participant(const char* box, const TValues& values, bool report = true) {
    ClearFindings();
    Header(values);
    CheckParticipant(rt, box, docTable.get(), report);
    return Findings();
  }
  std::vector<std::string> Foreign(const char* box, const TValues& values) {
    ClearFindings();
    Header(values);
    CheckParticipantAddress(rt, box, docTable.get(), true);
    return Findings();
  }
  static bool Has(const std::vector<std::string>& findings, const std::string& item) {
    return std::find(findings.begin(), findings.end(), item) != findings.end();
  }

  TGtdInfo* info = nullptr;
  std::set<std::string> lacking;  // fields the header lacks (an older format)
};

TValues With(TValues values, const TValues& changes) {
  for (const auto& [field, value] : changes) values[field] = value;
  return values;
}

}  // namespace

TEST_F(Participants, OrganisationOfTheRegister) {
  EXPECT_EQ(Participant("14", Declarant()), std::vector<std::string>{});
  // A KPP whose tax office is unknown (the organisation of the register
  // whose KPP begins 9901): a warning.
  auto findings = Participant("14", With(Declarant(), {{"G141", u8"7722334453"}, {"G147", u8"990101001"},
                                                       {"G140", u8"1177746005557"}, {"G142", u8"ООО ТЕСТ-ТРЕЙД"}}));
  ASSERT_EQ(findings, std::vector<std::string>{"G147:110"});
  EXPECT_EQ(Finding(0).Level, 2);
  // Wrong lengths and check digits.
  EXPECT_TRUE(Has(Participant("14", With(Declarant(), {{"G141", u8"77012345"}})), "G141:111"));
  // A number typed as "NOT_FOUND" is a value of the box like any other.
  EXPECT_TRUE(Has(Participant("14", With(Declarant(), {{"G141", u8"NOT_FOUND"}})), "G141:111"));
  EXPECT_TRUE(Has(Participant("14", With(Declarant(), {{"G141", u8"7701234561"}})), "G141:9"));
  // (An INN and KPP the register lacks: the register reports only on them.)
  EXPECT_TRUE(Has(Participant("14", With(Declarant(), {{"G141", u8"7711223342"}, {"G140", u8"10277001234"}})),
                  "G140:115"))
      << ::testing::PrintToString(Findings());
  EXPECT_TRUE(Has(Participant("14", With(Declarant(), {{"G141", u8"7711223342"}, {"G147", u8"7701"}})), "G147:115"));
  // A branch of a foreign organisation has no OGRN.
  EXPECT_TRUE(Has(Participant("14", With(Declarant(), {{"G141", u8"9909123454"}})), "G140:2"));
  // Nothing is recorded without the report flag.
  ClearFindings();
  Header(With(Declarant(), {{"G141", u8"77012345"}}));
  CheckParticipant(rt, "14", docTable.get(), false);
  EXPECT_EQ(FindingCount(), 0);
  // Numbers the header lacks get no finding on themselves.
  for (const char* field : {"G147", "G141", "G140"}) {
    lacking = {field};
    findings = Participant("14", Declarant());
    for (const std::string& finding : findings) EXPECT_NE(finding.substr(0, 1), ":") << field << " " << finding;
  }
}

TEST_F(Participants, LegalAddressAndFederalCities) {
  auto values = With(Declarant(), {{"G143POST", u8""}, {"G143STREET", u8""}});
  auto findings = Participant("14", values);
  EXPECT_TRUE(Has(findings, "G143POST:0"));
  EXPECT_TRUE(Has(findings, "G143STREET:0"));
  EXPECT_FALSE(Has(findings, "G143SUBD:0"));  // Moscow needs no region
  findings = Participant("14", With(Declarant(), {{"G143CITY", u8"ТВЕРЬ"}}));
  EXPECT_TRUE(Has(findings, "G143SUBD:0"));
  findings = Participant("14", With(Declarant(), {{"G1431", u8""}, {"G1431N", u8""}}));
  EXPECT_TRUE(Has(findings, "G1431:1:RU"));
  EXPECT_TRUE(Has(findings, W(u8"G1431N:1:РОССИЯ")));
  findings = Participant("14", With(Declarant(), {{"G1431", u8"BY"}}));
  EXPECT_TRUE(Has(findings, "G1431:101:RU"));
  // A country field the header lacks gets no finding on itself.
  lacking = {"G1431N"};
  EXPECT_EQ(Participant("14", Declarant()), std::vector<std::string>{});
  lacking = {"G1431"};
  EXPECT_EQ(Participant("14", Declarant()), std::vector<std::string>{});
}

// The region of an address in a federal city, in any letter case, as every
// kind's address reads the city.
TEST_F(Participants, RegionInTheFederalCities) {
  for (const TFederalCityCase& c : FederalCityCases()) {
    const auto legal = Participant("14", With(Declarant(), {{"G143SUBD", u8""}, {"G143CITY", c.city}}));
    EXPECT_EQ(Has(legal, "G143SUBD:0"), !c.federal) << U8(c.city) << ::testing::PrintToString(legal);
    const auto actual = Participant(
        "14", With(Declarant(), {{"G142A", u8"ООО ВЕКТОР"}, {"G143ACITY", c.city}, {"G143APOST", u8"101000"},
                                 {"G143ASTREE", u8"УЛ. МЯСНИЦКАЯ"}, {"G1431A", u8"RU"}, {"G1431AN", u8"РОССИЯ"}}));
    EXPECT_EQ(Has(actual, "G143ASUBD:0"), !c.federal) << U8(c.city) << ::testing::PrintToString(actual);
  }
}

// The country name of the legal address, as every kind compares it.
TEST_F(Participants, RussiaByNameInAnyCase) {
  for (const TRussiaNameCase& c : RussiaNameCases()) {
    const auto found = Participant("14", With(Declarant(), {{"G1431N", c.name}}));
    EXPECT_EQ(Has(found, W(u8"G1431N:101:РОССИЯ")), !c.russia) << U8(c.name) << ::testing::PrintToString(found);
  }
}

TEST_F(Participants, PhoneAndEmail) {
  EXPECT_EQ(Participant("14", With(Declarant(), {{"G14PHONE", u8"8.495.123.45.67"}})), std::vector<std::string>{});
  EXPECT_EQ(Participant("14", With(Declarant(), {{"G14PHONE", u8"123-45-67"}, {"G14EMAIL", u8"x"}})),
            std::vector<std::string>{"G14PHONE:15"});
  EXPECT_EQ(Participant("14", With(Declarant(), {{"G14PHONE", u8""}, {"G14EMAIL", u8"mail.ru"}})),
            std::vector<std::string>{"G14EMAIL:15"});
  EXPECT_EQ(Participant("14", With(Declarant(), {{"G14PHONE", u8""}, {"G14EMAIL", u8"a@b.ru"}})),
            std::vector<std::string>{});
  EXPECT_EQ(Participant("14", With(Declarant(), {{"G14PHONE", u8""}})), std::vector<std::string>{"G14PHONE:212"});
  // A field the header lacks reads as empty and gets no finding on itself:
  // the other field is checked as beside an empty one.
  lacking = {"G14PHONE", "G14EMAIL"};
  EXPECT_EQ(Participant("14", Declarant()), std::vector<std::string>{});
  lacking = {"G14PHONE"};
  EXPECT_EQ(Participant("14", With(Declarant(), {{"G14EMAIL", u8"x"}})), std::vector<std::string>{"G14EMAIL:15"});
  lacking = {"G14EMAIL"};
  EXPECT_EQ(Participant("14", With(Declarant(), {{"G14PHONE", u8""}})), std::vector<std::string>{"G14PHONE:212"});
}

TEST_F(Participants, ReferenceToBox14) {
  rt.EdVersion = "5_11_0";
  auto values = With(Declarant(), {{"G082", u8"СМ. ГРАФУ 14 ДТ"}, {"G083CITY", u8"МОСКВА"}});
  EXPECT_EQ(Participant("8", values), std::vector<std::string>{"G083CITY:145"});
  EXPECT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Participant("8", With(Declarant(), {{"G08SM14", u8"1"}, {"G082", u8"ООО ВЕКТОР"}})),
            std::vector<std::string>{W(u8"G082:144:СМ. ГРАФУ 14 ДТ")});
  rt.EdVersion = "5_22_0";
  // From 5.12.0 the mark says it; the name counts as a filled field.
  EXPECT_EQ(Participant("8", values), (std::vector<std::string>{"G08SM14:144", "G082:145", "G083CITY:145"}));
  EXPECT_EQ(Participant("8", With(Declarant(), {{"G08SM14", u8"1"}})), std::vector<std::string>{});
  // The same numbers as box 14 refer to it too.
  values = With(Declarant(), {{"G081", u8"7701234560"}, {"G087", u8"770101001"}, {"G087A", u8"771001001"}});
  EXPECT_EQ(Participant("8", values),
            (std::vector<std::string>{"G08SM14:144", "G081:145", "G087:145", "G087A:145"}));
  // A header without the mark (an older format) refers by the name, as
  // before the mark.
  lacking = {"G08SM14"};
  values = With(Declarant(), {{"G082", u8"СМ. ГРАФУ 14 ДТ"}, {"G083CITY", u8"МОСКВА"}});
  EXPECT_EQ(Participant("8", values), std::vector<std::string>{"G083CITY:145"});
  values = With(Declarant(), {{"G081", u8"7701234560"}, {"G087", u8"770101001"}, {"G087A", u8"771001001"}});
  EXPECT_EQ(Participant("8", values),
            (std::vector<std::string>{W(u8"G082:144:СМ. ГРАФУ 14 ДТ"), "G081:145", "G087:145", "G087A:145"}));
}

TEST_F(Participants, EntrepreneurAndPerson) {
  // An entrepreneur without his OGRNIP: required, and the register row differs.
  TValues values = With(Declarant(), {{"G082", u8"ИП ПЕТРОВ ПЕТР ПЕТРОВИЧ"}, {"G081", u8"771234567859"},
                                      {"G083POST", u8"105005"}, {"G083CITY", u8"МОСКВА"},
                                      {"G083STREET", u8"УЛ. БАУМАНСКАЯ"}, {"G083BUILD", u8"Д. 12"},
                                      {"G0831", u8"RU"}, {"G0831A", u8"РОССИЯ"}, {"G08PHONE", u8"84951234567"}});
  // The register row names the OGRNIP the box lacks.
  EXPECT_EQ(Participant("8", values), std::vector<std::string>{"G080:1:315774600012345"});
  values["G080"] = u8"315774600012345";
  EXPECT_EQ(Participant("8", values), std::vector<std::string>{});
  // An entrepreneur the register lacks: the OGRNIP's own form.
  auto other = With(values, {{"G081", u8"500987654393"}, {"G082", u8"ИП СИДОРОВ"}, {"G080", u8"3157746000123"}});
  auto findings = Participant("8", other);
  EXPECT_TRUE(Has(findings, "G080:106")) << ::testing::PrintToString(findings);
  other["G080"] = u8"";
  EXPECT_TRUE(Has(Participant("8", other), "G080:1"));
  values["G087"] = u8"770101001";
  EXPECT_TRUE(Has(Participant("8", values), "G087:101:000000000"));
  // Numbers the header lacks get no finding on themselves.
  values.erase("G087");
  lacking = {"G087"};
  findings = Participant("8", values);
  EXPECT_FALSE(Has(findings, ":101:000000000")) << ::testing::PrintToString(findings);
  lacking = {"G080"};
  findings = Participant("8", other);
  EXPECT_FALSE(Has(findings, ":106")) << ::testing::PrintToString(findings);
  // Two numbers the header lacks are no number shared with box 9.
  lacking = {"G081", "G091"};
  findings = Participant("8", With(values, {{"G080", u8"1027700132195"}}));
  EXPECT_FALSE(Has(findings, "G080:101")) << ::testing::PrintToString(findings);
}

TEST_F(Participants, ForeignConsignorCountry) {
  const TValues consignor = With(Declarant(), {{"G022", u8"HUAWEI CO LTD"}, {"G023CITY", u8"SHENZHEN"},
                                                {"G023STREET", u8"BANTIAN"}, {"G0231", u8"CN"},
                                                {"G0231N", u8"КИТАЙ"}});
  EXPECT_EQ(Foreign("2", consignor), std::vector<std::string>{});
  // Another country than the declaration's country of dispatch.
  auto values = With(consignor, {{"G0231", u8"DE"}, {"G0231N", u8"ГЕРМАНИЯ"}});
  EXPECT_EQ(Foreign("2", values), (std::vector<std::string>{"G0231:685:CN", W(u8"G0231N:685:КИТАЙ")}));
  // The trading country of box 11: a warning, the name left alone.
  info->TradingCountry.Code = "DE";
  EXPECT_EQ(Foreign("2", values), std::vector<std::string>{"G0231:685:CN"});
  EXPECT_EQ(Finding(0).Level, 2);
  // Empty country of the foreign side: the declaration's country as required value.
  values = With(consignor, {{"G0231", u8""}, {"G0231N", u8""}});
  EXPECT_EQ(Foreign("2", values), (std::vector<std::string>{"G0231:1:CN", W(u8"G0231N:1:КИТАЙ")}));
  // Russian numbers of a foreign participant.
  EXPECT_TRUE(Has(Foreign("2", With(consignor, {{"G021", u8"7701234560"}})), "G021:2"));
  EXPECT_TRUE(Has(Foreign("2", With(consignor, {{"G029", u8"5"}})), "G029:101"));
  // A flag or a country field the header lacks gets no finding on itself;
  // the country's name beside a lacking code is looked up as beside a blank
  // one, and is in the register.
  for (const char* field : {"G029", "G0231"}) {
    lacking = {field};
    EXPECT_EQ(Foreign("2", consignor), std::vector<std::string>{}) << field;
  }
}

// The register of countries served by the declaration program's database
// gives the short name padded to the column's width: the foreign side's name
// is compared with the name the register holds and told without the padding.
TEST_F(Participants, ForeignCountryOfARegisterServedByTheDatabase) {
  rt.GTDSetup.SqlRef = "Countrs";
  // Every pair asked is in the register; every country is China.
  rt.RefDatabase =
      std::make_unique<TServedRegister>("Countrs", TServedRegister::TRow{{"KRNAME", W(u8"КИТАЙ     ")}});
  const TValues consignor = With(Declarant(), {{"G022", u8"HUAWEI CO LTD"}, {"G023CITY", u8"SHENZHEN"},
                                                {"G023STREET", u8"BANTIAN"}, {"G0231", u8"DE"},
                                                {"G0231N", u8"КИТАЙ"}});
  EXPECT_EQ(Foreign("2", consignor), std::vector<std::string>{"G0231:685:CN"});
  EXPECT_EQ(Foreign("2", With(consignor, {{"G0231N", u8"ГЕРМАНИЯ"}})),
            (std::vector<std::string>{"G0231:685:CN", W(u8"G0231N:685:КИТАЙ")}));
  EXPECT_EQ(Foreign("2", With(consignor, {{"G0231", u8""}, {"G0231N", u8""}})),
            (std::vector<std::string>{"G0231:1:CN", W(u8"G0231N:1:КИТАЙ")}));
}

TEST_F(Participants, ForeignDeclarantNumber) {
  const TValues declarant = {{"G142", u8"SIEMENS AG"}, {"G143CITY", u8"MUENCHEN"}, {"G143STREET", u8"WERNER STR 1"},
                             {"G1431", u8"DE"},      {"G1431N", u8"ГЕРМАНИЯ"}, {"G141", u8"DE123456789012345678901"}};
  info->DeclDate = "01.04.2021";
  EXPECT_EQ(Foreign("14", declarant), std::vector<std::string>{"G141:135"});
  EXPECT_EQ(Foreign("14", With(declarant, {{"G141", u8"DE123456789"}})), std::vector<std::string>{});
  info->DeclDate = "31.03.2021";
  EXPECT_EQ(Foreign("14", declarant), std::vector<std::string>{"G141:2"});
}
