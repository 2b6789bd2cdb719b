/*
 * Builds the bytes of a small PE32 program file whose single section, .rsrc, holds either a
 * version resource or 16 zero bytes. PeFileBytes writes the headers at fixed offsets and copies
 * the section in at 0x200; VersionResource makes that section with offsets counted from its own
 * start. Both rely on kSectionRva, because the resource's data entry stores an address in the
 * loaded image. Put16 and Put32 overwrite bytes in little-endian order and never grow the string,
 * so each string gets its full size first.
 */
#include "tests/support/pe_file.h"

namespace ferian::testing {

namespace {

void Put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

constexpr std::size_t kPeOffset = 0x40;
constexpr std::size_t kOptionalSize = 224;  // PE32 with 16 data directories
// 0x40 + 24 + 224 = 0x138; the one 40-byte section header ends at 0x160, below the section's data
// at 0x200.
constexpr std::size_t kSectionTable = kPeOffset + 24 + kOptionalSize;
constexpr std::size_t kSectionData = 0x200;
constexpr std::uint32_t kSectionRva = 0x1000;

// The resource tree: type 16 (version), name 1, language 0x419, its data.
std::string VersionResource(const TFileVersion& v) {
  // Three directories of 16 + 8 bytes end at 0x48, the 16-byte data entry at 0x58, and the version
  // block takes 40 + 52 = 92 bytes.
  std::string r(0x58 + 92, '\0');
  Put16(r, 0x0E, 1);
  Put32(r, 0x10, 16);
  // The high bit says that the offset leads to another directory; the third level leaves it clear
  // and so points to the data entry at 0x48.
  Put32(r, 0x14, 0x80000000u | 0x18);
  Put16(r, 0x18 + 0x0E, 1);
  Put32(r, 0x18 + 0x10, 1);
  Put32(r, 0x18 + 0x14, 0x80000000u | 0x30);
  Put16(r, 0x30 + 0x0E, 1);
  Put32(r, 0x30 + 0x10, 0x419);
  Put32(r, 0x30 + 0x14, 0x48);
  Put32(r, 0x48, kSectionRva + 0x58);
  Put32(r, 0x4C, 92);
  // VS_VERSIONINFO: length, value length, type, key, padding, fixed part.
  const std::size_t info = 0x58;
  Put16(r, info, 92);
  Put16(r, info + 2, 52);
  const std::string key = "VS_VERSION_INFO";
  // UTF-16 text: 15 characters fill bytes 6 to 35, and the zeros left after them serve as
  // terminator and padding up to 40.
  for (std::size_t i = 0; i < key.size(); ++i) Put16(r, info + 6 + 2 * i, static_cast<unsigned char>(key[i]));
  Put32(r, info + 40, 0xFEEF04BDu);
  Put32(r, info + 44, 0x00010000u);
  // Two parts share each word, the first in the high half: {1, 2, 3, 4} gives 0x00010002 and
  // 0x00030004.
  Put32(r, info + 48, (static_cast<std::uint32_t>(v[0]) << 16) | v[1]);
  Put32(r, info + 52, (static_cast<std::uint32_t>(v[2]) << 16) | v[3]);
  return r;
}

}  // namespace

std::string PeFileBytes(const std::optional<TFileVersion>& version) {
  const std::string resources = version ? VersionResource(*version) : std::string(16, '\0');
  std::string b(kSectionData + resources.size(), '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, kPeOffset);
  b.replace(kPeOffset, 4, std::string("PE\0\0", 4));
  Put16(b, kPeOffset + 4, 0x14C);
  Put16(b, kPeOffset + 6, 1);
  Put16(b, kPeOffset + 20, kOptionalSize);
  const std::size_t optional = kPeOffset + 24;
  Put16(b, optional, 0x10B);
  Put32(b, optional + 92, 16);
  if (version) {
    // Directory entry 2, at 8 bytes an entry, is the resource one. Left zero, it tells a reader
    // that there are no resources, although the .rsrc section is still there.
    Put32(b, optional + 96 + 16, kSectionRva);
    Put32(b, optional + 96 + 20, static_cast<std::uint32_t>(resources.size()));
  }
  b.replace(kSectionTable, 5, ".rsrc");
  Put32(b, kSectionTable + 8, static_cast<std::uint32_t>(resources.size()));
  Put32(b, kSectionTable + 12, kSectionRva);
  Put32(b, kSectionTable + 16, static_cast<std::uint32_t>(resources.size()));
  Put32(b, kSectionTable + 20, kSectionData);
  b.replace(kSectionData, resources.size(), resources);
  return b;
}

}  // namespace ferian::testing
