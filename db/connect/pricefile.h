// The price file pair of the reference folder: Price.Ind maps goods codes to
// runs of 28-byte records of Price.Dat. The index is searched by a
// lower-bound binary search; failures never raise, they set State.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/refs/refdb.h"

namespace ferian {
class TRuntime;
}

namespace ferian::db {

// The index's trailer signatures.
inline constexpr std::uint32_t kPriceScrambledSignature = 9011973;  // 9-byte records, scrambled codes
inline constexpr std::uint32_t kPriceWideSignature = 1121973;       // 13-byte records, 64-bit codes

// The scrambling of stored codes under kPriceScrambledSignature, shared with
// the writer of the files (the one place that defines it).
std::uint32_t ScramblePriceCode(std::uint32_t stored);
std::uint32_t UnscramblePriceCode(std::uint32_t scrambled);

class TMyPrice : public IPriceFile {
 public:
  // rt may be null (no debug lines).
  TMyPrice(TRuntime* rt, const std::string& indexFile, const std::string& dataFile);
  ~TMyPrice() override;
  TMyPrice(const TMyPrice&) = delete;
  TMyPrice& operator=(const TMyPrice&) = delete;

  // 0 open, 1 not opened, 2 a read failed.
  std::int16_t State = 1;
  std::uint32_t Offset = 0;
  std::uint8_t Count = 0;
  std::int64_t Code = 0;
  bool Scrambled = false;
  bool WideCodes = false;
  std::uint8_t RecordSize = 9;
  std::string IndexDate;  // "dd.mm.yy" of the index file

  // Positions on the index record found and reads it; true on an exact match.
  bool FindCode(std::int64_t code);
  bool FindFirst(std::uint64_t code, TPriceRecord& record, std::uint8_t& count) override;
  bool ReadNext(TPriceRecord& record) override;
  // The index record at the current position into Offset, Count, Code.
  bool ReadIndexRecord();

 private:
  void Debug(const std::string& line);
  TRuntime* rt_;
  std::FILE* index_ = nullptr;
  std::FILE* data_ = nullptr;
  long long indexRecords_ = 0;
  bool readFailed_ = false;
};

// The writer of price files (the kit's and the tests'): entries sorted by
// code, each with its data records. Form: 9-byte plain, 9-byte scrambled or
// 13-byte wide.
enum class TPriceIndexForm { Plain, Scrambled, Wide };
struct TPriceEntry {
  std::int64_t code = 0;  // a multiple of 10 for the 9-byte forms
  std::vector<TPriceRecord> records;
};
// The 6-byte real of a value (0 gives exponent 0).
void DoubleToReal48(double value, unsigned char bytes[6]);
bool WritePriceFiles(const std::string& indexFile, const std::string& dataFile, TPriceIndexForm form,
                     const std::vector<TPriceEntry>& entries);

}  // namespace ferian::db
