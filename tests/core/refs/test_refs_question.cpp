// A kept reference question answers as CheckRefValues does, record after
// record: the result, the lookup state and the findings, the cached answers
// replayed, a silent failure searched again, a box the document lacks taken
// as its own value, and an emptied lookup cache.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/lookupcache.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/refs/refquestion.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;

namespace {

const char* const kStrana =
    "field KOD C 3\n"
    "field ALFA C 2\n"
    "row 643 | RU\n"
    "row 112 | BY\n"
    "row 113 | BY\n";

// B1 over the records: a value found, an empty box, a value not in the
// reference, the first value again, lower case, the missing value again;
// B2 the code beside it, in the reference's row or not.
const char* const kDocument =
    "field B1 C 2\nfield B2 C 3\n"
    "row BY | 112\nrow \\s | \\s\nrow ZZ | 643\nrow BY | 113\nrow ru | 643\nrow ZZ | 643\nrow RU | 112\n";

// With a pair, the code too: KOD with B2 after the field with the box.
struct TAsk {
  const char* ref;
  const char* field;
  const char* box;
  bool report;
  bool pair = false;
};

class RefQuestion : public RefsFixture {
 protected:
  void SetUp() override {
    Table("ref/Strana.dbf", kStrana);
    Document(kDocument);
    rt.log.Close();
  }

  // Every ask on every record, with what it answered and left behind.
  template <typename TAskFn>
  std::vector<std::string> Walk(const std::vector<TAsk>& asks, TAskFn ask, bool emptyCacheHalfway = false) {
    std::vector<std::string> seen;
    for (int record = 1; record <= docTable->RecordCount(); ++record) {
      if (emptyCacheHalfway && record == 4) rt.LookupCache.Clear();
      docTable->GoToRecord(record);
      for (std::size_t i = 0; i < asks.size(); ++i) {
        TCheckDoc fresh;
        fresh.KindCode = "DS1";
        rt.CheckState.StartDocument(&fresh);
        rt.CheckState.CurrentTable = docTable.get();
        TRefCheckOptions options;
        options.Report = asks[i].report;
        const bool result = ask(i, options);
        const TRefInfo& info = rt.CheckState.RefInfo;
        std::string line = IntToStr(record) + " " + asks[i].box + " " + (result ? "yes" : "no") + " " +
                           info.RefName + (info.RefMissing ? " missing" : "") + (info.RowFound ? " found " : " none ") +
                           IntToStr(info.ChosenRow);
        for (int e = 0; e < fresh.Errors.DocErrorCount(); ++e) {
          const TDocError& f = fresh.Errors.DocError(e);
          line += " [" + IntToStr(f.Code) + "|" + f.FieldPath + "|" + f.Message + "|" + f.RequiredValue +
                  "|" + IntToStr(f.Level) + "]";
        }
        rt.CheckState.StartDocument(nullptr);
        seen.push_back(line);
      }
    }
    return seen;
  }

  // The document under check, on its record.
  void StartOnRecord(int record) {
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = docTable.get();
    docTable->GoToRecord(record);
  }

