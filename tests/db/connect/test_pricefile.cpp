// The price file pair in each index form: exact codes, a code below the
// first and beyond the last (then a successful search still works), 19-digit
// codes of the wide form, missing and truncated files, 6-byte reals.
#include "db/connect/pricefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace ferian::db {
namespace {

// Writes small index and data file pairs, opens them with the price reader and checks both the
// returned flag and the record, count and state left behind. One list of entries serves for
// writing and for choosing the codes to look up. The parameterized test runs one sequence of
// searches on a single reader in each index form, so every later search also shows that the
// earlier ones left it usable. The other tests work on stored bytes, on absent or damaged files
// and on the number conversion alone.
TPriceRecord Rec(char direction, std::uint16_t country, double unit, double kg) {
  return TPriceRecord{direction, country, unit, kg};
}

// Codes ascend, and the second entry has two records so that ReadNext has something to read. The
// narrow codes end in 0 because that digit is not stored: 8703231900 exceeds 32 bits, 870323190
// fits. The prices are exact in binary, which allows comparing them with EXPECT_EQ.
std::vector<TPriceEntry> Entries(bool wide) {
  if (wide) {
    return {{1000000000000000000LL, {Rec('1', 156, 1.5, 2.25)}},
            {8703231900000000001LL, {Rec('E', 840, 10, 20), Rec('2', 276, 11, 21)}}};
  }
  return {{840110, {Rec('1', 156, 1.5, 2.25)}},
          {8703231900, {Rec('E', 840, 10, 20), Rec('2', 276, 11, 21)}},
          {9999999990, {Rec('1', 643, 0.125, 1000.5)}}};
}

class PriceFiles : public ::testing::TestWithParam<TPriceIndexForm> {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running on files that were not written.
    ASSERT_TRUE(WritePriceFiles(dir_.File("Price.Ind"), dir_.File("Price.Dat"), GetParam(),
                                Entries(GetParam() == TPriceIndexForm::Wide)));
  }
  testing::TempDir dir_;
};

