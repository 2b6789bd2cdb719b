#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

// Counts the pump calls: the scans pump once every tenth record they visit.
class CountingPump : public IMessagePump {
 public:
  explicit CountingPump(int& calls) : calls_(calls) {}
  void ProcessMessages() override { ++calls_; }

 private:
  int& calls_;
};

const char* const kGoods = R"(
field G32 N 3
field G33 C 10
field G31 C 30
field G443 D
field G38 N 10 3
row 1 | 8471300000 | NOTEBOOK GREY | 05.03.2021 | 2.5
row 1 | 8471490000 | SERVER       | 01.02.2020 | 10
row 2 | 8471300001 | 10-20        | 31.12.2019 | 9
row 3 | 8517120000 | PHONE BLACK  | 15.06.2021 | 0.125
row 3 | 8471300000 | TABLET       |            | 1
)";

struct Fixture {
  TempDir dir;
  TRuntime rt;
  std::unique_ptr<TDBFFile> t;
  explicit Fixture(std::string_view description, std::string_view name = "TOVAR.DBF",
                   std::string_view group = "G32") {
    t = std::make_unique<TDBFFile>(rt, group);
    EXPECT_TRUE(t->OpenTable(WriteDbf(dir, name, description), true));
  }
};

}  // namespace

TEST(DbfLocate, PatternsWithMasksListsAndExcludes) {
  Fixture f(kGoods);
  TDBFFile& t = *f.t;
  struct Case {
    const char* field;
    const char* pattern;
    bool lists;
    int found;  // record number, 0 = none
  } cases[] = {
      {"G33", "8471*", true, 1},
      {"G33", "8471*|8471300000", true, 2},
      {"G33", "8471*|8471300000 8471490000", true, 3},
      {"G33", "8517120000", false, 4},
      {"g33", "85171200??", false, 4},
      {"G31", "10-20", false, 3},
      {"G31", "1?-20", false, 0},         // with "-" the pattern is no mask
      {"G31", "notebook grey", false, 1},  // case does not matter
      {"G31", "NOTEBOOK", false, 0},
      {"G31", "GREY NOTEBOOK", true, 1},   // word by word in list mode
      {"G31", "GREY NOTEBOOK", false, 0},
      {"G31", "", false, 0},
      {"G443", "", false, 5},             // an empty pattern matches an empty value
      {"G38", "0.125", false, 4},         // numbers as read: rounded to the decimals
      {"NOPE", "8*", false, 0},
  };
  for (const Case& c : cases) {
    const bool found = t.LocateValue(c.field, c.pattern, c.lists);
    EXPECT_EQ(found, c.found != 0) << c.field << " " << c.pattern;
    if (found) {
      EXPECT_EQ(t.RecNo(), c.found) << c.field << " " << c.pattern;
    }
  }
}

TEST(DbfLocate, SeveralPairsListMaskAndBackwards) {
  Fixture f(kGoods);
  TDBFFile& t = *f.t;
  // Lists for pair 1 only (bit 1): pair 0 must match as a whole.
  EXPECT_TRUE(t.Locate({"G33", "G31"}, {"8471300000", "TABLET PHONE"}, false, 2));
  EXPECT_EQ(t.RecNo(), 5);
  EXPECT_FALSE(t.Locate({"G33", "G31"}, {"8471300000 X", "TABLET"}, false, 2));
  EXPECT_TRUE(t.Locate({"G33", "G31"}, {"8471300000 X", "TABLET"}, false, 0));
  // Only Min(fields, values) pairs count.
  EXPECT_TRUE(t.Locate({"G33", "G31"}, {"8471300000"}, true, -1));
  EXPECT_EQ(t.RecNo(), 5);
  EXPECT_TRUE(t.Locate({"G33"}, {"8471300000"}, false, -1));
  EXPECT_EQ(t.RecNo(), 1);
}

