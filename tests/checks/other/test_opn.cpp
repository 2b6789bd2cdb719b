#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "checks/other/opn/opn.h"
#include "checks/other/register.h"
#include "tests/checks/other/opn_fixture.h"
#include "tests/support/served_operator_register.h"

using namespace ferian;
using ferian::testing::OpnFixture;
using ferian::testing::TOpnRoad;
using ferian::testing::U8;

namespace {

using TFound = std::vector<std::string>;

class OpnTest : public OpnFixture {
 protected:
  TFound Header(TOpnRoad road) { return Of(Run(road), "DCLLIST.DBF"); }
  TFound List(TOpnRoad road) { return Of(Run(road), "DCLLISTL.DBF"); }
  TFound Rows(TOpnRoad road) { return Of(Run(road), "DCLLISTD.DBF"); }
};

const TOpnRoad kRoads[] = {TOpnRoad::Alone, TOpnRoad::Transit, TOpnRoad::Goods};

}  // namespace

// The kit's inventory as it should be: nothing to report on any road.
TEST_F(OpnTest, CleanInventoryOnEachRoad) {
  for (TOpnRoad road : kRoads) {
    SCOPED_TRACE(static_cast<int>(road));
    EXPECT_EQ(Run(road), TFound{});
  }
}

// "OPN" joins the checker registry with its entry.
TEST_F(OpnTest, RegisteredForTheKind) {
  RegisterOtherChecks(rt);
  ASSERT_NE(rt.Checkers.Find("OPN"), nullptr);
  (*rt.Checkers.Find("OPN"))(rt, *std::make_unique<TCheckDoc>());
}

// The header of an inventory checked on its own, box by box.
TEST_F(OpnTest, HeaderRulesAlone) {
  struct Case {
    const char* name;
    TValues changes;
    TFound expected;
    const char* lacking = "";  // a field the header lacks (an older layout)
  };
  const Case cases[] = {
      {"declaration dated yesterday", {{"G072", "19.01.2026"}}, {"DCLLIST.DBF:1 G072 335 20.01.2026"}},
      {"declaration date empty", {{"G072", ""}}, {"DCLLIST.DBF:1 G072 1 20.01.2026"}},
      {"office of zeros: no lookup", {{"G071", "00000000"}}, {}},
      {"office not in tam.dbf", {{"G071", "10999999"}}, {"DCLLIST.DBF:1 G071 4"}},
      {"declaration number of 8 characters", {{"G073", "00001234"}}, {"DCLLIST.DBF:1 G073 115"}},
      {"person without a registration code",
       {{"G141", "771234567859"}, {"G142", U8(u8"ПЕТРОВ ПЕТР ПЕТРОВИЧ")}, {"G147", "000000000"}},
       {}},
      {"person with a registration code",
       {{"G141", "771234567859"}, {"G142", U8(u8"ПЕТРОВ ПЕТР ПЕТРОВИЧ")}, {"G147", "770101001"}},
       {"DCLLIST.DBF:1 G147 101 000000000"}},
      {"taxpayer number of 11 characters", {{"G141", "77012345601"}}, {"DCLLIST.DBF:1 G141 111"}},
      {"no taxpayer number, registration code of 8 digits",
       {{"G141", ""}, {"G147", "77010100"}},
       {"DCLLIST.DBF:1 G141 401", "DCLLIST.DBF:1 G147 115"}},
      {"no taxpayer number nor registration code",
       {{"G141", ""}, {"G147", ""}},
       {"DCLLIST.DBF:1 G141 401", "DCLLIST.DBF:1 G147 401"}},
      {"no taxpayer number, unknown tax office",
       {{"G141", ""}, {"G147", "990101001"}},
       {"DCLLIST.DBF:1 G141 401", "DCLLIST.DBF:1 G147 110 L2"}},
      {"name differs from the register",
       {{"G142", U8(u8"ООО ДРУГОЕ")}},
       {"DCLLIST.DBF:1 G142 5 ООО ВЕКТОР"_w}},
      {"filled by the customs",
       {{"TPRIEM", "10:00"}, {"GD0", "X"}},
       {"DCLLIST.DBF:1 TPRIEM 35", "DCLLIST.DBF:1 GD0 35"}},
      // A field the header lacks gets no finding on itself.
      {"without the declaration number", {}, {}, "G073"},
      {"without the declaration date", {}, {}, "G072"},
      {"person without the registration code's field",
       {{"G141", "771234567859"}, {"G142", U8(u8"ПЕТРОВ ПЕТР ПЕТРОВИЧ")}},
       {},
       "G147"},
      // The register's row of the organisation is found by its taxpayer
      // number, the lacking code read blank.
      {"organisation without the registration code's field", {}, {}, "G147"},
  };
  const TValues kept = headerValues;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    headerValues = kept;
    for (const auto& [field, value] : c.changes) headerValues[field] = value;
    headerFields = ferian::testing::kHeaderFields;
    std::erase_if(headerFields, [&](const char* field) { return std::string_view(field) == c.lacking; });
    EXPECT_EQ(Header(TOpnRoad::Alone), c.expected);
  }
  headerFields = ferian::testing::kHeaderFields;
}

