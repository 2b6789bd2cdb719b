// The in-memory data set over a record source of text lists: walking with
// and without the filter event, typed field values and their stored texts,
// changed fields, edit, insert, append, cancel and delete, bookmarks,
// Locate, refresh, and the grid filter turned into formula text.
#include "db/grid/vorndataset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "core/text/datetime.h"
#include "core/text/w1251.h"

namespace ferian::db {
namespace {

using applib::TVariant;

// A record source over rows given as text lists.
class TTextRecordSet : public TRecordSet {
 public:
  TTextRecordSet(std::vector<TFieldDef> defs, std::vector<std::vector<std::string>> rows)
      : defs_(std::move(defs)), rows_(std::move(rows)) {}
  void InitFieldDefs(std::vector<TFieldDef>& defs) override { defs = defs_; }
  // Closing first makes a second open replace the records instead of adding the rows twice. rows_
  // plays the stored table: changes to it reach the data set only through the next call of this
  // method, and opened counts those reads.
  void OpenRecords() override {
    CloseRecords();
    for (const auto& row : rows_) AddRecord(row);
    ++opened;
  }
  void AfterUpdate(int index) override {
    // The index counts records from 1, rows_ from 0, hence the index - 1 below.
    updated.push_back(index);
    // A source that keeps what is posted: read again, the records hold it.
    if (keepPosted) rows_[static_cast<std::size_t>(index - 1)] = GetRecordData(index)->values;
  }
  // Notes the index only. rows_ is left alone even with keepPosted, so an inserted record is gone
  // after the next OpenRecords.
  void AfterInsert(int index) override { inserted.push_back(index); }
  // Name is the one field formulas may use here. Compiling the grid filter "([Name]='Beta')"
  // without an error depends on this answer.
  bool FilterFieldExists(TCalcFormula&, std::string_view name) override { return name == "Name"; }

