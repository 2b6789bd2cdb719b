// Data of the maker's smaller library units that this program keeps:
// declaration-box names and widths, server-list texts, the SQL lock hint, the
// CRC-32 table, the status texts of electronic declarations, the captions of
// reference editing, the print-style names, and the data the units keep for
// the run (style palette, documents folders, field records, handles and
// tables), made at their start-up and ended at their clean-up. Nothing in a
// check reads them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "applib/appstate.h"
#include "core/dbf/dbf.h"
#include "core/text/w1251.h"

namespace ferian {
class TRuntime;
}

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
// Entries of the exchange captions that the library keeps: events, processing
// states, message codes of the quoted list, the first and the last code of the
// comma list, and the start of the list of document kinds.
inline constexpr std::array<std::string_view, 3> kEdEventTexts = {"Запрошены док-ты!"_w, "ДТ отправлена"_w,
                                                                  "ТО назначения изменен"_w};
inline constexpr std::array<std::string_view, 3> kEdProcessingStates = {
    "Открытие процедуры"_w, "Выпуск разрешен"_w, "Получен чек оплаты"_w};
inline constexpr std::array<std::string_view, 2> kEdQuotedMessageCodes = {"CMN.00002", "ED.11003"};
inline constexpr std::string_view kEdMessageCodes = "CMN.11337,CMN.11349";
// The electronic-document kinds, each after a comma.
inline constexpr std::string_view kEdDocKinds = ",GTD,InqInoTreatment,InqCustProcessing";
// The user the exchange routines sign as; none of them is part of this program.
inline constexpr std::string_view kEdUserName = "Ferian";

// ---- reference editing ----
const std::vector<std::string>& RefEditCaptions();

// ---- print styles ----
inline constexpr std::string_view kPrintStylesFile = "WSTYLES.PRN";
inline constexpr std::string_view kPrintTestText = "ТЕСТ"_w;

// ---- style palette ----
// Screen pixels per inch / 96, and the same as a whole percentage; the Qt
// layer gives the screen's resolution, 96 dpi without a display.
struct TStyleScale {
  double factor = 1.0;
  int percent = 100;
};
TStyleScale StyleScale(int pixelsPerInch);

// System colours as the class library codes them: 0x80000000 + the colour's index.
inline constexpr std::int32_t clWindow = static_cast<std::int32_t>(0x80000005u);
inline constexpr std::int32_t clMenuText = static_cast<std::int32_t>(0x80000007u);
inline constexpr std::int32_t clWindowText = static_cast<std::int32_t>(0x80000008u);
inline constexpr std::int32_t clBtnFace = static_cast<std::int32_t>(0x8000000Fu);

// A font as the class library describes it (its default: MS Sans Serif 8).
struct TStyleFont {
  std::string Name = "MS Sans Serif";
  std::int32_t Size = 8;
  std::int32_t Color = clWindowText;
  std::uint8_t Style = 0;  // bold 1, italic 2, underline 4, strike-out 8
  bool operator==(const TStyleFont&) const = default;
};

struct TStyleEntry {
  std::string Name;
  std::uint8_t Flag = 0;
  std::int32_t TextColor = clWindowText;
  std::int32_t BackColor = clWindow;
  TStyleFont Font;
};

// Six styles: the first and the last menu text on button face, the others
// window text on window; the screen's scale; the names of the styles, sorted
// without regard to case, a name given twice kept once.
struct TStylePalette {
  std::array<TStyleEntry, 6> Entries;
  TStyleScale Scale;
  std::set<std::string, TAppLibState::TNameLess> Names;
};

// The screen a palette is made for: its resolution (0 without a display:
// 96 dpi) and the main form's font when a main form exists.
struct TStyleScreen {
  int pixelsPerInch = 0;
  const TStyleFont* mainFormFont = nullptr;
};
std::unique_ptr<TStylePalette> MakeStylePalette(const TStyleScreen& screen);

// ---- what the units keep for the run ----
// Made at the units' start-up (the first LibUnits of a run); CleanUp, which
// the run's end also does, frees and clears it all and closes the handles.
struct TLibUnitData {
  TLibUnitData();
  ~TLibUnitData();
  TLibUnitData(const TLibUnitData&) = delete;
  TLibUnitData& operator=(const TLibUnitData&) = delete;
  void CleanUp();

  // The style palette, made at start-up for no display (no main form exists yet).
  std::unique_ptr<TStylePalette> Styles;
  // The print styles' two texts.
  std::array<std::string, 2> PrintStyleTexts;
  // The folders of the maker's documents program and its two texts.
  std::array<std::string, 3> DocsFolders;
  std::array<std::string, 2> DocsTexts;
  std::array<TFieldRec, 4> FieldRecords;
  // The text one unit keeps until the run ends.
  std::string KeptText;
  // File handles (-1: none), closed at the end when set, and the unit's texts.
  std::array<int, 4> Handles = {-1, -1, -1, -1};
  std::vector<int> HandleList;
  std::array<std::string, 17> HandleTexts;
  // Two tables filled with zeros at start-up; the first 16-bit value of the
  // second (little-endian) is 65535.
  std::array<std::uint8_t, 190> SmallTable;
  std::array<std::uint8_t, 606> LargeTable;
};
// The units' data of the run, made at first use.
TLibUnitData& LibUnits(TRuntime& rt);

}  // namespace ferian::applib
