// The services of the declaration program's database as a run without a
// connection answers them, the runtime's database when one is set, and the
// record of the price data file with its 6-byte reals.
#include <gtest/gtest.h>

#include "core/refs/refdb.h"
#include "core/startup/runtime.h"

using namespace ferian;

namespace {

TEST(DeclDatabase, DisconnectedAnswers) {
  TRuntime rt;
  IDeclDatabase& db = DeclDatabaseOf(rt);
  EXPECT_EQ(db.GetDocsField(rt, "0f8fad5b-d9cb-469f-a165-70867728950e", "ARCHDOCID"), "");
  TRoisEntry entry;
  // The entry starts out as found and named, so the checks below prove that a failed lookup clears
  // an old answer instead of leaving it in place.
  entry.Found = true;
  entry.Name = "old";
  EXPECT_FALSE(db.GetRoisByRegNumber(rt, "12345/12", entry));
  EXPECT_FALSE(entry.Found);
  EXPECT_EQ(entry.Name, "");
  TRoisMarks marks;
  marks.Entries.resize(2);
  db.LoadRoisMarks(rt, marks);
  EXPECT_TRUE(marks.Entries.empty());
  EXPECT_TRUE(marks.MarkIndex.empty());
  // These two calls return nothing, so the text they might leave in the check state is what shows
  // that they stayed silent.
  db.FindSqlCertificate(rt, "8471300000", "K-1", "01191", {"G442", "G443", "", ""});
  db.CheckVinDeclared(rt, "KEY", "G31_VIN");
  EXPECT_TRUE(rt.CheckState.ObjectText.empty());

  TMissingPriceFile prices;
  TPriceRecord record;
  // A start value other than 0 shows that the failed search itself writes the count.
  std::uint8_t count = 9;
  EXPECT_FALSE(prices.FindFirst(8471300000ULL, record, count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(prices.ReadNext(record));
}

// Overrides one answer and inherits the rest from the disconnected database; the document id is
// ignored, so only the field name decides.
class OneDocument : public TDisconnectedDeclDatabase {
 public:
  std::string GetDocsField(TRuntime&, std::string_view, std::string_view field) override {
    return field == "ARCHDOCID" ? "{7c9e6679-7425-40de-944b-e07fc1f90ae7}" : "";
  }
};

TEST(DeclDatabase, TheRuntimesDatabaseAnswersWhenSet) {
  TRuntime rt;
  rt.DeclDatabase = std::make_unique<OneDocument>();
  EXPECT_EQ(DeclDatabaseOf(rt).GetDocsField(rt, "x", "ARCHDOCID"), "{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
}

TEST(PriceFile, SixByteRealsAndTheRecord) {
  struct Case {
    unsigned char bytes[6];
    double want;
  };
  // Byte 0 is the exponent biased by 129, the top bit of byte 5 the sign, and the other bits a
  // fraction after an implied 1. For 0x82 with 0x20 last: 2^1 * (1 + 32/128) = 2.5; 0xa0 adds the
  // sign bit.
  const Case cases[] = {
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, 0},  // exponent 0: zero
      {{0x81, 0, 0, 0, 0, 0}, 1.0},
      {{0x82, 0, 0, 0, 0, 0x20}, 2.5},
      {{0x82, 0, 0, 0, 0, 0xa0}, -2.5},
      {{0x87, 0x66, 0x66, 0x66, 0xe6, 0x76}, 123.45},
      {{0x7a, 0xcd, 0xcc, 0xcc, 0xcc, 0x4c}, 0.0125},
  };
  for (const Case& c : cases) EXPECT_NEAR(Real48ToDouble(c.bytes), c.want, 1e-9) << c.want;

  std::string bytes(kPriceRecordSize, '\0');
  bytes[0] = 'E';
  // The byte has its top bit set, so a reader that sign-extended it would not get 156.
  bytes[1] = static_cast<char>(0x9c);  // 156, little-endian
  bytes[2] = 0;
  const unsigned char perUnit[6] = {0x82, 0, 0, 0, 0, 0x20};
  const unsigned char perKg[6] = {0x87, 0x66, 0x66, 0x66, 0xe6, 0x76};
  // The two reals lie unaligned and back to back, at offsets 3 and 9, right after the direction
  // byte and the two-byte country code.
  bytes.replace(3, 6, reinterpret_cast<const char*>(perUnit), 6);
  bytes.replace(9, 6, reinterpret_cast<const char*>(perKg), 6);
  TPriceRecord record;
  ASSERT_TRUE(ParsePriceRecord(bytes, record));
  EXPECT_EQ(record.Direction, 'E');
  EXPECT_EQ(record.CountryCode, 156);
  EXPECT_NEAR(record.PricePerUnit, 2.5, 1e-9);
  EXPECT_NEAR(record.PricePerKg, 123.45, 1e-9);
  EXPECT_FALSE(ParsePriceRecord(bytes.substr(0, 27), record));  // a short record is refused
}

}  // namespace
