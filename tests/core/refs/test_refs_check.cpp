// Reference value checks: each finding with its code, text, box and level,
// the compact findings text, the pair check, validity findings, and the
// replay of a cached check with the same boxes and texts.
#include <gtest/gtest.h>

#include "core/refs/lookupcache.h"
#include "core/refs/refcheck.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;

namespace {

const char* const kStrana =
    "field KOD C 3\n"
    "field ALFA C 2\n"
    "field _DATE1 D\n"
    "field _DATE2 D\n"
    "row 643 | RU | |\n"
    "row 112 | BY | |\n"
    "row 200 | CS | 01.01.1990 | 31.12.2010\n"
    "row 300 | FU | 01.01.2030 |\n";

// The boxes of the document: B1 "BY", B2 empty, B3 "643", B4 "BY", B5 "ZZ",
// B6 "200", B7 "NOT_FOUND".
const char* const kDocument =
    "field B1 C 2\nfield B2 C 2\nfield B3 C 3\nfield B4 C 2\nfield B5 C 2\nfield B6 C 3\nfield B7 C 9\n"
    "row BY | | 643 | BY | ZZ | 200 | NOT_FOUND\n";

class RefCheck : public RefsFixture {
 protected:
  void SetUp() override {
    Table("ref/Strana.dbf", kStrana);
    Table("ref/WarnStrana.dbf", kStrana);
    doc.KindCode = "DS1";  // boxes not beginning with G, D, L or K are never merged
    Document(kDocument);
  }
  // The check with its findings text.
  bool Check(const char* ref, std::vector<std::string> fields, TRefKeys values,
             std::string& text, const char* date = "", bool report = true, bool code4 = false) {
    return CheckDbfRefValues(rt, report, ref, fields, values, text, date, code4);
  }
  const TDocError& Finding(int i) const { return doc.Errors.DocError(i); }
  int Findings() const { return doc.Errors.DocErrorCount(); }
  TRefInfo& Info() { return rt.CheckState.RefInfo; }
};

TEST_F(RefCheck, LiteralSelectsTheRowAndABoxThatDiffersGivesCode5) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"KOD", "ALFA"}, {LiteralKey("643"), BoxKey("B1")}, text));
  EXPECT_EQ(text, "[5|RU|ALFA|1]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 5);
  EXPECT_EQ(Finding(0).FieldPath, "B1");
  EXPECT_EQ(Finding(0).RequiredValue, "RU");
  EXPECT_EQ(Finding(0).Level, 1);
  EXPECT_EQ(Finding(0).Message, "Значение B1 не соответствует Strana.dbf"_w);
  EXPECT_TRUE(Info().RowFound);
  EXPECT_EQ(Info().ChosenRow, 1);
}

TEST_F(RefCheck, WarningReferenceMakesDisagreementsWarnings) {
  std::string text;
  EXPECT_FALSE(Check("WarnStrana.dbf", {"KOD", "ALFA"}, {LiteralKey("643"), BoxKey("B1")}, text));
  EXPECT_EQ(text, "[5|RU|ALFA|2]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Level, 2);
}

TEST_F(RefCheck, AgreeingBoxGivesNoFinding) {
  std::string text;
  EXPECT_TRUE(Check("Strana.dbf", {"KOD", "ALFA"}, {LiteralKey("112"), BoxKey("B1")}, text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(Findings(), 0);
}

TEST_F(RefCheck, OneBoxWhoseValueIsNotInTheReferenceGivesCode4) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"ALFA"}, {BoxKey("B5")}, text));
  EXPECT_EQ(text, "[4|||1]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 4);
  EXPECT_EQ(Finding(0).FieldPath, "B5");
  EXPECT_EQ(Finding(0).Level, 1);
}

// A box of the document is searched for whatever it holds: a value typed as
// "NOT_FOUND" is missing from the reference as "ZZ" of box B5 is.
TEST_F(RefCheck, ABoxHoldingNotFoundIsSearchedForThatText) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"ALFA"}, {BoxKey("B7")}, text));
  EXPECT_EQ(text, "[4|||1]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 4);
  EXPECT_EQ(Finding(0).FieldPath, "B7");
}

