// Value lookups in reference tables: opening once per run, literal and box
// keys, validity dates, all matches, backward search, and answers from the
// run-wide cache with the same result and lookup state.
#include <gtest/gtest.h>

#include <random>
#include <span>

#include "core/run/progress.h"
#include "core/refs/refdb.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;
using ferian::testing::U8;

namespace {

const char* const kCountries =
    "field KOD C 3\n"
    "field ALFA C 2\n"
    "field NAME C 20\n"
    "field MSG C 20\n"
    "row 643 | RU | RUSSIA | M1\\\\D01\n"
    "row 112 | BY | BELARUS |\n"
    "row 398 | KZ | KAZAKHSTAN |\n"
    "row 999 | XX | A\\|B |\n";

const char* const kRates =
    "field CODE C 5\n"
    "field VAL C 5\n"
    "field _DATE1 D\n"
    "field _DATE2 D\n"
    "row A1 | OLD | 01.01.2000 | 31.12.2010\n"
    "row A1 | NEW | 01.01.2011 |\n"
    "row B1 | X | 01.01.2000 | 31.12.2001\n"
    "row C1 | P | |\n"
    "row C1 | | |\n"
    "row C1 | Q | |\n";

class RefLookup : public RefsFixture {
 protected:
  void SetUp() override {
    Table("ref/Countrs.dbf", kCountries);
    Table("ref/Rates.dbf", kRates);
  }
  TRefInfo& Info() { return rt.CheckState.RefInfo; }
};

TEST_F(RefLookup, EachTableIsOpenedOnceForTheRun) {
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("643")}, "ALFA"), "RU");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("112")}, "ALFA"), "BY");
  EXPECT_EQ(GetRefFieldValue(rt, "COUNTRS.DBF", {"ALFA"}, {LiteralKey("KZ")}, "NAME"), "KAZAKHSTAN");
  const std::string log = Log();
  EXPECT_EQ(Count(log, " Открываем справочник "_w), 1) << log;
  EXPECT_EQ(Count(log, " успешно открыт"_w), 1);
  EXPECT_EQ(rt.RefCache.OpenCount(), 1);
}

TEST_F(RefLookup, ATableThatCannotBeReadIsTriedAgain) {
  dir.Write("ref/Broken.dbf", "not a table");
  EXPECT_EQ(GetRefFieldValue(rt, "Broken.dbf", {"KOD"}, {LiteralKey("1")}, "NAME"), "");
  EXPECT_TRUE(Info().RefMissing);
  EXPECT_EQ(GetRefFieldValue(rt, "Broken.dbf", {"KOD"}, {LiteralKey("2")}, "NAME"), "");
  EXPECT_EQ(Count(Log(), " Ошибка открытия Файла "_w), 2);
  EXPECT_EQ(rt.RefCache.Count(), 0u);
}

TEST_F(RefLookup, MissingReferenceIsAStateNotAnError) {
  EXPECT_EQ(GetRefFieldValue(rt, "Nowhere.dbf", {"KOD"}, {LiteralKey("1")}, "NAME"), "");
  EXPECT_TRUE(Info().RefMissing);
  EXPECT_FALSE(Info().RowFound);
  EXPECT_EQ(Info().RefName, "Nowhere.dbf");
}

TEST_F(RefLookup, LiteralBoxAndUnknownBoxKeys) {
  Document("field G15 C 3\nfield G16 C 3\nrow 112 |\n");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {BoxKey("G15")}, "ALFA"), "BY");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("643")}, "ALFA"), "RU");
  // A user's key text that names no box of the document is its own value.
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"ALFA"}, {UserRefKey(rt, "KZ")}, "KOD"), "398");
  // An empty box searches for the empty value.
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {BoxKey("G16")}, "ALFA"), "");
  EXPECT_FALSE(Info().RowFound);
  // A box key the table lacks reads blank: no row, whatever its id spells.
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"ALFA"}, {BoxKey("KZ")}, "KOD"), "");
  EXPECT_FALSE(Info().RowFound);
}

