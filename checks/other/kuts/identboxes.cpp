// The first boxes of a vehicle card: the declaration it belongs to (NGTD),
// the card number (HOMEP), the goods number (NTOV), the identification
// number (1), brand and model (2), vehicle type (3), category (4), seats (5)
// and year of manufacture (6).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/vehicles.h"
#include "checks/other/kuts/boxcheck.h"
#include "checks/other/kuts/fewwords.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/refhost.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  // The prefixes are a few short codes, most of them left at their first
  // four characters (the heading): those compared as one word, the rest in
  // line, character by character.
  std::uint32_t heading = 0;
  const bool headed = text.size() >= 4;
  if (headed) std::memcpy(&heading, text.data(), 4);
  for (std::string_view prefix : prefixes) {
    if (prefix.size() > text.size()) continue;
    std::size_t i = 0;
    if (headed && prefix.size() >= 4) {
      std::uint32_t prefixHeading = 0;
      std::memcpy(&prefixHeading, prefix.data(), 4);
      if (prefixHeading != heading) continue;
      i = 4;
    }
    while (i < prefix.size() && prefix[i] == text[i]) ++i;
    if (i == prefix.size()) return true;
  }
  return false;
}

TFewWords::TFewWords(std::string_view list) : list_(list, BlankCommaSemicolon()) {
  for (const std::string& word : list_.Items()) {
    for (const char c : word) masks_ |= c == '*' || c == '?';
    if (word.size() == 1) {
      const auto byte = static_cast<unsigned char>(word[0]);
      oneChar_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
    }
  }
}

bool InFewWords(std::string_view value, const TFewWords& words) {
  // A value of one digit or capital: one of the list's words of one
  // character, else taken by a mask of the list.
  if (value.size() == 1 && ((value[0] >= '0' && value[0] <= '9') || (value[0] >= 'A' && value[0] <= 'Z'))) {
    if (words.HasOneCharWord(value[0])) return true;
    return words.HasMasks() && words.List().HasMatch(value);
  }
  bool plain = !value.empty();
  for (const char c : value)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
      plain = false;
      break;
    }
  if (plain) {
    // Such a value is one word, upper case, without a mask or a range: equal
    // to a word (of a few characters, compared in line), or taken by a mask
    // of the list.
    for (const std::string& word : words.List().Items()) {
      if (word.size() != value.size()) continue;
      std::size_t i = 0;
      while (i < value.size() && word[i] == value[i]) ++i;
      if (i == value.size()) return true;
    }
    if (!words.HasMasks()) return false;
  }
  return words.List().HasMatch(value);
}

bool IsNumberText(std::string_view text, double& value) {
  // A whole number of up to 15 digits (a year) is exact as a double: read
  // without the general grammar, which gives it the same value.
  if (!text.empty() && text.size() <= 15) {
    std::uint64_t whole = 0;
    std::size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
      whole = whole * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    if (at == text.size()) {
      value = static_cast<double>(whole);
      return true;
    }
  }
  return TryTextToFloatEitherSeparator(text, value) && std::isfinite(value);
}

namespace {

// "GOD" against the model year of the VIN, the year moved back by whole
// thirty-year cycles of the year code; the model year of a match, 0 when
// the two agree.
int ModelYearMismatch(int modelYear, int year) {
  if (year > 1979) {
    int cycles = 0;
    while (std::abs(modelYear - year) >= 30) {
      year -= 30;
      ++cycles;
    }
    if (std::abs(modelYear - year) == 29) ++cycles;
    const int difference = std::abs(modelYear - year);
    return difference > 1 && difference != 29 ? modelYear + 30 * cycles : 0;
  }
  return std::abs(modelYear - 30 - year) > 1 ? modelYear - 30 : 0;
}

}  // namespace

void CheckBoxNGTD(TKutsCheck& check) {
  if (check.linked) return;
  TRuntime& rt = check.rt;
  Required(check, TReport::Report, "G071");
  Required(check, TReport::Report, "G073");
  if (check.Field("G071") != "00000000") InReference(check, TReport::Report, "G071", "tam.dbf", "CODE");
  if (check.Field("G073").size() != 7) AddError(rt, "G073", 115);
  const std::string& declDate = check.info->DeclDate;
  if (Required(check, TReport::Silent, "G072")) {
    if (DateTextToYmd(check.Field("G072")) != DateTextToYmd(declDate)) AddError(rt, "G072", 335, declDate);
  } else {
    AddError(rt, "G072", 1, declDate);
  }
}

