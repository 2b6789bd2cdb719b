// The search through the range index answers exactly as the plain pass over
// every row: outcomes, rows, lookup state, links, questions and findings,
// over a generated table of a few thousand rows with overlapping ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/libstate.h"
#include "checklib/tariff/tariff.h"
#include "checklib/tariff/tarifflookup.h"
#include "checklib/tariff/tariffranges.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/tariff_gen.h"
#include "tests/support/temp_dir.h"

using namespace ferian;

namespace {

// Chooses a line that depends on the goods item, so remembered answers and
// questions differ between items.
class TLineByGoods : public IRefRowChooser {
 public:
  int ChooseAnswerRow(const TRefRowQuestion& question) override {
    ++Asked;
    return static_cast<int>(question.GoodsLine.size() % 3);
  }
  int Asked = 0;
};

struct TOutcome {
  std::uint8_t Outcome = 0;
  std::string Act;
  bool RowFound = false;
  std::uint32_t Kinds = 0;
  std::int32_t FirstRow = 0;
  std::int32_t ChosenRow = 0;
  std::string MsgText;
  std::string GroupTitle;
  bool AnswerChosen = false;
  std::uint8_t SearchOutcome = 0;
  std::vector<std::int32_t> CodeRows;
  std::vector<std::int32_t> ChosenRows;

