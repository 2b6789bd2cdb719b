/*
 * Looks up and writes prices kept in two files: an index of fixed-size records sorted by code, and
 * a data file holding each code's price records one after another. The constructor opens both and
 * tells the index form from its trailer. FindFirst searches the index by halving, moves the data
 * file to the code's first record and reads it; ReadNext then continues from that position. State
 * carries the outcome between calls: 0 is ready, 1 not opened, 2 a failed read or seek.
 * WritePriceFiles produces the same layout, so both sides must change together.
 */
#include "db/connect/pricefile.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "applib/logfiles.h"

namespace ferian::db {

namespace {

// The scrambling: XOR with a key, then a rotation by 11 bits.
constexpr std::uint32_t kPriceCodeKey = 0x5A3C96E1u;

std::uint32_t Rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
std::uint32_t Rotr(std::uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

// Assembled byte by byte, so the result does not depend on the host's byte order or on alignment.
std::uint32_t Le32(const unsigned char* b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void PutLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Gives -1 on failure, which the constructor's size >= 9 tests turn into an index without records.
long long FileSize(std::FILE* f) {
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) return -1;
  return st.st_size;
}

}  // namespace

std::uint32_t ScramblePriceCode(std::uint32_t stored) { return Rotl(stored ^ kPriceCodeKey, 11); }
// Undoes the two steps in reverse order, rotation first and XOR second; in the other order the
// stored code would not come back.
std::uint32_t UnscramblePriceCode(std::uint32_t scrambled) { return Rotr(scrambled, 11) ^ kPriceCodeKey; }

TMyPrice::TMyPrice(TRuntime* rt, const std::string& indexFile, const std::string& dataFile) : rt_(rt) {
  Debug("TMyPrice.Create");
  // Set before anything can fail: each early return leaves 1, and FindFirst then refuses to
  // search.
  State = 1;
  index_ = std::fopen(indexFile.c_str(), "rb");
  if (index_ == nullptr) return;
  struct stat st {};
  if (fstat(fileno(index_), &st) == 0) {
    std::tm local {};
    const std::time_t t = st.st_mtime;
    localtime_r(&t, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%d.%m.%y", &local);
    IndexDate = buffer;
  }
  const long long size = FileSize(index_);
  std::uint32_t signature = 0;
  if (size >= 9 && std::fseek(index_, static_cast<long>(size - 9), SEEK_SET) == 0) {
    unsigned char trailer[9];
    if (std::fread(trailer, 1, 9, index_) == 9) signature = Le32(trailer);
  }
  Scrambled = signature == kPriceScrambledSignature || signature == kPriceWideSignature;
  WideCodes = signature == kPriceWideSignature;
  // An offset of 4 bytes and a count of 1, followed by a code of 8 bytes (13 in all) or 4 bytes (9
  // in all).
  RecordSize = WideCodes ? 13 : 9;
  // The records before the 9-byte trailer.
  indexRecords_ = size >= 9 ? (size - 9) / RecordSize : 0;
  data_ = std::fopen(dataFile.c_str(), "rb");
  if (data_ == nullptr) {
    // Cleared after closing, so that the destructor does not close the index a second time.
    std::fclose(index_);
    index_ = nullptr;
    return;
  }
  State = 0;
}

TMyPrice::~TMyPrice() {
  if (index_ != nullptr) std::fclose(index_);
  if (data_ != nullptr) std::fclose(data_);
}

void TMyPrice::Debug(const std::string& line) {
  if (rt_ == nullptr) return;
  try {
    applib::WriteLogLine(*rt_, line, "", 0);
  } catch (...) {
    // The debug log is best effort; the price search goes on without it.
  }
}

bool TMyPrice::ReadIndexRecord() {
  unsigned char b[13];
  // A short read is noted in readFailed_, because the false result alone would look to FindFirst
  // like a code that is not there.
  if (std::fread(b, 1, RecordSize, index_) != RecordSize) {
    readFailed_ = true;
    return false;
  }
  Offset = Le32(b);
  Count = b[4];
  if (WideCodes) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[5 + i]) << (8 * i);
    Code = static_cast<std::int64_t>(v);
  } else {
    std::uint32_t stored = Le32(b + 5);
    if (Scrambled) stored = UnscramblePriceCode(stored);
    // The 4-byte forms hold the code without its last digit: 12345 is written as 1234 and read
    // back as 12340.
    Code = std::llround(static_cast<double>(stored) * 10.0);
  }
  return true;
}

bool TMyPrice::FindCode(std::int64_t code) {
  // Finds the first record whose code is not below the one sought, given ascending codes. With 10,
  // 20, 30, 40 and 25 sought, middle is 1 (20, low becomes 2), then 2 (30, high becomes 1), and
  // low stays at 2. A match sets low to middle, which also ends the loop. An empty index starts
  // with high at -1 and skips it.
  long long low = 0;
  long long high = indexRecords_ - 1;
  while (low <= high) {
    const long long middle = (low + high) / 2;
    std::fseek(index_, static_cast<long>(middle * RecordSize), SEEK_SET);
    Debug("TMyPrice.FindCode i=" + std::to_string(middle) + ",  RecSize" + std::to_string(RecordSize));
    if (!ReadIndexRecord()) return false;
    if (Code < code) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (Code == code) low = middle;
    }
  }
  // A code beyond the last one: no record to read (neither the trailer nor
  // past the end of the file).
  if (low >= indexRecords_) {
    Count = 0;
    return false;
  }
  // The last record probed need not be the one at low, so it is read again to make Offset, Count
  // and Code describe that record.
  std::fseek(index_, static_cast<long>(low * RecordSize), SEEK_SET);
  Debug("TMyPrice.FindCode L=" + std::to_string(low) + ",  RecSize" + std::to_string(RecordSize));
  if (!ReadIndexRecord()) return false;
  return Code == code;
}

