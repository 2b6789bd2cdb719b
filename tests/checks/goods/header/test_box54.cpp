// Box 54 over kit-built headers: the customs representative and its
// contract, the filler's phones, whether the filler is someone else than the
// declarant, the authority and identity documents and the links of the
// box's documents to box 44; the filler's names through the declaration
// database.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checks/goods/header/paymentboxes.h"
#include "core/refs/refdb.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/header/header_fixture.h"
#include "tests/support/authority_date_cases.h"
#include "tests/support/phone_cases.h"
#include "tests/support/representative_cases.h"
#include "tests/support/families.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// A declaration database that counts what box 54 asks of it: the archive
// identifiers (each document's own, a GUID) and the filler's names.
class TBox54Database : public TDisconnectedDeclDatabase {
 public:
  std::string GetDocsField(TRuntime&, std::string_view docId, std::string_view field) override {
    asked.push_back(std::string(docId) + ":" + std::string(field));
    return docId == "11111111-2222-3333-4444-555555555555" ? "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}" : "";
  }
  void CheckCertName(TRuntime&, std::string_view surname, std::string_view name, std::string_view middle,
                     TDBFFile* table) override {
    asked.push_back("names " + std::string(surname) + " " + std::string(name) + " " + std::string(middle) +
                    (table ? " table" : " none"));
  }
  std::vector<std::string>& asked;
  explicit TBox54Database(std::vector<std::string>& log) : asked(log) {}
};

const char* const kFields[] = {"G1431", "G141", "G142", "G147", "G14822", "G541", "G541_INN", "G541_KPP",
                               "G5411", "G5411D", "G5441", "G5441NM", "G5441MDNM", "G5442", "G5443", "G5444",
                               "G5445", "G5446", "G5447", "G5451", "G5451A", "G54521", "G54522", "G54523",
                               "G5453", "G54532", "G542"};

// A declaration of a company whose representative has a contract, the
// filler with a power of attorney and a passport, everything in order.
std::map<std::string, std::string> GoodBox54() {
  return {{"G141", "5029876544"},  {"G142", U8(u8"АО СЕВЕРНЫЙ ПУТЬ")},
          {"G147", "502901001"},   {"G541", "0123"},
          {"G541_INN", "7722334453"}, {"G541_KPP", "772201001"},
          {"G5411", U8(u8"ТП-1")},   {"G5411D", "15.03.2024"},
          {"G5441", U8(u8"ИВАНОВ")}, {"G5441NM", U8(u8"ИВАН")},
          {"G5441MDNM", U8(u8"ИВАНОВИЧ")}, {"G5442", "+7 (495) 123-45-67"},
          {"G5443", U8(u8"ДОВЕРЕННОСТЬ")}, {"G5444", "15"},
          {"G5445", "10.01.2026"}, {"G5446", "31.12.2026"},
          {"G5447", U8(u8"СПЕЦИАЛИСТ")}, {"G5451", "RU01001"},
          {"G5451A", U8(u8"ПАСПОРТ")}, {"G54521", "45 01"},
          {"G54522", "123456"},    {"G54523", U8(u8"ОВД")},
          {"G5453", "01.02.2010"}, {"G542", "20.01.2026"}};
}

class Box54Test : public HeaderBoxesTest {
 protected:
  Box54Test() {
    RefTable("Tampred.dbf", "field BKTLIC C 20\nfield ST C 2\nfield BROKINN C 12\nfield BROKKPP C 9\n"
                            "field BDBEGIN D\nfield BDEND D\n"
                            "row 0123 | RU | 7722334453 | 772201001 | 01.01.2018 |\n"
                            "row 0999 | RU | 7733445566 | 773301001 | 01.01.2018 | 31.12.2020\n"
                            "row 0777 | RU | 5029876544 | 502901001 | 01.01.2018 |\n");
    RefTable("sono.dbf", "field CODE C 4\nrow 7722\nrow 5029\n");
    RefTable("ns_dul.dbf", U8(u8"field KOD C 2\nfield CODE7 C 7\nfield KRNAME C 60\nfield ABBREV C 10\n"
                              u8"row 21 | RU01001 | Паспорт гражданина Российской Федерации | ПАСПОРТ\n"));
    for (int code : {9, 110, 111, 141, 156, 157, 200, 201, 202, 203, 283, 32, 394, 404, 607, 608, 609})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.EdVersion = "5_22_0";
    info.RepContractNumber = Utf8ToWin1251(U8(u8"ТП-1"));
    info.RepContractDate = "15.03.2024";
    Entries({"2 | 09034 | 11111111-2222-3333-4444-555555555555.xml", "4 | 11004 | 66666666-7777-8888-9999-000000000000",
             "3 | 11001 | 11111111-2222-3333-4444-555555555555.xml"});
  }