  bool operator==(const TOutcome&) const = default;
};

struct TRun {
  std::vector<TOutcome> Outcomes;
  std::vector<int> Findings;
  int Asked = 0;
};

TRun RunAll(const std::string& refDir, const std::vector<std::string>& codes, bool useRanges) {
  TRuntime rt;
  rt.RefDir = refDir;
  rt.GTDSetup.Index999 = true;
  rt.GTDSetup.Index999Ex = "PREFER,PLACE_IMP";
  rt.settings.RefAskId = 1;
  rt.settings.RefAskOnce = true;
  auto chooser = std::make_unique<TLineByGoods>();
  TLineByGoods* asked = chooser.get();
  rt.refChooser = std::move(chooser);
  rt.ErrorStrings.Codes = {"26"};
  rt.ErrorStrings.Templates = {"%R"};
  rt.ErrorStrings.Levels = {"1"};
  rt.ErrorStrings.Enabled = {"1"};
  rt.ErrorStrings.ReindexCodes();
  TCheckDoc doc;
  doc.KindCode = "GTD";
  doc.Holder = std::make_unique<TGtdInfo>();
  rt.CheckState.StartDocument(&doc);
  rt.State<TCheckLibState>().Tariff.UseRanges = useRanges;

  TRun run;
  int goodsNo = 0;
  for (const std::string& code : codes) {
    TGtdTovar goods;
    goods.GoodsNo = ++goodsNo;
    goods.TnvedCode = code;
    TOrderPtr order;
    TOutcome o;
    o.Outcome = IsGoodsInRef(rt, goodsNo % 50 == 0 ? "MISSING.DBF" : "TARIF.DBF", goods,
                             "20.01.2026", order, goodsNo % 7 == 0 ? 13 : 1);
    const TRefInfo& info = CurrentRefInfo(rt);
    o.Act = order ? order->Code : "-";
    o.RowFound = info.RowFound;
    o.Kinds = info.OperandKinds;
    o.FirstRow = info.FirstRow;
    o.ChosenRow = info.ChosenRow;
    o.MsgText = info.MsgText;
    o.GroupTitle = info.GroupTitle;
    o.AnswerChosen = info.AnswerChosen;
    // The arrays of the search itself, in a mode that keeps every match.
    TTariffQuery query;
    query.Goods = &goods;
    query.GoodsNo = goodsNo;
    query.GoodsCode = code;
    query.Date = "20.01.2026";
    query.Mode = 2;
    o.SearchOutcome = SearchTariffTable(rt, query, order, o.CodeRows, o.ChosenRows);
    run.Outcomes.push_back(o);
  }
  for (const auto& error : doc.Errors.DocErrors()) run.Findings.push_back(error.get()->Code);
  run.Asked = asked->Asked;
  return run;
}

// Date keys packed into numbers compare as their texts do; a text too
// long or holding a zero byte is not packed.
TEST(TariffRanges, PackedDateKeysCompareAsTheirTexts) {
  const std::vector<std::string> keys = {"", "1", "19991231", "20000101", "2000010", "20100101",
                                         "2010", "20260120", "ZZ", "\xFF\xFF", "99999999"};
  for (const std::string& a : keys) {
    for (const std::string& b : keys) {
      std::uint64_t pa = 0;
      std::uint64_t pb = 0;
      ASSERT_TRUE(PackDateKey(a, pa)) << a;
      ASSERT_TRUE(PackDateKey(b, pb)) << b;
      EXPECT_EQ(pa < pb, a < b) << a << " " << b;
      EXPECT_EQ(pa == pb, a == b) << a << " " << b;
    }
  }
  std::uint64_t packed = 0;
  EXPECT_FALSE(PackDateKey("202601201", packed));
  EXPECT_FALSE(PackDateKey(std::string("2026\0", 5), packed));
  // A row's validity from packed keys and from its texts.
  TTariffRow row;
  row.ValidFromKey = "20110101";
  row.ValidToKey = "";
  row.DatesPacked = PackDateKey(row.ValidFromKey, row.ValidFromPacked);
  for (const std::string& day : keys) {
    std::uint64_t dayPacked = 0;
    const bool packable = PackDateKey(day, dayPacked);
    EXPECT_EQ(row.ValidOn(day, dayPacked, packable), row.ValidOn(day)) << day;
  }
}

TEST(TariffRanges, SameAnswersWithAndWithoutTheRangeIndex) {
  ferian::testing::TempDir dir;
  const ferian::testing::TGeneratedTariff table = ferian::testing::GenerateTariffTable(2500, 17, 250, 2);
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText(table.Description, bytes, error)) << error;
  dir.Write("ref/TARIF.DBF", bytes);
  const TRun plain = RunAll(dir.File("ref/"), table.Codes, false);
  const TRun ranged = RunAll(dir.File("ref/"), table.Codes, true);
  ASSERT_EQ(plain.Outcomes.size(), ranged.Outcomes.size());
  int matched = 0;
  int possibly = 0;
  int several = 0;
  for (std::size_t i = 0; i < plain.Outcomes.size(); ++i) {
    EXPECT_TRUE(plain.Outcomes[i] == ranged.Outcomes[i]) << "code " << table.Codes[i];
    matched += plain.Outcomes[i].Outcome != 0;
    possibly += plain.Outcomes[i].Outcome == 1;
    several += plain.Outcomes[i].CodeRows.size() > 1;
  }
  EXPECT_EQ(plain.Findings, ranged.Findings);
  EXPECT_EQ(plain.Findings.size(), 5u);
  EXPECT_EQ(plain.Asked, ranged.Asked);
  // The table exercises what it is meant to.
  EXPECT_GT(matched, 40);
  EXPECT_GT(possibly, 5);
  EXPECT_GT(several, 20);
  EXPECT_GT(plain.Asked, 5);
}

TEST(TariffRanges, RowsHoldingACodeLastRowFirst) {
  TRuntime rt;
  ferian::testing::TempDir dir;
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field MinCode C 12\nfield MaxCode C 12\n"
                               "row * | 1001\n"
                               "row 8471 | 8471\n"
                               "row 8400000000 | 8500000000\n"
                               "row 847130 | 8471300000\n"
                               "row 8471300000 | 8471000001\n"  // holds no code
                               "row - | *\n"
                               "row 8471300000 | 8471300000\n",
                               bytes, error))
      << error;
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(dir.Write("T.DBF", bytes), false));
  TTariffRanges ranges;
  ranges.Build(table, true);
  std::vector<std::int32_t> rows;
  ranges.FindRows(8471300000, rows);
  EXPECT_EQ(rows, (std::vector<std::int32_t>{7, 4, 3, 2}));
  ranges.FindRows(8500999999, rows);  // 8500000000 extended
  EXPECT_EQ(rows, std::vector<std::int32_t>{3});
  ranges.Build(table, false);
  ranges.FindRows(8500999999, rows);
  EXPECT_TRUE(rows.empty());
  ranges.FindRows(8471309999, rows);  // 8471300000 extended only with Index999
  EXPECT_EQ(rows, (std::vector<std::int32_t>{3, 2}));
  EXPECT_TRUE(ranges.IsFor(table, false));
  EXPECT_FALSE(ranges.IsFor(table, true));
}

