#include "core/zorvel/zrvsetup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "core/text/datetime.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

namespace {

using TDts = TGTDSetup::TDtsOptions;

// ---- the table of option keys ------------------------------------------------
//
// One row per key of Zrv.ini that the checks honour, in the order the keys are
// read. A row names the field it fills, the field's start value (what stands
// while Zrv.ini is missing) and the key default (what a present file without
// the key gives; none means "the start value"), and the conversion of the text
// read. Integer rows carry their limits: a value outside them gives `outside`.

enum class TConv : unsigned char {
  None,
  ExistingFile,       // cleared unless it names an existing file
  SertMasks,          // a list of prefix masks of certificate kinds
  InnKppBox,          // kept only when it names box 9_4 or 14_4
  DateOrKmpDefault,   // a valid date text, else "01.08.2019"
  NonZeroKvt,         // a text reading as 0 becomes "1.35962"
  FirstCharDecimals,  // decimals: the first character read as a number, 0 gives 2
  SeparatorDecimals,  // decimals: the characters after the first "," (or ".")
};

using TField = std::variant<bool TGTDSetup::*, int TGTDSetup::*, double TGTDSetup::*,
                            std::string TGTDSetup::*, bool TDts::*, int TDts::*,
                            std::string TDts::*>;

constexpr int kKeyDefault = INT_MIN;  // `outside` value: the key default

struct TOptionKey {
  const char* section;
  const char* key;
  TField field;
  const char* start;
  const char* keyDefault = nullptr;
  TConv conv = TConv::None;
  bool upper = false;
  int lo = INT_MIN;
  int hi = INT_MAX;
  int outside = kKeyDefault;
};

// Row builders, so that each key reads as one line of the table.
template <class F>
TOptionKey YesNo(const char* sec, const char* key, F field, const char* def,
                 const char* start = nullptr) {
  return {sec, key, field, start ? start : def, def};
}
template <class F>
TOptionKey Int(const char* sec, const char* key, F field, const char* def, const char* start = nullptr) {
  return {sec, key, field, start ? start : def, def};
}
// An integer kept in one byte: 0..255, or the narrower range given.
template <class F>
TOptionKey Byte(const char* sec, const char* key, F field, const char* def, int hi = 255, int outside = kKeyDefault) {
  return {sec, key, field, def, def, TConv::None, false, 0, hi, outside};
}
template <class F>
TOptionKey Text(const char* sec, const char* key, F field, const char* def, const char* start = nullptr,
                bool upper = false, TConv conv = TConv::None) {
  return {sec, key, field, start ? start : def, def, conv, upper};
}
// A text whose key default is its start value ("current").
template <class F>
TOptionKey TextCur(const char* sec, const char* key, F field, const char* start, bool upper = false) {
  return {sec, key, field, start, nullptr, TConv::None, upper};
}
template <class F>
TOptionKey Decimals(const char* sec, const char* key, F field, const char* def, const char* start, TConv conv) {
  return {sec, key, field, start, def, conv, conv == TConv::FirstCharDecimals};
}

constexpr bool kUpper = true;

const std::vector<TOptionKey>& OptionKeys() {
  using S = TGTDSetup;
  static const std::vector<TOptionKey> keys = {
      // Minimum prices.
      YesNo("GTD", "UseMinPrices", &S::UseMinPrices, "No"),
      TextCur("MinPrices", "EuCountries", &S::EuCountries,
              "AT,BE,BG,GB,HU,DE,DK,GR,IE,ES,IT,CY,LU,NL,PT,RO,LV,LT,MT,PL,SK,SI,FI,FR,CZ,SE,EE"),
      TextCur("MinPrices", "EuCountriesDig", &S::EuCountriesDig,
              "040,056,100,826,348,276,208,300,372,724,380,196,442,528,620,642,428,440,470,616,703,705,246,"
              "250,203,752,233"),
      YesNo("MinPrices", "UseEuPrice", &S::UseEuPrice, "No"),
      // System.
      Text("System", "EdVer", &S::EdVer, "Auto", "AUTO", kUpper),
      Text("System", "Palette", &S::Palette, "Auto", "", false, TConv::ExistingFile),
      YesNo("System", "NoSert", &S::NoSert, "0"),
      YesNo("System", "Index999", &S::Index999, "1"),
      Text("System", "Index999Ex", &S::Index999Ex, "PREFER,PLACE_IMP", "PREFER", kUpper),
      Int("System", "UseTolmar", &S::UseTolmar, "0"),
      // Certificates, excise labels.
      Text("Sert", "SertTypes2", &S::SertTypes2, "01,05,06,08", "01*,05*,06*,08*", false, TConv::SertMasks),
      Text("Common", "ExcLblTobacco", &S::ExcLblTobacco, "0.075"),
      Text("Common", "ExcLblAlcohol", &S::ExcLblAlcohol, "1.534", "0.75"),
      YesNo("Gtd", "SertSQL", &S::SertSQL, "No"),
      // Declarations for goods: integers.
      Byte("GTD", "RoundMethod", &S::RoundMethod, "1"),
      Byte("GTD", "RoundG45", &S::RoundG45, "2"),
      Byte("GTD", "RoundG42", &S::RoundG42, "2"),
      Byte("GTD", "LicMil", &S::LicMil, "1"),
      Byte("GTD", "LicMil1", &S::LicMil1, "3"),
      Byte("GTD", "LicMil2", &S::LicMil2, "1"),
      Byte("GTD", "OptListInt", &S::OptListInt, "1"),
      Int("GTD", "VN2lines", &S::VN2lines, "0"),
      Int("GTD", "PrefMinEURO", &S::PrefMinEURO, "200"),
      Int("GTD", "PrefNs22", &S::PrefNs22, "1"),
      Int("GTD", "AllEx20x", &S::AllEx20x, "1"),
      Byte("GTD", "Sbor75", &S::Sbor75, "0", 2, 0),
      Byte("GTD", "RemSborOnly", &S::RemSborOnly, "0"),
      Int("GTD", "ExpROIS", &S::ExpROIS, "0"),
      Int("GTD", "Exc2017", &S::Exc2017, "0"),
      Int("GTD", "EX18si", &S::EX18si, "2"),
      Int("GTD", "sbor2025bp", &S::sbor2025bp, "1"),
      Int("GTD", "HidePassport", &S::HidePassport, "0"),
      Int("GTD", "SborTodayRate", &S::SborTodayRate, "0"),
      Int("GTD", "OilTSNoSbor", &S::OilTSNoSbor, "2"),
      Text("GTD", "RoundBase6", &S::RoundBase6, "0.01"),
      // Declarations for goods: switches on by default.
      YesNo("GTD", "RoundBase2", &S::RoundBase2, "Yes"),
      YesNo("GTD", "ImpTaxCheckSertificate", &S::ImpTaxCheckSertificate, "Yes"),
      YesNo("GTD", "ImpTaxCheckSertSng1", &S::ImpTaxCheckSertSng1, "Yes"),
      YesNo("GTD", "AutoExc", &S::AutoExc, "YES"),
      YesNo("GTD", "Sum500ex", &S::Sum500ex, "Yes"),
      YesNo("GTD", "RoundStavka", &S::RoundStavka, "Yes"),
      YesNo("GTD", "TrigпerNds"_w, &S::TrigPerNds, "Yes"),  // "п" is Cyrillic in the key
      YesNo("GTD", "NDSPer2", &S::NDSPer2, "Yes"),
      YesNo("GTD", "DTS2NS", &S::DTS2NS, "Yes"),
      YesNo("GTD", "RnbAll", &S::RnbAll, "Yes"),
      YesNo("GTD", "PrefZerOO", &S::PrefZerOO, "Yes"),
      YesNo("GTD", "NSClearPay", &S::NSClearPay, "Yes"),
      YesNo("GTD", "PrefExEs23x", &S::PrefExEs23x, "Yes"),
      YesNo("GTD", "Iran11", &S::Iran11, "Yes"),
      YesNo("GTD", "ExpCode2024", &S::ExpCode2024, "Yes"),
      // Declarations for goods: switches off by default.
      YesNo("GTD", "G46From42", &S::G46From42, "No"),
      YesNo("GTD", "SanEpCheckSert", &S::SanEpCheckSert, "No"),
      YesNo("GTD", "GBExcLblApart", &S::GBExcLblApart, "NO"),
      YesNo("GTD", "G46NoZero", &S::G46NoZero, "No"),
      YesNo("GTD", "Netto2", &S::Netto2, "No"),
      YesNo("GTD", "VietGG", &S::VietGG, "No"),
      YesNo("GTD", "PrefNS44", &S::PrefNS44, "No"),
      YesNo("GTD", "NOUM", &S::NOUM, "No"),
      YesNo("GTD", "NOUMFORUR", &S::NOUMFORUR, "No"),
      YesNo("GTD", "UMtoVV", &S::UMtoVV, "No"),
      YesNo("GTD", "AllExLst", &S::AllExLst, "No"),
      YesNo("GTD", "AllEx0", &S::AllEx0, "No"),
      YesNo("GTD", "RoundVV", &S::RoundVV, "No"),
      YesNo("GTD", "UN2023", &S::UN2023, "No"),
      YesNo("GTD", "ExPvd", &S::ExPvd, "No"),
      YesNo("GTD", "ExNtd", &S::ExNtd, "No"),
      YesNo("GTD", "ReExOS", &S::ReExOS, "No"),
      YesNo("GTD", "ml2404", &S::ml2404, "No"),
      YesNo("GTD", "IntelW", &S::IntelW, "No"),
      // Declarations for goods: texts.
      Text("GTD", "ExtraOsv_nds", &S::ExtraOsv_nds, "", nullptr, kUpper),
      Text("GTD", "IgnoreOrder", &S::IgnoreOrder, "", nullptr, kUpper),
      TextCur("GTD", "G47Line2Code", &S::G47Line2Code, "ИУ"_w, kUpper),
      Text("GTD", "LicAddCodes", &S::LicAddCodes, ""),
      Text("GTD", "NoLic01", &S::NoLic01, "01410", "01410,01416"),
      Text("GTD", "PrefOOPP", &S::PrefOOPP, "70"),
      // Boxes hidden by the declaration program's switches.
      YesNo("GTDHide", "One1", &S::One1, "Yes"),
      TextCur("GTDHide", "One1F", &S::One1F, ""),
      YesNo("GTDHide", "Rub", &S::Rub, "Yes"),
      TextCur("GTDHide", "RubF", &S::RubF, "23_1"),
      YesNo("GTDHide", "Dog", &S::Dog, "Yes"),
      TextCur("GTDHide", "DogF", &S::DogF, "22_2,42_1"),
      YesNo("GTDHide", "List", &S::List, "Yes"),
      TextCur("GTDHide", "ListF", &S::ListF, "42_1,45_1,G42,G45"),
      YesNo("GTDHide", "Ex11", &S::Ex11, "Yes"),
      TextCur("GTDHide", "Ex11F", &S::Ex11F, "12_1,45_1"),
      YesNo("GTDHide", "E95", &S::E95, "Yes"),
      TextCur("GTDHide", "E95F", &S::E95F, "19_1,22_1,22_2,22_3,23_1,31_8,41_1,41_2"),
      YesNo("GTDHide", "PPim2", &S::PPim2, "No"),
      TextCur("GTDHide", "PPimF", &S::PPimF, "22_1,22_2,22_3,23_1,31_8,41_1,41_2"),
      YesNo("GTDHide", "Money", &S::Money, "Yes"),
      TextCur("GTDHide", "MoneyF", &S::MoneyF, "11_1,15_1,15A_1,15A_2,16_1,35_1,38_1"),
      YesNo("GTDHide", "Kalinin", &S::Kalinin, "Yes"),
      TextCur("GTDHide", "KalininF", &S::KalininF, "22_1,22_2,22_3,23_1,42_1"),
      YesNo("GTDHide", "IM7090", &S::IM7090, "Yes"),
      TextCur("GTDHide", "IM70F", &S::IM70F, "12_1,45_1"),
      // The electronic form of declarations.
      YesNo("GTD.ArmTI", "GBNoEmptyK", &S::GBNoEmptyK, "No"),
      YesNo("GTD.ArmTI", "G31_13Always", &S::G31_13Always, "No"),
      YesNo("GTD.ArmTI", "NumRecByTov", &S::NumRecByTov, "YES"),
      YesNo("GTD.ArmTI", "EXPDSborDate", &S::EXPDSborDate, "Yes"),
      YesNo("GTD.ArmTI", "RU", &S::RU, "No"),
      YesNo("GTD.ArmTI", "G44Filter1", &S::G44Filter1, "No"),
      YesNo("GTD.ArmTI", "ExpMainToLst", &S::ExpMainToLst, "No"),
      YesNo("GTD.ArmTI", "ExpG313ToLst", &S::ExpG313ToLst, "Yes"),
      YesNo("GTD.ArmTI", "IM41DateFrom40", &S::IM41DateFrom40, "No"),
      YesNo("GTD.ArmTI", "NormPhoneNums", &S::NormPhoneNums, "No"),
      {"GTD.ArmTI", "G4734One", &S::G4734One, "-1", "-1", TConv::None, false, -1, 2, -1},
      Byte("GTD.ArmTI", "TovarSm14", &S::TovarSm14, "1"),
      Int("GTD.ArmTI", "DTIAnyLevel", &S::DTIAnyLevel, "0"),
      Text("GTD.ArmTI", "ExpLstG36", &S::ExpLstG36, "", nullptr, kUpper),
      Text("GTD.ArmTI", "INN_KPP_PLAT", &S::INN_KPP_PLAT, "", nullptr, kUpper, TConv::InnKppBox),
      Text("GTD.ArmTI", "KMP2TovGDate", &S::KMP2TovGDate, "", nullptr, false, TConv::DateOrKmpDefault),
      Text("GTD.ArmTI", "VQPlaces", &S::VQPlaces, "VR;VO;VY;VG;VQ;VL"),
      // Customs value declarations, form 1.
      YesNo("DS1", "CopyG1FromG9", &TDts::CopyG1FromG9, "No"),
      YesNo("DS1", "CopyG1FromG9Ek", &TDts::CopyG1FromG9Ek, "Yes"),
      YesNo("DS1", "CopyG2FromG9", &TDts::CopyG2FromG9, "Yes"),
      YesNo("DS1", "CopyG2FromG9Ek", &TDts::CopyG2FromG9Ek, "No"),
      Int("DS1", "CopyG2BfromG54N", &TDts::CopyG2BfromG54N, "0", "1"),
      Decimals("DS1", "RoundRub", &TDts::RoundRub, "2", "2", TConv::FirstCharDecimals),
      Decimals("DS1", "RoundVal", &TDts::RoundVal1, "2", "2", TConv::FirstCharDecimals),
      Decimals("DS1", "RoundVal", &TDts::RoundVal2, "2", "2", TConv::FirstCharDecimals),
      Decimals("DS1", "RoundVal", &TDts::RoundVal3, "2", "2", TConv::FirstCharDecimals),
      YesNo("DS1", "UseSG0", &TDts::UseSG0, "Yes"),
      YesNo("DS1", "ExpSG0", &TDts::ExpSG0, "Yes", "No"),
      YesNo("DS1", "ExpSG0Text", &TDts::ExpSG0Text, "Yes"),
      YesNo("DS1", "HideCod4", &TDts::HideCod4, "Yes"),
      Text("DS1", "G4Mask", &TDts::G4Mask, "!|04"),
      Text("DS1", "G5Mask", &TDts::G5Mask, "!|0301&!|0302"),
      YesNo("DS1", "Pr500ex", &TDts::Pr500ex, "Yes", "No"),
      // Customs value declarations, form 2.
      YesNo("DS2", "CopyG1FromG9", &TDts::CopyG1FromG9, "No"),
      YesNo("DS2", "CopyG1FromG9Ek", &TDts::CopyG1FromG9Ek, "No", "Yes"),
      YesNo("DS2", "CopyG2FromG9", &TDts::CopyG2FromG9, "Yes"),
      YesNo("DS2", "CopyG2FromG9Ek", &TDts::CopyG2FromG9Ek, "Yes", "No"),
      Int("DS2", "CopyG2BfromG54N", &TDts::CopyG2BfromG54N, "0", "1"),
      Decimals("DS2", "RoundRub", &TDts::RoundRub, "2", "2", TConv::FirstCharDecimals),
      Decimals("DS2", "RoundVal", &TDts::RoundVal1, "2", "2", TConv::FirstCharDecimals),
      Decimals("DS2", "RoundVal", &TDts::RoundVal2, "2", "2", TConv::FirstCharDecimals),
      Decimals("DS2", "RoundVal", &TDts::RoundVal3, "2", "2", TConv::FirstCharDecimals),
      Byte("DS2", "FillG4G5", &TDts::FillG4G5, "0", 3, 0),
      YesNo("DS2", "Valuta", &TDts::Valuta, "No"),
      YesNo("DS2", "G452Method6x", &TDts::G452Method6x, "True"),
      // Inventories.
      YesNo("OPS", "FlatNums", &S::FlatNums, "No"),
      YesNo("OPS", "Code0000", &S::Code0000, "No"),
      YesNo("OP2", "0000to9999", &S::Zero0000to9999, "No"),
      // Vehicles.
      Text("KUT", "TSCodes22", &S::TSCodes22,
           "87012??090^,87012*,8702*,8703*,8704*,8705*,8711*,871680*^,871690*^,8716*", nullptr, kUpper),
      Text("KUT", "SHCodes22", &S::SHCodes22, "8706*", nullptr, kUpper),
      Text("KUT", "SMCodes22", &S::SMCodes22,
           "87012??090,87012*^,8701*,8709*,842482*,84264*,8427*,8429*,8430*,84339*^,8433119*^,8433*,84369*^,"
           "8436*,84791*",
           "87012??090,87012*^,8701*,8709*,842482*,8427*,8429*,8430*,8433*,8436*,84264*,84791*", kUpper),
      Text("KUT", "kvt2", &S::kvt2, "1.35962", nullptr, kUpper, TConv::NonZeroKvt),
      Decimals("KUT", "PowerFormat", &S::PowerFormat, "0.0", "1", TConv::SeparatorDecimals),
      Decimals("KUT", "PowerFormat2", &S::PowerFormat2, "0.0", "1", TConv::SeparatorDecimals),
      Decimals("KUT", "VolumeFormat", &S::VolumeFormat, "0.0", "1", TConv::SeparatorDecimals),
      YesNo("KUT", "NumByTovar", &S::NumByTovar, "No"),
      YesNo("KUT", "MrkRus", &S::MrkRus, "No"),
      YesNo("KUT", "AvtoKvt", &S::AvtoKvt, "1"),
      YesNo("KUT", "ExpAvtOnly87x", &S::ExpAvtOnly87x, "0"),
      Byte("KUT", "Owner", &S::Owner, "1"),
      // Inventory of the customs value declarations.
      YesNo("INV", "CBCalcDvaOdin", &S::CBCalcDvaOdin, "No"),
      YesNo("INV", "CheckPBlist", &S::CheckPBlist, "Yes"),
  };
  return keys;
}

// ---- dates ---------------------------------------------------------------------


// Start and end of an ignored mark that gave no valid date: day 0 of the
// calendar, and an open end.
constexpr const char* kOpenStart = "30.12.1899";
constexpr const char* kOpenEnd = "31.12.9999";

// ---- conversions of option texts ---------------------------------------------------

// Certificate kinds as prefix masks: short codes get a "*", and every item
// one more. An empty key leaves the start value, which gets only the last "*".
std::string SertMasks(std::string_view text, std::string_view startValue) {
  std::string joined(startValue);
  const std::string compact = StringReplace(text, " ", "");
  if (!compact.empty()) {
    std::vector<std::string> items = SplitText(compact, ",");
    for (auto& item : items)
      if (item.size() < 5) item += '*';
    joined = JoinText(items, ",");
  }
  return StringReplace(joined, ",", "*,") + "*";
}

int SeparatorDecimals(std::string_view format) {
  int pos = Pos(",", format);
  if (pos == 0) pos = Pos(".", format);
  if (pos == 0) return 0;
  return static_cast<int>(format.size()) - pos;
}

int FirstCharDecimals(std::string_view text) {
  const std::string first = Copy(AnsiUpperCase(text), 1, 1);
  const int value = static_cast<int>(StrToFloatDef(first, 0));
  return value == 0 ? 2 : value;
}

std::string ExistingFile(const TRuntime& rt, std::string_view zrvPath, const std::string& text) {
  if (text.empty()) return {};
  const bool absolute = text.front() == '/' || text.front() == '\\' || Pos(":", text) > 0;
  const std::string path = rt.Native(absolute ? text : std::string(zrvPath) + text);
  return FileExists(path) ? path : std::string();
}

struct TOptionReader {
  const TRuntime* rt;             // null while only start values are set
  const TDeclProgramPlace* place;
  const TIniFile* ini;  // null: the start values stand
  TGTDSetup& setup;