  // The box-44 entries: "role | code | ed_id".
  void Entries(const std::vector<std::string>& rows) {
    std::string text = "field G32 N 3\nfield G441A C 1\nfield G441 C 5\nfield ED_ID C 60\n";
    for (const std::string& row : rows) text += "row 1 | " + row + "\n";
    SubTable("DBRTECHD.DBF", text);
  }

  TFound Box(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> values = GoodBox54();
    for (const auto& [field, value] : changes) values[field] = value;
    std::string fields, row = "row ";
    bool first = true;
    for (const char* field : kFields) {
      if (std::find(omitted.begin(), omitted.end(), field) != omitted.end()) continue;
      // The phones take the field's whole width, as the declaration program allows.
      fields += std::string("field ") + field + (std::string(field) == "G5442" ? " C 254\n" : " C 60\n");
      row += (first ? "" : " | ") + values[field];
      first = false;
    }
    return Run(fields + row + "\n", {CheckBox54GTD});
  }
  // Fields left out of the header, as a header of an older structure lacks them.
  std::vector<std::string> omitted;
};

TEST_F(Box54Test, RepresentativeAndContract) {
  struct TCase {
    const char* name;
    std::map<std::string, std::string> changes;
    TFound found;
    const char* version = "5_22_0";
  };
  const TCase cases[] = {
      {"in order", {}, {}},
      {"licence expired", {{"G541", "0999"}}, {"G541 394"}},
      {"licence unknown", {{"G541", "0555"}}, {"G541 4"}},
      // One finding per box: the form of the number wins.
      {"licence of the old form", {{"G541", "0555/01"}}, {"G541 283 0555"}},
      {"representative is the declarant", {{"G541", "0777"}}, {"G541 200 \x01", "G5411 200 \x01", "G5411D 200 \x01"}},
      {"contract number differs", {{"G5411", "X-2"}}, {U8(u8"G5411 5 ТП-1")}},
      {"contract number missing", {{"G5411", ""}}, {U8(u8"G5411 1 ТП-1")}},
      {"contract date differs", {{"G5411D", "16.03.2024"}}, {"G5411D 5 15.03.2024"}},
      {"contract date missing", {{"G5411D", ""}}, {"G5411D 1 15.03.2024"}},
      {"no representative, RU", {{"G541", ""}, {"G1431", "RU"}}, {"G5411 200 \x01", "G5411D 200 \x01"}},
      {"no representative", {{"G541", ""}, {"G5411", ""}, {"G5411D", ""}}, {"G541 1", "G5411 1", "G5411D 1"}},
      {"licence of a bad form", {{"G541", "////"}}, {U8(u8"G541 32 [свидетельства там.представителя.]")}},
      {"old format numbers", {{"G541_INN", "7733445566"}, {"G541_KPP", "77220100"}}, {"G541_INN 5 7722334453", "G541_KPP 115"}, "5_14_0"},
      {"old format letters", {{"G541_INN", "77A"}, {"G541_KPP", "9999X"}}, {"G541_INN 8 7722334453", "G541_KPP 8 772201001"}, "5_14_0"},
      {"old format tax office", {{"G541", "0555"}, {"G541_INN", "12345678901"}, {"G541_KPP", "990101001"}}, {"G541 4", "G541_KPP 110"}, "5_14_0"},
      {"old format, check digits", {{"G541", "0555"}, {"G541_INN", "7722334454"}}, {"G541 4", U8(u8"G541_INN 9 [ИНН]")}, "5_14_0"},
  };
  for (const TCase& c : cases) {
    rt.EdVersion = c.version;
    EXPECT_EQ(Box(c.changes), Win(c.found)) << c.name;
  }
  rt.EdVersion = "5_22_0";
  // A contract without its box-44 entry, or an entry without its document.
  Entries({"2 | 09034 | ", "4 | 11004 | 66666666-7777-8888-9999-000000000000", "3 | 11001 | x.xml"});
  EXPECT_EQ(Box({}), Win({U8(u8"G5411 609 [Договор представителя]")}));
}