TEST_F(RefCheck, Code4AsWarningRecordsLevel2ButKeepsTheItem) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"ALFA"}, {BoxKey("B5")}, text, "", true, true));
  EXPECT_EQ(text, "[4|||1]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Level, 2);
}

TEST_F(RefCheck, OneEmptyBoxGivesCode1WithoutASearch) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"ALFA"}, {BoxKey("B2")}, text));
  EXPECT_EQ(text, "[1||]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 1);
  EXPECT_EQ(Finding(0).FieldPath, "B2");
  EXPECT_FALSE(Info().RowFound);
}

TEST_F(RefCheck, EmptyBoxWhereTheRowHasAValueGivesCode1WithThatValue) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"KOD", "ALFA"}, {LiteralKey("643"), BoxKey("B2")}, text));
  EXPECT_EQ(text, "[1|RU|ALFA]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 1);
  EXPECT_EQ(Finding(0).FieldPath, "B2");
  EXPECT_EQ(Finding(0).RequiredValue, "RU");
}

TEST_F(RefCheck, MissingReferenceGivesCode3PerComparedBox) {
  std::string text;
  EXPECT_FALSE(Check("Nowhere.dbf", {"KOD", "ALFA"}, {BoxKey("B3"), BoxKey("B1")}, text));
  EXPECT_EQ(text, "[3||KOD][3||ALFA]");
  ASSERT_EQ(Findings(), 2);
  EXPECT_EQ(Finding(0).FieldPath, "B3");
  EXPECT_EQ(Finding(1).FieldPath, "B1");
  EXPECT_EQ(Finding(0).Message, "Справочник Nowhere.dbf не найден"_w);
  EXPECT_TRUE(Info().RefMissing);
}

TEST_F(RefCheck, RowWhoseValidityEndedGivesCode87WithTheEndDate) {
  std::string text;
  EXPECT_TRUE(Check("Strana.dbf", {"KOD"}, {BoxKey("B6")}, text, "15.06.2015"));
  EXPECT_EQ(text, "[87|31.12.2010|]");
  EXPECT_TRUE(Info().OutOfValidity);
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 87);
  EXPECT_EQ(Finding(0).FieldPath, "B6");
  EXPECT_EQ(Finding(0).Message, "Срок действия истек 31.12.2010"_w);
}

TEST_F(RefCheck, RowValidOnlyLaterGivesCode88WithTheStartDate) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"KOD", "ALFA"}, {LiteralKey("300"), BoxKey("B2")}, text, "15.06.2015"));
  EXPECT_EQ(text, "[88|01.01.2030|][1|FU|ALFA]");
  ASSERT_EQ(Findings(), 2);
  EXPECT_EQ(Finding(0).Code, 88);
  EXPECT_EQ(Finding(0).FieldPath, "B2");
  EXPECT_EQ(Finding(0).Message, "Срок действия начнется 01.01.2030"_w);
  EXPECT_EQ(Finding(1).Code, 1);
}

TEST_F(RefCheck, DateFindingWithoutAComparedBoxIsOnlyWritten) {
  std::string text;
  EXPECT_TRUE(Check("Strana.dbf", {"KOD"}, {LiteralKey("300")}, text, "15.06.2015"));
  EXPECT_EQ(text, "[88|01.01.2030|]");
  EXPECT_EQ(Findings(), 0);
}

TEST_F(RefCheck, PairCheckReportsTheBoxThatDidNotMatch) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"KOD", "ALFA"}, {BoxKey("B3"), BoxKey("B4")}, text));
  EXPECT_EQ(text, "[5|RU|ALFA|1]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).FieldPath, "B4");
  EXPECT_EQ(Finding(0).RequiredValue, "RU");
  EXPECT_TRUE(Info().RowFound);
}