  template <class T>
  T& Ref(const TOptionKey&, T TGTDSetup::*field) {
    return setup.*field;
  }
  template <class T>
  T& Ref(const TOptionKey& row, T TDts::*field) {
    return (SameText(row.section, "DS2") ? setup.DS2 : setup.DS1).*field;
  }

  std::string Raw(const TOptionKey& row) const {
    const char* def = row.keyDefault ? row.keyDefault : row.start;
    std::string text = ini ? ini->ReadString(row.section, row.key, def) : std::string(row.start);
    return row.upper ? AnsiUpperCase(text) : text;
  }

  void Assign(const TOptionKey& row, bool& value) { value = IsYes(Raw(row)); }

  void Assign(const TOptionKey& row, double& value) {
    value = StrToFloatDef(Raw(row), StrToFloatDef(row.keyDefault ? row.keyDefault : row.start, 0));
  }

  void Assign(const TOptionKey& row, int& value) {
    if (row.conv == TConv::FirstCharDecimals || row.conv == TConv::SeparatorDecimals) {
      if (!ini) {
        value = static_cast<int>(StrToIntDef(row.start, 0));
        return;
      }
      const std::string text = Raw(row);
      value = row.conv == TConv::FirstCharDecimals ? FirstCharDecimals(text) : SeparatorDecimals(text);
      return;
    }
    const long long def = StrToIntDef(ini && row.keyDefault ? row.keyDefault : row.start, 0);
    const long long read = ini ? StrToIntDef(Trim(Raw(row)), def) : def;
    if (read < row.lo || read > row.hi)
      value = static_cast<int>(row.outside == kKeyDefault ? def : row.outside);
    else
      value = static_cast<int>(read);
  }

