/*
 * Supplies fixed texts and tables and holds the library data of a run. The table and list
 * functions each fill a function-local static on the first call and return a reference to it, so
 * later calls do no building and the references last until the program ends. EdStatusText searches
 * the lists that EdStatusTexts parses from one text block, and Crc32 runs its input through the
 * table of Crc32Table. LibUnits creates the TLibUnitData of a run inside the application state;
 * its constructor makes a palette, and CleanUp releases what it holds.
 */
#include "applib/libdata.h"

#include <cmath>

#include "applib/system.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian::applib {

const std::vector<std::pair<std::string, std::string>>& BoxWidths() {
  static const std::vector<std::pair<std::string, std::string>> widths = {
      {"44", "256"}, {"47", "14"}, {"B", "14"}, {"Cont", "50"}, {"DKD", "50"}, {"TovgSumKolvo", "15"}, {"44Text", "256"}};
  return widths;
}

std::string LocalServerText() { return "(Локальный)"_w; }

const std::array<std::uint32_t, 256>& Crc32Table() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // One step per bit, lowest first: a set low bit is shifted out and the polynomial mixed in.
      // For n = 128 seven plain shifts leave 1 and the eighth gives 0xEDB88320, which becomes
      // entry 128.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t Crc32(std::string_view bytes) {
  const auto& table = Crc32Table();
  // Starting from all ones makes leading zero bytes count; with the final inversion an empty input
  // gives 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char b : bytes) crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

namespace {

// Records are divided by a single CR, and the last one has none after it.
std::string StatusSource() {
  return std::string("0 = > Не отправлено\r1 = > Ждем ответа\r2 = > Обрабатывается\r3 = > ОК\r9 = > Ждем отправки\r"_w) +
         "10 = > Отправка отложена\r16 = > Отсылаю...\r255 = > Отказано\r256 = < Не обработано\r257 = < ОК\r"_w +
         "265 = < Требует ответа\r510 = < Неизвестное\r511 = < Ошибка\r512 = > Автотест\r768 = < Текст ошибки\r"_w +
         "769 = < Нет ЭЦП\r1024 = < Принял сервер\r4096 = > Не принято"_w;
}

}  // namespace

const TEdStatusTexts& EdStatusTexts() {
  static const TEdStatusTexts texts = [] {
    TEdStatusTexts t;
    for (const std::string& line : SplitText(StatusSource(), "\r")) {
      // The first "=" divides a record: "10 = > Отправка отложена" gives code "10" and text ">
      // Отправка отложена". Code and text are pushed together, which keeps the positions in both
      // lists equal.
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      t.codes.push_back(Trim(line.substr(0, eq)));
      t.texts.push_back(Trim(line.substr(eq + 1)));
    }
    return t;
  }();
  return texts;
}

// Codes are compared as text, so "010" does not find "10".
std::string EdStatusText(std::string_view code) {
  const TEdStatusTexts& t = EdStatusTexts();
  for (std::size_t i = 0; i < t.codes.size(); ++i)
    if (t.codes[i] == code) return t.texts[i];
  return {};
}

const std::vector<std::string>& ArchiveStateTexts() {
  static const std::vector<std::string> texts = {"Отправлен в архив..."_w, "Старый архив"_w, "Ошибка архива!"_w,
                                                 "Ошибка XSD!"_w, "В архиве"_w};
  return texts;
}

const std::vector<std::string>& WarehouseStateTexts() {
  static const std::vector<std::string> texts = {"Новый"_w, "Назначен ОИ"_w, "Передано в ОТО"_w, "Назначен СПТО"_w,
                                                 "Поступил на СВХ"_w};
  return texts;
}

std::string PaidReceiptText() { return "Квитанция оплачена"_w; }

const std::vector<std::string>& RefEditCaptions() {
  static const std::vector<std::string> captions = {
      "Скрыть/показать разделы данного типа"_w, "Все"_w, "------------------",
      "Редакт."_w, "Просмотр"_w, "Редактировать справочник (F3)"_w, "Просмотр справочника (F3)"_w};
  return captions;
}

TStyleScale StyleScale(int pixelsPerInch) {
  if (pixelsPerInch <= 0) pixelsPerInch = 96;
  TStyleScale scale;
  scale.factor = pixelsPerInch / 96.0;
  // Rounds instead of cutting off: 110 dpi gives 1.1458 and so 115, not 114.
  scale.percent = static_cast<int>(std::lround(scale.factor * 100));
  return scale;
}

std::unique_ptr<TStylePalette> MakeStylePalette(const TStyleScreen& screen) {
  auto palette = std::make_unique<TStylePalette>();
  for (std::size_t i = 0; i < palette->Entries.size(); ++i) {
    TStyleEntry& entry = palette->Entries[i];
    const bool menuStyle = i == 0 || i + 1 == palette->Entries.size();
    entry.TextColor = menuStyle ? clMenuText : clWindowText;
    entry.BackColor = menuStyle ? clBtnFace : clWindow;
    // The font is copied, so the caller's font need not outlive the call; without one the entry
    // keeps the TStyleFont defaults.
    if (screen.mainFormFont) entry.Font = *screen.mainFormFont;
  }
  palette->Scale = StyleScale(screen.pixelsPerInch);
  return palette;
}

TLibUnitData::TLibUnitData()
    : Styles(MakeStylePalette({})),
      DocsFolders{"VornDocs/", "VornDocs/Archive/", "VornDocs/Templates/"},
      SmallTable{},
      LargeTable{} {
  LargeTable[0] = 0xFF;
  LargeTable[1] = 0xFF;
}

TLibUnitData::~TLibUnitData() { CleanUp(); }

// The destructor calls this too, so it has to stand being run twice. Styles is null afterwards.
void TLibUnitData::CleanUp() {
  Styles.reset();
  for (std::string& text : PrintStyleTexts) text.clear();
  for (std::string& folder : DocsFolders) folder.clear();
  for (std::string& text : DocsTexts) text.clear();
  FieldRecords = {};
  KeptText.clear();
  for (int& handle : Handles) CloseHandleAndNil(handle);
  // The handles must be closed before the list is cleared, or their numbers would be lost.
  for (int& handle : HandleList) CloseHandleAndNil(handle);
  HandleList.clear();
  for (std::string& text : HandleTexts) text.clear();
}

// CleanUp leaves the object in place, so a later call returns the emptied data and not a newly
// built set.
TLibUnitData& LibUnits(TRuntime& rt) {
  TAppLibState& state = AppLib(rt);
  if (!state.Units) state.Units = std::make_unique<TLibUnitData>();
  return *state.Units;
}

}  // namespace ferian::applib
