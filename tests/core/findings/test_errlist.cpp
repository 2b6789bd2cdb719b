#include "core/findings/errlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "core/findings/checkdoc.h"
#include "core/text/text.h"
#include "tests/support/exchange_sort_oracle.h"

using namespace ferian;

namespace {

TDocError& Add(TErrorsList& list, std::string_view file, std::string_view path, int rec, int code,
               int level, std::string_view label = "", int goods = 0, TOrderPtr order = nullptr) {
  return list.AddDocError(file, path, goods, label, rec, code, "m", static_cast<std::uint8_t>(level), "", "",
                          "", std::move(order), "");
}

// Records a finding as the error recording does: merge first, then append.
bool Record(TErrorsList& list, std::string_view file, std::string_view path, int rec, int code, int level) {
  if (list.DedupError(file, path, rec, static_cast<std::uint8_t>(level))) return false;
  Add(list, file, path, rec, code, level);
  return true;
}

std::vector<int> Levels(const TErrorsList& list) {
  std::vector<int> out;
  for (const auto& e : list.DocErrors()) out.push_back(e->Level);
  return out;
}

}  // namespace

TEST(ErrorList, LowestLevelWinsAtOnePlace) {
  struct Case {
    std::vector<int> levels;
    std::vector<int> kept;
  };
  const Case cases[] = {
      {{3, 2, 1}, {1}}, {{2, 1}, {1}}, {{1, 2}, {1}}, {{2, 2}, {2}}, {{5, 1}, {1}}, {{1, 5}, {1}},
  };
  for (const Case& c : cases) {
    TErrorsList list;
    for (int level : c.levels) Record(list, "DBR.DBF", "G33", 1, 10, level);
    EXPECT_EQ(Levels(list), c.kept);
    EXPECT_EQ(list.DocErrorCount(), static_cast<int>(c.kept.size()));
  }
}

TEST(ErrorList, PlacesDifferByFileFieldAndRecord) {
  TErrorsList list;
  EXPECT_TRUE(Record(list, "DBR.DBF", "G33", 1, 10, 2));
  EXPECT_TRUE(Record(list, "DBR.DBF", "G33", 2, 10, 2));
  EXPECT_TRUE(Record(list, "DBR.DBF", "G34", 1, 10, 2));
  EXPECT_TRUE(Record(list, "SBR.DBF", "G33", 1, 10, 2));
  EXPECT_FALSE(Record(list, "dbr.dbf", "g33", 1, 11, 3));  // compared upper-cased
  EXPECT_EQ(list.DocErrorCount(), 4);
}

TEST(ErrorList, ReservedCodeEntryIsNeverRemoved) {
  TErrorsList list;
  Add(list, "DBR.DBF", "G33", 1, kFreeTextCode, 2);
  EXPECT_TRUE(Record(list, "DBR.DBF", "G33", 1, 10, 1));
  ASSERT_EQ(list.DocErrorCount(), 2);
  EXPECT_EQ(list.DocError(0).Code, kFreeTextCode);
  EXPECT_EQ(list.DocError(1).Code, 10);
}

TEST(ErrorList, FindWithRecordZeroAndDelete) {
  TErrorsList list;
  Add(list, "DBR.DBF", "G33", 1, 10, 1, "", 0, std::make_unique<TOrder>(TOrder{"A", "", "T"}));
  Add(list, "DBR.DBF", "G33", 2, 10, 1, "", 0, std::make_unique<TOrder>(TOrder{"B", "", "T"}));
  Add(list, "DBR.DBF", "G33", 3, 11, 1);
  EXPECT_TRUE(list.FindDocError("dbr.dbf", "g33", 0, 10, false));
  EXPECT_TRUE(list.FindDocError("DBR.DBF", "G33", 2, 10, false));
  EXPECT_FALSE(list.FindDocError("DBR.DBF", "G33", 3, 10, false));
  EXPECT_EQ(list.DocErrorCount(), 3);
  EXPECT_TRUE(list.FindDocError("DBR.DBF", "G33", 0, 10, true));  // frees both links (ASan)
  ASSERT_EQ(list.DocErrorCount(), 1);
  EXPECT_EQ(list.DocError(0).Code, 11);
  EXPECT_FALSE(list.FindDocError("DBR.DBF", "G33", 0, 10, false));
  // The index still serves merging after removals.
  EXPECT_FALSE(Record(list, "DBR.DBF", "G33", 3, 12, 2));
  EXPECT_TRUE(Record(list, "DBR.DBF", "G33", 1, 12, 2));
}