TEST(DbfLocate, GoodsItemSearchVisitsOnlyItsRecords) {
  std::string description = "field G32 N 3\nfield G33 C 10\n";
  for (int i = 0; i < 10; ++i) description += "row 1 | A\n";
  for (int i = 0; i < 30; ++i) description += "row 2 | B\n";
  TempDir dir;
  TRuntime rt;
  int pumps = 0;
  rt.pump = std::make_unique<CountingPump>(pumps);
  TDBFFile t(rt, "G32");
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "T.DBF", description), false));
  ASSERT_TRUE(t.GroupIndexOn());
  pumps = 0;
  EXPECT_FALSE(t.Locate({"G32", "G33"}, {"1", "B"}, false, -1));
  EXPECT_EQ(pumps, 1);  // records 1..10 only
  pumps = 0;
  EXPECT_TRUE(t.Locate({"G33", "G32"}, {"B", "2"}, false, -1));
  EXPECT_EQ(t.RecNo(), 11);
  // Without the group field every record is visited.
  pumps = 0;
  EXPECT_FALSE(t.Locate({"G33"}, {"C"}, false, -1));
  EXPECT_EQ(pumps, 4);

  // Goods numbers out of order: the whole table is searched.
  TDBFFile disordered(rt, "G32");
  ASSERT_TRUE(disordered.OpenTable(
      WriteDbf(dir, "U.DBF", "field G32 N 3\nfield G33 C 1\nrow 1|A\nrow 2|B\nrow 1|C\n"), false));
  EXPECT_TRUE(disordered.Locate({"G32", "G33"}, {"1", "C"}, false, -1));
  EXPECT_EQ(disordered.RecNo(), 3);

  // A skipped goods number has no records.
  TDBFFile gap(rt, "G32");
  ASSERT_TRUE(gap.OpenTable(WriteDbf(dir, "G.DBF", "field G32 N 3\nrow 1\nrow 3\n"), false));
  EXPECT_FALSE(gap.Locate({"G32"}, {"2"}, false, -1));
}

TEST(DbfLocate, CurrencyRatesByDate) {
  Fixture f(R"(
field KOD C 3
field DATA D
field KURS N 10 4
row 840 | 01.01.2020 | 61.9057
row 978 | 01.01.2020 | 69.3406
row 840 | 02.01.2020 | 61.9057
row 978 | 02.01.2020 | 69.3406
row 840 | 03.01.2020 | 61.9057
row 978 | 03.01.2020 | 69.4000
)",
            "valuta.dbf", "");
  TDBFFile& t = *f.t;
  struct Case {
    const char* kod;
    const char* date;
    int found;
  } cases[] = {
      {"840", "01.01.2020", 1}, {"978", "01.01.2020", 2}, {"840", "02.01.2020", 3},
      {"978", "02.01.2020", 4}, {"978", "03.01.2020", 6}, {"*", "03.01.2020", 5},
      {"840", "04.01.2020", 0},  // after the last date
      {"840", "31.12.2019", 0},  // before the first
      {"840", "02.01.20", 0},    // the same day written otherwise is not found
      {"840", "32.01.2020", 0},  // no date
  };
  for (const Case& c : cases) {
    const bool found = t.Locate({"KOD", "DATA"}, {c.kod, c.date}, false, -1);
    EXPECT_EQ(found, c.found != 0) << c.kod << " " << c.date;
    if (found) {
      EXPECT_EQ(t.RecNo(), c.found) << c.kod << " " << c.date;
    }
  }
  EXPECT_TRUE(t.Locate({"KOD", "DATA"}, {"840", "02.01.2020"}, true, -1));
  EXPECT_EQ(t.RecNo(), 3);
  // Without DATA the rate table is scanned like any other.
  EXPECT_TRUE(t.Locate({"KURS"}, {"69.4000"}, false, -1));
  EXPECT_EQ(t.RecNo(), 6);
}

