#include "checks/transit_value/transit/firstindex.h"

#include <gtest/gtest.h>

#include <string>

#include "checks/transit_value/transit/tdunit.h"

using namespace ferian;

// Texts on one hash, texts whose hashes share the low half, and many texts
// past the reserved room: each found with its first record, a repeat not
// added, an absent text not found.
TEST(FirstRecordIndex, CollidingHashesGrowthAndAbsentTexts) {
  TFirstRecordIndex index;
  index.Reserve(2);
  bool added = false;
  const std::uint32_t a = index.Note("A", 5, 1, added);
  EXPECT_TRUE(added);
  const std::uint32_t b = index.Note("B", 5, 2, added);
  EXPECT_TRUE(added);
  const std::uint32_t c = index.Note("C", 0x700000005ull, 3, added);
  EXPECT_TRUE(added);
  EXPECT_EQ(index.Note("B", 5, 9, added), b);
  EXPECT_FALSE(added);
  // The same text under another hash is another text to the index.
  EXPECT_EQ(index.Find("A", 0x700000005ull), TFirstRecordIndex::kNone);
  EXPECT_EQ(index.Find("C", 0x700000005ull), c);
  EXPECT_EQ(index.Find("D", 5), TFirstRecordIndex::kNone);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = "N" + std::to_string(i);
    index.Note(text, i % 3 == 0 ? 5 : TFirstRecordIndex::Hash(text), 10 + i, added);
    ASSERT_TRUE(added) << text;
  }
  EXPECT_EQ(index.Size(), 3003u);
  EXPECT_EQ(index.FirstRecord(index.Find("A", 5)), 1);
  EXPECT_EQ(index.FirstRecord(index.Find("B", 5)), 2);
  EXPECT_EQ(index.Text(a), "A");
  for (int i = 0; i < 3000; ++i) {
    const std::string text = "N" + std::to_string(i);
    const std::uint64_t hash = i % 3 == 0 ? 5 : TFirstRecordIndex::Hash(text);
    const std::uint32_t entry = index.Find(text, hash);
    ASSERT_NE(entry, TFirstRecordIndex::kNone) << text;
    EXPECT_EQ(index.Text(entry), text);
    EXPECT_EQ(index.FirstRecord(entry), 10 + i);
    EXPECT_EQ(index.HashOf(entry), hash);
  }
  EXPECT_EQ(index.Find("N3000", TFirstRecordIndex::Hash("N3000")), TFirstRecordIndex::kNone);
}

// A transport box's repeated value: the first sight is new, every later one
// a repeat, across the index's growth.
TEST(FirstRecordIndex, RepeatedTransportValues) {
  TFirstRecordIndex seen;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 500; ++i)
      EXPECT_EQ(IsRepeatedTransportValue(seen, "A" + std::to_string(i), round * 500 + i + 1), round == 1)
          << i;
  EXPECT_EQ(seen.Size(), 500u);
}