TEST_F(RefCheck, PairCheckWithNothingFound) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"ALFA", "KOD"}, {BoxKey("B5"), BoxKey("B2")}, text));
  EXPECT_EQ(text, "[4||ALFA|1][1||KOD]");
  ASSERT_EQ(Findings(), 2);
  EXPECT_EQ(Finding(0).Code, 4);
  EXPECT_EQ(Finding(0).FieldPath, "B5");
  EXPECT_EQ(Finding(1).Code, 1);
  EXPECT_EQ(Finding(1).FieldPath, "B2");
  EXPECT_FALSE(Info().RowFound);
}

TEST_F(RefCheck, PairCheckFindsBothInOneRow) {
  std::string text;
  EXPECT_TRUE(Check("Strana.dbf", {"ALFA", "KOD"}, {BoxKey("B4"), LiteralKey("112")}, text));
  EXPECT_TRUE(Check("Strana.dbf", {"ALFA", "ALFA"}, {BoxKey("B1"), BoxKey("B4")}, text));
  EXPECT_EQ(Info().ChosenRow, 2);
  EXPECT_EQ(Findings(), 0);
}

TEST_F(RefCheck, PairCheckWithAValidityDate) {
  // B6 "200" and B1 "BY" stand together in rows of different validity.
  struct Case {
    const char* name;
    const char* rows;
    const char* text;
    int chosenRow;
    bool outOfValidity;
  };
  const Case cases[] = {
      {"only an expired row", "row 200 | BY | 01.01.1990 | 31.12.2010\n", "[87|31.12.2010|]", 1, true},
      {"only a later row", "row 200 | BY | 01.01.2030 |\n", "[88|01.01.2030|]", 1, true},
      {"expired row, then a valid one",
       "row 200 | BY | 01.01.1990 | 31.12.2010\nrow 200 | BY | 01.01.2011 |\n", "", 2, false},
      {"two expired rows: the first is reported",
       "row 200 | BY | 01.01.1990 | 31.12.2009\nrow 200 | BY | 01.01.2010 | 31.12.2010\n",
       "[87|31.12.2009|]", 1, true},
  };
  int table = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.Errors.ClearDocErrors();
    const std::string name = "Pair" + std::to_string(++table) + ".dbf";
    Table("ref/" + name, std::string("field KOD C 3\nfield ALFA C 2\nfield _DATE1 D\nfield _DATE2 D\n") + c.rows);
    std::string text;
    // A validity finding alone leaves the pair standing.
    EXPECT_TRUE(Check(name.c_str(), {"KOD", "ALFA"}, {BoxKey("B6"), BoxKey("B1")}, text, "15.06.2015"));
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(Info().RowFound);
    EXPECT_EQ(Info().ChosenRow, c.chosenRow);
    EXPECT_EQ(Info().OutOfValidity, c.outOfValidity);
    if (c.text[0] == '\0') {
      EXPECT_EQ(Findings(), 0);
    } else {
      ASSERT_EQ(Findings(), 1);
      EXPECT_EQ(Finding(0).FieldPath, "B6");  // the first box of the pair
    }
  }
}

// A column the table lacks reads empty in every row, as a row's value does.
TEST_F(RefCheck, PairCheckReadsAColumnTheTableLacksAsEmpty) {
  std::string text;
  EXPECT_FALSE(Check("Strana.dbf", {"KOD", "NOSUCH"}, {BoxKey("B3"), BoxKey("B4")}, text));
  EXPECT_EQ(text, "[5||NOSUCH|1]");
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).FieldPath, "B4");
  EXPECT_TRUE(Info().RowFound);
  // The walk went on to the last row after the row of the first box.
  EXPECT_EQ(Info().ChosenRow, 4);
}