// Many places and records: the index grows past its first tables and still
// finds every earlier finding, before and after removals and a compaction.
TEST(ErrorList, ManyPlacesAndRecordsAfterGrowthAndRemovals) {
  TErrorsList list;
  for (int place = 0; place < 12; ++place)
    for (int rec = 1; rec <= 150; ++rec) EXPECT_TRUE(Record(list, "T.DBF", "F" + std::to_string(place), rec, 7, 3));
  EXPECT_EQ(list.DocErrorCount(), 12 * 150);
  // A more severe finding replaces each one of place F3; a milder one is dropped everywhere.
  for (int rec = 1; rec <= 150; ++rec) {
    EXPECT_TRUE(Record(list, "t.dbf", "f3", rec, 8, 1));
    EXPECT_FALSE(Record(list, "T.DBF", "F5", rec, 9, 4));
  }
  EXPECT_EQ(list.DocErrorCount(), 12 * 150);
  EXPECT_TRUE(list.FindDocError("T.DBF", "F7", 0, 7, true));
  EXPECT_EQ(list.DocErrorCount(), 11 * 150);
  ASSERT_EQ(list.DocErrors().size(), 11u * 150);  // compacts and builds the index anew
  EXPECT_FALSE(list.FindDocError("T.DBF", "F3", 0, 7, false));
  EXPECT_TRUE(list.FindDocError("T.DBF", "F3", 150, 8, false));
  EXPECT_TRUE(Record(list, "T.DBF", "F7", 1, 7, 3));
  EXPECT_FALSE(Record(list, "T.DBF", "F11", 150, 7, 3));
  EXPECT_TRUE(Record(list, "T.DBF", "F12", 1, 7, 3));
  // The place of the first finding is the first entry still.
  EXPECT_EQ(list.DocError(0).FieldPath, "F0");
  EXPECT_EQ(list.DocError(0).RecordNo, 1);
}

TEST(ErrorList, ClearAndRecordAgain) {
  TErrorsList list;
  Record(list, "A", "B", 1, 1, 1);
  list.ClearDocErrors();
  EXPECT_EQ(list.DocErrorCount(), 0);
  EXPECT_TRUE(Record(list, "A", "B", 1, 1, 2));
}

// The place merging found is handed to the recording; where it does not
// hold for the entry (the list cleared since, the entry's place another or
// spelled in lower case) the recording looks the place up itself, and later
// merging and searches find the entry at its own place.
TEST(ErrorList, PlaceFoundByMergingServesTheRecordingOnlyWhereItHolds) {
  struct Case {
    const char* file;
    const char* path;
    bool clearBetween;
    bool removedByMerging;  // merging compares the place as stored
  };
  const Case cases[] = {
      {"DBR.DBF", "G33", false, true},   // the place as found
      {"DBR.DBF", "G34", false, true},   // another place
      {"dbr.dbf", "g33", false, false},  // the same place in lower case
      {"DBR.DBF", "G33", true, true},    // found before the list was cleared
  };
  int i = 0;
  for (const Case& c : cases) {
    TErrorsList list;
    Add(list, "DBR.DBF", "G33", 1, 10, 2);
    Add(list, "DBR.DBF", "G35", 1, 10, 2);
    TErrorsList::TPlaceAt at;
    ASSERT_FALSE(list.DedupError("DBR.DBF", "G33", 2, 2, &at)) << i;
    ASSERT_NE(at.Place, UINT32_MAX) << i;
    if (c.clearBetween) {
      list.ClearDocErrors();
      Add(list, "DBR.DBF", "G35", 1, 10, 2);
    }
    auto entry = std::make_unique<TDocError>();
    entry->FileName = c.file;
    entry->FieldPath = c.path;
    entry->RecordNo = 2;
    entry->Code = 11;
    entry->Level = 2;
    list.AddDocError(std::move(entry), at);
    EXPECT_TRUE(list.FindDocError(c.file, c.path, 2, 11, false)) << i;
    EXPECT_FALSE(list.FindDocError("DBR.DBF", "G35", 0, 11, false)) << i;
    // A more severe finding at the entry's place removes it, none elsewhere.
    EXPECT_FALSE(list.DedupError(c.file, c.path, 2, 1)) << i;
    EXPECT_EQ(list.FindDocError(c.file, c.path, 2, 11, false), !c.removedByMerging) << i;
    EXPECT_EQ(list.DocErrorCount(), (c.clearBetween ? 1 : 2) + (c.removedByMerging ? 0 : 1)) << i;
    ++i;
  }
}

