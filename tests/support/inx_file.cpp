/*
 * Packs index entries into bytes and writes them to a file whose modification time is set relative
 * to that of a table file. Both writers end in the same routine, so a damaged index gets its time
 * in the same way as a well-formed one.
 */
#include "tests/support/inx_file.h"

#include <sys/stat.h>
#include <utime.h>

#include "core/files/fileio.h"

namespace ferian::testing {

namespace {

// Emits the lowest byte first and drops what lies above size bytes: 0x0102 with size 2 gives 02
// 01.
void PutLe(std::string& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    value >>= 8;
  }
}

}  // namespace

std::string InxBytes(const std::vector<TInxEntry>& entries) {
  std::string bytes;
  for (const TInxEntry& entry : entries) {
    PutLe(bytes, entry.Lower, 5);
    PutLe(bytes, entry.Upper, 5);
    PutLe(bytes, entry.Row, 2);
  }
  return bytes;
}

bool WriteInxFile(const std::string& path, const std::vector<TInxEntry>& entries,
                  const std::string& tablePath, long ageShift) {
  return WriteInxBytes(path, InxBytes(entries), tablePath, ageShift);
}

bool WriteInxBytes(const std::string& path, const std::string& bytes, const std::string& tablePath,
                   long ageShift) {
  // The write comes before the time is set, since writing would renew it. If the table is missing,
  // the result is false but the index file stays.
  if (!WriteFileAtomic(path, bytes)) return false;
  struct stat st {};
  if (stat(tablePath.c_str(), &st) != 0) return false;
  struct utimbuf times {};
  times.actime = st.st_mtime + ageShift;
  times.modtime = st.st_mtime + ageShift;
  return utime(path.c_str(), &times) == 0;
}

}  // namespace ferian::testing