// A key box the table under check lacks reads blank, as every rule reads
// it, so that the box looked up with it gets what a blank key gives it, and
// nothing stands on the lacking box. No layout is asked: the declaration
// program's own layout of the table (its reference structure in the HDR
// folder) lacks the field as well, as an older installation's does.
TEST_F(RefCheck, KeyBoxTheTableLacksReadsBlank) {
  rt.HdrDir = dir.File("hdr/");
  Table("hdr/DOC.DBF", kDocument);
  doc.FileNames = {"doc.dbf"};
  struct Case {
    std::vector<std::string> fields;
    TRefKeys values;  // the second value the box the table lacks
  };
  const Case cases[] = {
      // The country's code with its letters, the code's row there or not.
      {{"KOD", "ALFA"}, {BoxKey("B3"), BoxKey("B8")}},
      {{"KOD", "ALFA"}, {BoxKey("B6"), BoxKey("B8")}},
      {{"ALFA", "KOD"}, {BoxKey("B1"), BoxKey("B9")}},
      {{"ALFA", "KOD"}, {BoxKey("B5"), BoxKey("B9")}},
      // The lacking box alone, and after a literal.
      {{"ALFA"}, {BoxKey("B8")}},
      {{"KOD", "ALFA"}, {LiteralKey("643"), BoxKey("B8")}},
  };
  // The findings text, whether found, and "code path" of each finding recorded.
  const auto run = [&](const Case& c, const TRefKey& lacking) {
    doc.Errors.ClearDocErrors();
    TRefKeys values = c.values;
    values.back() = lacking;
    std::string text;
    const bool found = Check("Strana.dbf", c.fields, values, text);
    text += found ? " found" : " not found";
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).FieldPath != "B2") text += " " + IntToStr(Finding(i).Code) + " " + Finding(i).FieldPath;
    return text;
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c, c.values.back()), run(c, BoxKey("B2"))) << c.fields[0] << " " << c.values.back().Text;
}

TEST_F(RefCheck, ReportOffRecordsNothingButWritesTheSameText) {
  std::string withReport, without;
  Check("Strana.dbf", {"KOD", "ALFA"}, {BoxKey("B3"), BoxKey("B4")}, without, "", false);
  EXPECT_EQ(Findings(), 0);
  Check("Strana.dbf", {"KOD", "ALFA"}, {BoxKey("B3"), BoxKey("B4")}, withReport);
  EXPECT_EQ(without, withReport);
}

TEST(RefFindingsText, ReadsBackWhatItWrote) {
  const TRefFindings findings = {{5, "RU", "ALFA", 2, true}, {87, "31.12.2010", "", 0, false},
                                 {1, "", "", 0, false}};
  const std::string text = FormatRefFindings(findings);
  EXPECT_EQ(text, "[5|RU|ALFA|2][87|31.12.2010|][1||]");
  EXPECT_EQ(ParseRefFindings(text), findings);
}

// The run log's key text is read back from the key's identity: parts that
// hold "|", ":" or digits come back whole, upper-cased, each followed by "|".
TEST(LookupKeyText, ReadsThePartsBackFromTheIdentity) {
  const TLookupKey key("Strana", {"Kod", "alfa"}, {"6:4|3", std::string("рф"_w)}, "01.02.2026");
  EXPECT_EQ(key.StateText(), std::string("STRANA|KOD|ALFA|6:4|3|") + "РФ"_w + "|01.02.2026|");
  EXPECT_EQ(key.Text("name"), key.StateText() + "NAME|");
  EXPECT_EQ(key.ValueId("name"), key.StateId() + "#4:NAME");
  const TLookupKey same = TLookupKey::FromStateId(key.StateId());
  EXPECT_EQ(same.Text("name"), key.Text("name"));
  EXPECT_EQ(same.StateId(), key.StateId());
  EXPECT_EQ(TLookupKey("B", {}, {}, "").StateText(), "B||");
  EXPECT_EQ(TLookupKey("B", {"F"}, {std::string(12, 'x')}, "").StateText(), "B|F|" + std::string(12, 'X') + "||");
  EXPECT_EQ(TLookupKey().Text("x"), "|X|");
}

