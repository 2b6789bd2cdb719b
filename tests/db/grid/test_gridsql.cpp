// Sorting and filtering a query in SQL over the goods rows of the dialect
// fixture, on SQLite and on the PostgreSQL cluster: ORDER BY from the sort
// markers with a kept prefix and suffix, the WHERE filter after its marker,
// IN lists, date ranges, bit masks, empty-or-null tests, and a reopen that
// fails putting the old text back.
#include "db/grid/gridsql.h"

#include <gtest/gtest.h>

#include "core/text/w1251.h"
#include "tests/support/dialect_fixture.h"
#include "tests/support/temp_dir.h"

namespace ferian::db {
namespace {

using applib::TVariant;

enum class TEngine { SQLite, PostgreSQL };

// Every TEST_P below runs once for each engine. Members are destroyed in reverse order: the query
// goes before the connection it refers to, and the connection before the directory with the SQLite
// file.
class GridSql : public ::testing::TestWithParam<TEngine> {
 protected:
  void SetUp() override {
    if (GetParam() == TEngine::SQLite) {
      connection_ = testing::OpenSqliteDialectFixture(dir_.File("goods.db"), testing::THook::Dialect);
    } else {
      std::string reason;
      connection_ = testing::OpenPgDialectFixture(reason, testing::THook::Dialect);
      // Without a PostgreSQL connection the test is skipped with the reason. SetUp returns here,
      // so query_ stays null, and the skipped body does not touch it.
      if (!connection_) GTEST_SKIP() << reason;
    }
    query_ = std::make_unique<TGridQuery>(*connection_);
  }
  // Reads the first column of each row in result order, so a statement checked with it must select
  // id first.
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    TDbRecordSet rows = query_->Rows();
    for (rows.First(); !rows.Eof(); rows.Next()) ids.push_back(rows.AsText(0));
    return ids;
  }
  void Open(const std::string& sql) {
    query_->SQL = sql;
    query_->Open();
  }
  // Takes the fields from the query, which therefore has to be open already.
  TGridState Grid() {
    TGridState grid;
    grid.fields = query_->Fields();
    return grid;
  }
  testing::TempDir dir_;
  std::unique_ptr<TDbConnection> connection_;
  std::unique_ptr<TGridQuery> query_;
};

TEST_P(GridSql, SortsByFieldNumberAndDropsTheOldOrder) {
  Open("SELECT id, code, name FROM goods ORDER BY code");
  TGridState grid = Grid();
  grid.sortColumns = {{"qty", TSortMarker::Ascending}};
  EXPECT_THROW(ApplySorting(grid, *query_), std::runtime_error);  // not a field of the query
  // A failed sort also resets the markers, which is why the column is set again before the next
  // attempt.
  EXPECT_EQ(grid.sortColumns[0].marker, TSortMarker::None);

  grid.sortColumns = {{"id", TSortMarker::Descending}};
  ApplySorting(grid, *query_);
  // The sort uses the position in the select list: id is field 1, hence "1 DESC" in place of the
  // old "code".
  EXPECT_EQ(query_->SQL, "SELECT id, code, name\r\nFROM goods\r\nORDER BY 1 DESC");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"4", "3", "2", "1"}));
}

// Only the text between the two comments is replaced: "code" becomes "2 DESC", code being field 2.
// The rows stay ordered by flags first, and code decides only among equal flags.
TEST_P(GridSql, KeepsPrefixAndSuffix) {
  Open("SELECT id, code, flags FROM goods ORDER BY flags /*END_PREF*/, code, /*BEG_SUFF*/ id");
  TGridState grid = Grid();
  grid.sortColumns = {{"code", TSortMarker::Descending}};
  ApplySorting(grid, *query_);
  EXPECT_EQ(query_->SQL, "SELECT id, code, flags\r\nFROM goods\r\nORDER BY flags /*END_PREF*/, 2 DESC, /*BEG_SUFF*/ id");
  EXPECT_EQ(Ids(), (std::vector<std::string>{"3", "4", "1", "2"}));
}

