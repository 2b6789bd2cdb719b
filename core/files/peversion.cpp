#include "core/files/peversion.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace ferian {

namespace {

// Reads of a file, each checked against the file's size before it is made.
class TBoundedFile {
 public:
  explicit TBoundedFile(std::string_view path) : in_(std::string(path), std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }

  bool Read(std::uint64_t offset, std::size_t count, std::vector<unsigned char>& out) {
    if (!in_ || offset > size_ || count > size_ - offset) return false;
    out.assign(count, 0);
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in_.gcount()) == count;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

std::uint32_t U16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t U32(const std::vector<unsigned char>& b, std::size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

struct TSection {
  std::uint32_t VirtualAddress, VirtualSize, RawSize, RawOffset;
};

// The file offset of an address of the loaded image; false when no section
// holds count bytes from it.
bool FileOffsetOf(const std::vector<TSection>& sections, std::uint32_t rva, std::uint32_t count,
                  std::uint64_t& offset) {
  for (const TSection& s : sections) {
    const std::uint64_t start = s.VirtualAddress;
    const std::uint64_t length = s.RawSize;
    if (rva >= start && static_cast<std::uint64_t>(rva) + count <= start + length) {
      offset = static_cast<std::uint64_t>(s.RawOffset) + (rva - start);
      return true;
    }
  }
  return false;
}

constexpr std::uint32_t kResourceVersion = 16;  // RT_VERSION
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
// A version resource is a few kilobytes; a larger one is not read.
constexpr std::uint32_t kMaxVersionResource = 64 * 1024;

// The offset (from the resource section's start) of the first entry of a
// resource directory whose id is wanted (any entry when wanted is 0), or 0.
std::uint32_t DirectoryEntry(TBoundedFile& file, std::uint64_t resourceStart, std::uint32_t resourceSize,
                             std::uint32_t directory, std::uint32_t wanted, bool& isSubdirectory) {
  std::vector<unsigned char> head;
  if (directory > resourceSize || resourceSize - directory < 16) return 0;
  if (!file.Read(resourceStart + directory, 16, head)) return 0;
  const std::uint32_t count = U16(head, 12) + U16(head, 14);
  if (count > (resourceSize - directory - 16) / 8) return 0;
  std::vector<unsigned char> entries;
  if (!file.Read(resourceStart + directory + 16, static_cast<std::size_t>(count) * 8, entries)) return 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t name = U32(entries, i * 8);
    const std::uint32_t target = U32(entries, i * 8 + 4);
    if (wanted != 0 && ((name & kSubdirectory) != 0 || name != wanted)) continue;
    isSubdirectory = (target & kSubdirectory) != 0;
    const std::uint32_t offset = target & ~kSubdirectory;
    return offset < resourceSize ? offset : 0;
  }
  return 0;
}

}  // namespace

std::string ReadPeFileVersion(std::string_view path) {
  TBoundedFile file(path);
  std::vector<unsigned char> b;
  if (!file.Read(0, 64, b) || b[0] != 'M' || b[1] != 'Z') return {};
  const std::uint32_t peOffset = U32(b, 0x3C);
  if (!file.Read(peOffset, 24, b) || b[0] != 'P' || b[1] != 'E' || b[2] != 0 || b[3] != 0) return {};
  const std::uint32_t sectionCount = U16(b, 6);
  const std::uint32_t optionalSize = U16(b, 20);
  std::vector<unsigned char> optional;
  if (optionalSize < 2 || !file.Read(peOffset + 24ull, optionalSize, optional)) return {};
  const std::uint32_t magic = U16(optional, 0);
  std::size_t directories = 0;
  if (magic == 0x10B)
    directories = 96;  // PE32
  else if (magic == 0x20B)
    directories = 112;  // PE32+
  else
    return {};
  // The resource table is the third data directory.
  if (optionalSize < directories + 3 * 8 || U32(optional, directories - 4) < 3) return {};
  const std::uint32_t resourceRva = U32(optional, directories + 16);
  const std::uint32_t resourceSize = U32(optional, directories + 20);
  if (resourceRva == 0 || resourceSize < 16) return {};

  std::vector<unsigned char> table;
  if (sectionCount == 0 || sectionCount > 96 ||
      !file.Read(peOffset + 24ull + optionalSize, static_cast<std::size_t>(sectionCount) * 40, table))
    return {};
  std::vector<TSection> sections;
  for (std::uint32_t i = 0; i < sectionCount; ++i)
    sections.push_back({U32(table, i * 40 + 12), U32(table, i * 40 + 8), U32(table, i * 40 + 16),
                        U32(table, i * 40 + 20)});
  std::uint64_t resourceStart = 0;
  if (!FileOffsetOf(sections, resourceRva, resourceSize, resourceStart)) return {};

  // Type, name, language: the version of the first name in its first language.
  bool sub = false;
  std::uint32_t at = DirectoryEntry(file, resourceStart, resourceSize, 0, kResourceVersion, sub);
  if (at == 0 || !sub) return {};
  at = DirectoryEntry(file, resourceStart, resourceSize, at, 0, sub);
  if (at == 0 || !sub) return {};
  at = DirectoryEntry(file, resourceStart, resourceSize, at, 0, sub);
  if (at == 0 || sub || resourceSize - at < 16) return {};
  std::vector<unsigned char> data;
  if (!file.Read(resourceStart + at, 16, data)) return {};
  const std::uint32_t dataRva = U32(data, 0);
  const std::uint32_t dataSize = U32(data, 4);
  if (dataSize < 40 + 52 || dataSize > kMaxVersionResource) return {};
  std::uint64_t dataOffset = 0;
  if (!FileOffsetOf(sections, dataRva, dataSize, dataOffset) || !file.Read(dataOffset, dataSize, data)) return {};
  // VS_VERSIONINFO: its header and key, then the fixed file information on a
  // four-byte boundary, found by its signature.
  for (std::size_t pos = 4; pos + 52 <= data.size(); pos += 4) {
    if (U32(data, pos) != kFixedInfoSignature) continue;
    const std::uint32_t high = U32(data, pos + 8);
    const std::uint32_t low = U32(data, pos + 12);
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) +
           "." + std::to_string(low & 0xFFFF);
  }
  return {};
}

}  // namespace ferian