// The same check asked twice: the cached answer records the same findings.
class RefCheckReplay : public RefCheck {
 protected:
  std::vector<std::string> Run(std::vector<std::string> fields, TRefKeys values,
                               const char* date, bool* result = nullptr) {
    TCheckDoc fresh;
    fresh.KindCode = "DS1";
    rt.CheckState.StartDocument(&fresh);
    rt.CheckState.CurrentTable = docTable.get();
    TRefCheckOptions options;
    const bool ok = CheckRefValues(rt, "Strana.dbf", fields, values, date, options);
    if (result) *result = ok;
    std::vector<std::string> seen;
    for (int i = 0; i < fresh.Errors.DocErrorCount(); ++i) {
      const TDocError& e = fresh.Errors.DocError(i);
      seen.push_back(IntToStr(e.Code) + "|" + e.FieldPath + "|" + e.Message + "|" +
                     e.RequiredValue + "|" + IntToStr(e.Level));
    }
    rt.CheckState.StartDocument(nullptr);
    return seen;
  }
};

TEST_F(RefCheckReplay, CachedFailureRecordsTheSameFindingsAgain) {
  struct Case {
    std::vector<std::string> fields;
    TRefKeys values;
    const char* date;
  } cases[] = {
      {{"KOD", "ALFA"}, {LiteralKey("643"), BoxKey("B1")}, ""},
      {{"KOD", "ALFA"}, {BoxKey("B6"), BoxKey("B4")}, ""},
      {{"ALFA"}, {BoxKey("B5")}, ""},
      {{"KOD", "ALFA"}, {LiteralKey("200"), BoxKey("B1")}, "15.06.2015"},
  };
  for (const Case& c : cases) {
    bool first = true, second = true;
    const auto once = Run(c.fields, c.values, c.date, &first);
    const auto again = Run(c.fields, c.values, c.date, &second);
    EXPECT_FALSE(once.empty());
    EXPECT_EQ(once, again);
    EXPECT_EQ(first, second);
  }
  EXPECT_EQ(Count(Log(), " Анализ проверенного ранее значения. Справочник Strana.dbf"_w), 4);
}

// Without the run log a cached answer forms no key of its own: it records
// the same findings and adds no entry, also after a first ask without report.
TEST_F(RefCheckReplay, WithoutTheRunLogTheCacheAnswersAlikeAndAddsNothing) {
  rt.log.Close();
  struct Case {
    std::vector<std::string> fields;
    TRefKeys values;
    const char* date;
  } cases[] = {
      {{"KOD", "ALFA"}, {LiteralKey("643"), BoxKey("B1")}, ""},
      {{"KOD", "ALFA"}, {BoxKey("B6"), BoxKey("B4")}, ""},
      {{"kod"}, {BoxKey("B3")}, ""},
      {{"KOD", "ALFA"}, {LiteralKey("200"), BoxKey("B1")}, "15.06.2015"},
  };
  for (const Case& c : cases) {
    bool first = true, second = true;
    const auto once = Run(c.fields, c.values, c.date, &first);
    const std::size_t entries = rt.LookupCache.Count();
    const auto again = Run(c.fields, c.values, c.date, &second);
    EXPECT_EQ(once, again);
    EXPECT_EQ(first, second);
    EXPECT_EQ(rt.LookupCache.Count(), entries);
  }
  TCheckDoc quiet;
  rt.CheckState.StartDocument(&quiet);
  rt.CheckState.CurrentTable = docTable.get();
  TRefCheckOptions silent;
  silent.Report = false;
  EXPECT_FALSE(CheckRefValues(rt, "Strana.dbf", {"ALFA"}, {BoxKey("B5")}, "", silent));
  EXPECT_EQ(quiet.Errors.DocErrorCount(), 0);
  rt.CheckState.StartDocument(nullptr);
  const std::size_t entries = rt.LookupCache.Count();
  bool reported = true;
  EXPECT_FALSE(Run({"ALFA"}, {BoxKey("B5")}, "", &reported).empty());
  EXPECT_FALSE(reported);
  EXPECT_EQ(rt.LookupCache.Count(), entries);
}