  void Assign(const TOptionKey& row, std::string& value) {
    std::string text = Raw(row);
    if (!ini) {  // the start value is already in its final form
      value = text;
      return;
    }
    switch (row.conv) {
      case TConv::ExistingFile:
        text = ExistingFile(*rt, place->ZrvPath, text);
        break;
      case TConv::SertMasks:
        text = SertMasks(text, row.start);
        break;
      case TConv::InnKppBox:
        if (!ListMatch(text, "9_4,14_4", BlankCommaSemicolon())) text.clear();
        break;
      case TConv::DateOrKmpDefault:
        if (!IsValidDateText(text)) text = "01.08.2019";
        break;
      case TConv::NonZeroKvt:
        if (StrToFloatDef(text, 0) == 0) text = "1.35962";
        break;
      default:
        break;
    }
    value = text;
  }

  void Read(const TOptionKey& row) {
    std::visit([&](auto field) { Assign(row, Ref(row, field)); }, row.field);
  }
};

// ---- the declaration program's data files ------------------------------------------

// The tariff marks to ignore from [IgnoreOrders] of ZrvInfo.Dat: mark "="
// start "|" end, the last entries first so that removals keep the order.
std::vector<std::string> ReadIgnoredMarks(const TIniFile& info) {
  std::vector<std::string> marks = info.ReadSection("IgnoreOrders");
  for (std::size_t n = marks.size(); n-- > 0;) {
    const std::string value = info.ReadString("IgnoreOrders", marks[n], "");
    if (value.empty()) {
      marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(n));
      continue;
    }
    // Words are maximal runs between the "/": "/31.12.2020" holds one word,
    // a start date with an open end.
    const TCharSet slash("/");
    std::string start = Trim(GetWordAt(1, value, slash, TWordDelims::Strip));
    std::string end = Trim(GetWordAt(2, value, slash, TWordDelims::Strip));
    if (!IsValidDateText(start)) start = kOpenStart;
    if (!IsValidDateText(end)) end = kOpenEnd;
    marks[n] += "=" + start + "|" + end;
  }
  return marks;
}