// The last record's date is searched without halving: out of date order the
// first record of that date is found all the same.
TEST(DbfLocate, CurrencyRatesOfTheLastDateOutOfOrder) {
  Fixture f(R"(
field KOD C 3
field DATA D
field KURS N 10 4
row 840 | 02.01.2020 | 61.9057
row 840 | 01.01.2020 | 61.8000
row 978 | 02.01.2020 | 69.3406
)",
            "VALUTA.DBF", "");
  TDBFFile& t = *f.t;
  EXPECT_TRUE(t.Locate({"KOD", "DATA"}, {"840", "02.01.2020"}, false, -1));
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_TRUE(t.Locate({"KOD", "DATA"}, {"978", "02.01.2020"}, false, -1));
  EXPECT_EQ(t.RecNo(), 3);
  // An earlier date is still found by halving, in date order only.
  EXPECT_FALSE(t.Locate({"KOD", "DATA"}, {"840", "03.01.2020"}, false, -1));
}

TEST(DbfLocate, PriorAndNextRestoreTheCurrentRecord) {
  Fixture f(kGoods);
  TDBFFile& t = *f.t;
  ASSERT_TRUE(t.GoToRecord(3));
  EXPECT_FALSE(t.LocatePrior({"G33"}, {"8517*"}, -1, false));
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_EQ(t.GetFieldText("G33"), "8471300001");
  EXPECT_TRUE(t.LocatePrior({"G33"}, {"8471*"}, -1, false));
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_TRUE(t.LocateNext({"G33"}, {"8471300000"}, -1, true));
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_TRUE(t.LocateNext({"G33"}, {"8471300000"}, -1, false));
  EXPECT_EQ(t.RecNo(), 5);
  EXPECT_FALSE(t.LocateNext({"G33"}, {"*"}, -1, false));
  EXPECT_EQ(t.RecNo(), 5);
  // Within one goods item: record 4 is the first of item 3.
  ASSERT_TRUE(t.GoToRecord(5));
  EXPECT_FALSE(t.LocatePrior({"G32", "G33"}, {"3", "8471*"}, -1, false));
  EXPECT_TRUE(t.LocatePrior({"G32", "G33"}, {"3", "85*"}, -1, false));
  EXPECT_EQ(t.RecNo(), 4);
}

TEST(DbfSums, SumsMaximaAndCounts) {
  Fixture f(kGoods);
  TDBFFile& t = *f.t;
  EXPECT_DOUBLE_EQ(t.SumFieldWhere({}, {}, true, "G38"), 22.625);
  EXPECT_DOUBLE_EQ(t.SumFieldWhere({"G33"}, {"8471*"}, true, "G38"), 22.5);
  EXPECT_DOUBLE_EQ(t.SumFieldWhere({"G32", "G33"}, {"1,3", "8471300000"}, true, "G38"), 3.5);
  EXPECT_DOUBLE_EQ(t.SumFieldWhere({}, {}, true, "G33"), 0);  // not a number field
  EXPECT_GT(t.SumFieldWhere({}, {}, false, "G33"), 0);
  EXPECT_EQ(t.RecNo(), 5);

  TDbfMaxValue m = t.GetMaxValue({}, {}, "G38");
  EXPECT_TRUE(m.IsNumber);
  EXPECT_DOUBLE_EQ(m.Number, 10);
  m = t.GetMaxValue({"G32"}, {"3"}, "G38");
  EXPECT_DOUBLE_EQ(m.Number, 1);
  m = t.GetMaxValue({"G32"}, {"1"}, "G31");
  EXPECT_FALSE(m.IsNumber);
  EXPECT_EQ(m.Text, "SERVER");
  m = t.GetMaxValue({"G32"}, {"9"}, "G31");
  EXPECT_EQ(m.Text, "");

  EXPECT_EQ(t.CountRecordsWithValue("G33", "8471300000"), 2);
  ASSERT_TRUE(t.GoToRecord(4));
  EXPECT_EQ(t.CountMatchingRecords({"G32"}, {"3"}), 2);
  EXPECT_EQ(t.RecNo(), 4);
  EXPECT_EQ(t.GetFieldText("G33"), "8517120000");
  EXPECT_EQ(t.CountPriorMatches({"G32"}, {"1"}), 2);
  EXPECT_EQ(t.CountPriorMatches({"G32"}, {"3"}), 0);
  EXPECT_EQ(t.RecNo(), 4);
}