TEST_P(PriceFiles, FindsCodesAndReadsTheirRecords) {
  TMyPrice price(nullptr, dir_.File("Price.Ind"), dir_.File("Price.Dat"));
  ASSERT_EQ(price.State, 0);
  EXPECT_EQ(price.IndexDate.size(), 8u);
  const bool wide = GetParam() == TPriceIndexForm::Wide;
  EXPECT_EQ(price.WideCodes, wide);
  // A narrow index record holds its code in bytes 5 to 8, nine bytes in all; the wide one is four
  // bytes longer, the difference between a 32-bit and a 64-bit code.
  EXPECT_EQ(price.RecordSize, wide ? 13 : 9);
  const auto entries = Entries(wide);
  const std::uint64_t second = static_cast<std::uint64_t>(entries[1].code);

  TPriceRecord record;
  std::uint8_t count = 0;
  ASSERT_TRUE(price.FindFirst(second, record, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(record.Direction, 'E');
  EXPECT_EQ(record.CountryCode, 840);
  EXPECT_EQ(record.PricePerUnit, 10);
  EXPECT_EQ(record.PricePerKg, 20);
  // ReadNext continues from where FindFirst stopped, so no other search may come between the two
  // calls.
  ASSERT_TRUE(price.ReadNext(record));
  EXPECT_EQ(record.Direction, '2');
  EXPECT_EQ(record.CountryCode, 276);

  // Below the first code: the first record is read, the result is false.
  EXPECT_FALSE(price.FindFirst(10, record, count));
  EXPECT_EQ(record.CountryCode, 156);
  EXPECT_EQ(price.State, 0);
  // Beyond the last: false without reading past the index; the files stay usable.
  EXPECT_FALSE(price.FindFirst(static_cast<std::uint64_t>(INT64_MAX), record, count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(price.State, 0);
  ASSERT_TRUE(price.FindFirst(static_cast<std::uint64_t>(entries[0].code), record, count));
  EXPECT_EQ(record.PricePerKg, 2.25);
  // Between two codes: the next code's record, false.
  EXPECT_FALSE(price.FindFirst(static_cast<std::uint64_t>(entries[0].code) + 10, record, count));
  EXPECT_EQ(record.CountryCode, 840);
  EXPECT_EQ(price.State, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, PriceFiles,
                         ::testing::Values(TPriceIndexForm::Plain, TPriceIndexForm::Scrambled, TPriceIndexForm::Wide),
                         [](const auto& p) {
                           // These names become part of the test names, which GoogleTest limits to
                           // letters, digits and underscores.
                           return p.param == TPriceIndexForm::Plain       ? "Plain"
                                  : p.param == TPriceIndexForm::Scrambled ? "Scrambled"
                                                                             : "Wide";
                         });

TEST(PriceFile, ScrambledCodesAreNotPlain) {
  testing::TempDir dir;
  ASSERT_TRUE(WritePriceFiles(dir.File("s.ind"), dir.File("s.dat"), TPriceIndexForm::Scrambled, Entries(false)));
  std::ifstream in(dir.File("s.ind"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Puts the first record's code together from its lowest byte up. The casts to unsigned char
  // prevent sign extension, and the top byte is widened before the shift so that bit 31 does not
  // land in a signed int.
  const std::uint32_t stored = static_cast<unsigned char>(bytes[5]) | static_cast<unsigned char>(bytes[6]) << 8 |
                               static_cast<unsigned char>(bytes[7]) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[8])) << 24;
  EXPECT_NE(stored, 84011u);
  EXPECT_EQ(UnscramblePriceCode(stored), 84011u);
  // The round trip includes both ends of the 32-bit range, where a lost carry or sign would show.
  for (std::uint32_t v : {0u, 1u, 870323190u, 0xFFFFFFFFu}) EXPECT_EQ(UnscramblePriceCode(ScramblePriceCode(v)), v);
}

TEST(PriceFile, MissingAndDamagedFiles) {
  testing::TempDir dir;
  TPriceRecord record;
  // Starts at 9 so that the 0 expected below proves FindFirst sets it even when the files did not
  // open.
  std::uint8_t count = 9;
  TMyPrice missing(nullptr, dir.File("none.ind"), dir.File("none.dat"));
  EXPECT_EQ(missing.State, 1);
  EXPECT_FALSE(missing.FindFirst(840110, record, count));
  EXPECT_EQ(count, 0);

  ASSERT_TRUE(WritePriceFiles(dir.File("p.ind"), dir.File("p.dat"), TPriceIndexForm::Plain, Entries(false)));
  TMyPrice noData(nullptr, dir.File("p.ind"), dir.File("none.dat"));
  EXPECT_EQ(noData.State, 1);

  // A data file cut short: the read fails and the files are given up.
  dir.Write("short.dat", std::string(10, '\0'));
  TMyPrice cut(nullptr, dir.File("p.ind"), dir.File("short.dat"));
  // Opening succeeds on the short file; the damage shows only when a record is read. State then
  // goes from 0 to 2, and the next search fails too.
  ASSERT_EQ(cut.State, 0);
  EXPECT_FALSE(cut.FindFirst(840110, record, count));
  EXPECT_EQ(cut.State, 2);
  EXPECT_FALSE(cut.FindFirst(840110, record, count));

  // An index of the trailer only finds nothing.
  dir.Write("empty.ind", std::string(9, '\0'));
  TMyPrice empty(nullptr, dir.File("empty.ind"), dir.File("p.dat"));
  EXPECT_FALSE(empty.FindFirst(840110, record, count));
  // Finding nothing is not an error, so State stays 0, unlike after a failed read.
  EXPECT_EQ(empty.State, 0);
}

TEST(PriceFile, SixByteReals) {
  for (double v : {0.0, 1.0, -1.0, 0.125, 2.25, 1000.5, 123456.789, -0.001}) {
    unsigned char bytes[6];
    DoubleToReal48(v, bytes);
    // The tolerance scales with the value, about 1e-8 for 1000.5, because the 40 significant bits
    // of a six-byte real give a relative precision. For 0.0 it is zero, so that value must come
    // back exactly.
    EXPECT_NEAR(Real48ToDouble(bytes), v, std::fabs(v) * 1e-11) << v;
  }
}

}  // namespace
}  // namespace ferian::db