void ReadProxyFrom(const TIniFile& ini, std::string_view section, std::string_view prefix, TProxySettings& proxy) {
  auto key = [&](std::string_view name) { return std::string(prefix) + std::string(name); };
  proxy.Enabled = StrToIntDef(Trim(ini.ReadString(section, key("Enable"), "")), 0) != 0;
  proxy.Host = ini.ReadString(section, key("Host"), "");
  proxy.Port = ini.ReadString(section, key("Port"), "");
  proxy.Login = ini.ReadString(section, key("Login"), "");
  proxy.Password = UnscrambleProxyPassword(ini.ReadString(section, key("Pass"), ""));
  proxy.Auth = static_cast<int>(ini.ReadInteger(section, key("Auth"), 0));
}

void ReadProxySettings(TRuntime& rt, const TDeclProgramPlace& place, const TIniFile& zrvIni, TProxySettings& proxy) {
  proxy.Mode = static_cast<int>(zrvIni.ReadInteger("Import", "FSAHTTPProxyMode", 1));
  ReadProxyFrom(zrvIni, "Import", "FSAHTTPProxy", proxy);
  rt.WriteLog("ОК"_w);
  if (proxy.Mode == 1) {
    const TIniFile updater(ResolvePathCase(place.ZrvPath + "VornUpd.ini"), IniCodePage::Dos866);
    ReadProxyFrom(updater, "General", "HTTPProxy", proxy);
  } else if (proxy.Mode == 2) {
    TProxyInfo info;
    if (GetProxyForUrl(kConformityRegistryLoginUrl, info) == 0) {
      const std::vector<std::string> words = SplitText(info.Proxy, ":");
      proxy.Host = Trim(words[0]);
      proxy.Port = words.size() > 1 ? Trim(words[1]) : std::string();
      proxy.Login.clear();
      proxy.Password.clear();
      proxy.Auth = 0;
      proxy.Enabled = !proxy.Host.empty();
    }
  }
}

}  // namespace