// A list number that is no number names no list: code 8 on it and 402 on
// the declaration number under the label "NGTD"; the lists are not checked.
TEST_F(OpnTest, ListNumberThatIsNoNumber) {
  headerValues["HLIST"] = "abc";
  const TFound found = Run(TOpnRoad::Alone);
  EXPECT_EQ(Of(found, "DCLLIST.DBF"), (TFound{"DCLLIST.DBF:1 HLIST 8", "DCLLIST.DBF:1 G073 402"}));
  EXPECT_EQ(Of(found, "DCLLISTL.DBF"), TFound{});
  EXPECT_EQ(doc->Errors.DocError(1).BoxLabel, "NGTD");
  EXPECT_EQ(rt.CheckProgressForm->Label3(), "Основные сведения"_w);
}

// Linked to a transit declaration: the participant as the declaration has
// it; linked to a goods declaration: no header rules at all.
TEST_F(OpnTest, HeaderOfALinkedInventory) {
  headerValues["G142"] = U8(u8"ООО ВЕКТОР-2");
  headerValues["G073"] = "12";
  EXPECT_EQ(Header(TOpnRoad::Transit), (TFound{"DCLLIST.DBF:1 G142 53 ООО ВЕКТОР"_w}));
  EXPECT_EQ(Header(TOpnRoad::Goods), TFound{});
}

// A participant box that the declaration's header or the inventory's header
// lacks (an older layout) reads as blank: the inventory's box is compared
// with a blank one, and a box the inventory lacks gets no finding itself.
TEST_F(OpnTest, HeaderOfALinkedInventoryWithoutABox) {
  const auto without = [](std::vector<const char*> fields, std::string_view field) {
    std::erase_if(fields, [&](const char* f) { return field == f; });
    return fields;
  };
  mainFields = without(mainFields, "G142A");
  EXPECT_EQ(Header(TOpnRoad::Transit), TFound{});
  mainFields = ferian::testing::kMainFields;
  headerFields = without(headerFields, "G142A");
  EXPECT_EQ(Header(TOpnRoad::Transit), TFound{});
  headerValues["G142"] = U8(u8"ООО ВЕКТОР-2");
  EXPECT_EQ(Header(TOpnRoad::Transit), (TFound{"DCLLIST.DBF:1 G142 53 ООО ВЕКТОР"_w}));
  headerFields = ferian::testing::kHeaderFields;
  headerValues["G142"] = U8(u8"ООО ВЕКТОР");
  // The declaration without the taxpayer number or the registration code:
  // the inventory's one is not the declaration's (blank).
  for (const char* field : {"G141", "G147"}) {
    SCOPED_TRACE(field);
    mainFields = without(ferian::testing::kMainFields, field);
    EXPECT_EQ(Header(TOpnRoad::Transit), TFound{"DCLLIST.DBF:1 " + std::string(field) + " 53"});
    mainFields = ferian::testing::kMainFields;
    headerFields = without(ferian::testing::kHeaderFields, field);
    EXPECT_EQ(Header(TOpnRoad::Transit), TFound{});
    headerFields = ferian::testing::kHeaderFields;
  }
}

// An empty header: 60 for a transit declaration's inventory and nothing
// else (nothing when the header lacks the number); nothing for a goods
// declaration's; on its own the rules run on the
// missing values without failing.
TEST_F(OpnTest, EmptyHeaderOnEachRoad) {
  withHeaderRecord = false;
  EXPECT_EQ(Run(TOpnRoad::Transit), (TFound{"DCLLIST.DBF:0 G073 60"}));
  EXPECT_EQ(Run(TOpnRoad::Goods), TFound{});
  // A header table without the declaration number (an older layout): the
  // missing header row is still told, on the row alone.
  std::erase_if(headerFields, [](const char* field) { return std::string_view(field) == "G073"; });
  EXPECT_EQ(Run(TOpnRoad::Transit), (TFound{"DCLLIST.DBF:0  60"}));
  headerFields = ferian::testing::kHeaderFields;
  const TFound alone = Run(TOpnRoad::Alone);
  EXPECT_FALSE(alone.empty());
}

// The list on its own: dated today, the authority dated not after the list.
TEST_F(OpnTest, ListAlone) {
  struct Case {
    const char* name;
    TValues changes;
    TFound expected;
  };
  const Case cases[] = {
      {"list of yesterday", {{"DLIST", "19.01.2026"}}, {"DCLLISTL.DBF:1 DLIST 100 20.01.2026"}},
      {"authority a day after the list", {{"L45", "21.01.2026"}}, {"DCLLISTL.DBF:1 L45 157 20.01.2026"}},
      {"authority of the list's day", {{"L45", "20.01.2026"}}, {}},
      {"authority without a number", {{"L44", ""}}, {"DCLLISTL.DBF:1 L44 1"}},
      {"number of the list filled", {{"LNPLIST", "7"}}, {"DCLLISTL.DBF:1 LNPLIST 35"}},
  };
  const TValues kept = listValues;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listValues = kept;
    for (const auto& [field, value] : c.changes) listValues[field] = value;
    EXPECT_EQ(List(TOpnRoad::Alone), c.expected);
  }
}