// The key texts a user writes (a script's key list, a procedure condition):
// "%%" and a literal; the id of a box of the document, a box even where it
// holds "NOT_FOUND"; any other text its own value.
TEST_F(RefLookup, UserKeyTextsReadAsTheyAlwaysHave) {
  Document("field G15 C 3\nfield G16 C 9\nrow 112 | NOT_FOUND\n");
  EXPECT_EQ(UserRefKey(rt, "%%G15"), LiteralKey("G15"));
  EXPECT_EQ(UserRefKey(rt, "G15"), BoxKey("G15"));
  EXPECT_EQ(UserRefKey(rt, "G16"), BoxKey("G16"));
  EXPECT_EQ(UserRefKey(rt, "G17"), LiteralKey("G17"));
  EXPECT_EQ(UserRefKey(rt, "643"), LiteralKey("643"));
}

TEST_F(RefLookup, RowFoundStateAndMessage) {
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("643")}, "NAME"), "RUSSIA");
  EXPECT_EQ(Info().RefName, "Countrs.dbf");
  EXPECT_TRUE(Info().RowFound);
  EXPECT_FALSE(Info().RefMissing);
  EXPECT_EQ(Info().FirstRow, 1);
  EXPECT_EQ(Info().ChosenRow, 1);
  EXPECT_EQ(Info().MsgText, "M1\\D01");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("000")}, "NAME"), "");
  EXPECT_FALSE(Info().RowFound);
  EXPECT_NE(Log().find("Значение в справочнике не найдено"_w), std::string::npos);
}

TEST_F(RefLookup, ValidityDateChoosesTheValidRow) {
  EXPECT_EQ(GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("A1")}, "VAL", "15.06.2015"), "NEW");
  EXPECT_EQ(Info().ChosenRow, 2);
  EXPECT_FALSE(Info().OutOfValidity);
  EXPECT_EQ(GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("A1")}, "VAL", "15.06.2005"), "OLD");
  EXPECT_EQ(Info().ChosenRow, 1);
  // Without a date the first row answers.
  EXPECT_EQ(GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("A1")}, "VAL"), "OLD");
}

TEST_F(RefLookup, OutsideEveryValidityTheAnswerIsEmptyAlsoFromTheCache) {
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("B1")}, "VAL", "01.01.2005"), "");
    EXPECT_TRUE(Info().OutOfValidity);
    EXPECT_TRUE(Info().RowFound);
    EXPECT_EQ(Info().ChosenRow, 3);
  }
  EXPECT_EQ(Count(Log(), " Анализ полученного ранее значения. Справочник Rates.dbf"_w), 1);
}

TEST_F(RefLookup, AllMatchesJoinsTheNonEmptyValues) {
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("C1")}, "VAL", {},
                               TRefDirection::Forward, TRefMatches::All),
              "P;Q");
  EXPECT_EQ(GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("C1")}, "VAL", {},
                             TRefDirection::Backward, TRefMatches::All),
            "Q;P");
  // Never cached.
  EXPECT_EQ(Count(Log(), " Анализ полученного ранее значения"_w), 0);
  EXPECT_EQ(rt.LookupCache.Count(), 0u);
}

TEST_F(RefLookup, BackwardSearchStartsAtTheLastRow) {
  EXPECT_EQ(GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("A1")}, "VAL", {},
                             TRefDirection::Backward),
            "NEW");
  EXPECT_EQ(Info().ChosenRow, 2);
}

TEST_F(RefLookup, CachedAnswerGivesTheSameResultAndState) {
  const std::string first =
      GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("A1")}, "VAL", "15.06.2015");
  const TRefInfo before = Info();
  Info().Reset("other");
  Info().MsgText = "kept";
  const std::string second =
      GetRefFieldValue(rt, "Rates.dbf", {"CODE"}, {LiteralKey("A1")}, "VAL", "15.06.2015");
  EXPECT_EQ(second, first);
  EXPECT_EQ(Info().RefName, before.RefName);
  EXPECT_EQ(Info().RowFound, before.RowFound);
  EXPECT_EQ(Info().RefMissing, before.RefMissing);
  EXPECT_EQ(Info().FirstRow, before.FirstRow);
  EXPECT_EQ(Info().ChosenRow, before.ChosenRow);
  EXPECT_EQ(Info().OutOfValidity, before.OutOfValidity);
  EXPECT_EQ(Info().MsgText, "kept");  // a cached answer leaves the message as it was
  const std::string log = Log();
  EXPECT_EQ(Count(log, " Анализ полученного ранее значения. Справочник Rates.dbf"_w), 1);
  EXPECT_NE(log.find(" Ключ поиска :RATES|CODE|A1|15.06.2015|VAL|"_w), std::string::npos) << log;
}

