#include "core/text/flattable.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace ferian;

namespace {

// An owner of texts with a hash it chooses, so that the tests can make
// hashes collide at will; each test runs on both sizes of place.
template <class TPlace>
struct TTexts {
  std::vector<std::string> texts;
  std::vector<std::uint64_t> hashes;
  TFlatTable<TPlace> table;

  std::uint32_t Note(const std::string& text, std::uint64_t hash, bool& added) {
    const std::uint32_t entry = table.Insert(
        hash, static_cast<std::uint32_t>(texts.size()), [&](std::uint32_t e) { return texts[e] == text; },
        added, [&](std::uint32_t e) { return hashes[e]; });
    if (added) {
      texts.push_back(text);
      hashes.push_back(hash);
    }
    return entry;
  }
  std::uint32_t Find(const std::string& text, std::uint64_t hash) const {
    return table.Find(hash, [&](std::uint32_t e) { return texts[e] == text; });
  }
};

template <class TPlace>
class FlatTableTest : public ::testing::Test {};
using TPlaces = ::testing::Types<std::uint64_t, std::uint32_t>;
TYPED_TEST_SUITE(FlatTableTest, TPlaces);

constexpr std::uint32_t kNone = TFlatTable<>::kNone;

}  // namespace

TYPED_TEST(FlatTableTest, EmptyFindsNothingAndAsksNobody) {
  const TFlatTable<TypeParam> table;
  int asked = 0;
  EXPECT_EQ(table.Find(42, [&](std::uint32_t) { return ++asked, true; }), kNone);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(table.Size(), 0u);
}

// Same hash, same low half, same place: each text found as itself, an
// absent one not, and a key noted again keeps its first entry.
TYPED_TEST(FlatTableTest, CollidingHashes) {
  struct Case {
    const char* name;
    std::uint64_t one, other;
  } cases[] = {
      {"same hash", 7, 7},
      {"same low half", 0x100000007ull, 0x200000007ull},
      {"same first place, other low half", 0x10007, 0x20007},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTexts<TypeParam> t;
    bool added = false;
    EXPECT_EQ(t.Note("A", c.one, added), 0u);
    EXPECT_TRUE(added);
    EXPECT_EQ(t.Note("B", c.other, added), 1u);
    EXPECT_TRUE(added);
    EXPECT_EQ(t.Note("C", c.one, added), 2u);
    EXPECT_TRUE(added);
    EXPECT_EQ(t.Note("B", c.other, added), 1u);
    EXPECT_FALSE(added);
    EXPECT_EQ(t.Find("A", c.one), 0u);
    EXPECT_EQ(t.Find("B", c.other), 1u);
    EXPECT_EQ(t.Find("C", c.one), 2u);
    EXPECT_EQ(t.Find("D", c.one), kNone);
    EXPECT_EQ(t.Find("D", c.other), kNone);
    EXPECT_EQ(t.table.Size(), 3u);
  }
}

// A probe that meets an entry of another hash does not ask the owner when
// the places keep the hash halves; with numbers alone every entry met is
// asked.
TYPED_TEST(FlatTableTest, OtherHashesAskedOnlyWithoutTheirHalves) {
  constexpr bool tagged = sizeof(TypeParam) == 8;
  TTexts<TypeParam> t;
  t.table.Reserve(5);
  bool added = false;
  // The hashes 3, 19, 35, ... share the first place of a table of 16.
  for (int e = 0; e < 5; ++e) t.Note("E" + std::to_string(e), 16 * e + 3, added);
  int asked = 0;
  EXPECT_EQ(t.table.Find(16 * 7 + 3, [&](std::uint32_t) { return ++asked, false; }), kNone);
  EXPECT_EQ(asked, tagged ? 0 : 5);
  asked = 0;
  EXPECT_EQ(t.table.Find(16 * 4 + 3, [&](std::uint32_t e) { return ++asked, e == 4; }), 4u);
  EXPECT_EQ(asked, tagged ? 1 : 5);
}

// Growing from the smallest table past many doublings, with many texts on
// few hashes and hashes that wrap around the end of the table: every text
// still found as itself, answers as a map gives them.
TYPED_TEST(FlatTableTest, GrowthKeepsEveryEntry) {
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "reserved" : "grown");
    TTexts<TypeParam> t;
    std::unordered_map<std::string, std::uint32_t> want;
    const auto hashOf = [](int i) -> std::uint64_t {
      // Every sixteenth text on one of eight hashes at the table's last
      // places; the rest spread.
      if (i % 16 == 0) return 0xFFFFFFFFull - static_cast<std::uint64_t>(i % 128 / 16);
      return static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    };
    if (reserved) t.table.Reserve(5000);
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 5000; ++i) {
        const std::string text = "T" + std::to_string(i);
        bool added = false;
        const std::uint32_t entry = t.Note(text, hashOf(i), added);
        EXPECT_EQ(added, round == 0) << text;
        const auto [it, fresh] = want.emplace(text, entry);
        EXPECT_EQ(it->second, entry) << text;
        EXPECT_EQ(fresh, round == 0);
      }
    EXPECT_EQ(t.table.Size(), 5000u);
    for (const auto& [text, entry] : want) EXPECT_EQ(t.Find(text, hashOf(std::stoi(text.substr(1)))), entry);
    for (int i = 5000; i < 5100; ++i) EXPECT_EQ(t.Find("T" + std::to_string(i), hashOf(i)), kNone);
  }
}

TYPED_TEST(FlatTableTest, ResetEmptiesTheTable) {
  TTexts<TypeParam> t;
  bool added = false;
  t.Note("A", 1, added);
  t.Note("B", 2, added);
  t.table.Reset(100);
  t.texts.clear();
  EXPECT_EQ(t.table.Size(), 0u);
  EXPECT_EQ(t.Find("A", 1), kNone);
  EXPECT_EQ(t.Note("B", 2, added), 0u);
  EXPECT_TRUE(added);
}