// An entry whose ed_id has folders before the file name is still the entry
// of its document: only the file name names the document, so the box has
// its entry; without the declaration database nothing more is asked, with it
// the file name is what is looked up, and a reference that names no file is
// not followed.
TEST_F(Box54Test, AnEntryWithFoldersBeforeTheNameIsStillTheEntry) {
  const std::string others[] = {"4 | 11004 | 66666666-7777-8888-9999-000000000000",
                                "3 | 11001 | 11111111-2222-3333-4444-555555555555.xml"};
  for (const char* edId : {"../../x", "C:\\\\ED\\\\11111111-2222-3333-4444-555555555555.xml", "/ed/.."}) {
    Entries({std::string("2 | 09034 | ") + edId, others[0], others[1]});
    EXPECT_EQ(Box({}), TFound{}) << edId;
  }
  std::vector<std::string> asked;
  rt.DeclDatabase = std::make_unique<TBox54Database>(asked);
  rt.GTDSetup.SqlMode = true;
  Entries({"2 | 09034 | C:\\\\ED\\\\11111111-2222-3333-4444-555555555555.xml", others[0], others[1]});
  EXPECT_EQ(Box({}), Win({U8(u8"G5444 607 [подтв. полномочия]")}));
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), "11111111-2222-3333-4444-555555555555:ARCHDOCID");
  rt.Ed2DocsSeen.clear();
  asked.clear();
  Entries({"2 | 09034 | /ed/..", others[0], others[1]});
  EXPECT_EQ(Box({}), Win({U8(u8"G5444 607 [подтв. полномочия]")}));
  EXPECT_EQ(asked, (std::vector<std::string>{"names G5441 G5441NM G5441MDNM none",
                                             "66666666-7777-8888-9999-000000000000:ARCHDOCID",
                                             "11111111-2222-3333-4444-555555555555:ARCHDOCID"}));
  EXPECT_NE(Log().find("/ed/.."), std::string::npos);
  rt.GTDSetup.SqlMode = false;
}

// A header of an older structure without a field of the box: no finding on
// the field it lacks, and a person declaring for himself without his
// identity number in the header is told by his name.
TEST_F(Box54Test, AFieldTheHeaderLacks) {
  struct TCase {
    const char* name;
    std::vector<std::string> omitted;
    std::map<std::string, std::string> changes;
    TFound found;
    const char* version = "5_22_0";
  };
  const TCase cases[] = {
      {"the representative's numbers in an old format", {"G541_INN", "G541_KPP"}, {}, {}, "5_14_0"},
      {"the contract with the declarant", {"G5411", "G5411D"}, {}, {}},
      {"the date of signing", {"G542"}, {}, {}},
      {"the declarant himself without his identity number",
       {"G14822"},
       {{"G141", "500100732259"}, {"G147", ""}, {"G142", U8(u8"ИП ИВАНОВ ИВАН ИВАНОВИЧ")}, {"G5443", ""}, {"G5444", ""},
        {"G5445", ""}},
       {"G5446 2"}},
  };
  for (const TCase& c : cases) {
    rt.EdVersion = c.version;
    omitted = c.omitted;
    EXPECT_EQ(Box(c.changes), Win(c.found)) << c.name;
  }
  omitted.clear();
  rt.EdVersion = "5_22_0";
}

TEST_F(Box54Test, RepresentativeTaxpayerNumberAgainstTheRegister) {
  // The same cases as the release application's representative.
  rt.EdVersion = "5_14_0";
  for (const TRepresentativeInnCase& c : kRepresentativeInnCases)
    EXPECT_EQ(Box({{"G541_INN", c.inn}}), TFound{"G541_INN " + std::to_string(c.code) + " 7722334453"}) << c.inn;
  EXPECT_EQ(Box({{"G541_INN", "7722334453"}}), TFound{});
}