  std::vector<std::string> ByCheckRefValues(const std::vector<TAsk>& asks, bool emptyCacheHalfway = false) {
    rt.LookupCache.Clear();
    return Walk(
        asks,
        [&](std::size_t i, const TRefCheckOptions& options) {
          if (asks[i].pair)
            return CheckRefValues(rt, asks[i].ref, {asks[i].field, "KOD"}, {asks[i].box, "B2"}, "", options);
          return CheckRefValues(rt, asks[i].ref, {asks[i].field}, {asks[i].box}, "", options);
        },
        emptyCacheHalfway);
  }
  std::vector<std::string> ByQuestions(const std::vector<TAsk>& asks, bool emptyCacheHalfway = false) {
    rt.LookupCache.Clear();
    std::vector<TRefBoxQuestion> questions;
    for (const TAsk& a : asks) {
      if (a.pair)
        questions.emplace_back(a.ref, std::initializer_list<std::string_view>{a.field, "KOD"},
                               std::initializer_list<std::string_view>{a.box, "B2"});
      else
        questions.emplace_back(a.ref, a.field, a.box);
    }
    return Walk(
        asks, [&](std::size_t i, const TRefCheckOptions& options) { return questions[i].Check(rt, options); },
        emptyCacheHalfway);
  }
};

TEST_F(RefQuestion, AnswersAsCheckRefValuesOnEveryRecord) {
  const std::vector<std::vector<TAsk>> sets = {
      {{"Strana.dbf", "ALFA", "B1", true}},
      {{"Strana.dbf", "ALFA", "B1", false}},
      // A silent question and a reporting one of the same value, in turn.
      {{"Strana.dbf", "ALFA", "B1", false}, {"Strana.dbf", "alfa", "B1", true}},
      // A box the document lacks is its own value; a reference that no folder holds.
      {{"Strana.dbf", "ALFA", "B9", true}, {"Nowhere.dbf", "ALFA", "B1", true}},
      {{"ref/Strana.dbf", "KOD", "B1", true}},
      // Two boxes in one row: both found, the code of another row, neither.
      {{"Strana.dbf", "ALFA", "B1", true, true}},
      {{"Strana.dbf", "ALFA", "B1", false, true}, {"Strana.dbf", "ALFA", "B1", true}},
  };
  for (const auto& asks : sets) {
    SCOPED_TRACE(std::string(asks[0].ref) + " " + asks[0].box);
    const std::vector<std::string> expected = ByCheckRefValues(asks);
    EXPECT_EQ(ByQuestions(asks), expected);
    // And with the lookup cache emptied in the middle of the walk.
    EXPECT_EQ(ByQuestions(asks, true), ByCheckRefValues(asks, true));
  }
  // The walk does record findings: the empty box, the missing value.
  const std::vector<std::string> lines = ByQuestions({{"Strana.dbf", "ALFA", "B1", true}});
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(lines[1].find("[1|B1|"), std::string::npos);
  EXPECT_NE(lines[2].find("[4|B1|"), std::string::npos);
  EXPECT_NE(lines[5].find("[4|B1|"), std::string::npos);
  EXPECT_EQ(lines[3].substr(1), lines[0].substr(1));
}

// A question asked again answers from its kept entry: the lookup cache gains
// nothing after the first record of each value.
TEST_F(RefQuestion, AValueAskedAgainAddsNothingToTheCache) {
  TRefBoxQuestion question("Strana.dbf", "ALFA", "B1");
  TRefCheckOptions options;
  StartOnRecord(1);
  EXPECT_TRUE(question.Check(rt, options));
  const std::size_t entries = rt.LookupCache.Count();
  docTable->GoToRecord(4);
  EXPECT_TRUE(question.Check(rt, options));
  EXPECT_EQ(rt.LookupCache.Count(), entries);
  EXPECT_TRUE(question.Is("Strana.dbf", {"ALFA"}, {"B1"}));
  EXPECT_FALSE(question.Is("Strana.dbf", {"ALFA"}, {"B2"}));
  EXPECT_FALSE(question.Is("Strana.dbf", {"ALFA", "KOD"}, {"B1", "B2"}));
  rt.CheckState.StartDocument(nullptr);
}

// A cache emptied and filled again past its old size between two questions:
// the kept entries went with the emptying and are not read again.
TEST_F(RefQuestion, KeptEntriesGoWithAnEmptiedCacheRefilledPastItsSize) {
  TRefBoxQuestion question("Strana.dbf", "ALFA", "B1");
  TRefValueQuestion code("Strana.dbf", "ALFA", "KOD");
  TRefCheckOptions options;
  StartOnRecord(1);
  EXPECT_TRUE(question.Check(rt, options));
  EXPECT_EQ(code.Get(rt, "RU"), "643");
  const std::size_t entries = rt.LookupCache.Count();
  rt.LookupCache.Clear();
  for (const char* value : {"RU", "BY", "ZZ", "QQ", "XX", "ru", "by"})
    for (const char* column : {"KOD", "ALFA"})
      GetRefFieldValue(rt, "Strana.dbf", {"ALFA"}, {std::string("%%") + value}, column);
  ASSERT_GT(rt.LookupCache.Count(), entries);
  EXPECT_TRUE(question.Check(rt, options));
  EXPECT_EQ(code.Get(rt, "RU"), "643");
  EXPECT_TRUE(rt.CheckState.RefInfo.RowFound);
  rt.CheckState.StartDocument(nullptr);
}

// Many values kept by one question, each asked again after all the others:
// the same answers, and nothing more in the lookup cache.
TEST_F(RefQuestion, ManyKeptValuesAnswerAsTheFirstTime) {
  TRefValueQuestion code("Strana.dbf", "ALFA", "KOD");
  std::vector<std::string> values = {"RU", "BY", "ru", "R", "RU ", ""};
  for (int i = 0; i < 60; ++i) values.push_back("Q" + IntToStr(i));
  std::vector<std::string> first;
  for (const std::string& value : values) first.push_back(code.Get(rt, value));
  const std::size_t entries = rt.LookupCache.Count();
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(code.Get(rt, values[i]), first[i]) << values[i];
      EXPECT_EQ(code.Get(rt, values[i]),
                GetRefFieldValue(rt, "Strana.dbf", {"ALFA"}, {"%%" + values[i]}, "KOD"));
    }
  }
  EXPECT_EQ(rt.LookupCache.Count(), entries);
  EXPECT_EQ(first[0], "643");
  EXPECT_EQ(first[1], "112");
  EXPECT_EQ(first[2], "643");
  EXPECT_EQ(first[6], "");
}