// Without the run log: the question is the same whatever the case of its
// names, and key parts that run together are still other questions.
TEST_F(RefLookup, WithoutTheRunLogQuestionsAreKeptApart) {
  rt.log.Close();
  Table("ref/Pairs.dbf", "field K1 C 3\nfield K2 C 3\nfield V C 3\nrow AB | C | 1\nrow A | BC | 2\n");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("398")}, "ALFA"), "KZ");
  const std::size_t entries = rt.LookupCache.Count();
  EXPECT_EQ(GetRefFieldValue(rt, "countrs.dbf", {"kod"}, {LiteralKey("398")}, "alfa"), "KZ");
  EXPECT_EQ(rt.LookupCache.Count(), entries);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(GetRefFieldValue(rt, "Pairs.dbf", {"K1", "K2"}, {LiteralKey("AB"), LiteralKey("C")}, "V"), "1");
    EXPECT_EQ(GetRefFieldValue(rt, "Pairs.dbf", {"K1", "K2"}, {LiteralKey("A"), LiteralKey("BC")}, "V"), "2");
    EXPECT_EQ(GetRefFieldValue(rt, "Pairs.dbf", {"K1", "K2"}, {LiteralKey("A"), LiteralKey("BC")}, "K1"), "A");
  }
}

TEST_F(RefLookup, AnotherColumnOfAFoundRowIsReadWithoutANewSearch) {
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("398")}, "ALFA"), "KZ");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("398")}, "NAME"), "KAZAKHSTAN");
  EXPECT_EQ(Info().ChosenRow, 3);
  EXPECT_EQ(Count(Log(), " Поиск завершен"_w), 1);
}

TEST_F(RefLookup, CachedAnswerHoldingABarReadsBackWhole) {
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("999")}, "NAME"), "A|B");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("999")}, "NAME"), "A|B");
  EXPECT_EQ(Count(Log(), " Анализ полученного ранее значения"_w), 1);
}

TEST_F(RefLookup, KeyValueHoldingAnEqualsSignIsCachedToo) {
  Table("ref/Eq.dbf", "field K C 5\nfield V C 5\nrow A=B | 1\n");
  EXPECT_EQ(GetRefFieldValue(rt, "Eq.dbf", {"K"}, {LiteralKey("A=B")}, "V"), "1");
  EXPECT_EQ(GetRefFieldValue(rt, "Eq.dbf", {"K"}, {LiteralKey("A=B")}, "V"), "1");
  EXPECT_EQ(Count(Log(), " Анализ полученного ранее значения"_w), 1);
}

TEST_F(RefLookup, MasksAndExclusionsSearchLikeTheTableSearch) {
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("6*")}, "ALFA"), "RU");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("*|643")}, "ALFA"), "BY");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD", "ALFA"}, {LiteralKey("3?8"), LiteralKey("KZ")}, "NAME"),
            "KAZAKHSTAN");
}