TEST_F(RefCheckReplay, SameValuesFromOtherBoxesAreTheSameQuestion) {
  // B3 and B4 hold 643 and BY: the question of the literal 643 with B4.
  const auto once = Run({"KOD", "ALFA"}, {LiteralKey("643"), BoxKey("B4")}, "");
  const auto again = Run({"KOD", "ALFA"}, {BoxKey("B3"), BoxKey("B4")}, "");
  EXPECT_EQ(once, again);
  EXPECT_EQ(Count(Log(), " Анализ проверенного ранее значения"_w), 1);
}

TEST_F(RefCheckReplay, ValidityRequiredDecidesOnARowOutsideItsValidity) {
  TRefCheckOptions options;
  options.Report = false;
  EXPECT_TRUE(CheckRefValues(rt, "Strana.dbf", {"KOD"}, {LiteralKey("200")}, "15.06.2015", options));
  options.ValidityRequired = true;
  EXPECT_FALSE(CheckRefValues(rt, "Strana.dbf", {"KOD"}, {LiteralKey("200")}, "15.06.2015", options));
  EXPECT_TRUE(CheckRefValues(rt, "Strana.dbf", {"KOD"}, {LiteralKey("200")}, "15.06.2005", options));
}

// A literal asked of a reference that is missing gives the same missing
// answer again from the cache, silently or not, with the run log or without;
// the reference put in place meanwhile is found at the next question.
TEST_F(RefCheckReplay, MissingReferenceAskedAgainIsFoundOnceItsFileAppears) {
  const char* const kMakers = "field MKI C 3\nfield MSG C 8\nrow WDB | KNOWN\n";
  const char* const names[] = {"Izgot.dbf", "Makers.dbf"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    for (const bool report : {false, true}) {
      TRefCheckOptions options;
      options.Report = report;
      for (int ask = 0; ask < 3; ++ask) {
        Info().MsgText = "before";
        EXPECT_FALSE(CheckRefValues(rt, name, {"MKI"}, {LiteralKey("WDB")}, "", options));
        EXPECT_TRUE(Info().RefMissing);
        EXPECT_FALSE(Info().RowFound);
        EXPECT_EQ(Info().RefName, name);
        EXPECT_EQ(Info().MsgText, "");
      }
    }
    EXPECT_EQ(Findings(), 0);
    Table(std::string("ref/") + name, kMakers);
    TRefCheckOptions silent;
    silent.Report = false;
    EXPECT_TRUE(CheckRefValues(rt, name, {"MKI"}, {LiteralKey("WDB")}, "", silent));
    EXPECT_FALSE(Info().RefMissing);
    EXPECT_TRUE(Info().RowFound);
    EXPECT_EQ(Info().MsgText, "KNOWN");
    rt.log.Close();
  }
}

TEST_F(RefCheckReplay, ReplayPlacesEachFindingOnItsBox) {
  rt.CheckState.StartDocument(&doc);
  rt.CheckState.CurrentTable = docTable.get();
  ReplayRefFindings(rt, ParseRefFindings("[89||][88|01.01.2030|][5|RU|ALFA|2][4|||1][3||NONE]"),
                    {"KOD", "ALFA"}, {LiteralKey("643"), BoxKey("B1")}, true);
  ASSERT_EQ(Findings(), 4);
  EXPECT_EQ(Finding(0).Code, 89);
  EXPECT_EQ(Finding(0).FieldPath, "B1");
  EXPECT_EQ(Finding(0).Level, 2);  // the catalogue's level
  EXPECT_EQ(Finding(1).Message, "Срок действия начнется 01.01.2030"_w);
  EXPECT_EQ(Finding(2).Code, 5);
  EXPECT_EQ(Finding(2).Level, 2);
  EXPECT_EQ(Finding(3).Code, 4);
  EXPECT_EQ(Finding(3).Level, 2);  // Code4AsWarning
}

}  // namespace