// The value question answers as GetRefFieldValue over a run of values: a
// value found, one not found, the first again, another column of a row
// already found, lower case, a value asked again at once; and again after
// the cache was emptied.
TEST_F(RefQuestion, ValueQuestionAnswersAsGetRefFieldValue) {
  const char* const values[] = {"RU", "ZZ", "RU", "BY", "ru", "ZZ", "BY", "BY", "RU", "RU", "ru", "ZZ", "ZZ", "BY"};
  const auto walk = [&](auto ask, bool emptyHalfway) {
    rt.LookupCache.Clear();
    std::vector<std::string> seen;
    int n = 0;
    for (const char* value : values) {
      if (emptyHalfway && ++n == 4) rt.LookupCache.Clear();
      for (const char* column : {"KOD", "ALFA"}) {
        const std::string answer = ask(column, value);
        const TRefInfo& info = rt.CheckState.RefInfo;
        seen.push_back(std::string(value) + " " + column + " " + answer + " " + info.RefName +
                       (info.RefMissing ? " missing" : "") + (info.RowFound ? " found " : " none ") +
                       IntToStr(info.ChosenRow));
      }
    }
    return seen;
  };
  for (const bool emptyHalfway : {false, true}) {
    const std::vector<std::string> expected = walk(
        [&](const char* column, const char* value) {
          return GetRefFieldValue(rt, "Strana.dbf", {"ALFA"}, {std::string("%%") + value}, column);
        },
        emptyHalfway);
    TRefValueQuestion code("Strana.dbf", "ALFA", "KOD"), letters("Strana.dbf", "ALFA", "ALFA");
    const std::vector<std::string> asked = walk(
        [&](const char* column, const char* value) {
          return std::string_view(column) == "KOD" ? code.Get(rt, value) : letters.Get(rt, value);
        },
        emptyHalfway);
    EXPECT_EQ(asked, expected);
  }
  // The answers themselves: 643 for RU, nothing for ZZ.
  TRefValueQuestion code("Strana.dbf", "ALFA", "KOD");
  EXPECT_EQ(code.Get(rt, "RU"), "643");
  EXPECT_EQ(code.Get(rt, "RU"), "643");
  EXPECT_EQ(code.Get(rt, "ZZ"), "");
  EXPECT_EQ(code.Get(rt, "ZZ"), "");
}

}  // namespace