TEST_F(Box54Test, FillerPhonesAndPosition) {
  rt.GTDSetup.NormPhoneNums = true;
  // The phone lists of the release application's signatory, with the goods
  // declaration's own reading of an extension.
  for (const TPhoneCase& c : kPhoneCases) {
    const std::string phones = reinterpret_cast<const char*>(c.phones);
    EXPECT_EQ(Box({{"G5442", phones}}), c.goodsValid ? TFound{} : TFound{"G5442 404"}) << phones;
  }
  EXPECT_EQ(Box({{"G5442", ""}}), TFound{"G5442 1"});
  // As many numbers as the field holds are tested one by one; fifty short
  // ones end the test at the first.
  std::string many, fifty;
  for (int i = 0; i < 21; ++i) many += (i ? "," : "") + std::string("84951234567");
  for (int i = 0; i < 50; ++i) fifty += (i ? ";" : "") + IntToStr(1000 + i);
  EXPECT_EQ(Box({{"G5442", many}}), TFound{});
  EXPECT_EQ(Box({{"G5442", many + ",7"}}), TFound{"G5442 404"});
  EXPECT_EQ(Box({{"G5442", fifty}}), TFound{"G5442 404"});
  rt.GTDSetup.NormPhoneNums = false;
  EXPECT_EQ(Box({{"G5442", "123-45-67"}}), TFound{});
}

TEST_F(Box54Test, FillerNamesThroughTheDeclarationDatabase) {
  std::vector<std::string> asked;
  rt.DeclDatabase = std::make_unique<TBox54Database>(asked);
  EXPECT_EQ(Box({}), TFound{});
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), "names G5441 G5441NM G5441MDNM none");
}