// Builds the table of the ranges (described as kitbuild rows) and checks that
// the index finds, for every code, the rows whose range holds it, last row
// first, as a pass over every row finds them.
void ExpectRowsAsAPassFinds(const std::string& description, const std::vector<std::pair<double, double>>& ranges,
                            const std::vector<double>& codes, const std::string& label) {
  TRuntime rt;
  ferian::testing::TempDir dir;
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText(description, bytes, error)) << error;
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(dir.Write("T.DBF", bytes), false));
  TTariffRanges index;
  index.Build(table, false);
  std::vector<std::int32_t> rows;
  for (const double code : codes) {
    std::vector<std::int32_t> want;
    for (std::size_t row = ranges.size(); row >= 1; --row)
      if (ranges[row - 1].first <= code && code <= ranges[row - 1].second)
        want.push_back(static_cast<std::int32_t>(row));
    index.FindRows(code, rows);
    ASSERT_EQ(rows, want) << label << " " << static_cast<long long>(code);
  }
}

// Nested ranges that all hold the middle codes, and bounds shared by
// neighbours: the rows found for every code, bound and code between bounds
// are the rows whose range holds it, last row first, as a pass over every
// row finds them (so many nested ranges that the per-stretch row lists
// would outgrow the table are answered all the same).
TEST(TariffRanges, RowsFoundAsAPassOverEveryRowFindsThem) {
  for (const int nested : {40, 1200}) {
    std::string description = "field MinCode C 12\nfield MaxCode C 12\n";
    std::vector<std::pair<double, double>> ranges;
    for (int i = 0; i < nested; ++i) {
      const long long low = 1000000000LL + 10LL * i;
      const long long high = 1000000000LL + 10LL * (2 * nested - i);
      description += "row " + std::to_string(low) + " | " + std::to_string(high) + "\n";
      ranges.emplace_back(static_cast<double>(low), static_cast<double>(high));
      // A neighbour starting where the last one ends, and a single code.
      description += "row " + std::to_string(high) + " | " + std::to_string(high + 5) + "\n";
      ranges.emplace_back(static_cast<double>(high), static_cast<double>(high + 5));
    }
    std::vector<double> codes;
    for (long long code = 999999990LL; code <= 1000000000LL + 10LL * (2 * nested + 1); code += 5)
      codes.push_back(static_cast<double>(code));
    ExpectRowsAsAPassFinds(description, ranges, codes, std::to_string(nested));
  }
}

// Tables of every size, from one row to thousands, with ranges spread over
// the whole span of codes: the index is as large as the table needs, and the
// rows found for every bound, its neighbours and codes between them are the
// rows a pass over every row finds.
TEST(TariffRanges, RowsFoundInTablesOfEverySize) {
  for (const int count : {1, 3, 9, 40, 700, 6000}) {
    std::string description = "field MinCode C 12\nfield MaxCode C 12\n";
    std::vector<std::pair<double, double>> ranges;
    unsigned long long seed = 12345u + static_cast<unsigned>(count);
    const auto next = [&seed](long long below) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<long long>((seed >> 17) % static_cast<unsigned long long>(below));
    };
    for (int i = 0; i < count; ++i) {
      const long long low = 1000000000LL + next(8999999999LL);
      const long long high = std::min(9999999999LL, low + next(i % 4 == 0 ? 500000000LL : 20000LL));
      description += "row " + std::to_string(low) + " | " + std::to_string(high) + "\n";
      ranges.emplace_back(static_cast<double>(low), static_cast<double>(high));
    }
    std::vector<double> codes = {0, 999999999.0, 1000000000.0, 9999999999.0, 10000000000.0, 99999999999.0};
    for (const auto& [low, high] : ranges)
      for (const double code : {low - 1, low, low + 1, std::floor((low + high) / 2), high - 1, high, high + 1})
        codes.push_back(code);
    for (int i = 0; i < 200; ++i) codes.push_back(static_cast<double>(next(11000000000LL)));
    ExpectRowsAsAPassFinds(description, ranges, codes, std::to_string(count));
  }
}

}  // namespace

