// .inx code indexes for tests: 12-byte entries of lower code, upper code
// (40 bits each) and row (16 bits), little-endian, as the reference tool
// writes them beside a tariff table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferian::testing {

struct TInxEntry {
  std::uint64_t Lower;
  std::uint64_t Upper;
  std::uint16_t Row;
};

// The bytes of an index of the entries.
std::string InxBytes(const std::vector<TInxEntry>& entries);
// Writes the index at path and gives it the modification time of the table
// at tablePath moved by ageShift seconds; false when it cannot be written.
bool WriteInxFile(const std::string& path, const std::vector<TInxEntry>& entries,
                  const std::string& tablePath, long ageShift);
// The same with the file's bytes as given (a damaged index).
bool WriteInxBytes(const std::string& path, const std::string& bytes, const std::string& tablePath,
                   long ageShift);

}  // namespace ferian::testing