TEST_F(Box54Test, AuthorityAndOtherPerson) {
  struct TCase {
    const char* name;
    std::map<std::string, std::string> changes;
    TFound found;
  };
  const TCase cases[] = {
      {"dated after the declaration", {{"G5445", "21.01.2026"}}, {"G5445 157 20.01.2026"}},
      {"valid until the day before", {{"G5446", "19.01.2026"}}, {U8(u8"G5446 201 20.01.2026 [документа подтв. полномочия]")}},
      {"dated after its end", {{"G5445", "25.01.2026"}, {"G5446", "22.01.2026"}}, {"G5445 157 20.01.2026", "G5446 203"}},
      {"no authority document", {{"G5443", ""}, {"G5444", ""}, {"G5445", ""}}, {"G5444 1", "G5443 1", "G5445 1"}},
      {"no position", {{"G5447", ""}}, {"G5447 1"}},
      // A person declaring for himself needs no authority, and must not give its end.
      {"the declarant himself",
       {{"G141", "500100732259"}, {"G147", ""}, {"G142", U8(u8"ИП ИВАНОВ ИВАН ИВАНОВИЧ")}, {"G5443", ""}, {"G5444", ""},
        {"G5445", ""}},
       {"G5446 2"}},
      // Without a middle name the name is the end of the declarant's name all the same.
      {"the declarant himself without a middle name",
       {{"G141", "500100732259"}, {"G147", ""}, {"G142", U8(u8"ИП ИВАНОВ ИВАН")}, {"G5441MDNM", ""}, {"G5443", ""},
        {"G5444", ""}, {"G5445", ""}},
       {"G5446 2"}},
      {"the declarant by passport",
       {{"G141", "500100732259"}, {"G14822", "123456"}, {"G5447", ""}, {"G5446", ""}}, {}},
      {"someone else for a person",
       {{"G141", "500100732259"}, {"G14822", "654321"}, {"G5446", ""}}, {"G5446 1"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Box(c.changes), Win(c.found)) << c.name;
}

TEST_F(Box54Test, AuthorityDocumentDatesAsEveryKindReadsThem) {
  // The same cases as the transit declaration's box 54 and the release
  // application's signatory.
  for (const TAuthorityDateCase& c : kAuthorityDateCases) {
    bool ended = false, beforeIssue = false;
    for (const std::string& line : Box({{"G5445", c.issue}, {"G5446", c.validity}})) {
      ended = ended || line.rfind("G5446 201", 0) == 0;
      beforeIssue = beforeIssue || line.rfind("G5446 203", 0) == 0;
    }
    EXPECT_EQ(ended, c.ended) << c.issue << " " << c.validity;
    EXPECT_EQ(beforeIssue, c.beforeIssue) << c.issue << " " << c.validity;
  }
}

// A director acting on the charter needs no end date of his authority, as
// every kind reads the post.
TEST_F(Box54Test, DirectorOnTheCharter) {
  for (const TDirectorCase& c : DirectorCases()) {
    const TFound found = Box({{"G5447", U8(c.post)}, {"G5443", U8(c.document)}, {"G5446", ""}});
    EXPECT_EQ(std::count(found.begin(), found.end(), "G5446 1"), c.onCharter ? 0 : 1)
        << U8(c.post) << " / " << U8(c.document) << ::testing::PrintToString(found);
  }
}

TEST_F(Box54Test, IdentityDocumentAndSigningDate) {
  struct TCase {
    const char* name;
    int hide;
    const char* declDate;
    std::map<std::string, std::string> changes;
    TFound found;
  };
  const TCase cases[] = {
      {"checked", 0, "20.01.2026", {{"G54521", "4501"}}, {"G54521 202 45 01"}},
      {"hidden, before the rule", 1, "31.01.2020", {{"G54521", "4501"}, {"G542", "31.01.2020"}, {"G5445", "10.01.2020"}, {"G5453", "01.01.2010"}, {"G5411D", "15.03.2024"}},
       {"G5411D 157 31.01.2020", "G54521 202 45 01"}},
      {"hidden from the rule", 2, "01.02.2020", {{"G542", "01.02.2020"}, {"G5445", "10.01.2020"}, {"G5453", "01.01.2010"}},
       {"G5411D 157 01.02.2020", "G5451 2", "G5451A 2", "G54521 2", "G54522 2", "G54523 2", "G5453 2"}},
      {"signed another day", 0, "20.01.2026", {{"G542", "19.01.2026"}}, {"G542 141 20.01.2026"}},
      {"not signed", 0, "20.01.2026", {{"G542", ""}}, {"G542 1 20.01.2026"}},
      {"passport without its entry", 0, "20.01.2026", {{"G54522", "999"}}, {}},
  };
  for (const TCase& c : cases) {
    rt.GTDSetup.HidePassport = c.hide;
    info.DeclDate = c.declDate;
    EXPECT_EQ(Box(c.changes), c.found) << c.name;
  }
  rt.GTDSetup.HidePassport = 0;
  info.DeclDate = "20.01.2026";
  Entries({"2 | 09034 | 11111111-2222-3333-4444-555555555555.xml", "4 | 11004 | 66666666-7777-8888-9999-000000000000"});
  EXPECT_EQ(Box({}), Win({U8(u8"G54522 609 [удостоверение личности]")}));
}

TEST_F(Box54Test, LinkedDocumentsAndTheirArchiveOnce) {
  std::vector<std::string> asked;
  rt.DeclDatabase = std::make_unique<TBox54Database>(asked);
  // Without the database the links are not followed.
  EXPECT_EQ(Box({}), TFound{});
  EXPECT_EQ(asked.size(), 1u);
  // With it, each document's archive identifier is checked once per run:
  // the contract and the identity document are one document.
  rt.GTDSetup.SqlMode = true;
  asked.clear();
  rt.Ed2DocsSeen.clear();
  EXPECT_EQ(Box({}), Win({U8(u8"G5444 607 [подтв. полномочия]")}));
  EXPECT_EQ(asked, (std::vector<std::string>{"11111111-2222-3333-4444-555555555555:ARCHDOCID",
                                             "names G5441 G5441NM G5441MDNM none",
                                             "66666666-7777-8888-9999-000000000000:ARCHDOCID"}));
  // The run's list holds each link's outcome (not in the database: -1),
  // keyed as the entry names the document, with the document's archive mark.
  EXPECT_EQ(rt.Ed2DocsSeen,
            (std::vector<std::string>{"11111111-2222-3333-4444-555555555555.xml=-1|1| | ||Arch",
                                      "66666666-7777-8888-9999-000000000000=-1|1| | ||Arch"}));
  // A second declaration of the run asks no more.
  asked.clear();
  EXPECT_EQ(Box({}), TFound{});
  EXPECT_EQ(asked.size(), 1u);
  // A document whose box-44 entry had its archive identifier checked is not
  // asked again for box 54.
  rt.Ed2DocsSeen = {"11111111-2222-3333-4444-555555555555.xml=-1|1| | ||Arch"};
  asked.clear();
  EXPECT_EQ(Box({}), Win({U8(u8"G5444 607 [подтв. полномочия]")}));
  EXPECT_EQ(asked, (std::vector<std::string>{"names G5441 G5441NM G5441MDNM none",
                                             "66666666-7777-8888-9999-000000000000:ARCHDOCID"}));
  // The user's switch leaves the links alone.
  rt.Ed2DocsSeen.clear();
  rt.settings.NotUseEd2Doc = true;
  asked.clear();
  EXPECT_EQ(Box({}), TFound{});
  EXPECT_EQ(asked.size(), 1u);
  rt.settings.NotUseEd2Doc = false;
  rt.GTDSetup.SqlMode = false;
}

}  // namespace