namespace {

// A code row's condition is parsed once, and read again with the row when the
// table changes.
TEST(TariffRanges, RowConditionFollowsTheTableWhenItChanges) {
  ferian::testing::TempDir dir;
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field MinCode C 12\nfield MaxCode C 12\nfield Name C 60\n"
                               "field Order C 12\nfield _date1 D\nfield _date2 D\n"
                               "field Condition C 40\nfield MSG C 12\n"
                               "row 8471 | 8471 | Machines | A1 | | | 33_1=847130* | M1\n",
                               bytes, error))
      << error;
  dir.Write("ref/TARIF.DBF", bytes);
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  rt.settings.RefAskId = 0;
  // A goods declaration under check: its conditions read the goods item.
  TCheckDoc doc;
  doc.KindCode = "GTD";
  doc.Holder = std::make_unique<TGtdInfo>();
  rt.CheckState.StartDocument(&doc);
  TGtdTovar goods;
  goods.GoodsNo = 1;
  const auto lookup = [&](const char* code) {
    goods.TnvedCode = code;
    TOrderPtr order;
    return IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1);
  };
  EXPECT_EQ(lookup("8471300000"), 2);
  EXPECT_EQ(lookup("8471410000"), 0);
  EXPECT_EQ(lookup("8471300000"), 2);

  TDBFFile* table = CurrentTariffTable(rt);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->GoToRecord(1));
  table->SetFieldText("Condition", "33_1=847141*");
  EXPECT_EQ(lookup("8471300000"), 0);
  EXPECT_EQ(lookup("8471410000"), 2);
}

}  // namespace

namespace {

// A code row's values are read once for the run, and again when the table
// changes: a value written, a row added.
TEST(TariffRanges, RowValuesFollowTheTableWhenItChanges) {
  ferian::testing::TempDir dir;
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field MinCode C 12\nfield MaxCode C 12\nfield Name C 60\n"
                               "field Order C 12\nfield _date1 D\nfield _date2 D\n"
                               "field Condition C 40\nfield MSG C 12\n"
                               "row 8471 | 8471 | Machines | A1 | | | | M1\n",
                               bytes, error))
      << error;
  dir.Write("ref/TARIF.DBF", bytes);
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  rt.settings.RefAskId = 0;
  TGtdTovar goods;
  goods.GoodsNo = 1;
  goods.TnvedCode = "8471300000";
  const auto lookup = [&](const char* code) {
    goods.TnvedCode = code;
    TOrderPtr order;
    return IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1);
  };
  ASSERT_EQ(lookup("8471300000"), 2);
  EXPECT_EQ(CurrentRefInfo(rt).MsgText, "M1");

  TDBFFile* table = CurrentTariffTable(rt);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->GoToRecord(1));
  table->SetFieldText("MSG", "M2");
  EXPECT_EQ(lookup("8471300000"), 2);
  EXPECT_EQ(CurrentRefInfo(rt).MsgText, "M2");

  ASSERT_TRUE(table->GoToRecord(1));
  table->SetFieldText("_date2", "31.12.2010");
  EXPECT_EQ(lookup("8471300000"), 0);

  EXPECT_EQ(lookup("9403100000"), 0);
  ASSERT_TRUE(table->AppendRecord());
  table->SetFieldText("MinCode", "9403");
  table->SetFieldText("MaxCode", "9403");
  table->SetFieldText("MSG", "M3");
  EXPECT_EQ(lookup("9403100000"), 2);
  EXPECT_EQ(CurrentRefInfo(rt).MsgText, "M3");
}

}  // namespace