TEST_P(GridSql, OriginSortsAndAFailedReopenPutsTheTextBack) {
  // The part after the tab is the sort expression, and it is used instead of the field number.
  query_->Origins = {{"code", "goods.code\tupper(code)"}};
  Open("SELECT id, code FROM goods");
  TGridState grid = Grid();
  grid.sortColumns = {{"code", TSortMarker::Ascending}};
  ApplySorting(grid, *query_);
  EXPECT_NE(query_->SQL.find("ORDER BY upper(code)"), std::string::npos);

  const std::string before = query_->SQL;
  query_->Origins = {{"code", "nosuchcolumn"}};
  // The text that still works is opened again with the bad origin in place, so the failure comes
  // from the new ORDER BY and there is a valid text to return to.
  query_->Reopen(before);
  grid.sortColumns = {{"code", TSortMarker::Ascending}};
  EXPECT_ANY_THROW(ApplySorting(grid, *query_));
  EXPECT_EQ(query_->SQL, before);
  EXPECT_TRUE(query_->Active());
  EXPECT_EQ(grid.sortColumns[0].marker, TSortMarker::None);
}

TEST_P(GridSql, FilterGoesAfterTheMarker) {
  Open("SELECT id, code FROM goods WHERE id > 1");
  TGridState grid = Grid();
  grid.filters = {{"code", {kFoEqual, {TVariant("c_300")}}}};
  try {
    ApplyFiltering(grid, *query_);
    // FAIL returns from the test without throwing, so the handler below cannot swallow it.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "В секции WHERE исходного запроса не найдена метка \"2=2 AND\"! Необходимо отметить место в запросе "_w
              "для вставки фильтра."_w);
  }
  // The bracket after the marker is the old filter. It must be replaced, not extended: id = 2
  // together with the new condition on code would not give row 4.
  Open("SELECT id, code FROM goods WHERE id > 1 AND 2=2 AND (id = 2)");
  ApplyFiltering(grid, *query_);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"4"}));
  grid.filters.clear();
  ApplyFiltering(grid, *query_);
  // With no filters the bracket becomes the neutral (1=1), so the marker keeps its place for the
  // next filter and id > 1 still applies.
  EXPECT_NE(query_->SQL.find("WHERE id > 1 AND 2=2 AND (1=1)"), std::string::npos);
  EXPECT_EQ(Ids().size(), 3u);

  // A statement without WHERE is left without one while there is no filter. The first filter adds
  // the section together with its marker.
  Open("SELECT id, code FROM goods");
  ApplyFiltering(grid, *query_);
  EXPECT_EQ(query_->SQL, "SELECT id, code\r\nFROM goods");
  grid.filters = {{"code", {kFoIn, {TVariant("A-100"), TVariant("b-200"), TVariant("c_300")}, true}}};
  ApplyFiltering(grid, *query_);
  EXPECT_NE(query_->SQL.find("WHERE 2=2 AND ("), std::string::npos);
  EXPECT_NE(query_->SQL.find("IN ('A-100','b-200','c_300'))"), std::string::npos);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "4"}));
}

