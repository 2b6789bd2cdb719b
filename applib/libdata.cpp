#include "applib/libdata.h"

#include <cmath>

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
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

std::uint32_t Crc32(std::string_view bytes) {
  const auto& table = Crc32Table();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char b : bytes) crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

namespace {

const char* StatusSource() {
  return "0 = > Не отправлено\r1 = > Ждем ответа\r2 = > Обрабатывается\r3 = > ОК\r9 = > Ждем отправки\r"
         "10 = > Отправка отложена\r16 = > Отсылаю...\r255 = > Отказано\r256 = < Не обработано\r257 = < ОК\r"
         "265 = < Требует ответа\r510 = < Неизвестное\r511 = < Ошибка\r512 = > Автотест\r768 = < Текст ошибки\r"
         "769 = < Нет ЭЦП\r1024 = < Принял сервер\r4096 = > Не принято"_w;
}

}  // namespace

const TEdStatusTexts& EdStatusTexts() {
  static const TEdStatusTexts texts = [] {
    TEdStatusTexts t;
    for (const std::string& line : SplitText(StatusSource(), "\r")) {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      t.codes.push_back(Trim(line.substr(0, eq)));
      t.texts.push_back(Trim(line.substr(eq + 1)));
    }
    return t;
  }();
  return texts;
}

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
  scale.percent = static_cast<int>(std::lround(scale.factor * 100));
  return scale;
}

}  // namespace ferian::applib