namespace {

std::string Utf8Text(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A table whose header names no code page is switched to code page 866 by the
// first value that looks like it; the rows' values read before are then read
// again, as the table itself now reads them.
TEST(TariffRanges, RowValuesReadAgainWhenTheTableTurnsOutToBeDos) {
  ferian::testing::TempDir dir;
  std::string bytes, error;
  // The message's letters (lower half of 866's second block) do not look
  // like 866 on their own; the note's do.
  ASSERT_TRUE(BuildDbfFromText(Utf8Text(u8"codepage 866\n"
                                        u8"field MinCode C 12\nfield MaxCode C 12\nfield Name C 60\n"
                                        u8"field Order C 12\nfield MSG C 12\nfield Note C 20\n"
                                        u8"row 8471 | 8471 | Machines | A1 | сут | Машины\n"),
                               bytes, error))
      << error;
  dir.Write("ref/TARIF.DBF", bytes);
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  rt.settings.RefAskId = 0;
  TGtdTovar goods;
  goods.GoodsNo = 1;
  goods.TnvedCode = "8471300000";
  TOrderPtr order;
  ASSERT_EQ(IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1), 2);
  TDBFFile* table = CurrentTariffTable(rt);
  ASSERT_NE(table, nullptr);
  ASSERT_FALSE(table->IsDosCodePage());
  const std::string asRead = CurrentRefInfo(rt).MsgText;
  EXPECT_NE(asRead, "СУТ"_w);

  ASSERT_TRUE(table->GoToRecord(1));
  table->GetFieldText("Note");
  ASSERT_TRUE(table->IsDosCodePage());
  ASSERT_EQ(IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1), 2);
  EXPECT_EQ(CurrentRefInfo(rt).MsgText, "СУТ"_w);
}

// Goods item 8471300000 looked up on 20.01.2026 in a TARIF.DBF of code page
// 866 whose rows (after the code row "* | 1001 | Act one") read their table
// again through a condition.
struct TConditionTariff {
  explicit TConditionTariff(const char8_t* rows) {
    std::string bytes, error;
    built = BuildDbfFromText(Utf8Text(u8"codepage 866\n"
                                      u8"field MinCode C 12\nfield MaxCode C 12\nfield Name C 60\n"
                                      u8"field Order C 12\nfield MSG C 12\nfield Note C 20\n"
                                      u8"field Condition C 60\n"
                                      u8"row * | 1001 | Act one | A1 | | |\n") +
                                 Utf8Text(rows),
                             bytes, error);
    EXPECT_TRUE(built) << error;
    dir.Write("ref/TARIF.DBF", bytes);
    rt.RefDir = dir.File("ref/");
    rt.settings.RefAskId = 0;
    goods.GoodsNo = 1;
    goods.TnvedCode = "8471300000";
  }
  int LookUp() { return IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1); }
  bool built = false;
  ferian::testing::TempDir dir;
  TRuntime rt;
  TGtdTovar goods;
  TOrderPtr order;
};

// The same switch made by the row's own condition, whose REF(...) reads the
// table being searched: the row's values and mark are taken from the rows
// read again, not from those the condition's read let go.
TEST(TariffRanges, RowValuesReadAgainByTheRowsOwnCondition) {
  TConditionTariff tariff(u8"row 8471 | 8471 | Machines | A1 | сут | Машины "
                          u8"| REF(TARIF,MinCode,8471,Note)!=X\n");
  ASSERT_TRUE(tariff.built);
  ASSERT_EQ(tariff.LookUp(), 2);
  TDBFFile* table = CurrentTariffTable(tariff.rt);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->IsDosCodePage());
  ASSERT_NE(tariff.order, nullptr);
  EXPECT_EQ(tariff.order->Title, "Act one");
  EXPECT_EQ(CurrentRefInfo(tariff.rt).MsgText, "СУТ"_w);
}