void TGTDSetup::Reset() {
  UserDefs.clear();
  UserDefValues.clear();
  SqlMode = false;
  CanSqlRef.clear();
  SqlRef.clear();
  ProfileRef.clear();
  RefReLinks.clear();
  IgnoreOrders.clear();
  Proxy = TProxySettings{};
  NationalCurrency = "RUB";
  NationalCurrencyCode = "643";
  VatExemptRefs = "Osv_Nds";
  TOptionReader reader{nullptr, nullptr, nullptr, *this};
  for (const TOptionKey& row : OptionKeys()) reader.Read(row);
}

// ---- ReadDeclProgramSettings ------------------------------------------------------

void ReadDeclProgramSettings(TRuntime& rt, const TDeclProgramPlace& place, std::string& refDir) {
  TGTDSetup& setup = rt.GTDSetup;
  setup.Reset();
  const std::string readingFrom = "Чтение настроек \"Зорвел\" из "_w;

  const std::string infoPath = ResolvePathCase(place.ZrvPath + "ZrvInfo.Dat");
  rt.WriteLog(readingFrom + infoPath);
  setup.IgnoreOrders = ReadIgnoredMarks(TIniFile(infoPath, IniCodePage::Dos866));
  rt.WriteLog("ОК"_w);
  rt.WriteLog("");

  const TIniFile wInfo(ResolvePathCase(place.ZrvPath + "Data/WZrvInfo.Dat"), IniCodePage::Dos866);
  setup.CanSqlRef = wInfo.ReadString(
      "SQL", "CanSqlRef",
      "REG_TI,54,DECLRNT,ARTIC,MY_TNVED,IZGOT,PREDPR,FIZLIC,28,MY_44TYP,DOG,OPSDOCS,MY_LIC,30_ADDR,REG_S,"
      "MYSCHSEL,DTS1_GR7,DTS2_GR7,LIC_TI,COUNTINV,EXPEDIT,DTS_DOPD,MY_IZGOT,MY_PEREV,20_MESTO,DRV_TD,"
      "EDSERTIF,DOCSINV,MY_18_21");
  rt.WriteLog("ОК"_w);
  rt.WriteLog("");

  rt.WriteLog(readingFrom + place.ZrvIniPath);
  LogStartLine(rt);
  const TIniFile zrvIni(place.ZrvIniPath, IniCodePage::Dos866);
  if (!zrvIni.Loaded()) {
    rt.WriteLog(place.ZrvIniPath + " - не надйен"_w);
  } else {
    if (place.RefDirFromZrvIni) {
      if (Trim(zrvIni.ReadString("System", "RefersPath", "")).empty()) {
        rt.WriteLog("Каталог справочников в Zrv.ini не указан, оставляем текущий: "_w + refDir);
      } else {
        refDir = ReadRefersPath(rt.drives, place.ZrvPath, zrvIni);
        rt.WriteLog("Каталог справочников, перенастроили по Zrv.ini: "_w + refDir);
      }
    }
    setup.UserDefs = zrvIni.ReadSection("UserDefs");
    setup.UserDefValues = zrvIni.ReadSectionValues("UserDefs");
    setup.SqlMode = IsYes(zrvIni.ReadString("SQL", "SqlMode", "No"));
    setup.SqlRef = zrvIni.ReadString("SQL", "SqlRef", "");
    setup.ProfileRef = zrvIni.ReadString("System", "ProfileRef", "");
    setup.RefReLinks = zrvIni.ReadSectionValues("RefReLinks");
    TOptionReader reader{&rt, &place, &zrvIni, setup};
    for (const TOptionKey& row : OptionKeys()) reader.Read(row);

    // The answers the user gave in the declaration program to the ignored marks.
    for (std::string& entry : setup.IgnoreOrders) {
      const std::size_t eq = entry.find('=');
      const std::string mark = entry.substr(0, eq);
      std::string answer = zrvIni.ReadString("ANSWERS", "Ignore_" + mark, "");
      if (answer.empty()) answer = zrvIni.ReadString("ANSWERS", "Tmp_" + mark, "");
      if (answer.empty()) answer = "0";
      entry += "|" + answer;
    }
    ReadProxySettings(rt, place, zrvIni, setup.Proxy);
  }

  setup.NationalCurrency = "RUB";
  setup.NationalCurrencyCode = "643";
  rt.WriteLog("Код валюты государства члена ТС: "_w + setup.NationalCurrency + " " + setup.NationalCurrencyCode);
  setup.VatExemptRefs = setup.ExtraOsv_nds.empty() ? std::string("Osv_Nds") : "Osv_Nds," + setup.ExtraOsv_nds;
  rt.WriteLog("Справочники по НДС: "_w + setup.VatExemptRefs);
  LogStopLine(rt);
  rt.WriteLog("");
}