void CheckBoxHOMEP(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (!Required(check, TReport::Report, "NUMCARD")) return;
  if (!CheckDtNumber(rt, false, "NUMCARD", check.CardField("NUMCARD"))) {
    rt.CheckState.ObjectText = "Карточки"_w;
    AddError(rt, "NUMCARD", 32, "00000000/000000/0000000");
    return;
  }
  const std::string& numCard = check.Field("NUMCARD");
  if (check.linked && rt.GTDSetup.NumByTovar && check.mainInfo &&
      static_cast<int>(check.mainInfo->Goods.size()) == check.cardTable->RecordCount()) {
    const std::vector<std::string> parts = SplitText(numCard, "/");
    const std::string serial = parts.size() > 2 ? parts[2] : std::string();
    if (TextToFloat(serial) != TextToFloat(check.goodsNo)) {
      std::string padded = check.goodsNo;
      if (padded.size() < 7) padded.insert(0, 7 - padded.size(), '0');
      AddError(rt, "NUMCARD", 454, numCard.substr(0, 16) + padded);
    }
  }
  // The repeat test, the card's number kept for the later cards at once.
  check.seenNumCard.Put(check.UpperKey(numCard), check.cardG32, [&](const std::string& priorG32) {
    rt.CheckState.ObjectText = priorG32;
    AddError(rt, "NUMCARD", 455);
  });
  check.numCardKeptOn = check.cardNo;
}

void CheckBoxNTOV(TKutsCheck& check) {
  if (!Required(check, TReport::Report, "G32")) return;
  if (!Numeric(check, TReport::Report, "G32", TNumericMode::IntegerOnly)) return;
  if (!check.linked || check.cardGoodsItem) return;
  std::string required = check.HasDeclRow() ? check.DeclField("G32") : std::string();
  if (required == check.cardG32) required.clear();
  AddError(check.rt, "G32", 211, required);
}

void CheckBox1(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const TCardVehicleKind kind = check.info->VehicleKind;
  if (!Required(check, TReport::Silent, "VIN")) {
    AddError(rt, "Vin", kind == TCardVehicleKind::Machine ? 471 : 468);
    return;
  }
  if (!CheckVin(rt, static_cast<TVehicleKind>(kind), "VIN", check.CardField("VIN"))) return;
  const std::string& vin = check.Field("VIN");
  // The repeat test, the card's VIN kept for the later cards at once.
  check.seenVin.Put(check.UpperKey(vin), check.cardG32, [&](const std::string& priorG32) {
    // Formed in the object text's own storage.
    rt.CheckState.ObjectText.assign("идентификационного номера ТС|"_w).append(priorG32);
    AddError(rt, "VIN", 464);
  });
  check.vinKeptOn = check.cardNo;
  const int modelYear = kind == TCardVehicleKind::Machine ? 0 : GetVinModelYear(vin);
  double year = 0;
  if (!IsNumberText(check.Field("GOD"), year) || modelYear <= 1979 || year != std::floor(year) ||
      std::fabs(year) > 1e6)
    return;
  if (ModelYearMismatch(modelYear, static_cast<int>(year)) != 0) AddError(rt, "VIN", 460);
}

void CheckBox2(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  Required(check, TReport::Report, "MODEL");
  const std::string& code = check.Field("KODMRK");
  const bool found = InReference(check, TReport::Silent, "KODMRK", "AvtoMark.Dbf", "Code") && !code.empty();
  const bool refMissing = rt.CheckState.RefInfo.RefMissing;
  if (found) {
    if (code == "999") return;
    const std::string carName = check.makeName.Get(rt, code);
    const std::string& cardName = check.Field("NAMEMRKCAR");
    // The Latin name passes the card without the Russian one. Asking it
    // would leave nothing else behind: the lookup state of its row, which
    // the two names of one row share, and no reads of the card. Only the
    // run log, which shows every question, and a reference served from
    // SQL, which asks each name of its own, have it asked all the same.
    if (cardName == carName && !RefLogOn(rt) && !IsRefServedFromSql(rt, std::string("AvtoMark"))) return;
    const std::string rusName = check.makeRusName.Get(rt, code);
    if (cardName != carName && cardName != rusName)
      AddError(rt, "NAMEMRKCAR", 5, rt.GTDSetup.MrkRus ? rusName : carName);
    return;
  }
  if (refMissing) return;
  AddError(rt, "KODMRK", code.empty() ? 1 : 4, "999");
}