// The list of the person who signed the transit declaration repeats its box
// 54: recognised by the identity document (blanks differ) or by the surname
// (blanks and case differ).
TEST_F(OpnTest, SameDeclarantByDocumentAndBySurname) {
  listValues["L521"] = "4 5 0 1";
  listValues["L53"] = "";
  EXPECT_EQ(List(TOpnRoad::Transit),
            (TFound{"DCLLISTL.DBF:1 L521 53 45 01", "DCLLISTL.DBF:1 L53 1 01.02.2010"}));

  listValues["L521"] = "11 11";
  listValues["L53"] = "01.02.2010";
  listValues["L41"] = U8(u8" иван ов");
  listValues["L44"] = "16/2026";
  const TFound bySurname = List(TOpnRoad::Transit);
  EXPECT_NE(std::find(bySurname.begin(), bySurname.end(), "DCLLISTL.DBF:1 L44 53 15/2026"), bySurname.end());

  // Another person: the list's own values are checked, nothing compared.
  listValues["L41"] = U8(u8"ПЕТРОВ");
  EXPECT_EQ(List(TOpnRoad::Transit), TFound{});
  mainDate = "19.01.2026";
  EXPECT_EQ(List(TOpnRoad::Transit), (TFound{"DCLLISTL.DBF:1 DLIST 53 19.01.2026"}));
  // A transit declaration whose date the run has not read: the list is
  // dated as the inventory's other dates are judged, today (20.01.2026).
  mainDate = "";
  EXPECT_EQ(List(TOpnRoad::Transit), TFound{});
  listValues["DLIST"] = "19.01.2026";
  EXPECT_EQ(List(TOpnRoad::Transit), (TFound{"DCLLISTL.DBF:1 DLIST 53 20.01.2026"}));
}

namespace {

class OpnRowsTest : public OpnTest {
 protected:
  // Rows of one list: section, number, code, document number, date, name.
  void SetRows(const std::vector<TValues>& values) { rowValues = values; }
  static TValues R(std::string section, std::string rec, std::string code, std::string number,
                   std::string date = "01.01.2026", std::string name = "DOC") {
    return Doc("1", std::move(rec), std::move(code), std::move(number), std::move(date), std::move(name),
               std::move(section));
  }
  // The reference of document kinds served by the declaration program's
  // database with the kind's name given (none: read from its file again);
  // the run's lookups are asked anew.
  void ServeKinds(const char8_t* name) {
    rt.GTDSetup.SqlRef = name ? "Doc_44" : "";
    if (name)
      rt.RefDatabase = std::make_unique<ferian::testing::TServedRegister>(
          "Doc_44", ferian::testing::TServedRegister::TRow{{"Vid", Utf8ToWin1251(U8(name))}});
    else
      rt.RefDatabase.reset();
    rt.LookupCache.Clear();
  }
};

}  // namespace