bool TMyPrice::FindFirst(std::uint64_t code, TPriceRecord& record, std::uint8_t& count) {
  count = 0;
  if (State != 0) return false;
  readFailed_ = false;
  const bool found = FindCode(static_cast<std::int64_t>(code));
  // Filled even when the code is absent: record and count then describe the next higher code, and
  // only the false result tells the difference.
  count = Count;
  if (readFailed_) {
    State = 2;
    return false;
  }
  if (count == 0) return false;
  if (std::fseek(data_, static_cast<long>(Offset), SEEK_SET) != 0) {
    State = 2;
    return false;
  }
  if (!ReadNext(record)) return false;
  return found;
}

bool TMyPrice::ReadNext(TPriceRecord& record) {
  if (data_ == nullptr) return false;
  char b[kPriceRecordSize];
  // Nothing in the data file separates one code's records from the next, so the caller must stop
  // after the count given by FindFirst.
  if (std::fread(b, 1, kPriceRecordSize, data_) != kPriceRecordSize) {
    State = 2;
    return false;
  }
  return ParsePriceRecord(std::string_view(b, kPriceRecordSize), record);
}

// ---- the writer ----

void DoubleToReal48(double value, unsigned char bytes[6]) {
  // Zero, NaN, infinities and values outside the exponent range leave by the returns below with
  // all bytes zero, which is how Real48 writes 0.
  std::memset(bytes, 0, 6);
  if (value == 0 || !std::isfinite(value)) return;
  const bool negative = value < 0;
  int exponent = 0;
  const double m = std::frexp(std::fabs(value), &exponent);  // m in [0.5, 1)
  // value = 2^(e - 129) * (1 + f / 2^39), with 1 + f/2^39 = 2m.
  const int biased = exponent - 1 + 129;
  if (biased <= 0 || biased > 255) return;
  // For 1.5, m is 0.75 and exponent 1, so biased is 129 and fraction is 2^38: the bytes are 81 00
  // 00 00 00 40 in hex. Rounding can reach 2^39, which would spill into the sign bit, hence the
  // cap below.
  std::uint64_t fraction = static_cast<std::uint64_t>(std::llround((2 * m - 1) * 549755813888.0));  // 2^39
  if (fraction >= (1ULL << 39)) fraction = (1ULL << 39) - 1;
  bytes[0] = static_cast<unsigned char>(biased);
  for (int i = 0; i < 5; ++i) bytes[1 + i] = static_cast<unsigned char>((fraction >> (8 * i)) & 0xFF);
  if (negative) bytes[5] |= 0x80;
}

bool WritePriceFiles(const std::string& indexFile, const std::string& dataFile, TPriceIndexForm form,
                     const std::vector<TPriceEntry>& entries) {
  std::string index;
  std::string data;
  for (const TPriceEntry& entry : entries) {
    // The offset is the data size before this entry's records are added, so it points at the first
    // of them. Entries are written in the order given and must already ascend by code for FindCode
    // to work.
    PutLe(index, data.size(), 4);
    index += static_cast<char>(entry.records.size());
    if (form == TPriceIndexForm::Wide) {
      PutLe(index, static_cast<std::uint64_t>(entry.code), 8);
    } else {
      std::uint32_t stored = static_cast<std::uint32_t>(entry.code / 10);
      if (form == TPriceIndexForm::Scrambled) stored = ScramblePriceCode(stored);
      PutLe(index, stored, 4);
    }
    for (const TPriceRecord& r : entry.records) {
      // Bytes 0 to 14 are filled: direction, country code with the low byte first, then two 6-byte
      // prices. The rest of the record stays zero.
      std::string rec(kPriceRecordSize, '\0');
      rec[0] = r.Direction;
      rec[1] = static_cast<char>(r.CountryCode & 0xFF);
      rec[2] = static_cast<char>(r.CountryCode >> 8);
      DoubleToReal48(r.PricePerUnit, reinterpret_cast<unsigned char*>(&rec[3]));
      DoubleToReal48(r.PricePerKg, reinterpret_cast<unsigned char*>(&rec[9]));
      data += rec;
    }
  }
  const std::uint32_t signature = form == TPriceIndexForm::Wide        ? kPriceWideSignature
                                  : form == TPriceIndexForm::Scrambled ? kPriceScrambledSignature
                                                                       : 1;
  PutLe(index, signature, 4);
  // Four signature bytes and these five make the 9-byte trailer that the constructor expects.
  index += std::string(5, '\0');
  for (const auto& [path, bytes] : {std::pair{indexFile, index}, std::pair{dataFile, data}}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It comes first
    // in the condition so that the file is closed even after a short write.
    if (std::fclose(f) != 0 || !ok) return false;
  }
  return true;
}

}  // namespace ferian::db
