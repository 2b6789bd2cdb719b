// Constant data of the maker's smaller library units that this program keeps:
// declaration-box names and widths, server-list texts, the SQL lock hint, the
// CRC-32 table, the status texts of electronic declarations, the captions of
// reference editing and the style palette's scale.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferian::applib {

// ---- declaration boxes ----
inline constexpr const char* kGtdText = "GTD";
inline constexpr const char* kBlockText = "BLOCK";
inline constexpr const char* kToCurrText = "ToCurr";
inline constexpr const char* kToAllText = "ToAll";
// (box, width) pairs.
const std::vector<std::pair<std::string, std::string>>& BoxWidths();

// ---- server list ----
std::string LocalServerText();  // "(Локальный)"
inline constexpr std::array<const char*, 3> kBitnessSuffixes = {"(16", "(32", "(64"};

// ---- SQL ----
inline constexpr const char* kNoLockHint = " WITH (NOLOCK) ";

// ---- CRC-32 ----
// The standard reflected CRC-32 table (polynomial 0xEDB88320), as zlib's.
const std::array<std::uint32_t, 256>& Crc32Table();
std::uint32_t Crc32(std::string_view bytes);

// ---- electronic-declaration status ----
// The status codes and, at the same positions, their texts with the direction
// mark (">" outgoing, "<" incoming), parsed from "<code> = <direction> <text>" lines.
struct TEdStatusTexts {
  std::vector<std::string> codes;
  std::vector<std::string> texts;
};
const TEdStatusTexts& EdStatusTexts();
// The text of a status code; empty when unknown.
std::string EdStatusText(std::string_view code);
const std::vector<std::string>& ArchiveStateTexts();
const std::vector<std::string>& WarehouseStateTexts();
std::string PaidReceiptText();  // "Квитанция оплачена"

// ---- reference editing ----
const std::vector<std::string>& RefEditCaptions();

// ---- style palette ----
// Screen pixels per inch / 96, and the same as a whole percentage; the Qt
// layer gives the screen's resolution, 96 dpi without a display.
struct TStyleScale {
  double factor = 1.0;
  int percent = 100;
};
TStyleScale StyleScale(int pixelsPerInch);

}  // namespace ferian::applib