// A place new to the list: the recording takes the key merging formed when
// the entry spells it (its texts upper-cased, or its field path cleared as
// for a box that is no field of its table), else forms its own, for a field
// path holding any byte; later merging and searches find the entry.
TEST(ErrorList, PlaceNewToTheListIsKeyedAsMergingKeyedIt) {
  enum class Entry { AsStored, LowerCase, PathCleared, LowerCasePathCleared };
  for (int byte = 1; byte < 256; ++byte) {
    const std::string path = std::string("g") + static_cast<char>(byte);
    for (const Entry kind : {Entry::AsStored, Entry::LowerCase, Entry::PathCleared, Entry::LowerCasePathCleared}) {
      const bool lower = kind == Entry::LowerCase || kind == Entry::LowerCasePathCleared;
      const bool cleared = kind == Entry::PathCleared || kind == Entry::LowerCasePathCleared;
      TErrorsList list;
      TErrorsList::TPlaceAt at;
      ASSERT_FALSE(list.DedupError("dbr.dbf", path, 1, 2, &at)) << byte;
      EXPECT_EQ(at.Place, UINT32_MAX) << byte;
      auto entry = std::make_unique<TDocError>();
      entry->FileName = lower ? "dbr.dbf" : "DBR.DBF";
      entry->FieldPath = cleared ? std::string() : lower ? path : AnsiUpperCase(path);
      entry->RecordNo = 1;
      entry->Code = 11;
      entry->Level = 2;
      list.AddDocError(std::move(entry), at);
      const std::string stored = cleared ? std::string() : AnsiUpperCase(path);
      EXPECT_TRUE(list.FindDocError("DBR.DBF", stored, 1, 11, false)) << byte;
      EXPECT_TRUE(list.FindDocError("dbr.dbf", cleared ? std::string() : path, 1, 11, false)) << byte;
      EXPECT_EQ(list.FindDocError("DBR.DBF", AnsiUpperCase(path), 1, 11, false), !cleared) << byte;
      // As severe again at the same place: dropped (merging compares the
      // place as stored, so a lower-case entry is not met).
      EXPECT_EQ(list.DedupError("dbr.dbf", stored, 1, 2), !lower) << byte;
      EXPECT_FALSE(list.DedupError("DBR.DBF", "G", 1, 2)) << byte;
    }
  }
}

TEST(ErrorList, OwnersKindGoesIntoEntries) {
  TCheckDoc doc;
  doc.KindCode = "GTD";
  doc.Errors.AddHdrError("dbr.dbf", "G33", "x");
  doc.Errors.AddXmlError("y");
  Add(doc.Errors, "DBR.DBF", "G33", 1, 10, 1);
  EXPECT_EQ(doc.Errors.HdrErrors[0].DocKind, "GTD");
  EXPECT_EQ(doc.Errors.XmlErrors[0].DocKind, "GTD");
  EXPECT_EQ(doc.Errors.DocError(0).DocKind, "GTD");
  EXPECT_EQ(doc.Errors.DocError(0).Reserved, 0);
}

namespace {

std::vector<std::string> SortedLabels(std::vector<std::pair<std::string, int>> items, TSortOptions options,
                                      std::vector<int> levels = {}) {
  TErrorsList list;
  for (std::size_t i = 0; i < items.size(); ++i)
    Add(list, "F", std::to_string(i), 1, 1, levels.empty() ? 1 : levels[i], items[i].first, items[i].second);
  std::vector<const TDocError*> target;
  list.CopySortedDocErrors(target, options);
  std::vector<std::string> out;
  for (const TDocError* e : target)
    out.push_back(e->BoxLabel + "/" + std::to_string(e->GoodsNo) + "/" + std::to_string(e->Level));
  return out;
}

}  // namespace