TEST_F(RefLookup, RatesBeforeTheFirstDateComeFromTheArchive) {
  const char* const valuta =
      "field BUK C 3\nfield DATA D\nfield KOL N 5\nfield OKURS N 10 4\n"
      "row USD | 01.01.2020 | 1 | 61.9057\n"
      "row USD | 02.01.2020 | 1 | 62.0000\n";
  const char* const archive =
      "field BUK C 3\nfield DATA D\nfield KOL N 5\nfield OKURS N 10 4\n"
      "row USD | 31.12.2019 | 1 | 61.9000\n";
  Table("ref/Valuta.dbf", valuta);
  Table("ref/Valuta_arch.dbf", archive);
  EXPECT_EQ(GetRefFieldValue(rt, "Valuta.dbf", {"BUK", "DATA"}, {LiteralKey("USD"), LiteralKey("02.01.2020")}, "OKURS"),
            "62.0000");
  EXPECT_EQ(Info().RefName, "Valuta.dbf");
  EXPECT_EQ(GetRefFieldValue(rt, "Valuta.dbf", {"BUK", "DATA"}, {LiteralKey("USD"), LiteralKey("31.12.2019")}, "OKURS"),
            "61.9000");
  EXPECT_EQ(Info().RefName, "Valuta_arch.dbf");
  // The rate tables are searched by a valid date only.
  EXPECT_EQ(GetRefFieldValue(rt, "Valuta.dbf", {"BUK", "DATA"}, {LiteralKey("USD"), LiteralKey("01.01.20*")}, "OKURS"),
            "");
}

// A database that serves one table.
class TOneTableDatabase : public IRefDatabase {
 public:
  bool IsSqlRefMissing(TRuntime&, std::string_view table) override { return table != "Countrs"; }
  std::string GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery&,
                             std::string_view column) override {
    rt.CheckState.RefInfo.Reset("SQL:" + std::string(table));
    rt.CheckState.RefInfo.RowFound = true;
    return "SQL " + std::string(column);
  }
  bool CheckSqlRefValues(TRuntime&, bool, std::string_view, const TRefQuery&, bool,
                         std::string& text) override {
    text = "[4|||1]";
    return false;
  }
};

TEST_F(RefLookup, SqlReferencesOfADisconnectedDatabaseAreReadFromTheFiles) {
  rt.GTDSetup.SqlRef = "Countrs, Tam";
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("643")}, "ALFA"), "RU");
  EXPECT_EQ(Info().RefName, "Countrs.dbf");
  EXPECT_NE(Log().find(" Проверка наличия SQL справочника Countrs"_w), std::string::npos);
}

TEST_F(RefLookup, SqlReferencesAreAskedOfTheDatabase) {
  rt.GTDSetup.SqlRef = "Countrs";
  rt.RefDatabase = std::make_unique<TOneTableDatabase>();
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("643")}, "ALFA"), "SQL ALFA");
  EXPECT_EQ(Info().RefName, "SQL:Countrs");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("643")}, "ALFA"), "SQL ALFA");
  EXPECT_EQ(Info().RefName, "SQL:Countrs");
  EXPECT_NE(Log().find(" из справочника SQL:Countrs"_w), std::string::npos);
  EXPECT_EQ(rt.RefCache.OpenCount(), 0);
}

TEST_F(RefLookup, IndexFindsWhatTheTableSearchFinds) {
  std::string description = "field K1 C 4\nfield K2 C 2\nfield V N 6\n";
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i)
    description += "row " + IntToStr(random() % 60) + " | " + IntToStr(random() % 3) + " | " +
                   IntToStr(i) + "\n";
  Table("ref/Big.dbf", description);
  std::string path = "Big.dbf";
  ASSERT_TRUE(FindReferenceFile(rt, path));
  TDBFFile* cached = nullptr;
  ASSERT_TRUE(OpenReference(rt, path, cached));
  TDBFFile plain(rt);
  ASSERT_TRUE(plain.OpenTable(path, false));
  for (int k = 0; k < 62; ++k) {
    for (int j = 0; j < 4; ++j) {
      const std::vector<std::string> fields{"K1", "k2"};
      const std::vector<std::string> values{IntToStr(k), IntToStr(j)};
      std::vector<std::int32_t> scanned;
      if (plain.Locate(fields, values, false, -1)) {
        scanned.push_back(plain.RecNo());
        while (plain.LocateNext(fields, values, -1, false)) scanned.push_back(plain.RecNo());
      }
      EXPECT_EQ(FindRefRows(rt, *cached, fields, values), scanned) << k << "/" << j;
    }
  }
}