TEST_P(GridSql, ComparisonsSelectTheRows) {
  // Grid() in the loop runs before the statement of its case is opened, so the first pass needs
  // the fields from this one.
  Open("SELECT id, code, name, day, moment, flags FROM goods ORDER BY id");
  struct Case {
    const char* field;
    TFilterComparison comparison;
    std::vector<std::string> ids;
  };
  // The #BitMask@ prefix tests bits instead of the value. Row 4 fails the test for 1 but passes IN
  // with 16 and 1, so one shared bit is enough. Null stands for a mask with no bits set, row 3,
  // and not-null for the others.
  const std::vector<Case> cases = {
      {"code", {kFoEqual, {TVariant("O'Brien")}}, {"3"}},
      {"name", {kFoLike, {TVariant("москва"_w)}}, {"1", "2"}},
      {"name", {kFoNotLike, {TVariant("%a")}}, {"1", "2", "3", "4"}},
      {"day", {kFoLike, {TVariant("15.01.2024")}}, {"1"}},
      {"moment", {kFoLike, {TVariant("29.02.2024 23:59:59")}}, {"2"}},
      {"moment", {kFoNotLike, {TVariant("15.01.2024 10:20:30")}}, {"2", "3"}},
      {"#BitMask@flags", {kFoEqual, {TVariant(std::int64_t{1})}}, {"1", "2"}},
      {"#BitMask@flags", {kFoIn, {TVariant(std::int64_t{16}), TVariant(std::int64_t{1})}, true}, {"1", "2", "4"}},
      {"#BitMask@flags", {kFoNotNull, {}}, {"1", "2", "4"}},
      {"#BitMask@flags", {kFoNull, {}}, {"3"}},
      {"flags", {kFoGreaterOrEqual, {TVariant(std::int64_t{31})}}, {"1", "2"}},
      {"code", {kFoNotIn, {TVariant("A-100")}, true}, {"2", "3", "4"}},
  };
  for (const Case& c : cases) {
    TGridState grid = Grid();
    grid.filters = {{c.field, c.comparison}};
    // Each case starts from the neutral filter, so nothing is left of the case before. ORDER BY id
    // fixes the row order, which the comparison of the lists depends on.
    Open("SELECT id, code, name, day, moment, flags FROM goods WHERE 2=2 AND (1=1) ORDER BY id");
    ApplyFiltering(grid, *query_);
    EXPECT_EQ(Ids(), c.ids) << c.field << " " << c.comparison.op << "\n" << query_->SQL;
  }
  // A mask has no order, so "greater" is refused with an exception.
  EXPECT_THROW(FilterComparisonToSql(*query_, "#BitMask@flags", {kFoGreater, {TVariant(std::int64_t{1})}}),
               std::runtime_error);
  try {
    // OR is an operator of the same set but does not compare a field with values, so it is
    // rejected here.
    FilterComparisonToSql(*query_, "code", {kFoOr, {}});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Недопустимое использование оператора \"OR\"!"_w);
  }
}

TEST_P(GridSql, EmptyAndNullAlikeForStrings) {
  connection_->Execute("CREATE TABLE texts (id integer, t varchar(10))");
  connection_->Execute("INSERT INTO texts VALUES (1, NULL), (2, ''), (3, 'x')");
  Open("SELECT id, t FROM texts ORDER BY id");
  TGridState grid = Grid();
  grid.filters = {{"t", {kFoNull, {}}}};
  ApplyFiltering(grid, *query_);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2"}));
  // The second filter replaces the first. Were both kept, no row could be empty and not empty at
  // once.
  grid.filters = {{"t", {kFoNotNull, {}}}};
  ApplyFiltering(grid, *query_);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"3"}));
  // A failed EXPECT does not leave the test, so the table is dropped after a mismatch as well.
  connection_->Execute("DROP TABLE texts");
}

TEST(GridSqlText, NeedsAnOpenQuery) {
  testing::TempDir dir;
  auto connection = testing::OpenSqliteDialectFixture(dir.File("g.db"));
  TGridQuery query(*connection);
  // The text is set but the query is not opened, and both calls must refuse that before they look
  // at the grid, which is empty here.
  query.SQL = "SELECT id FROM goods";
  TGridState grid;
  try {
    ApplySorting(grid, query);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Сортировка возможна только после открытия таблицы!"_w);
  }
  try {
    ApplyFiltering(grid, query);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Фильтрация возможна только после открытия таблицы!"_w);
  }
  query.Open();
  // The query is open by now, so the missing data source alone causes the error.
  grid.hasDataSource = false;
  try {
    GetWholeSTFilterAsADOWhereString(grid, query);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Некорректный вызов функции (GetWholeSTFilterAsADOWhereString)!"_w);
  }
}

// The lambda puts the engine into the test name, as in
// Engines/GridSql.KeepsPrefixAndSuffix/SQLite, which can be used in a filter.
INSTANTIATE_TEST_SUITE_P(Engines, GridSql, ::testing::Values(TEngine::SQLite, TEngine::PostgreSQL),
                         [](const auto& p) { return p.param == TEngine::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
}  // namespace ferian::db