TEST(SortErrors, LabelsAsNumbersThenTexts) {
  EXPECT_EQ(SortedLabels({{"44a", 1}, {"33", 1}, {"8", 1}}, {}),
            (std::vector<std::string>{"8/1/1", "33/1/1", "44a/1/1"}));
  EXPECT_EQ(SortedLabels({{"b", 1}, {"12", 1}, {"a", 1}, {"2", 1}}, {}),
            (std::vector<std::string>{"2/1/1", "12/1/1", "a/1/1", "b/1/1"}));
}

TEST(SortErrors, CopySortsTheWholeTarget) {
  TErrorsList first;
  TErrorsList second;
  Add(first, "F", "1", 1, 1, 1, "44a");
  Add(first, "F", "2", 1, 1, 1, "8");
  Add(second, "F", "1", 1, 1, 1, "33");
  std::vector<const TDocError*> target;
  first.CopySortedDocErrors(target, {});
  second.CopySortedDocErrors(target, {});
  std::vector<std::string> labels;
  for (const TDocError* e : target) labels.push_back(e->BoxLabel);
  EXPECT_EQ(labels, (std::vector<std::string>{"8", "33", "44a"}));
}

TEST(SortErrors, GoodsZeroCountsAsOne) {
  // Goods 0 and 1 are equal, so the label decides between them.
  EXPECT_EQ(SortedLabels({{"33", 1}, {"8", 0}, {"2", 2}}, {}),
            (std::vector<std::string>{"8/0/1", "33/1/1", "2/2/1"}));
}

TEST(SortErrors, ByLevelFirstRegardlessOfGoodsAndBoxes) {
  EXPECT_EQ(SortedLabels({{"1", 1}, {"50", 9}, {"7", 3}}, {true, 0}, {2, 1, 1}),
            (std::vector<std::string>{"7/3/1", "50/9/1", "1/1/2"}));
  // Without it the level decides last.
  EXPECT_EQ(SortedLabels({{"7", 1}, {"7", 1}, {"1", 2}}, {false, 0}, {3, 1, 1}),
            (std::vector<std::string>{"7/1/1", "7/1/3", "1/2/1"}));
}

TEST(SortErrors, SortIdOnePutsLabelFirst) {
  EXPECT_EQ(SortedLabels({{"33", 1}, {"8", 2}, {"8", 1}}, {true, 1}),
            (std::vector<std::string>{"8/1/1", "8/2/1", "33/1/1"}));
  // Another value reads as 0.
  EXPECT_EQ(SortedLabels({{"33", 1}, {"8", 2}}, {true, 7}), (std::vector<std::string>{"33/1/1", "8/2/1"}));
}

TEST(SortErrors, EqualEntriesFollowTheExchangeProcedure) {
  // Brute exchange procedure on the same data gives the same order.
  std::vector<std::pair<std::string, int>> items;
  for (int i = 0; i < 40; ++i) items.push_back({std::to_string((i * 7) % 5), (i * 3) % 4});
  TErrorsList list;
  for (std::size_t i = 0; i < items.size(); ++i) Add(list, "F", std::to_string(i), 1, 1, 1, items[i].first, items[i].second);
  std::vector<const TDocError*> fast;
  list.CopySortedDocErrors(fast, {});
  std::vector<const TDocError*> slow;
  for (const auto& e : list.DocErrors()) slow.push_back(e.get());
  auto before = [](const TDocError* r, const TDocError* q) {
    const int gr = r->GoodsNo == 0 ? 1 : r->GoodsNo, gq = q->GoodsNo == 0 ? 1 : q->GoodsNo;
    if (gr != gq) return gr < gq;
    const long long nr = BoxLabelNumber(r->BoxLabel), nq = BoxLabelNumber(q->BoxLabel);
    if (nr && nq) return nr < nq;
    if ((nr != 0) != (nq != 0)) return nr != 0;
    return r->BoxLabel < q->BoxLabel;
  };
  for (std::size_t i = 0; i + 1 < slow.size(); ++i)
    for (std::size_t j = i + 1; j < slow.size(); ++j)
      if (before(slow[j], slow[i])) std::swap(slow[i], slow[j]);
  EXPECT_EQ(fast, slow);
}