// The index answers what it answered as a hash of whole key texts: values
// trimmed and upper-cased (Cyrillic too), several fields kept apart where
// their joined texts would be the same, and a table written during the run
// asked anew.
TEST_F(RefLookup, IndexKeysAsTrimmedUpperCasedValues) {
  Table("ref/Keys.dbf", U8(u8"field A C 4\nfield B C 4\nfield V C 2\n"
                           u8"row RU | X | 1\nrow рф | Y | 2\nrow РФ | Y | 3\nrow AB | C | 4\n"
                           u8"row A | BC | 5\nrow A | \\s | 6\n"));
  std::string path = "Keys.dbf";
  ASSERT_TRUE(FindReferenceFile(rt, path));
  TDBFFile* table = nullptr;
  ASSERT_TRUE(OpenReference(rt, path, table));
  struct TCase {
    std::vector<std::string> fields, values;
    std::vector<std::int32_t> rows;
  };
  const std::vector<TCase> cases = {
      {{"A"}, {"RU  "}, {1}},
      {{"a"}, {" ru"}, {1}},
      {{"A"}, {"рф"_w}, {2, 3}},
      {{"A", "B"}, {"Рф"_w, "y"}, {2, 3}},
      {{"A", "B"}, {"AB", "C"}, {4}},
      {{"A", "B"}, {"A", "BC"}, {5}},
      {{"A", "B"}, {"ABC", ""}, {}},
      {{"A", "B"}, {"A", ""}, {6}},
      {{"B", "A"}, {"BC", "A"}, {5}},
      {{"A"}, {"ZZ"}, {}},
  };
  for (int round = 0; round < 2; ++round) {
    for (const TCase& c : cases) {
      std::vector<std::int32_t> room;
      const std::span<const std::int32_t> rows = FindRefRows(rt, *table, c.fields, c.values, room);
      EXPECT_EQ(std::vector<std::int32_t>(rows.begin(), rows.end()), c.rows) << c.values[0];
      EXPECT_EQ(FindRefRows(rt, *table, c.fields, c.values), c.rows) << c.values[0];
    }
  }
  // A record written with the count of records unchanged.
  ASSERT_TRUE(table->GoToRecord(1));
  table->SetFieldText("A", "ZZ");
  EXPECT_EQ(FindRefRows(rt, *table, {"A"}, {"ZZ"}), std::vector<std::int32_t>{1});
  EXPECT_EQ(FindRefRows(rt, *table, {"A"}, {"RU"}), std::vector<std::int32_t>{});
  ASSERT_TRUE(table->GoToRecord(4));
  table->SetFieldText("B", "Y");
  table->SetFieldText("A", "рф"_w);
  EXPECT_EQ(FindRefRows(rt, *table, {"A", "B"}, {"РФ"_w, "Y"}), (std::vector<std::int32_t>{2, 3, 4}));
}