// A count compares the texts the reader gives (upper case, numbers rounded
// to the field's decimals, dates DD.MM.YYYY, blank for a field the table
// lacks), notes its field for the crash report as the reader does and
// ends at the last record.
TEST(DbfSums, CountsCompareTheReadersTexts) {
  Fixture f("field C C 10\nfield N N 6 2\nfield D D\n"
            "row abc | 1.5 | 05.03.2021\nrow ABC | 1.50 |\nrow Abd | 2 | 05.03.2021\n",
            "T.DBF", "");
  TDBFFile& t = *f.t;
  struct Case {
    const char* field;
    const char* value;
    int count;
    const char* noted;
  } cases[] = {
      {"C", "abc", 2, "C"},        {"c", "ABD", 1, "C"},  {"N", "1.50", 2, "N"}, {"N", "1.5", 0, "N"},
      {"N", "2.00", 1, "N"},       {"D", "05.03.2021", 2, "D"}, {"D", "", 1, "D"},
      {"X", "NOT_FOUND", 0, "-"},  {"X", "", 3, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    f.rt.CheckState.CurrentTable = &t;
    f.rt.CheckState.LastField = "-";
    ASSERT_TRUE(t.GoToRecord(1));
    EXPECT_EQ(t.CountRecordsWithValue(c.field, c.value), c.count);
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_EQ(f.rt.CheckState.LastField, c.noted);
  }
  // Another table under check: no note.
  TDBFFile other(f.rt);
  f.rt.CheckState.CurrentTable = &other;
  f.rt.CheckState.LastField = "-";
  EXPECT_EQ(t.CountRecordsWithValue("C", "ABC"), 2);
  EXPECT_EQ(f.rt.CheckState.LastField, "-");
}

TEST(DbfSums, EmptyTableMaximum) {
  Fixture f("field N N 5 2\nfield C C 3\n");
  EXPECT_DOUBLE_EQ(f.t->GetMaxValue({}, {}, "N").Number, 0);
  EXPECT_EQ(f.t->GetMaxValue({}, {}, "C").Text, "");
  EXPECT_DOUBLE_EQ(f.t->SumFieldWhere({}, {}, true, "N"), 0);
}

TEST(DbfSort, ByDateNumberTextAndLength) {
  Fixture f(kGoods);
  TDBFFile& t = *f.t;
  auto column = [&t](const char* field) {
    std::vector<std::string> values;
    for (int r = 1; r <= t.RecordCount(); ++r) {
      t.GoToRecord(r);
      values.push_back(t.GetFieldText(field));
    }
    return values;
  };
  t.SortRecords("G443", true, false, false);
  EXPECT_EQ(column("G443"), (std::vector<std::string>{"", "31.12.2019", "01.02.2020",
                                                       "05.03.2021", "15.06.2021"}));
  t.SortRecords("g38", true, false, false);  // numbers compare as numbers
  EXPECT_EQ(column("G38"),
            (std::vector<std::string>{"0.125", "1.000", "2.500", "9.000", "10.000"}));
  t.SortRecords("G31", false, false, false);
  EXPECT_EQ(column("G31"), (std::vector<std::string>{"TABLET", "SERVER", "PHONE BLACK",
                                                      "NOTEBOOK GREY", "10-20"}));
  t.SortRecords("G31", true, true, false);
  EXPECT_EQ(column("G31").front().size(), 5u);
  EXPECT_EQ(column("G31").back(), "NOTEBOOK GREY");
  // Two keys joined by a blank: goods number, then commodity code.
  t.SortRecords("G32+G33", true, false, true);
  EXPECT_EQ(column("G33"), (std::vector<std::string>{"8471300000", "8471490000", "8471300001",
                                                      "8471300000", "8517120000"}));
  TDBFFile saved(f.rt);
  ASSERT_TRUE(saved.OpenTable(t.FileName(), false));
  ASSERT_TRUE(saved.GoToRecord(5));
  EXPECT_EQ(saved.GetFieldText("G33"), "8517120000");
}

// A table whose content version is the one it had when record 3 was
// selected, still on number 3 with a record current, stands on record 3
// exactly as GoToRecord(3) would set it (what the card loop relies on to
// skip selecting its card again). Operations that leave the table elsewhere,
// without a record or with its records moved fail the test instead.
TEST(DbfLocate, AnUnchangedVersionOnTheSameNumberNeedsNoNewSelection) {
  struct TCase {
    const char* what;
    std::function<void(TDBFFile&)> step;
    bool selected;  // the table found on record 3 as it was selected
  };
  const std::vector<TCase> cases = {
      {"nothing", [](TDBFFile&) {}, true},
      {"texts read", [](TDBFFile& t) { t.GetFieldText("G33"); }, true},
      {"locate restoring", [](TDBFFile& t) { t.LocateNext({"G33"}, {"8471300000"}, -1, true); }, true},
      {"locate missing", [](TDBFFile& t) { t.LocateNext({"G33"}, {"NONE"}, -1, false); }, true},
      {"prior found", [](TDBFFile& t) { t.LocatePrior({"G33"}, {"8471*"}, -1, false); }, false},
      {"matches counted", [](TDBFFile& t) { t.CountMatchingRecords({"G32"}, {"1"}); }, true},
      {"counted to the last", [](TDBFFile& t) { t.CountRecordsWithValue("G32", "1"); }, false},
      {"walked and back", [](TDBFFile& t) { t.GoToRecord(5), t.GoToRecord(3); }, true},
      {"walked away", [](TDBFFile& t) { t.GoToRecord(1); }, false},
      {"number out of range", [](TDBFFile& t) { t.GoToRecord(9); }, false},
      {"records exchanged", [](TDBFFile& t) { t.ExchangeRecords(2, 3); }, false},
      {"exchanged and back", [](TDBFFile& t) { t.ExchangeRecords(2, 3), t.ExchangeRecords(2, 3); }, false},
      {"record deleted", [](TDBFFile& t) { t.DeleteRecord(2); }, false},
      {"record appended", [](TDBFFile& t) { t.AppendRecord(), t.GoToRecord(3); }, false},
      {"sorted", [](TDBFFile& t) { t.SortRecords("G31", true, false, false), t.GoToRecord(3); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(kGoods);
    TDBFFile& t = *f.t;
    ASSERT_TRUE(t.GoToRecord(3));
    const std::uint64_t version = t.ContentVersion();
    c.step(t);
    const bool kept = t.ContentVersion() == version && t.RecNo() == 3 && t.HasCurrentRecord();
    EXPECT_EQ(kept, c.selected);
    if (!kept) continue;
    const std::string_view before = t.CurrentRecordBytes();
    ASSERT_TRUE(t.GoToRecord(3));
    EXPECT_EQ(t.CurrentRecordBytes().data(), before.data());
    EXPECT_EQ(t.CurrentRecordBytes(), before);
  }
}

// A content version is never given twice: a table read again, written, or
// made in the place of a freed one (the same file read into the same
// address) has a version no table had before, so a cache that keeps the
// version it was read at never takes one table's content for another's.
TEST(DbfLocate, ContentVersionsAreNeverGivenTwice) {
  Fixture f(kGoods);
  std::vector<std::uint64_t> versions = {f.t->ContentVersion()};
  ASSERT_TRUE(f.t->GoToRecord(1));
  f.t->SetFieldText("G33", "1234567890");
  versions.push_back(f.t->ContentVersion());
  const std::string fileName = f.t->FileName();
  for (int round = 0; round < 3; ++round) {
    f.t.reset();
    f.t = std::make_unique<TDBFFile>(f.rt, "G32");
    versions.push_back(f.t->ContentVersion());
    ASSERT_TRUE(f.t->OpenTable(fileName, true));
    versions.push_back(f.t->ContentVersion());
  }
  std::vector<std::uint64_t> distinct = versions;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(distinct.size(), versions.size());
}