// The same switch made by the condition of a code row's only answer: the
// answer is taken whether or not it holds, but its condition is still
// evaluated for what its REF(...) reads, and the message is the one of the
// rows read again.
TEST(TariffRanges, LoneAnswersConditionStillReadsTheTable) {
  TConditionTariff tariff(u8"row 8471 | 8471 | Machines | A1 | | Машины |\n"
                          u8"row - | * | Yes | A1 | сут | "
                          u8"| REF(TARIF,MinCode,8471,Note)!=X\n");
  ASSERT_TRUE(tariff.built);
  ASSERT_EQ(tariff.LookUp(), 2);
  TDBFFile* table = CurrentTariffTable(tariff.rt);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->IsDosCodePage());
  EXPECT_EQ(CurrentRefInfo(tariff.rt).ChosenRow, 3);
  EXPECT_EQ(CurrentRefInfo(tariff.rt).MsgText, "СУТ"_w);
}

}  // namespace

namespace {

std::string TariffBytes(const std::string& rows) {
  std::string bytes, error;
  EXPECT_TRUE(BuildDbfFromText("field MinCode C 12\nfield MaxCode C 12\nfield Name C 60\n"
                               "field Order C 12\nfield _date1 D\nfield _date2 D\n"
                               "field Condition C 40\nfield MSG C 12\n" +
                                   rows,
                               bytes, error))
      << error;
  return bytes;
}

// The table a lookup opened by name is kept for the lookups that follow, and
// asked for anew when the reference folder changes, when the reference cache
// is freed and while the document under check carries a table of that name.
TEST(TariffRanges, KeptTableFollowsTheFoldersTheCacheAndTheDocument) {
  ferian::testing::TempDir dir;
  dir.Write("ref/TARIF.DBF", TariffBytes("row 8471 | 8471 | Machines | A1 | | | | M1\n"));
  dir.Write("other/TARIF.DBF", TariffBytes("row 9403 | 9403 | Furniture | A1 | | | | M2\n"));
  const std::string docTable = dir.Write("docs/TARIF.DBF", TariffBytes("row 8471 | 8471 | Machines | A1 | | | | M3\n"
                                                                       "row 9403 | 9403 | Furniture | A1 | | | | M4\n"));
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  rt.settings.RefAskId = 0;
  TGtdTovar goods;
  goods.GoodsNo = 1;
  const auto lookup = [&](const char* code) {
    goods.TnvedCode = code;
    TOrderPtr order;
    return IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1);
  };
  EXPECT_EQ(lookup("8471300000"), 2);
  EXPECT_EQ(lookup("9403100000"), 0);
  EXPECT_EQ(lookup("8471300000"), 2);
  EXPECT_EQ(rt.RefCache.OpenCount(), 1);  // opened once, kept since

  rt.RefDir = dir.File("other/");
  EXPECT_EQ(lookup("8471300000"), 0);
  EXPECT_EQ(lookup("9403100000"), 2);
  EXPECT_EQ(CurrentRefInfo(rt).MsgText, "M2");
  EXPECT_EQ(rt.RefCache.OpenCount(), 2);

  rt.RefDir = dir.File("ref/");
  EXPECT_EQ(lookup("8471300000"), 2);
  EXPECT_EQ(CurrentRefInfo(rt).MsgText, "M1");
  EXPECT_EQ(rt.RefCache.OpenCount(), 2);  // the first table is in the cache still

  // Freed tables are read again.
  rt.RefCache.Free("");
  EXPECT_EQ(lookup("8471300000"), 2);
  EXPECT_EQ(lookup("9403100000"), 0);
  EXPECT_EQ(rt.RefCache.OpenCount(), 3);

  // A table of the document under check answers while it is under check.
  TCheckDoc doc;
  doc.Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(doc.Tables->OpenTables(false, {docTable}, ""));
  rt.CheckState.StartDocument(&doc);
  EXPECT_EQ(lookup("9403100000"), 2);
  EXPECT_EQ(CurrentRefInfo(rt).MsgText, "M4");
  rt.CheckState.StartDocument(nullptr);
  EXPECT_EQ(lookup("9403100000"), 0);
  EXPECT_EQ(lookup("8471300000"), 2);
  EXPECT_EQ(CurrentRefInfo(rt).MsgText, "M1");
}