namespace {

// The vehicle type a vehicle's commodity code allows: the first row whose
// code prefix matches decides.
struct TTypeRule {
  std::initializer_list<std::string_view> Prefixes;
  std::initializer_list<std::string_view> WrongTypes;  // whole types that are wrong
  const TFewWords* FirstChars;                         // first characters, as a list
  bool FirstCharsAllowed;                              // the list names the allowed ones
  const char* Expected;
};

// The rules' lists of first characters, each split once.
const TFewWords kNotCarFirst("0, 7, 8, 9");
const TFewWords kMotorcycleFirst("7");
const TFewWords kNotLorryFirst("7, 8, 9");
const TFewWords kTrailerFirst("8, 9");

const TTypeRule kTypeRules[] = {
    {{"8702"}, {"20"}, &kNotCarFirst, false, "40"},
    {{"87031", "8711"}, {}, &kMotorcycleFirst, true, "70"},
    {{"8703"}, {"40"}, &kNotCarFirst, false, "20"},
    {{"8704"}, {"20", "40"}, &kNotLorryFirst, false, "09"},
    {{"8716"}, {}, &kTrailerFirst, true, "80"},
};

bool TypeIsWrong(const TTypeRule& rule, const std::string& type) {
  for (std::string_view wrong : rule.WrongTypes)
    if (type == wrong) return true;
  const bool listed = InFewWords(std::string_view(type).substr(0, 1), *rule.FirstChars);
  return rule.FirstCharsAllowed ? !listed : listed;
}

}  // namespace

void CheckBox3(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const bool vehicle = check.info->VehicleKind == TCardVehicleKind::Vehicle;
  if (!Required(check, vehicle ? TReport::Report : TReport::Silent, "TIPTS")) return;
  if (!InReference(check, TReport::Report, "TIPTS", "TipTS.Dbf", "KOD")) return;
  const std::string& type = check.info->VehicleType;
  if (type == "99") return;
  if (!vehicle) {
    AddError(rt, "TIPTS", 461, "99", nullptr, 2);
    return;
  }
  for (const TTypeRule& rule : kTypeRules) {
    if (!StartsWithAny(check.cardCode, rule.Prefixes)) continue;
    if (TypeIsWrong(rule, type)) AddError(rt, "TIPTS", 461, rule.Expected);
    return;
  }
}

void CheckBox4(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const std::string_view expected = CategoryOfCode(check.cardCode);
  const bool needed = check.info->VehicleKind == TCardVehicleKind::Vehicle && check.info->VehicleType != "99";
  if (Required(check, TReport::Silent, "KATEGTS")) {
    if (InReference(check, TReport::Report, "KATEGTS", "TSKAT.Dbf", "KOD") && !expected.empty() &&
        expected != check.Field("KATEGTS"))
      AddError(rt, "KATEGTS", 461, expected);
  } else if (needed) {
    AddError(rt, "KATEGTS", 1, expected);
  }
  if (check.edVersionNumber >= 5145 &&
      Required(check, needed ? TReport::Report : TReport::Silent, "KATEG3"))
    InReference(check, TReport::Report, "KATEG3", "Kateg3.Dbf", "Kateg");
}

void CheckBox5(TKutsCheck& check) {
  if (check.info->Category == "E") {
    Empty(check, TReport::Report, "Mest");
    return;
  }
  if (Required(check, TReport::Report, "Mest")) Numeric(check, TReport::Report, "Mest", TNumericMode::IntegerOnly);
}

void CheckBox6(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (!Required(check, TReport::Report, "GOD")) return;
  if (!Numeric(check, TReport::Report, "GOD", TNumericMode::IntegerOnly)) return;
  // The card's text, kept for the record (asked once for both tests).
  const std::string& godText = check.Field("GOD");
  const double godValue = CardNumber(godText);
  if (std::fabs(godValue) > 1e6) return;
  const int god = static_cast<int>(godValue);

  double declYearValue = 0;
  // The year of the declaration's date ("DD-MM-YYYY"): its characters 7 to 10.
  const std::string_view declDate = check.info->DeclDate;
  const std::string_view declYearText = declDate.size() >= 7 ? declDate.substr(6, 4) : std::string_view();
  if (IsNumberText(declYearText, declYearValue) && std::fabs(declYearValue) < 1e6) {
    int declYear = static_cast<int>(declYearValue);
    if (declYear < 100) declYear += declYear > 70 ? 1900 : 2000;
    if (god > declYear + 1) {
      AddError(rt, "GOD", 157, IntToStr(declYear));
    } else if (check.info->VehicleKind != TCardVehicleKind::Machine) {
      const int modelYear = GetVinModelYear(check.Field("VIN"));
      if (modelYear > 1979) {
        const int expected = ModelYearMismatch(modelYear, god);
        if (expected != 0) AddError(rt, "GOD", 460, IntToStr(expected));
      }
    }
  }
  if (check.HasDeclRow()) {
    const std::string& rowYear = check.DeclField("Year");
    if (rowYear != godText) AddError(rt, "GOD", 53, rowYear);
  }
}

}  // namespace ferian