// A table whose code page is guessed turns to DOS text at its first value
// that looks like it. "рст" in code page 866 looks like no code page and
// reads as Windows text ("абв") until the table has turned; "КИТАЙ" turns it.
// An index answers as the table reads after the turn: keys of plain ASCII
// read alike before and after it, other keys read before it are read again.
TEST_F(RefLookup, IndexFollowsTheTableTurningToDosText) {
  struct TCase {
    std::string first;   // NAME of row 1 (as written, UTF-8)
    std::string second;  // NAME of row 2
    std::string note;    // NOTE of row 2, read to turn the table
    std::string field;
    std::string value;   // asked (Windows-1251)
    std::vector<std::int32_t> rows;
    bool turnFirst;  // the table turns after a first question built the index
  };
  const std::string rst = U8(u8"рст"), china = U8(u8"КИТАЙ");
  const std::vector<TCase> cases = {
      // Keys of plain ASCII: the index built before the turn still answers.
      {rst, "ABC", china, "CODE", "B2", {2}, true},
      // A turn while the index is read, after keys of plain ASCII only.
      {"ABC", china, "ABC", "NAME", "китай"_w, {2}, false},
      {"ABC", china, "ABC", "NAME", "ABC", {1, 3}, false},
      // A turn while the index is read, after a key read as Windows text.
      {rst, china, "ABC", "NAME", "рст"_w, {1}, false},
      {rst, china, "ABC", "NAME", "абв"_w, {}, false},
      // A turn after the index was built over a key read as Windows text.
      {rst, "ABC", china, "NAME", "рст"_w, {1}, true},
      {rst, "ABC", china, "NAME", "абв"_w, {}, true},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string name = "Guess" + IntToStr(++n) + ".dbf";
    Table("ref/" + name, "codepage 866\nfield CODE C 3\nfield NAME C 10\nfield NOTE C 10\n"
                         "row A1 | " + c.first + " | ABC\nrow B2 | " + c.second + " | " + c.note +
                         "\nrow C3 | ABC | XYZ\n");
    std::string path = name;
    ASSERT_TRUE(FindReferenceFile(rt, path));
    TDBFFile* table = nullptr;
    ASSERT_TRUE(OpenReference(rt, path, table));
    if (c.turnFirst) {
      FindRefRows(rt, *table, {c.field}, {"ZZZ"});
      const TRefIndex* built = rt.RefCache.Index(rt, *table, {c.field});
      ASSERT_NE(built, nullptr);
      EXPECT_FALSE(table->IsDosCodePage()) << n;
      RefRowValue(*table, 2, "NOTE");
      ASSERT_TRUE(table->IsDosCodePage()) << n;
      EXPECT_EQ(built->Current(*table), c.field == "CODE") << n;
    }
    EXPECT_EQ(FindRefRows(rt, *table, {c.field}, {c.value}), c.rows) << n;
    EXPECT_TRUE(table->IsDosCodePage()) << n;
    const TRefIndex* index = rt.RefCache.Index(rt, *table, {c.field});
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->Current(*table)) << n;
  }
}

}  // namespace

namespace {

// What a holder of a table found in the cache asks before trusting it:
// the generation moves with every table read, taken or freed, and with
// nothing else.
TEST_F(RefLookup, CacheGenerationMovesWhenTablesComeAndGo) {
  const std::uint64_t start = rt.RefCache.Generation();
  TDBFFile* table = nullptr;
  ASSERT_TRUE(OpenReference(rt, dir.File("ref/Countrs.dbf"), table));
  const std::uint64_t opened = rt.RefCache.Generation();
  EXPECT_NE(opened, start);
  ASSERT_TRUE(OpenReference(rt, dir.File("ref/Countrs.dbf"), table));  // from the cache
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("643")}, "ALFA"), "RU");
  EXPECT_EQ(rt.RefCache.Generation(), opened);
  ASSERT_TRUE(OpenReference(rt, dir.File("ref/Rates.dbf"), table));
  const std::uint64_t second = rt.RefCache.Generation();
  EXPECT_NE(second, opened);
  FreeReferences(rt);
  const std::uint64_t freed = rt.RefCache.Generation();
  EXPECT_NE(freed, second);
  // The same table read again after the free: never a generation seen before.
  ASSERT_TRUE(OpenReference(rt, dir.File("ref/Countrs.dbf"), table));
  EXPECT_NE(rt.RefCache.Generation(), opened);
  EXPECT_NE(rt.RefCache.Generation(), freed);
}