// A code row's answers are formed once and kept with the row: they follow
// the table when an answer row changes, and the setting that has an answer
// row without an upper code take the one above it.
TEST(TariffRanges, RowAnswersFollowTheTableAndTheSettings) {
  ferian::testing::TempDir dir;
  dir.Write("ref/TARIF.DBF", TariffBytes("row 8471 | 8471 | Machines | A1 | | | | M1\n"
                                         "row - | - | Answer one | A2 | | | | R1\n"
                                         "row - | | Answer two | A3 | | | | R2\n"));
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  rt.settings.RefAskId = 0;
  // A goods declaration under check: the conditions read the goods item.
  TCheckDoc doc;
  doc.KindCode = "GTD";
  doc.Holder = std::make_unique<TGtdInfo>();
  rt.CheckState.StartDocument(&doc);
  TGtdTovar goods;
  goods.GoodsNo = 1;
  goods.TnvedCode = "8471300000";
  const auto lookup = [&] {
    TOrderPtr order;
    return IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1);
  };
  // Without the setting the second row continues the first answer: "no".
  EXPECT_EQ(lookup(), 0);
  EXPECT_EQ(CurrentRefInfo(rt).ChosenRow, 2);
  // With it the second row is an answer of its own taking "-": two answers
  // to choose among, "possibly yes" standing for the first.
  rt.GTDSetup.ExtraOsv_nds = "TARIF.DBF";
  EXPECT_EQ(lookup(), 1);
  EXPECT_EQ(CurrentRefInfo(rt).ChosenRow, 2);
  rt.GTDSetup.ExtraOsv_nds.clear();
  EXPECT_EQ(lookup(), 0);

  // An answer row written: the answers are formed anew. The second answer
  // of its own ("*"), then the only one whose condition holds: "yes".
  TDBFFile* table = CurrentTariffTable(rt);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->GoToRecord(3));
  table->SetFieldText("MaxCode", "*");
  EXPECT_EQ(lookup(), 1);
  EXPECT_EQ(CurrentRefInfo(rt).ChosenRow, 2);
  ASSERT_TRUE(table->GoToRecord(2));
  table->SetFieldText("Condition", "33_1=9403*");
  EXPECT_EQ(lookup(), 2);
  EXPECT_EQ(CurrentRefInfo(rt).ChosenRow, 3);
  EXPECT_TRUE(CurrentRefInfo(rt).AnswerChosen);
  rt.CheckState.StartDocument(nullptr);
}

}  // namespace