// Rows numbered within their sections, or through the list ("FlatNums").
TEST_F(OpnRowsTest, Numbering) {
  struct Case {
    const char* name;
    bool flat;
    std::vector<TValues> rows;
    TFound expected;
  };
  const Case cases[] = {
      {"sections 1 1 2 1",
       false,
       {R("1", "1", "03011", "A"), R("1", "2", "03011", "B"), R("2", "1", "03011", "C"),
        R("1", "3", "03011", "D")},
       {}},
      {"the same through the list",
       true,
       {R("1", "1", "03011", "A"), R("1", "2", "03011", "B"), R("2", "1", "03011", "C"),
        R("1", "3", "03011", "D")},
       {"DCLLISTD.DBF:3 LREC 375 3", "DCLLISTD.DBF:4 LREC 375 4"}},
      {"section 4 after section 2",
       false,
       {R("2", "1", "03011", "A"), R("4", "2", "03011", "B")},
       {"DCLLISTD.DBF:2 LRAZDEL 405 2"}},
      {"a gap in section 1",
       false,
       {R("1", "1", "03011", "A"), R("1", "3", "03011", "B")},
       {"DCLLISTD.DBF:2 LREC 374 2"}},
      {"a number that is no whole number",
       false,
       {R("1", "1.5", "03011", "A"), R("1", "1", "03011", "B")},
       {"DCLLISTD.DBF:1 LREC 98"}},
      {"no number", false, {R("1", "", "03011", "A")}, {"DCLLISTD.DBF:1 LREC 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.GTDSetup.FlatNums = c.flat;
    SetRows(c.rows);
    EXPECT_EQ(Rows(TOpnRoad::Alone), c.expected);
  }
}

// Rows of other lists between the rows of the list: no rules for them, and
// the numbering runs on over them.
TEST_F(OpnRowsTest, RowsOfOtherListsBetween) {
  TValues other = R("1", "9", "", "", "", "");
  other["TLIST"] = "2";
  SetRows({R("1", "1", "03011", "A"), other, R("1", "2", "03011", "B"), other, R("1", "4", "03011", "C")});
  EXPECT_EQ(Rows(TOpnRoad::Alone), (TFound{"DCLLISTD.DBF:5 LREC 374 3"}));
}

// The code of a row with the settings "Code0000" and "0000to9999".
TEST_F(OpnRowsTest, CodeRules) {
  struct Case {
    const char* name;
    bool code0000;
    bool to9999;
    const char* code;
    TFound expected;
  };
  const Case cases[] = {
      {"empty, Code0000 off", false, false, "", {}},
      {"empty, Code0000 on", true, false, "", {"DCLLISTD.DBF:1 G441 1 09999"}},
      {"empty, both on", true, true, "", {"DCLLISTD.DBF:1 G441 1 10023"}},
      {"zeros", false, false, "00000", {"DCLLISTD.DBF:1 G441 422 09999"}},
      {"nines, 0000to9999 on", false, true, "99999", {"DCLLISTD.DBF:1 G441 422 10023"}},
      {"not in doc_44.dbf", false, false, "12345", {"DCLLISTD.DBF:1 G441 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.GTDSetup.Code0000 = c.code0000;
    rt.GTDSetup.Zero0000to9999 = c.to9999;
    SetRows({R("1", "1", c.code, "A")});
    EXPECT_EQ(Rows(TOpnRoad::Alone), c.expected);
  }
}

// Name, number and date of a row: required (a warning for exempt codes),
// not later than the declaration, not repeated.
TEST_F(OpnRowsTest, DocumentRules) {
  struct Case {
    const char* name;
    std::vector<TValues> rows;
    TFound expected;
    const char8_t* served = nullptr;  // Vid of Doc_44 as the database serves it
  };
  const Case cases[] = {
      {"no name", {R("1", "1", "03011", "A", "01.01.2026", "")}, {"DCLLISTD.DBF:1 G444 1 КОНТРАКТ"_w}},
      // The kinds served by the declaration program's database, the name
      // padded to the column's width: told as the file tells it.
      {"no name, the kind's name served by the database",
       {R("1", "1", "03011", "A", "01.01.2026", "")},
       {"DCLLISTD.DBF:1 G444 1 КОНТРАКТ"_w},
       u8"КОНТРАКТ        "},
      {"no number", {R("1", "1", "03011", "")}, {"DCLLISTD.DBF:1 G442 1"}},
      {"no number of an exempt code", {R("1", "1", "01999", "")}, {"DCLLISTD.DBF:1 G442 1 L2"}},
      {"no date", {R("1", "1", "03011", "A", "")}, {"DCLLISTD.DBF:1 G443 1"}},
      {"no date of code 10023", {R("1", "1", "10023", "A", "")}, {"DCLLISTD.DBF:1 G443 1 L2"}},
      {"dated after the declaration",
       {R("1", "1", "03011", "A", "21.01.2026")},
       {"DCLLISTD.DBF:1 G443 157 20.01.2026"}},
      {"two equal rows",
       {R("1", "1", "03011", "A"), R("1", "2", "04021", "B"), R("1", "3", "03011", "A")},
       {"DCLLISTD.DBF:3 G442 126 [документа в описи]"_w}},
      {"equal but for the name",
       {R("1", "1", "03011", "A"), R("1", "2", "03011", "A", "01.01.2026", "X")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRows(c.rows);
    if (c.served) ServeKinds(c.served);
    EXPECT_EQ(Rows(TOpnRoad::Alone), c.expected);
    if (c.served) ServeKinds(nullptr);
  }
}

// A row of a linked inventory whose document box 44 of the declaration
// does not hold with that code and number.
TEST_F(OpnRowsTest, DocumentNotInBox44) {
  rowValues.push_back(Doc("1", "4", "04021", "INV-1", "05.01.2026", "INVOICE"));
  for (TOpnRoad road : {TOpnRoad::Transit, TOpnRoad::Goods}) {
    SCOPED_TRACE(static_cast<int>(road));
    EXPECT_EQ(Rows(road), (TFound{"DCLLISTD.DBF:4 G442 360 [Документ]"_w}));
  }
  // Without the declaration's table of box 44 there is nothing to compare.
  withTech = false;
  EXPECT_EQ(Rows(TOpnRoad::Goods), TFound{});
}

// The document of authority of box 54 before and after 10.11.2019.
TEST_F(OpnRowsTest, AuthorityDocumentAroundTheSwitchDate) {
  withTech = false;
  mainValues["G5445"] = "01.10.2019";
  const TValues passport = R("1", "2", "11001", "45 01 123456", "01.02.2010", U8(u8"ПАСПОРТ"));
  struct Case {
    const char* name;
    const char* mainDate;
    TValues row;
    TFound expected;
  };
  const Case cases[] = {
      {"after: a power of attorney as 11003",
       "15.11.2019",
       R("1", "1", "11003", "15/2026", "01.10.2019", U8(u8"ДОВЕРЕННОСТЬ")),
       {"DCLLISTD.DBF:1 G441 639 11004"}},
      {"after: a power of attorney as 11004",
       "15.11.2019",
       R("1", "1", "11004", "15/2026", "01.10.2019", U8(u8"ДОВЕРЕННОСТЬ")),
       {}},
      {"after: another document as 11004",
       "15.11.2019",
       R("1", "1", "11004", "15/2026", "01.10.2019", U8(u8"ПРИКАЗ")),
       {"DCLLISTD.DBF:1 G444 53 ДОВЕРЕННОСТЬ"_w, "DCLLISTD.DBF:1 G441 639 11003"}},
      {"before: listed as 11004 with name and date",
       "01.11.2019",
       R("1", "1", "11004", "15/2026", "01.10.2019", U8(u8"ДОВЕРЕННОСТЬ")),
       {"DCLLISTD.DBF:1 G441 1 11003"}},
      {"before: listed as 11003 of another date",
       "01.11.2019",
       R("1", "1", "11003", "15/2026", "02.10.2019", U8(u8"ДОВЕРЕННОСТЬ")),
       {"DCLLISTD.DBF:1 G443 53 01.10.2019"}},
      {"not listed",
       "15.11.2019",
       R("1", "1", "03011", "SH-1", "01.10.2019", "X"),
       {"DCLLISTD.DBF:2  415 ДОВЕРЕННОСТЬ № 15/2026"_w}},
  };
  for (TOpnRoad road : {TOpnRoad::Transit, TOpnRoad::Goods}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (road == TOpnRoad::Goods ? " (goods)" : " (transit)"));
      mainDate = c.mainDate;
      listValues["DLIST"] = c.mainDate;
      SetRows({c.row, passport});
      EXPECT_EQ(Rows(road), c.expected);
    }
  }
}

// The signatory's passport listed by its number alone; the contract of the
// customs representative.
TEST_F(OpnRowsTest, IdentityDocumentAndContractOfBox54) {
  withTech = false;
  rowValues[1]["G442"] = "123456";
  EXPECT_EQ(Rows(TOpnRoad::Goods), (TFound{"DCLLISTD.DBF:2 G442 440 45 01 123456"}));
  rowValues[1]["G442"] = "4501 123456";
  rowValues[1]["G444"] = U8(u8"ЗАГРАН");
  EXPECT_EQ(Rows(TOpnRoad::Goods), (TFound{"DCLLISTD.DBF:2 G444 53 ПАСПОРТ"_w}));
  rowValues[1]["G444"] = U8(u8"ПАСПОРТ");

  mainValues["G5411"] = "TP-1";
  mainValues["G5411D"] = "01.01.2026";
  EXPECT_EQ(Rows(TOpnRoad::Goods),
            (TFound{"DCLLISTD.DBF:3  415 Договор там.представителя с клиентом № TP-1"_w}));
  rowValues.push_back(Doc("1", "4", "11002", "TP-1", "02.01.2026", U8(u8"ДОГОВОР")));
  EXPECT_EQ(Rows(TOpnRoad::Goods), (TFound{"DCLLISTD.DBF:4 G443 53 01.01.2026"}));
}

// The identity document of the person who handed the list in (not for a
// goods declaration's inventory).
TEST_F(OpnRowsTest, IdentityDocumentOfTheListsPerson) {
  listValues["L53"] = "02.02.2010";
  mainValues["G5453"] = "";
  EXPECT_EQ(Rows(TOpnRoad::Alone), (TFound{"DCLLISTD.DBF:2 G443 101 02.02.2010"}));
  EXPECT_EQ(Rows(TOpnRoad::Goods), TFound{});
}

// The documents of box 44 that the inventory must list.
TEST_F(OpnRowsTest, Box44DocumentsListed) {
  struct Case {
    const char* name;
    std::vector<TValues> tech;
    std::vector<TValues> rows;
    TFound expected;
    const char8_t* served = nullptr;  // Vid of Doc_44 as the database serves it
  };
  const TValues base1 = Doc("1", "1", "11001", "45 01 123456", "01.02.2010", U8(u8"ПАСПОРТ"));
  const TValues base2 = Doc("1", "2", "11004", "15/2026", "10.01.2026", U8(u8"ДОВЕРЕННОСТЬ"));
  const Case cases[] = {
      {"not listed",
       {Tech("1", "04021", "INV-1", "05.01.2026", "")},
       {},
       {"DCLLISTD.DBF:2  409 СЧЕТ №INV-1 от 05.01.2026"_w}},
      {"not listed, the kind's name served by the database",
       {Tech("1", "04021", "INV-1", "05.01.2026", "")},
       {},
       {"DCLLISTD.DBF:2  409 СЧЕТ №INV-1 от 05.01.2026"_w},
       u8"СЧЕТ            "},
      {"not listed, a warning",
       {Tech("1", "04021", "INV-1", "05.01.2026", "0")},
       {},
       {"DCLLISTD.DBF:2  409 СЧЕТ №INV-1 от 05.01.2026 L2"_w}},
      {"two not listed",
       {Tech("1", "04021", "INV-1", "", ""), Tech("2", "04021", "INV-2", "", "")},
       {},
       {"DCLLISTD.DBF:2  409 СЧЕТ №INV-1"_w, "DCLLISTD.DBF:2  409 СЧЕТ №INV-2"_w}},
      {"skipped kinds",
       {Tech("1", "10011", "A", "", ""), Tech("1", "01401", "B", "", ""), Tech("1", "04021", "C", "", "3"),
        Tech("1", "04021", U8(u8"ОБЯЗУЮСЬ ПРЕДСТАВИТЬ"), "", "")},
       {},
       {}},
      {"listed by number and date with another code",
       {Tech("1", "04021", "INV-1", "05.01.2026", "")},
       {Doc("1", "3", "03011", "INV-1", "05.01.2026", "INV")},
       {"DCLLISTD.DBF:3 G442 360 [Документ]"_w, "DCLLISTD.DBF:3 G441 53 04021"}},
      {"listed by number with another date",
       {Tech("1", "04021", "INV-1", "05.01.2026", "")},
       {Doc("1", "3", "04021", "INV-1", "06.01.2026", "INV")},
       {"DCLLISTD.DBF:3 G443 53 05.01.2026"}},
      {"number in two rows",
       {Tech("1", "04021", "INV-1", "05.01.2026", "")},
       {Doc("1", "3", "03011", "INV-1", "", "INV"), Doc("1", "4", "03011", "INV-1", "", "INV2")},
       {"DCLLISTD.DBF:3 G442 360 [Документ]"_w, "DCLLISTD.DBF:3 G443 1",
        "DCLLISTD.DBF:4 G442 360 [Документ]"_w, "DCLLISTD.DBF:4 G443 1",
        "DCLLISTD.DBF:4  409 СЧЕТ №INV-1 от 05.01.2026"_w}},
      {"bill of lading by number and suffix",
       {Tech("1", "02015", "KN5", "", "")},
       {Doc("1", "3", "02015", "KN5/1", "01.01.2026", "KN")},
       {"DCLLISTD.DBF:3 G442 360 [Документ]"_w}},
      {"bill of lading, two suffixes",
       {Tech("1", "02015", "KN5", "", "")},
       {Doc("1", "3", "02015", "KN5/1", "01.01.2026", "KN"),
        Doc("1", "4", "02015", "KN5/2", "01.01.2026", "KN")},
       {"DCLLISTD.DBF:3 G442 360 [Документ]"_w, "DCLLISTD.DBF:4 G442 360 [Документ]"_w,
        "DCLLISTD.DBF:4  409 КОНОСАМЕНТ №KN5"_w}},
      {"bill of lading of another code",
       {Tech("1", "02011", "KN5", "", "")},
       {Doc("1", "3", "02015", "KN5/1", "01.01.2026", "KN")},
       {"DCLLISTD.DBF:3 G442 360 [Документ]"_w, "DCLLISTD.DBF:3  409 №KN5"_w}},
      {"a number with a mask character",
       {Tech("1", "04021", "INV?", "05.01.2026", "")},
       {Doc("1", "3", "04021", "INV1", "05.01.2026", "INV")},
       {"DCLLISTD.DBF:3 G442 360 [Документ]"_w}},
      {"the same document for two goods items",
       {Tech("1", "04021", "INV-1", "", ""), Tech("2", "04021", "INV-1", "", "")},
       {},
       {"DCLLISTD.DBF:2  409 СЧЕТ №INV-1"_w}},
      // The copy named for the second goods item is not one of the documents
      // a masked number is searched among: the row is the only holder.
      {"a masked number named for two goods items",
       {Tech("1", "04021", "INV?", "05.01.2026", ""), Tech("1", "10011", "A", "", ""),
        Tech("2", "04021", "INV?", "05.01.2026", "")},
       {Doc("1", "3", "03011", "INV1", "06.01.2026", "INV")},
       {"DCLLISTD.DBF:3 G442 360 [Документ]"_w, "DCLLISTD.DBF:3 G441 53 04021",
        "DCLLISTD.DBF:3 G443 53 05.01.2026"}},
      {"a document named again for its own goods item",
       {Tech("1", "04021", "INV-1", "05.01.2026", ""), Tech("1", "10011", "A", "", ""),
        Tech("1", "04021", "INV-1", "05.01.2026", "")},
       {},
       {"DCLLISTD.DBF:2  409 СЧЕТ №INV-1 от 05.01.2026"_w}},
      // Values are compared as read: upper-cased, whole (numbers that
      // differ only in their last bytes, shorter and longer than a word).
      {"listed in lower case",
       {Tech("1", "04021", "INV-1", "05.01.2026", "")},
       {Doc("1", "3", "04021", "inv-1", "05.01.2026", "inv")},
       {}},
      {"numbers that differ in their last bytes",
       {Tech("1", "04021", "INV-2026-17", "05.01.2026", ""),
        Tech("1", "04021", "CONTRACT-2026-000017", "05.01.2026", "")},
       {Doc("1", "3", "04021", "INV-2026-18", "05.01.2026", "INV"),
        Doc("1", "4", "04021", "CONTRACT-2026-000017", "05.01.2026", "C"),
        Doc("1", "5", "04021", "CONTRACT-2026-000018", "05.01.2026", "C")},
       {"DCLLISTD.DBF:3 G442 360 [Документ]"_w, "DCLLISTD.DBF:5 G442 360 [Документ]"_w,
        "DCLLISTD.DBF:5  409 СЧЕТ №INV-2026-17 от 05.01.2026"_w}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    techValues = {Tech("1", "11001", "45 01 123456", "01.02.2010", ""),
                  Tech("1", "11004", "15/2026", "10.01.2026", "")};
    techValues.insert(techValues.end(), c.tech.begin(), c.tech.end());
    rowValues = {base1, base2};
    rowValues.insert(rowValues.end(), c.rows.begin(), c.rows.end());
    if (c.served) ServeKinds(c.served);
    EXPECT_EQ(Rows(TOpnRoad::Goods), c.expected);
    if (c.served) ServeKinds(nullptr);
  }
}

// "/ED2" together with "/U": the electronic documents of every row, then the
// user criteria over the header, the lists and the rows; no box rule.
TEST_F(OpnRowsTest, ElectronicDocumentsAndUserCriteriaOnly) {
  rt.ParamString = "/ED2 /U";
  headerValues["G073"] = "1";  // a box rule would report it
  rowValues[0]["FILENAME"] = "NOSUCH.xml";
  rt.UserErrList.Ensure("OPN").push_back(TUserError{"DCLLISTD", "G442", "ROW", 0, "DCLLISTD.LREC > 0", true});
  rt.UserErrList.Ensure("OPN").push_back(
      TUserError{"DCLLIST", "G073", "HEADER", 0, "DCLLIST.HLIST > 0", true});
  const TFound found = Run(TOpnRoad::Alone);
  EXPECT_EQ(found.size(), 4u);
  EXPECT_EQ(Of(found, "DCLLIST.DBF").size(), 1u);
  EXPECT_EQ(Of(found, "DCLLISTD.DBF").size(), 3u);
  const std::string log = Log();
  std::size_t links = 0;
  for (std::size_t at = log.find("Проверка привязанного ЭД-2 документа"_w); at != std::string::npos;
       at = log.find("Проверка привязанного ЭД-2 документа"_w, at + 1))
    ++links;
  EXPECT_EQ(links, 3u);
  EXPECT_EQ(rt.CheckProgressForm->GaugeMax(), 1 + 1 + 3);
}

// A stop asked for in the row loop ends the loop; the reconciliation with
// the declaration still runs.
TEST_F(OpnRowsTest, StopInTheRowLoop) {
  rowValues.push_back(rowValues[0]);  // a repeated row: 126 were it reached
  techValues.push_back(Tech("1", "04021", "INV-1", "", ""));
  rt.CheckAborted = true;
  EXPECT_EQ(Rows(TOpnRoad::Goods), (TFound{"DCLLISTD.DBF:4  409 СЧЕТ №INV-1"_w}));
  EXPECT_EQ(rt.CheckProgressForm->Progress(), 3 + 3 + 1);
}

// The gauge: three steps of the header, three of the list when found, one
// per row.
TEST_F(OpnRowsTest, GaugeSteps) {
  for (TOpnRoad road : kRoads) {
    SCOPED_TRACE(static_cast<int>(road));
    Run(road);
    EXPECT_EQ(rt.CheckProgressForm->GaugeMax(), 3 + 3 + 3);
    EXPECT_EQ(rt.CheckProgressForm->Progress(), 3 + 3 + 3);
  }
}

// An electronic document named by a row: checked in the SQL mode only; a
// name that leaves the documents folder opens nothing and fails nothing.
TEST_F(OpnRowsTest, ElectronicDocumentBehindARow) {
  rowValues[0]["FILENAME"] = "../../../etc/passwd";
  EXPECT_EQ(Rows(TOpnRoad::Alone), TFound{});
  EXPECT_EQ(Log().find("Проверка привязанного ЭД-2 документа"_w), std::string::npos);
  rt.GTDSetup.SqlMode = true;
  EXPECT_EQ(Rows(TOpnRoad::Alone), TFound{});
  EXPECT_NE(Log().find("Проверка привязанного ЭД-2 документа"_w), std::string::npos);
}

// Without the list table, or without the rows table: an inventory without
// lists or rows. Without rows every document of the declaration is missing
// from the inventory, as from an empty rows table; such a finding stands on
// no table.
TEST_F(OpnRowsTest, MissingListTables) {
  withLists = false;
  EXPECT_EQ(Run(TOpnRoad::Alone), (TFound{"DCLLIST.DBF:1 G073 402"}));
  withLists = true;
  const TFound unlisted = {"DCLLISTD.DBF:0  415 ДОВЕРЕННОСТЬ № 15/2026"_w,
                           "DCLLISTD.DBF:0  409 КОНТРАКТ №SH-1 от 15.10.2025"_w,
                           "DCLLISTD.DBF:0  409 ПАСПОРТ №45 01 123456 от 01.02.2010"_w,
                           "DCLLISTD.DBF:0  409 ДОВЕРЕННОСТЬ2 №15/2026 от 10.01.2026"_w};
  const std::pair<TOpnRoad, TFound> roads[] = {
      {TOpnRoad::Alone, {}}, {TOpnRoad::Transit, unlisted}, {TOpnRoad::Goods, unlisted}};
  rowValues.clear();
  for (const auto& [road, expected] : roads) {
    SCOPED_TRACE(static_cast<int>(road));
    withRows = true;
    EXPECT_EQ(Run(road), expected);
    withRows = false;
    TFound withoutTable = expected;
    for (std::string& line : withoutTable) line.replace(0, line.find(' '), ":1");
    EXPECT_EQ(Run(road), withoutTable);
  }
  EXPECT_NE(Log().find("Опись: нет таблицы DCLLISTD.DBF"_w), std::string::npos);
}

// Ten thousand rows of one list: every row checked, one repeat found.
TEST_F(OpnRowsTest, TenThousandRows) {
  std::vector<TValues> many;
  for (int i = 1; i <= 10000; ++i) many.push_back(R("1", IntToStr(i), "03011", "N" + IntToStr(i)));
  many.back()["G442"] = "N1";
  SetRows(many);
  EXPECT_EQ(Rows(TOpnRoad::Alone), (TFound{"DCLLISTD.DBF:10000 G442 126 [документа в описи]"_w}));
}

// A box outside the user's selection is not checked: without "REC" the
// numbering is left alone, without "DOC" the documents.
TEST_F(OpnRowsTest, BoxesOutsideTheSelection) {
  SetRows({R("1", "1", "03011", "A"), R("1", "3", "03011", "A")});
  kind.Regimes.front().Boxes = "HOMEP,NGTD,1,2,4,5,CODE,DOC";
  EXPECT_EQ(Rows(TOpnRoad::Alone), (TFound{"DCLLISTD.DBF:2 G442 126 [документа в описи]"_w}));
  kind.Regimes.front().Boxes = "HOMEP,NGTD,1,2,4,5,REC,CODE";
  EXPECT_EQ(Rows(TOpnRoad::Alone), (TFound{"DCLLISTD.DBF:2 LREC 374 2"}));
}

// The check driver hands a linked inventory to the registered entry: the
// same findings as the entry called directly.
TEST_F(OpnRowsTest, ThroughTheCheckDriver) {
  rowValues[1]["G442"] = "123456";
  techValues.push_back(Tech("1", "04021", "INV-1", "", ""));
  const TFound direct = Rows(TOpnRoad::Goods);
  // The passport row's number is no box-44 number (360, which the later 440
  // at the same place does not replace), so box 44's passport is unlisted.
  EXPECT_EQ(direct, (TFound{"DCLLISTD.DBF:2 G442 360 [Документ]"_w,
                            "DCLLISTD.DBF:3  409 ПАСПОРТ №45 01 123456 от 01.02.2010"_w,
                            "DCLLISTD.DBF:3  409 СЧЕТ №INV-1"_w}));
  throughDriver = true;
  EXPECT_EQ(Rows(TOpnRoad::Goods), direct);
}

// Numbers of the longest kind made of parts between "/": the bill of lading
// of box 44 whose number begins them all is ambiguous, and nothing grows
// beyond the rows.
TEST_F(OpnRowsTest, LongNumbersOfManyParts) {
  rowWidth = 250;
  std::string parts = "S";
  while (parts.size() < 240) parts += "/S";
  std::vector<TValues> many;
  for (int i = 1; i <= 1000; ++i) many.push_back(R("1", IntToStr(i), "02015", parts + "/" + IntToStr(i)));
  SetRows(many);
  techValues = {Tech("1", "02015", "S", "", "")};
  const TFound found = Rows(TOpnRoad::Goods);
  ASSERT_EQ(found.size(), 1002u);  // each row not in box 44, the unlisted authority, the bill
  EXPECT_EQ(found.back(), "DCLLISTD.DBF:1000  409 КОНОСАМЕНТ №S"_w);
}

// The same codes on many rows, some unknown and some rows without a name:
// without the log a code's reference answers are repeated once the lookup
// cache holds them; the findings are the same with the log written.
TEST_F(OpnRowsTest, RepeatedCodesWithAndWithoutTheLog) {
  withTech = false;
  mainValues["G5444"] = "";  // no document of authority to look for
  std::vector<TValues> rows;
  TFound expected;
  for (int i = 1; i <= 12; ++i) {
    const bool unknown = i % 3 == 0;
    const bool unnamed = i % 4 == 0;
    rows.push_back(R("1", IntToStr(i), unknown ? "12345" : "03011", "A" + IntToStr(i), "01.01.2026",
                     unnamed ? "" : "DOC"));
    const std::string at = "DCLLISTD.DBF:" + IntToStr(i) + " ";
    if (unknown) expected.push_back(at + "G441 4");
    if (unnamed) expected.push_back(at + (unknown ? "G444 1" : "G444 1 КОНТРАКТ"_w));
  }
  SetRows(rows);
  for (TOpnRoad road : kRoads) {
    SCOPED_TRACE(static_cast<int>(road));
    EXPECT_EQ(Rows(road), expected);
  }
  rt.log.Close();
  ASSERT_FALSE(rt.log.IsOn());
  for (TOpnRoad road : kRoads) {
    SCOPED_TRACE(static_cast<int>(road));
    EXPECT_EQ(Rows(road), expected);
  }
}

// The document of authority after another row of its number: each search
// takes the first row of that number that matches all its fields.
TEST_F(OpnRowsTest, AuthorityAfterAnotherRowOfItsNumber) {
  withTech = false;
  mainValues["G5445"] = "01.10.2019";
  mainDate = "15.11.2019";
  listValues["DLIST"] = "15.11.2019";
  const TValues passport = R("1", "3", "11001", "45 01 123456", "01.02.2010", U8(u8"ПАСПОРТ"));
  const TValues other = R("1", "1", "03011", "15/2026", "01.10.2019", "X");
  SetRows({other, R("1", "2", "11004", "15/2026", "01.10.2019", U8(u8"ДОВЕРЕННОСТЬ")), passport});
  EXPECT_EQ(Rows(TOpnRoad::Goods), TFound{});
  // Another date: found by number and code, its date reported.
  SetRows({other, R("1", "2", "11004", "15/2026", "02.10.2019", U8(u8"ДОВЕРЕННОСТЬ")), passport});
  EXPECT_EQ(Rows(TOpnRoad::Goods), (TFound{"DCLLISTD.DBF:2 G443 53 01.10.2019"}));
  rt.log.Close();
  EXPECT_EQ(Rows(TOpnRoad::Goods), (TFound{"DCLLISTD.DBF:2 G443 53 01.10.2019"}));
}

// Many rows that share their numbers and codes but not their dates: each
// set of fields is told apart by its own key, so only the row equal to an
// earlier one in every field is a repeat (not the one that differs in the
// name alone, nor the many that share a number).
TEST_F(OpnRowsTest, RowsSharingNumbersAreRepeatsOnlyWhenEqual) {
  std::vector<TValues> many;
  for (int i = 1; i <= 1500; ++i)
    many.push_back(
        R("1", IntToStr(i), "03011", "N" + IntToStr(i % 500), "0" + IntToStr(1 + i / 500) + ".01.2026"));
  many.push_back(R("1", "1501", "03011", "N7", "01.01.2026"));
  many.push_back(R("1", "1502", "03011", "N8", "01.01.2026", "OTHER"));
  SetRows(many);
  EXPECT_EQ(Rows(TOpnRoad::Alone), (TFound{"DCLLISTD.DBF:1501 G442 126 [документа в описи]"_w}));
}