// A lookup starts from the state of a fresh one, whatever the last left in
// it; only the name and the outcome of the last tariff row carry over.
TEST(RefInfoReset, LeavesTheStateOfAFreshLookup) {
  TRefInfo info;
  info.RefName = "A LONG REFERENCE NAME THAT NEEDS ITS OWN ROOM.DBF";
  info.RefMissing = info.RowFound = info.OutOfValidity = info.AnswerChosen = info.ActLinked = true;
  info.OperandKinds = 0x11;
  info.FirstRow = 7;
  info.ChosenRow = 9;
  info.MsgText = "A MESSAGE LONG ENOUGH TO LIVE ON THE HEAP OF THE RUN";
  info.GroupTitle = "Headings long enough to live on the heap as well";
  info.Outcome = 2;
  info.Reset("Tarif.dbf");
  TRefInfo fresh;
  fresh.RefName = "Tarif.dbf";
  fresh.Outcome = 2;
  EXPECT_EQ(info.RefName, fresh.RefName);
  EXPECT_EQ(info.RefMissing, fresh.RefMissing);
  EXPECT_EQ(info.RowFound, fresh.RowFound);
  EXPECT_EQ(info.OutOfValidity, fresh.OutOfValidity);
  EXPECT_EQ(info.OperandKinds, fresh.OperandKinds);
  EXPECT_EQ(info.FirstRow, fresh.FirstRow);
  EXPECT_EQ(info.ChosenRow, fresh.ChosenRow);
  EXPECT_EQ(info.MsgText, fresh.MsgText);
  EXPECT_EQ(info.GroupTitle, fresh.GroupTitle);
  EXPECT_EQ(info.AnswerChosen, fresh.AnswerChosen);
  EXPECT_EQ(info.Outcome, fresh.Outcome);
  EXPECT_EQ(info.ActLinked, fresh.ActLinked);
  // A field added to the state must be reset too: its size is the reminder.
  static_assert(sizeof(TRefInfo) == 3 * sizeof(std::string) + 24 || sizeof(void*) != 8,
                "a new field of TRefInfo wants its line in Reset and here");
}

TEST_F(RefLookup, FreeingDeletesOnlyTemporaryTablesThisRunMade) {
  const std::string made = Table("tmp/Made.dbf", "field K C 2\nrow A\n");
  const std::string found = Table("tmp/Found.dbf", "field K C 2\nrow A\n");
  TDBFFile* table = nullptr;
  ASSERT_TRUE(OpenReference(rt, made, table));
  ASSERT_TRUE(OpenReference(rt, found, table));
  ASSERT_TRUE(OpenReference(rt, dir.File("ref/Countrs.dbf"), table));
  rt.RefCache.MarkCreatedByRun(made);
  GetRefFieldValue(rt, "Countrs.dbf", {"KOD"}, {LiteralKey("643")}, "ALFA");
  FreeReferences(rt);
  EXPECT_FALSE(FileExists(made));
  EXPECT_TRUE(FileExists(found));
  EXPECT_TRUE(FileExists(dir.File("ref/Countrs.dbf")));
  EXPECT_EQ(rt.RefCache.Count(), 0u);
  EXPECT_EQ(rt.LookupCache.Count(), 0u);
}

// The end of a batch run deletes the run's own tables but frees nothing; a
// later freeing finds nothing more to delete.
TEST_F(RefLookup, RunFilesDeletedWithTheTablesKept) {
  const std::string made = Table("tmp/Made.dbf", "field K C 2\nrow A\n");
  const std::string found = Table("tmp/Found.dbf", "field K C 2\nrow A\n");
  TDBFFile* table = nullptr;
  ASSERT_TRUE(OpenReference(rt, made, table));
  ASSERT_TRUE(OpenReference(rt, found, table));
  rt.RefCache.MarkCreatedByRun(made);
  const std::size_t cached = rt.RefCache.Count();
  rt.RefCache.DeleteRunFiles(rt.TempDir);
  EXPECT_FALSE(FileExists(made));
  EXPECT_TRUE(FileExists(found));
  EXPECT_EQ(rt.RefCache.Count(), cached);
  // Made again under the same name by someone else: no longer the run's own.
  Table("tmp/Made.dbf", "field K C 2\nrow A\n");
  FreeReferences(rt);
  EXPECT_TRUE(FileExists(made));
  EXPECT_TRUE(FileExists(found));
  EXPECT_EQ(rt.RefCache.Count(), 0u);
}

}  // namespace

namespace {

TEST_F(RefLookup, QueryTextInTheProgressWindow) {
  ShowRefQueryText(rt, 3, "Tnved (no window)");  // nothing happens without a window
  TCheckFormScope scope(rt, true, "doc", "mode", "data", 10);
  ShowRefQueryText(rt, 0, "Tam.dbf (offices)");
  EXPECT_EQ(scope.Form().Label3(), "Tam.dbf ");
  ShowRefQueryText(rt, 12, "Tam.dbf (offices)");
  EXPECT_EQ(scope.Form().Label3(), "Товар №12 (Опрос: Tam.dbf )"_w);
}

}  // namespace