// The same exchange procedure written straight from the rules, for every
// combination of the two options, over labels, goods and levels that tie often.
TEST(SortErrors, EveryOptionCombinationMatchesThePlainExchangeProcedure) {
  const char* const labels[] = {"8", "33", "44a", "a", "", "08", "b", "33"};
  TErrorsList list;
  for (int i = 0; i < 60; ++i)
    Add(list, "F", std::to_string(i), 1, 1, 1 + (i * 5) % 3, labels[(i * 7) % 8], (i * 3) % 4);
  for (bool byLevel : {true, false}) {
    for (int sortId : {0, 1, 2}) {
      const TSortOptions options{byLevel, sortId};
      auto labelCmp = [](const TDocError* r, const TDocError* q) {
        const long long nr = BoxLabelNumber(r->BoxLabel), nq = BoxLabelNumber(q->BoxLabel);
        if (nr && nq) return nr < nq ? -1 : (nr > nq ? 1 : 0);
        if ((nr != 0) != (nq != 0)) return nr != 0 ? -1 : 1;
        return r->BoxLabel < q->BoxLabel ? -1 : (r->BoxLabel > q->BoxLabel ? 1 : 0);
      };
      auto goodsCmp = [](const TDocError* r, const TDocError* q) {
        const int gr = r->GoodsNo == 0 ? 1 : r->GoodsNo, gq = q->GoodsNo == 0 ? 1 : q->GoodsNo;
        return gr < gq ? -1 : (gr > gq ? 1 : 0);
      };
      auto before = [&](const TDocError* r, const TDocError* q) {
        if (byLevel && r->Level != q->Level) return r->Level < q->Level;
        int c = sortId == 1 ? labelCmp(r, q) : goodsCmp(r, q);
        if (c == 0) c = sortId == 1 ? goodsCmp(r, q) : labelCmp(r, q);
        if (c != 0) return c < 0;
        return !byLevel && r->Level < q->Level;
      };
      std::vector<const TDocError*> slow;
      for (const auto& e : list.DocErrors()) slow.push_back(e.get());
      for (std::size_t i = 0; i + 1 < slow.size(); ++i)
        for (std::size_t j = i + 1; j < slow.size(); ++j)
          if (before(slow[j], slow[i])) std::swap(slow[i], slow[j]);
      std::vector<const TDocError*> fast;
      list.CopySortedDocErrors(fast, options);
      EXPECT_EQ(fast, slow) << byLevel << " " << sortId;
    }
  }
}

// A protocol's worth of findings recorded goods item by goods item, each
// item's boxes out of order and the levels mixed, against the plain exchange
// procedure (goods first, levels first).
TEST(SortErrors, LargeProtocolMatchesThePlainExchangeProcedure) {
  const char* const labels[] = {"44", "33", "31", "8", "47", "", "45", "33"};
  TErrorsList list;
  int n = 0;
  for (int goods = 400; goods >= 1; goods -= (goods % 3 == 0 ? 2 : 1))
    for (int k = 0; k < 8; ++k, ++n)
      Add(list, "F", std::to_string(n), 1, 1, 1 + (n * 7) % 3, labels[(n * 5 + goods) % 8], goods % 7 == 0 ? 0 : goods);
  std::vector<const TDocError*> slow;
  for (const auto& e : list.DocErrors()) slow.push_back(e.get());
  auto key = [](const TDocError* e) {
    const long long number = BoxLabelNumber(e->BoxLabel);
    return std::make_tuple(static_cast<int>(e->Level), e->GoodsNo == 0 ? 1 : e->GoodsNo, number == 0, number,
                           e->BoxLabel);
  };
  for (std::size_t i = 0; i + 1 < slow.size(); ++i)
    for (std::size_t j = i + 1; j < slow.size(); ++j)
      if (key(slow[j]) < key(slow[i])) std::swap(slow[i], slow[j]);
  std::vector<const TDocError*> fast;
  list.CopySortedDocErrors(fast, {});
  ASSERT_EQ(fast.size(), slow.size());
  EXPECT_EQ(fast, slow);
}