  std::vector<TFieldDef> defs_;
  std::vector<std::vector<std::string>> rows_;
  int opened = 0;
  bool keepPosted = false;
  std::vector<int> updated;
  std::vector<int> inserted;
};

struct DatasetFixture : ::testing::Test {
  TVornDataset ds;
  // Not owned: ds holds the record set, and this pointer lets a test look into it and change its
  // rows.
  TTextRecordSet* source = nullptr;
  void SetUp() override {
    auto rs = std::make_unique<TTextRecordSet>(
        std::vector<TFieldDef>{{"Name", TFieldType::String, 10},
                               {"Code", TFieldType::Integer},
                               {"Price", TFieldType::Float},
                               {"Day", TFieldType::DateTime},
                               {"Ok", TFieldType::Boolean}},
        std::vector<std::vector<std::string>>{{"Alpha", "1", "1.5", "05.03.2024", "1"},
                                              {"Beta", "2", "", "", "0"},
                                              {"Gamma", "", "3", "06.03.2024 10:15", ""}});
    // Taken before the move, after which rs is null.
    source = rs.get();
    ds.SetRecordSet(std::move(rs));
    ds.Open();
  }
  // Collects the names in walking order. It moves the cursor and leaves it past the last record,
  // so a test that needs a position afterwards has to set it again.
  std::vector<std::string> Walk() {
    std::vector<std::string> names;
    for (ds.First(); !ds.Eof(); ds.Next()) names.push_back(ds.FieldText("Name"));
    return names;
  }
};

TEST_F(DatasetFixture, WalksThreeRecords) {
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.First();
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Next();
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 3);
  // Standing on the last record is not yet the end. Eof turns true only when Next finds nothing
  // further, and the record number then stays at 3.
  EXPECT_FALSE(ds.Eof());
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  ds.Last();
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Prior();
  EXPECT_EQ(ds.RecNo(), 2);
  ds.SetRecNo(7);  // outside: nothing
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST_F(DatasetFixture, FilterEventSkipsRecords) {
  // The data set stands on the record under test while the handler runs, so RecNo gives that
  // record's number.
  ds.SetOnFilterRecord([](TVornDataset& d, bool& accept) { accept = d.RecNo() != 2; });
  ds.SetFiltered(true);
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Next();
  // From record 1 the step meets record 2, is refused and goes on to 3. Prior skips record 2 in
  // the same way on the way back.
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Prior();
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Alpha", "Gamma"}));
  // The handler sees the record it tests.
  std::vector<std::string> seen;
  // A new handler on a filtered data set starts again from the first record. The walk ended on
  // Gamma, which this handler accepts too, yet the cursor lands on 2: Alpha is asked first and
  // refused, then Beta is taken.
  ds.SetOnFilterRecord([&](TVornDataset& d, bool& accept) {
    seen.push_back(d.FieldText("Name"));
    accept = d.FieldText("Name") != "Alpha";
  });
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(seen.front(), "Alpha");
  // An exception in the handler goes to the application and accepts the record.
  int reported = 0;
  ds.OnApplicationException = [&](const std::exception&) { ++reported; };
  ds.SetOnFilterRecord([](TVornDataset&, bool&) { throw std::runtime_error("boom"); });
  // Record 1 was refused by the handler before. It is current again because a throwing handler
  // counts as accepting.
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_GT(reported, 0);
}

// Switching the filter, changing the filter event while filtered and a
// refresh leave edit or insert mode by posting, as a move to another record
// does: the edit stays.
TEST(Dataset, LeavingEditModeBySwitchingTheFilterOrARefreshPosts) {
  // The step text is more than a label: it is compared below to choose the setup, so renaming a
  // step changes what its case does. insert chooses between Append and an edit of the first
  // record.
  const struct {
    const char* step;
    bool insert;
    std::function<void(TVornDataset&)> run;
  } cases[] = {
      {"filter on", false, [](TVornDataset& d) { d.SetFiltered(true); }},
      {"filter off", false, [](TVornDataset& d) { d.SetFiltered(false); }},
      {"filter event", false,
       [](TVornDataset& d) { d.SetOnFilterRecord([](TVornDataset&, bool& accept) { accept = true; }); }},
      {"refresh", false, [](TVornDataset& d) { d.Refresh(); }},
      {"filter on after append", true, [](TVornDataset& d) { d.SetFiltered(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    TVornDataset data;
    auto rs = std::make_unique<TTextRecordSet>(std::vector<TFieldDef>{{"Name", TFieldType::String, 10}},
                                               std::vector<std::vector<std::string>>{{"Alpha"}, {"Beta"}});
    TTextRecordSet* rows = rs.get();
    // The refresh case needs this. It reads rows_ again, and without the posted text there the
    // record would be back at "Alpha".
    rows->keepPosted = true;
    data.SetRecordSet(std::move(rs));
    data.Open();
    // Refuses Beta but accepts both "Alpha" and "Edited", so the changed record stays visible once
    // the filter is on.
    data.SetOnFilterRecord([](TVornDataset& d, bool& accept) { accept = d.FieldText("Name") != "Beta"; });
    // These two cases need the filter on beforehand: one switches it off, the other replaces the
    // handler of an active filter.
    if (std::string_view(c.step) == "filter off" || std::string_view(c.step) == "filter event")
      data.SetFiltered(true);
    std::vector<std::string> events;
    data.AfterPost = [&](TVornDataset&) { events.push_back("post"); };
    data.AfterCancel = [&](TVornDataset&) { events.push_back("cancel"); };
    if (c.insert) {
      data.Append();
    } else {
      data.First();
      data.Edit();
    }
    data.SetFieldText("Name", "Edited");
    c.run(data);
    EXPECT_EQ(data.State(), TVornDataset::TState::Browse);
    // Compares the whole list, so a second post or a cancel next to the first post fails the case
    // as well.
    EXPECT_EQ(events, std::vector<std::string>{"post"});
    if (c.insert) {
      // The appended record follows the two given ones and gets index 3. The count is also 3
      // although the active filter refuses Beta: RecordCount includes records that the filter
      // hides.
      EXPECT_EQ(rows->inserted, std::vector<int>{3});
      EXPECT_EQ(data.RecordCount(), 3);
    } else {
      EXPECT_EQ(rows->updated, std::vector<int>{1});
      EXPECT_EQ(rows->GetValueByName(1, "Name"), "Edited");
    }
  }
}

// Every way out of edit or insert mode reads it alike: a record with a
// changed field is posted, one without is cancelled, and the record source
// is then neither updated nor given a new record.
TEST(Dataset, EveryWayOutOfEditModePostsOnlyAChangedRecord) {
  // Twelve ways, each run after append and after edit, with and without typing, which makes 48
  // runs. The bookmark way jumps to the record it is already on, so leaving edit mode does not
  // depend on the cursor really moving.
  const struct {
    const char* step;
    std::function<void(TVornDataset&)> run;
  } ways[] = {
      {"first", [](TVornDataset& d) { d.First(); }},
      {"last", [](TVornDataset& d) { d.Last(); }},
      {"next", [](TVornDataset& d) { d.Next(); }},
      {"prior", [](TVornDataset& d) { d.Prior(); }},
      {"record number", [](TVornDataset& d) { d.SetRecNo(2); }},
      {"bookmark", [](TVornDataset& d) { d.GotoBookmark(d.GetBookmark()); }},
      {"locate", [](TVornDataset& d) { d.Locate("Name", {"Beta"}, {}); }},
      {"insert", [](TVornDataset& d) { d.Insert(); }},
      {"append", [](TVornDataset& d) { d.Append(); }},
      {"filter on", [](TVornDataset& d) { d.SetFiltered(true); }},
      {"filter event", [](TVornDataset& d) { d.SetOnFilterRecord([](TVornDataset&, bool& accept) { accept = true; }); }},
      {"refresh", [](TVornDataset& d) { d.Refresh(); }},
  };
  for (const auto& way : ways)
    for (const bool append : {false, true})
      for (const bool typed : {false, true}) {
        SCOPED_TRACE(std::string(way.step) + (append ? ", after append" : ", after edit") +
                     (typed ? ", typed" : ", nothing typed"));
        std::vector<std::string> events;  // outlives the data set, whose close cancels
        TVornDataset data;
        auto rs = std::make_unique<TTextRecordSet>(std::vector<TFieldDef>{{"Name", TFieldType::String, 10}},
                                                   std::vector<std::vector<std::string>>{{"Alpha"}, {"Beta"}});
        TTextRecordSet* rows = rs.get();
        rows->keepPosted = true;
        data.SetRecordSet(std::move(rs));
        data.Open();
        // A change of handler matters only while filtered, so this way starts with the filter on.
        if (std::string_view(way.step) == "filter event") data.SetFiltered(true);
        data.AfterPost = [&](TVornDataset&) { events.push_back("post"); };
        data.AfterCancel = [&](TVornDataset&) { events.push_back("cancel"); };
        if (append) {
          data.Append();
        } else {
          data.First();
          data.Edit();
          data.SetFieldText("Name", "Alpha");  // the same text: no change
        }
        // Typing after the append or the edit is the one difference between a record to post and a
        // record to cancel.
        if (typed) data.SetFieldText("Name", "Edited");
        way.run(data);
        // Fatal, because front() on an empty vector is undefined.
        ASSERT_FALSE(events.empty());
        // The first event belongs to the record being left. Insert and append then open a record
        // of their own, which plays no part in this check.
        EXPECT_EQ(events.front(), typed ? "post" : "cancel");
        // A typed append shows up in inserted and a typed edit in updated, so the sum is 1 for
        // both and 0 when nothing was typed.
        EXPECT_EQ(rows->inserted.size() + rows->updated.size(), typed ? 1u : 0u);
        // A refresh reads the source again, which keeps updates but not inserts.
        if (std::string_view(way.step) != "refresh") {
          // Only a typed append adds to the two given records. The insert and append ways leave a
          // fresh record open at this point, and it is not counted before it is posted.
          EXPECT_EQ(data.RecordCount(), append && typed ? 3 : 2);
        }
      }
}

TEST_F(DatasetFixture, TypedValuesAndStoredTexts) {
  ds.SetRecNo(3);
  EXPECT_TRUE(ds.FieldValue("Code").IsNull());  // empty integer text is null
  EXPECT_EQ(ds.FieldValue("Ok").IsNull(), true);
  ds.SetRecNo(2);
  EXPECT_EQ(ds.FieldValue("Name"), TVariant(std::string("Beta")));
  EXPECT_TRUE(ds.FieldValue("Price").IsNull());
  ds.SetRecNo(1);
  EXPECT_EQ(ds.FieldValue("Code"), TVariant(std::int64_t{1}));
  EXPECT_EQ(ds.FieldValue("Price").AsFloat(), 1.5);
  EXPECT_EQ(ds.FieldValue("Ok"), TVariant(true));
  EXPECT_EQ(ds.FieldValue("Day").AsFloat(), EncodeDate(2024, 3, 5));
  ds.SetRecNo(3);
  // Date and time add up to one number. The comparison allows for the rounding of that sum.
  EXPECT_DOUBLE_EQ(ds.FieldValue("Day").AsFloat(), EncodeDate(2024, 3, 6) + EncodeTime(10, 15, 0, 0));

  ds.Edit();
  ds.SetFieldValue("Price", TVariant(1.5));
  EXPECT_EQ(ds.FieldText("Price"), "1.5");
  ds.SetFieldValue("Day", TVariant(EncodeDate(2024, 3, 5) + EncodeTime(14, 30, 0, 0)));
  // A date written as a value is stored without its time, so 14:30 is lost here. A text from the
  // source may carry a time, as "06.03.2024 10:15" in this very field did.
  EXPECT_EQ(ds.FieldText("Day"), "05.03.2024");
  ds.SetFieldValue("Code", TVariant(std::int64_t{42}));
  ds.SetFieldValue("Ok", TVariant(true));
  EXPECT_EQ(ds.FieldText("Ok"), "1");
  ds.Post();
  EXPECT_EQ(source->updated, (std::vector<int>{3}));
  // Field numbers from 0 in the order the fields were set: Price, Day, Code, Ok. Name, number 0,
  // was not touched. The list can still be read after Post.
  EXPECT_EQ(source->ChangedFields(), (std::vector<int>{2, 3, 1, 4}));
  EXPECT_EQ(ds.FieldText("Code"), "42");

  // The same number again is no change.
  ds.SetRecNo(1);
  ds.Edit();
  // A change is judged by the stored text: 1.50 is written as "1.5", which the record already
  // holds. The list of the previous post must not survive this edit either.
  ds.SetFieldValue("Price", TVariant(1.50));
  ds.SetFieldText("Name", "Alpha");
  ds.Post();
  EXPECT_TRUE(source->ChangedFields().empty());
  ds.Edit();
  // The stored text keeps fewer decimals than the number has: 2.0000001 becomes "2". Against "1.5"
  // that is still a change.
  ds.SetFieldValue("Price", TVariant(2.0000001));
  ds.Post();
  EXPECT_EQ(source->ChangedFields(), (std::vector<int>{2}));
  EXPECT_EQ(ds.FieldText("Price"), "2");

  // Writing outside edit is refused.
  EXPECT_THROW(ds.SetFieldText("Name", "x"), std::runtime_error);
}

TEST_F(DatasetFixture, InsertAppendCancelDelete) {
  ds.SetRecNo(2);
  // The new record goes in front of the current one: it takes number 2 and Beta moves to 3.
  ds.Insert();
  ds.SetFieldText("Name", "Inserted");
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"Alpha", "Inserted", "Beta", "Gamma"}));
  // The position left by Walk does not matter: the record goes to the end, as number 5 after the
  // three given and one inserted.
  ds.Append();
  ds.SetFieldText("Name", "Last");
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 5);
  ds.SetRecNo(1);
  ds.Edit();
  ds.SetFieldText("Name", "Changed");
  ds.Cancel();
  EXPECT_EQ(ds.FieldText("Name"), "Alpha");
  ds.SetRecNo(5);
  ds.Delete();
  // After deleting the last record the cursor falls back to the one before it. After deleting the
  // first, below, it stays at 1 and the following record moves up into that place.
  EXPECT_EQ(ds.RecNo(), 4);
  EXPECT_EQ(ds.RecordCount(), 4);
  ds.SetRecNo(1);
  ds.Delete();
  EXPECT_EQ(ds.FieldText("Name"), "Inserted");
}

TEST_F(DatasetFixture, BookmarksAndLocate) {
  ds.SetRecNo(3);
  const auto mark = ds.GetBookmark();
  ASSERT_TRUE(mark);
  ds.First();
  ds.GotoBookmark(mark);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_TRUE(ds.BookmarkValid(mark));
  EXPECT_FALSE(ds.BookmarkValid(12345));
  EXPECT_FALSE(ds.BookmarkValid(std::nullopt));
  ds.GotoBookmark(12345);  // not found: stays
  EXPECT_EQ(ds.RecNo(), 3);
  // No bookmark sorts before every present one used here; two present ones compare by value.
  EXPECT_EQ(TVornDataset::CompareBookmarks(std::nullopt, 1), -1);
  EXPECT_EQ(TVornDataset::CompareBookmarks(2, 1), 1);
  EXPECT_EQ(TVornDataset::CompareBookmarks(2, 2), 0);

  // Field names are separated by semicolons and the keys follow in the same order, as texts even
  // for the integer Code.
  EXPECT_TRUE(ds.Locate("Name;Code", {"Beta", "2"}, {}));
  EXPECT_EQ(ds.RecNo(), 2);
  // Both keys occur, but in different records: Beta has code 2 and Alpha has 1. All keys must
  // match within one record, and a failed search leaves the cursor where it was.
  EXPECT_FALSE(ds.Locate("Name;Code", {"Beta", "1"}, {}));
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_FALSE(ds.Locate("Name", {"gamma"}, {}));
  EXPECT_TRUE(ds.Locate("Name", {"gamma"}, {.caseInsensitive = true}));
  EXPECT_EQ(ds.RecNo(), 3);
  // A partial key may lie anywhere in the text, not just at its start. The search also covers
  // records before the current one: it starts on 3 and finds 1.
  EXPECT_TRUE(ds.Locate("Name", {"lph"}, {.partialKey = true}));
  EXPECT_EQ(ds.RecNo(), 1);
  // Record 3 is chosen so that a wrong match of the empty key on an earlier record would show as a
  // move.
  ds.SetRecNo(3);
  EXPECT_FALSE(ds.Locate("Name", {""}, {.partialKey = true}));  // an empty key occurs in no text
  EXPECT_FALSE(ds.Locate("Name", {""}, {.caseInsensitive = true, .partialKey = true}));
  EXPECT_EQ(ds.RecNo(), 3);
  // An unknown field gives false, not an exception.
  EXPECT_FALSE(ds.Locate("Nothing", {"x"}, {}));
}

TEST_F(DatasetFixture, RefreshAndNoRefresh) {
  ds.SetRecNo(3);
  // Shortens the stored table behind the data set, which goes on showing three records until it
  // reads again.
  source->rows_.pop_back();
  ds.NoRefresh = true;
  ds.Refresh();
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.NoRefresh = false;
  ds.Refresh();
  EXPECT_EQ(ds.RecordCount(), 2);
  // Record 3 no longer exists, so the cursor settles on the last one left.
  EXPECT_EQ(ds.RecNo(), 2);
}

TEST(Dataset, OpenNeedsARecordSource) {
  TVornDataset ds;
  try {
    ds.Open();
    // FAIL returns from the test instead of throwing, so the catch below does not swallow it.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Для работы с TVornDataset требуется задать набор данных RecordSet"_w);
  }
}

TEST(GridFilter, CellsAsFormulaText) {
  TGridState grid;
  grid.fields = {{"Name", TFieldType::String}, {"Code", TFieldType::Integer}};
  grid.filters = {{"Name", {kFoEqual, {TVariant("O'Neil")}}}};
  // Values are quoted whatever the field type, and a quote inside is doubled.
  EXPECT_EQ(GetWholeSTFilterAsString(grid), "([Name]='O''Neil')");
  // Filters of separate columns are joined by AND. The true in the second one puts NOT in front of
  // its condition, and the null test takes no values and becomes a comparison with the empty text.
  grid.filters = {{"Name", {kFoLike, {TVariant("ab")}}},
                  {"Code", {kFoNotIn, {TVariant("1"), TVariant("2")}, true}},
                  {"Name", {kFoNull, {}}}};
  EXPECT_EQ(GetWholeSTFilterAsString(grid), "Like([Name],'ab') AND NOT ([Code] IN ('1','2')) AND ([Name]='')");
  // Two conditions on one column: the operator between them joins them inside an outer pair of
  // parentheses, so a filter of another column cannot split them.
  grid.filters = {{"Code", {kFoGreater, {TVariant("1")}}, kFoOr, {kFoLess, {TVariant("0")}}}};
  EXPECT_EQ(GetWholeSTFilterAsString(grid), "(([Code]>'1') OR ([Code]<'0'))");
  // kFoAnd joins conditions and is no comparison itself, so it is refused in that place.
  grid.filters = {{"Code", {kFoAnd, {}}}};
  EXPECT_THROW(GetWholeSTFilterAsString(grid), std::runtime_error);
  TGridState noFields;
  try {
    GetWholeSTFilterAsString(noFields);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Некорректный вызов функции (GetWholeSTFilterAsString)!"_w);
  }
}

TEST_F(DatasetFixture, GridFilterGoesToTheRecordSource) {
  TGridState grid;
  grid.fields = {{"Name", TFieldType::String}};
  grid.filters = {{"Name", {kFoEqual, {TVariant("Beta")}}}};
  // The fixture has already opened the source, so the count is taken here and the filter must add
  // exactly one read.
  const int opened = source->opened;
  ApplyGridFilter(grid, ds);
  EXPECT_EQ(source->FilterText(), "([Name]='Beta')");
  EXPECT_TRUE(source->IsFiltered());
  EXPECT_EQ(source->opened, opened + 1);
  ASSERT_NE(source->Formula(), nullptr);
  // Compiled by hand to prove that the text made from the grid is valid for the source's own
  // formula, field name included.
  source->Formula()->CompileFormula(source->FilterText());
  EXPECT_EQ(source->Formula()->ErrorCode(), 0);
  source->SetFolder("C:\\Data");  // the declaration program's path form
  EXPECT_EQ(source->GetFolder(), "C:\\Data\\");
  // Setting the folder has switched the filter off.
  EXPECT_FALSE(source->IsFiltered());
  ds.Close();
  try {
    ApplyGridFilter(grid, ds);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Фильтрация возможна только после открытия таблицы!"_w);
  }
}

}  // namespace
}  // namespace ferian::db