void ReadDeclProgramSettings(TRuntime& rt) {
  const TDeclProgramPlace place{rt.ZrvPath, rt.ZrvIniPath, rt.GtProtocolMode || rt.settings.RefFromZrvIni};
  ReadDeclProgramSettings(rt, place, rt.RefDir);
  rt.EdVersion = rt.GTDSetup.EdVer;
}

// ---- ReadRefersPath ---------------------------------------------------------------

std::string ReadRefersPath(const TDriveMap& drives, std::string_view zrvPath, const TIniFile& zrvIni) {
  const std::string folder = IncludeTrailingPathDelimiter(zrvPath);
  std::string path = Trim(zrvIni.ReadString("System", "RefersPath", ""));
  if (path.empty()) return IncludeTrailingPathDelimiter(ResolvePathCase(folder + "Ref"));

  // The macro as the declaration program writes it, in capitals.
  const int macro = Pos("%SYSPATH%", path);
  if (macro > 0) {
    path.erase(static_cast<std::size_t>(macro - 1), 9);
    path = Trim(path);
    if (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.erase(path.begin());
    path = folder + path;
  }
  // A drive letter, a network path or a native absolute path stands as it is;
  // anything else lies under the declaration program's folder.
  const bool absolute = Pos(":", path) > 0 || StartsStr("\\\\", path) || StartsStr("/", path);
  if (!absolute) path = folder + path;
  if (path == folder) return folder;
  return IncludeTrailingPathDelimiter(NativePath(path, drives));
}

// ---- GetProxyForUrl -------------------------------------------------------------------

namespace {

// "scheme://user:password@host:port/path" as "host:port".
std::string ProxyHostPort(std::string_view value) {
  std::string text = Trim(value);
  const std::size_t scheme = text.find("://");
  if (scheme != std::string::npos) text.erase(0, scheme + 3);
  const std::size_t at = text.rfind('@');
  if (at != std::string::npos) text.erase(0, at + 1);
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) text.erase(slash);
  return text;
}

std::string UrlHost(std::string_view url) {
  std::string host = ProxyHostPort(url);
  const std::size_t colon = host.find(':');
  if (colon != std::string::npos) host.erase(colon);
  return AnsiLowerCase(host);
}

// True when no_proxy names the host (a whole name, a domain suffix, or "*").
bool Bypassed(std::string_view host, std::string_view noProxy) {
  for (std::string item : SplitText(noProxy, ", ")) {
    item = AnsiLowerCase(Trim(item));
    if (item.empty()) continue;
    if (item == "*") return true;
    if (item.front() == '.') item.erase(item.begin());
    if (host == item) return true;
    if (host.size() > item.size() && host.substr(host.size() - item.size()) == item &&
        host[host.size() - item.size() - 1] == '.')
      return true;
  }
  return false;
}

const char* EnvValue(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace

int GetProxyForUrl(std::string_view url, TProxyInfo& info) {
  info = TProxyInfo{};
  const char* noProxy = EnvValue({"no_proxy", "NO_PROXY"});
  if (noProxy) info.Bypass = noProxy;
  const bool https = StartsText("https:", url);
  const char* proxy = https ? EnvValue({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                            : EnvValue({"http_proxy", "all_proxy", "ALL_PROXY"});
  if (!proxy) return 0;  // the system names no proxy
  if (noProxy && Bypassed(UrlHost(url), noProxy)) return 0;
  info.Proxy = ProxyHostPort(proxy);
  return 0;
}

// ---- UnscrambleProxyPassword -----------------------------------------------------------

namespace {

// The declaration program stores each character of a proxy password as two
// hexadecimal digits of the character mixed with a running key.
constexpr unsigned char kScrambleKey[] = {0x5A, 0x17, 0xC3, 0x2E, 0x91, 0x6B, 0xD4, 0x08};
constexpr unsigned char kBadPairByte = 0x3F;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string UnscrambleProxyPassword(std::string_view stored) {
  std::string plain;
  plain.reserve(stored.size() / 2);
  for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
    const int hi = HexDigit(stored[i]);
    const int lo = HexDigit(stored[i + 1]);
    const std::size_t n = i / 2;
    const unsigned char byte = (hi < 0 || lo < 0) ? kBadPairByte : static_cast<unsigned char>(hi * 16 + lo);
    const auto key = static_cast<unsigned char>(kScrambleKey[n % sizeof kScrambleKey] + n);
    plain += static_cast<char>(byte ^ key);
  }
  return plain;
}

std::string ScrambleStoredPassword(std::string_view password) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string stored;
  stored.reserve(password.size() * 2);
  for (std::size_t n = 0; n < password.size(); ++n) {
    const auto key = static_cast<unsigned char>(kScrambleKey[n % sizeof kScrambleKey] + n);
    const auto byte = static_cast<unsigned char>(static_cast<unsigned char>(password[n]) ^ key);
    stored += kHex[byte >> 4];
    stored += kHex[byte & 0x0F];
  }
  return stored;
}

}  // namespace ferian
