#include "core/dbf/fieldinput.h"

#include <algorithm>
#include <memory>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfvalues.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The longest value a record field gives when read.
constexpr std::size_t kReadableLength = 255;

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The field's type, width and decimals as the declaration program lists
// them: "N 17.2", "C 30".
std::string FieldSpec(const TFieldRec& f) {
  std::string spec = std::string(1, f.Type) + " " + IntToStr(f.Length);
  if (f.Decimals > 0 && f.Type != 'C') spec += "." + IntToStr(f.Decimals);
  return spec;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A character as a message names it: itself, or its name where it would
// not be seen.
std::string CharacterName(char c) {
  if (static_cast<unsigned char>(c) == 0xA0) return "неразрывный пробел"_w;
  if (static_cast<unsigned char>(c) == 0xAD) return "мягкий перенос"_w;
  return Quoted(std::string(1, c));
}

// Whether code page 866 has the Windows-1251 character: the conversion
// gives it an 866 byte that converts back to it. A character the conversion
// leaves as it is (from 0x80) is none of 866's: its byte there is a letter
// or a frame line.
bool DosHolds(char c) {
  if (static_cast<unsigned char>(c) < 0x80) return true;
  const std::string oem = AnsiToOemText(std::string_view(&c, 1));
  return oem[0] != c && OemToAnsiText(oem)[0] == c;
}

// A byte that the code page guess counts for 866 (as the table reader counts it).
bool CountsForDos(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x80 && b <= 0xAF) || b == 0xFC;
}

// A number as the editor takes it: an optional minus, digits, and a point
// with digits after it; the digits after the point in fraction.
bool IsPlainNumber(std::string_view t, std::string_view& fraction) {
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  const std::size_t point = t.find('.');
  fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
  return IsDigits(t.substr(0, point)) && (point == std::string_view::npos || IsDigits(fraction));
}

std::string NumberRefusal(const TFieldRec& f, const std::string& v) {
  std::string_view fraction;
  if (!IsPlainNumber(v, fraction))
    return Quoted(v) + " - не число: вводятся цифры, минус впереди и точка перед дробной частью"_w;
  if (f.Decimals == 0 && v.find('.') != std::string::npos)
    return "в поле "_w + FieldSpec(f) + " хранятся целые числа: дробная часть не вводится"_w;
  // A digit after the point that the field does not hold would be rounded
  // away in silence; zeros there lose nothing.
  if (f.Decimals > 0 && fraction.size() > f.Decimals &&
      fraction.find_first_not_of('0', f.Decimals) != std::string_view::npos)
    return "число "_w + Quoted(v) + " не помещается в поле "_w + FieldSpec(f) + ": в нем не больше "_w +
           IntToStr(f.Decimals) + " знаков после точки"_w;
  const std::string stored = TDBFFile::FieldTextForm(f, v);
  if (stored.size() > f.Length) {
    std::string reason = "число "_w + Quoted(v) + " не помещается в поле "_w + FieldSpec(f) + ": в нем не больше "_w +
                         IntToStr(f.Length) + " знаков вместе с минусом и точкой"_w;
    if (f.Decimals > 0) reason += ", из них "_w + IntToStr(f.Decimals) + " после точки"_w;
    return reason;
  }
  return {};
}

std::string DateRefusal(const std::string& v) {
  const bool layout = (v.size() == 10 || v.size() == 8) && v[2] == '.' && v[5] == '.' && IsDigits(v.substr(0, 2)) &&
                      IsDigits(v.substr(3, 2)) && IsDigits(v.substr(6));
  if (!layout) return Quoted(v) + " - не дата: дата вводится как ДД.ММ.ГГГГ"_w;
  // The year as the table stores it: two digits below 90 are this century's.
  std::string full = v;
  if (v.size() == 8) full = v.substr(0, 6) + (v.substr(6, 2) < "90" ? "20" : "19") + v.substr(6, 2);
  if (!IsValidDateText(full)) return "даты "_w + Quoted(full) + " нет в календаре"_w;
  return {};
}

// What reading the field would give after SetFieldText stored the value,
// found by doing both on a scratch table of the same structure and code page
// (the table itself, its record and its code page guess stay as they are);
// turnsToDos when that reading turned the table's code page guess to 866.
std::string ReadBack(const TDBFFile& table, const TFieldRec& f, const std::string& value, bool& turnsToDos) {
  std::unique_ptr<TDBFFile> scratch = table.CloneStructure();
  turnsToDos = false;
  if (!scratch->AppendRecord() || !scratch->GoToRecord(1)) return {};
  const bool dosBefore = scratch->IsDosCodePage();
  scratch->SetFieldText(f.Name, value);
  std::string text = scratch->GetFieldText(f.Name, true);
  turnsToDos = !dosBefore && scratch->IsDosCodePage();
  return text;
}

}  // namespace

std::string FieldInputRefusal(const TDBFFile& table, const TFieldRec& f, std::string_view value) {
  const std::string v = AnsiUpperCase(Trim(value));
  std::string reason;
  const char type = f.Type;
  if (type != 'C' && type != 'N' && type != 'F' && type != 'D' && type != 'L') {
    reason = "значение поля типа "_w + std::string(1, type) + " хранится не текстом записи и здесь не изменяется"_w;
  } else if (v.empty()) {
    return {};
  } else if (AnsiSameText(v, "NOT_FOUND")) {
    reason = "значение NOT_FOUND не сохраняется"_w;
  } else if (type == 'N' || type == 'F') {
    reason = NumberRefusal(f, v);
  } else if (type == 'D') {
    reason = DateRefusal(v);
  } else if (type == 'L' && (v.size() != 1 || std::string_view("TFYN?").find(v[0]) == std::string_view::npos)) {
    reason = "в логическое поле вводится T, F, Y, N или ?"_w;
  } else if (v.size() > std::min<std::size_t>(f.Length, kReadableLength)) {
    reason = "текст длиннее поля "_w + FieldSpec(f) + ": в нем не больше "_w +
             IntToStr(static_cast<long long>(std::min<std::size_t>(f.Length, kReadableLength))) + " знаков"_w;
  }
  if (reason.empty() && table.IsDosCodePage()) {
    for (char c : v)
      if (!DosHolds(c)) {
        reason = "символа "_w + CharacterName(c) + " нет в кодировке DOS (866) этой таблицы"_w;
        break;
      }
  }
  if (reason.empty()) {
    bool turnsToDos = false;
    const std::string back = ReadBack(table, f, v, turnsToDos);
    if (turnsToDos) {
      const auto c = std::find_if(v.begin(), v.end(), CountsForDos);
      reason = "с символом "_w + (c != v.end() ? CharacterName(*c) : std::string()) +
               " таблица читалась бы как таблица в кодировке DOS (866), и все ее тексты изменились бы"_w;
    } else {
      // Numbers read back rounded to the field's decimals, as they are stored.
      const std::string want = type == 'N' ? dbfvalues::RoundValueText(v, f.Decimals)
                               : type == 'D' ? YmdToDisplayDate(TDBFFile::FieldTextForm(f, v))
                                             : v;
      if (back != want) reason = "в таблице оно читалось бы как "_w + Quoted(back);
    }
  }
  if (reason.empty()) return {};
  return "Поле "_w + f.Name + ": "_w + reason + ". Значение не принято."_w;
}

std::string UnholdableCharacterRefusal(std::string_view fieldName) {
  return "Поле "_w + std::string(fieldName) +
         ": в тексте есть символ, которого нет в кодировке таблицы. Значение не принято."_w;
}

}  // namespace ferian