namespace {

// The row values and ranges read in place equal what TariffField and the
// filled-up codes give row by row: codes of digits, short, long, with
// blanks, letters or signs, headings in either case, a value reading
// "NOT_FOUND", dates good and bad (stored and as texts), conditions; in a table of code page 1251
// and in one of 866 that only its values tell, with and without extension.
TEST(TariffRanges, RowValuesAsTheFieldsReadThem) {
  const std::string rows = Utf8Text(
      u8"row 8471 | 8471 | Машины | a1 | 20200101 | 31.12.2030 | 33_1=847130* | m1 | 1\n"
      u8"row 8471300000 | 8471300000 | Ноутбуки | | 20240229 | 29.02.2024 | | | 2\n"
      u8"row 84 | 8500000000 | Две группы | P1 | | 31.12.1999 | | | 3\n"
      u8"row 84 71 | 84 72 | С пробелами | | 20230231 | 29.02.2023 | | | 4\n"
      u8"row 84A1 | 84a9 | С буквами | | 00010101 | 1.1.2020 | | | 5\n"
      u8"row -1 | 8471 | Минус | | | 20200101 | | | 6\n"
      u8"row 84713000001 | 847130000011 | Длинные | | | 32.01.2020 | | | 7\n"
      u8"row | H | Заголовок | | | 31-12-2020 | | | \n"
      u8"row | h | заголовок | | | 00.00.0000 | | | \n"
      u8"row | | | | | 31.12.99 | | | \n"
      u8"row * | 1001 | Постановление | p2 | | | | | \n"
      u8"row NOT_FOUND | NOT_FOUND | NOT_FOUND | | | NOT_FOUND | | | 8\n"
      u8"row 0 | 0 | Нули | | | | 33_1=0* | | 9\n"
      u8"row 9999999999 | 1000000000 | Наоборот | | | | | | 10\n");
  // _date1 a date field, _date2 a text.
  const std::string fields =
      "field MinCode C 12\nfield MaxCode C 12\nfield Name C 60\nfield Order C 12\n"
      "field _date1 D\nfield _date2 C 10\nfield Condition C 40\nfield MSG C 12\nfield Code C 4\n";
  for (const bool dos : {false, true}) {
    for (const bool extend : {false, true}) {
      const std::string label = std::string(dos ? "866" : "1251") + (extend ? " extended" : "");
      TRuntime rt;
      ferian::testing::TempDir dir;
      std::string bytes, error;
      ASSERT_TRUE(BuildDbfFromText((dos ? "codepage 866\n" : "") + fields + rows, bytes, error)) << error;
      TDBFFile table(rt);
      ASSERT_TRUE(table.OpenTable(dir.Write("T.DBF", bytes), false));
      TTariffRanges ranges;
      ranges.Build(table, extend);
      EXPECT_EQ(table.IsDosCodePage(), dos) << label;
      TDBFFile fresh(rt);
      ASSERT_TRUE(fresh.OpenTable(dir.File("T.DBF"), false));
      if (dos) fresh.GetFieldText("Name");  // as the build found it
      for (int row = 1; row <= fresh.RecordCount(); ++row) {
        ASSERT_TRUE(fresh.GoToRecord(row));
        const TTariffRow* r = ranges.Row(row);
        ASSERT_NE(r, nullptr);
        const std::string at = label + " row " + std::to_string(row);
        EXPECT_EQ(r->MinCode, TariffField(fresh, "MinCode", true)) << at;
        EXPECT_EQ(r->MaxCode, TariffField(fresh, "MaxCode", true)) << at;
        EXPECT_EQ(r->Heading, TariffField(fresh, "MaxCode", false) == "H") << at;
        EXPECT_EQ(r->Name, TariffField(fresh, "Name", false)) << at;
        EXPECT_EQ(r->Order, TariffField(fresh, "Order", true)) << at;
        EXPECT_EQ(r->Condition, TariffField(fresh, "Condition", true)) << at;
        EXPECT_EQ(r->Msg, TariffField(fresh, "MSG", true)) << at;
        EXPECT_EQ(r->ValidFromKey, DateRangeKey(TariffField(fresh, "_date1", false))) << at;
        EXPECT_EQ(r->ValidToKey, DateRangeKey(TariffField(fresh, "_date2", false))) << at;
        EXPECT_EQ(r->Separator, r->MaxCode.empty() && TariffField(fresh, "Code", false).empty()) << at;
        const std::string minText = FillMinCode(r->MinCode);
        const std::string maxText = FillMaxCode(r->MaxCode, extend);
        const bool codeRow = minText.size() == 10 && maxText.size() == 10;
        double minCode = -1;
        double maxCode = -1;
        EXPECT_EQ(ranges.RowRange(row, minCode, maxCode), codeRow) << at;
        if (codeRow) {
          EXPECT_EQ(minCode, TextToFloat(minText)) << at;
          EXPECT_EQ(maxCode, TextToFloat(maxText)) << at;
        }
        double readMin = -1;
        double readMax = -1;
        EXPECT_EQ(ReadRowCodeRange(fresh, row, extend, readMin, readMax), codeRow) << at;
        if (codeRow) {
          EXPECT_EQ(std::make_pair(readMin, readMax), std::make_pair(minCode, maxCode)) << at;
        }
      }
      // The rows found for a code: the code rows whose range holds it.
      std::vector<std::int32_t> found;
      ranges.FindRows(8471300000, found);
      EXPECT_EQ(found, (std::vector<std::int32_t>{6, 3, 2, 1})) << label;  // "-1" fills up to a number
      ranges.FindRows(8500999999, found);
      EXPECT_EQ(found, extend ? std::vector<std::int32_t>{3} : std::vector<std::int32_t>{}) << label;
    }
  }
}

}  // namespace
