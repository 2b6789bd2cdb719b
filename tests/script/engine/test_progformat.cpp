// The compiled program's bytes: every tag round-trips, long strings take the
// 32-bit length, empty sections, and damaged bytes are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/engine/progformat.h"

namespace ferian::script {
namespace {

TEST(ProgramFormat, EveryTagRoundTrips) {
  // 300 characters do not fit a one-byte length, which ends at 255, so this string needs the tag
  // with the 32-bit length.
  const std::string longText(300, 'x');
  const std::vector<Variant> constants = {
      Variant::Int(-5), Variant::Small(7), Variant::Byte(0), Variant::Double(2.5), Variant::Single(0.5f),
      Variant::Bool(true), Variant::Bool(false), Variant::Str(""), Variant::Str(std::string(255, 'a')),
      Variant::Str(longText), Variant::Str("\xC0\xC1\x00z"),
  };
  const std::vector<std::int32_t> labels = {1, 0, 2};
  const std::vector<TProgItem> code = {{19, 0, 0}, {48, 1, 2}, {26, 0, 0}};
  const std::string bytes = WriteProgram(constants, labels, code);
  const TProgramImage image = ReadProgram(bytes);
  ASSERT_EQ(image.Constants.size(), constants.size());
  // The format keeps fewer types than Variant has: Small and Byte come back as varInteger and
  // Single as varDouble. Code that reads a program back must not expect the narrower types.
  const std::uint16_t types[] = {varInteger, varInteger, varInteger, varDouble, varDouble, varBoolean,
                                 varBoolean, varString,  varString,  varString, varString};
  for (std::size_t i = 0; i < constants.size(); ++i) {
    EXPECT_EQ(image.Constants[i].Type(), types[i]) << i;
    // Comparing as text lets a widened value match its source; 0.5 is exact in binary, so Single
    // to Double changes nothing.
    EXPECT_EQ(image.Constants[i].AsString(), constants[i].AsString()) << i;
  }
  EXPECT_EQ(image.Labels, labels);
  ASSERT_EQ(image.Instructions.size(), 3u);
  EXPECT_EQ(image.Instructions[1].Opcode, 48);
  EXPECT_EQ(image.Instructions[1].A, 1);
  EXPECT_EQ(image.Instructions[1].B, 2);
  // Written again, the bytes are the same.
  EXPECT_EQ(WriteProgram(image), bytes);
}

TEST(ProgramFormat, ExactBytes) {
  // One Boolean, one 255-character string, one long string; one label; one instruction.
  const std::string bytes =
      WriteProgram({Variant::Bool(true), Variant::Str(std::string(255, 'a')), Variant::Str(std::string(256, 'b'))},
                   {1}, {{26, 3, -1}});
  // Counts are 32-bit with the low byte first. The explicit lengths are needed because the
  // literals contain zero bytes, at which a plain conversion to std::string would stop.
  std::string expected("\x03\x00\x00\x00", 4);
  expected += std::string("\x04\x01", 2);
  // Tag 3 carries a one-byte length, and 255 is the longest string it can hold.
  expected += std::string("\x03\xFF", 2) + std::string(255, 'a');
  // Tag 5 carries four length bytes: 00 01 00 00 is 256, the first length that tag 3 cannot
  // express.
  expected += std::string("\x05\x00\x01\x00\x00", 5) + std::string(256, 'b');
  expected += std::string("\x01\x00\x00\x00\x01\x00\x00\x00", 8);
  expected += std::string("\x01\x00\x00\x00", 4);
  // An instruction is stored as A, B, Opcode, although the initializer names the opcode first: 3,
  // then -1 as four FF bytes, then 26 as 1A.
  expected += std::string("\x03\x00\x00\x00\xFF\xFF\xFF\xFF\x1A\x00\x00\x00", 12);
  EXPECT_EQ(bytes, expected);
  // No constants: count 0 and no constant bytes.
  EXPECT_EQ(WriteProgram({}, {}, {}), std::string(12, '\0'));
  const TProgramImage empty = ReadProgram(std::string(12, '\0'));
  EXPECT_TRUE(empty.Constants.empty() && empty.Labels.empty() && empty.Instructions.empty());
}

TEST(ProgramFormat, UnsupportedConstantIsRefused) {
  // Dates and currency values have no tag in the format, so writing fails instead of storing them
  // as another type.
  EXPECT_THROW(WriteProgram({Variant::Date(1)}, {}, {}), EProgramWriteError);
  EXPECT_THROW(WriteProgram({Variant::CurrencyRaw(1)}, {}, {}), EProgramWriteError);
}

TEST(ProgramFormat, DamagedBytesAreRefused) {
  const std::string good = WriteProgram({Variant::Str("abc"), Variant::Int(1)}, {0}, {{26, 0, 0}});
  // Every truncation is refused with a clear message.
  for (std::size_t length = 0; length < good.size(); ++length)
    EXPECT_THROW(ReadProgram(good.substr(0, length)), ECompilerError) << length;
  struct TCase {
    std::string Bytes;
    const char* Message;
  };
  // Counts and lengths are checked against the bytes that remain before they are used: 00 00 00 40
  // claims 1,073,741,824 constants with nothing behind it. FF FF FF FF reads as -1 and is refused
  // as negative. In the last two rows the earlier sections are empty, so the error comes from the
  // labels or the instructions.
  const TCase cases[] = {
      {std::string("\x01\x00\x00\x00\x09\x00", 6), "Unknown reader type"},
      {std::string("\xFF\xFF\xFF\xFF", 4), "negative count of constants"},
      {std::string("\x00\x00\x00\x40", 4), "constants beyond its end"},
      {std::string("\x01\x00\x00\x00\x05\xFF\xFF\xFF\x7F", 9), "constants beyond its end"},
      {std::string("\x01\x00\x00\x00\x05\xFF\xFF\xFF\xFF", 9), "negative length"},
      {std::string("\x00\x00\x00\x00\x02\x00\x00\x00\x00", 9), "labels beyond its end"},
      {std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00", 12), "instructions beyond its end"},
  };
  for (const TCase& c : cases) {
    try {
      ReadProgram(c.Bytes);
      // Reached only if the read succeeds. It records a failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << c.Message;
    } catch (const ECompilerError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what() << " / " << c.Message;
    }
  }
}

}  // namespace
}  // namespace ferian::script