// The order against the exchange procedure as first written (the reference
// kept with the tests), on lists of every small size and large ones, drawn
// from few keys so that most entries tie, and on lists recorded in and
// against the order, for every combination of the options.
TEST(SortErrors, SameOrderAsTheFirstExchangeProcedureOnDrawnLists) {
  struct Shape {
    const char* name;
    int labels, goods, levels;  // how many different values each takes
    int order;                  // 0 drawn, 1 sorted, 2 sorted backwards
  };
  const Shape shapes[] = {{"one key", 1, 1, 1, 0},       {"few keys", 3, 2, 2, 0}, {"some keys", 12, 6, 3, 0},
                          {"many keys", 60, 40, 3, 0},   {"sorted", 5, 4, 3, 1},   {"backwards", 5, 4, 3, 2},
                          {"backwards few", 2, 2, 1, 2}};
  const char* const labels[] = {"8", "33", "44a", "a", "", "08", "b", "1", "35", "G44", "-2", "7"};
  std::mt19937 random(20260120);
  std::vector<int> sizes;
  for (int n = 0; n <= 12; ++n) sizes.push_back(n);
  for (int n : {31, 64, 200, 1000, 2500}) sizes.push_back(n);
  for (const Shape& shape : shapes) {
    for (int n : sizes) {
      TErrorsList list;
      struct Drawn {
        int label, goods, level;
      };
      std::vector<Drawn> drawn;
      for (int i = 0; i < n; ++i)
        drawn.push_back({static_cast<int>(random() % static_cast<unsigned>(shape.labels)),
                         static_cast<int>(random() % static_cast<unsigned>(shape.goods)),
                         1 + static_cast<int>(random() % static_cast<unsigned>(shape.levels))});
      const auto key = [](const Drawn& d) { return std::make_tuple(d.goods, d.label, d.level); };
      if (shape.order == 1)
        std::stable_sort(drawn.begin(), drawn.end(), [&](const Drawn& a, const Drawn& b) { return key(a) < key(b); });
      if (shape.order == 2)
        std::stable_sort(drawn.begin(), drawn.end(), [&](const Drawn& a, const Drawn& b) { return key(b) < key(a); });
      for (int i = 0; i < n; ++i) {
        const Drawn& d = drawn[static_cast<std::size_t>(i)];
        // Label numbers past 12 make the many-keys shape: numbered labels.
        const std::string label = d.label < 12 ? labels[d.label] : std::to_string(d.label);
        Add(list, "F", std::to_string(i), 1, 1, d.level, label, d.goods);
      }
      for (bool byLevel : {true, false}) {
        for (int sortId : {0, 1, 5}) {
          const TSortOptions options{byLevel, sortId};
          std::vector<const TDocError*> expected;
          for (const auto& e : list.DocErrors()) expected.push_back(e.get());
          ferian::testing::ExchangeSortOracle(expected, options);
          std::vector<const TDocError*> sorted;
          list.CopySortedDocErrors(sorted, options);
          ASSERT_EQ(sorted, expected) << shape.name << ", " << n << " findings, " << byLevel << " " << sortId;
        }
      }
    }
  }
}

TEST(TreeCounts, MainAndLinkedDocumentsAddUp) {
  TCheckDoc main;
  Add(main.Errors, "A", "1", 1, 1, 1);
  main.Errors.AddHdrError("a", "", "x");
  for (int i = 0; i < 2; ++i) {
    auto linked = std::make_unique<TCheckDoc>();
    linked->Parent = &main;
    Add(linked->Errors, "A", "1", 1, 1, 1);
    Add(linked->Errors, "A", "2", 1, 1, 1);
    linked->Errors.AddXmlError("y");
    linked->Errors.AddHdrError("b", "", "z");
    main.Linked.push_back(std::move(linked));
  }
  EXPECT_EQ(CountDocErrors(main), 5);
  EXPECT_EQ(CountStructErrors(main), 3);
  EXPECT_EQ(CountXmlErrors(main), 2);
  std::vector<const THdrError*> hdr;
  CollectStructErrors(main, hdr);
  ASSERT_EQ(hdr.size(), 3u);
  EXPECT_EQ(hdr[0]->FileName, "a");
  EXPECT_EQ(hdr[2]->FileName, "b");
}
