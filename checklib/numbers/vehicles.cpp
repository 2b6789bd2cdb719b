#include "checklib/numbers/vehicles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "checklib/numbers/state.h"
#include "checklib/numbers/numbercheck.h"
#include "core/dbf/dbf.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refdb.h"
#include "core/refs/refhost.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

// ---- VIN ---------------------------------------------------------------------------------

namespace {

// No byte of the text at or above 0x80: eight bytes at a time, then the rest.
bool AllBelow0x80(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

}  // namespace

int ClassifyNoNumberWord(std::string_view value) {
  // Each word sought holds Cyrillic letters, which no byte below 0x80 is or
  // becomes upper-cased: a Latin value (a VIN, a number) holds none of them.
  if (AllBelow0x80(value)) return 3;
  static constexpr std::string_view kAbsent = "ОТСУТСТВУЕТ"_w;
  static constexpr std::string_view kNotFitted = "НЕ УСТАНОВЛЕН"_w;
  // Most often the word alone.
  if (value == kAbsent) return 0;
  if (value.find(kAbsent) != std::string_view::npos || value.find(kNotFitted) != std::string_view::npos) return 0;
  const std::string upper = AnsiUpperCase(value);
  if (MatchesMask(upper, "*ОТСУ*"_w)) return 1;
  if (MatchesMask(upper, "*НЕ УСТА*"_w)) return 2;
  return 3;
}

namespace {

// The model year of each character in the year place of a VIN ("A" 1980 ...
// "9" 2009), 1979 for a character outside the sequence.
constexpr std::array<std::int16_t, 256> MakeVinYears() {
  constexpr std::string_view kYearLetters = "ABCDEFGHJKLMNPRSTVWXY123456789";
  std::array<std::int16_t, 256> years{};
  for (std::int16_t& year : years) year = 1979;
  for (std::size_t at = 0; at < kYearLetters.size(); ++at)
    years[static_cast<unsigned char>(kYearLetters[at])] = static_cast<std::int16_t>(1980 + at);
  return years;
}
constexpr std::array<std::int16_t, 256> kVinYears = MakeVinYears();

}  // namespace

int GetVinModelYear(std::string_view vin) {
  if (vin.size() < 11) return 0;
  return kVinYears[static_cast<unsigned char>(vin[9])];
}

namespace {

// The technical regulation the VIN rules rest on.
TOrderPtr VinRegulationLink() {
  return MakeActLink("11sr0877",
                     "Решение 877 от 09.12.11 (Техрегламент \"О безопасности колесных транспортных средств\")"_w);
}

// What the characters of a value are to the VIN tests, one bit each.
enum TVinChars : std::uint8_t {
  kNotVinChar = 1,   // no digit or capital Latin letter
  kNoVinLetter = 2,  // I, O or Q: capital Latin letters a VIN never holds
  kHighByte = 4,     // a byte from 0x80 on: the words of a missing number need one
};

constexpr std::array<std::uint8_t, 256> MakeVinCharClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool vinChar = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    classes[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(
        (vinChar ? 0 : kNotVinChar) | (c == 'I' || c == 'O' || c == 'Q' ? kNoVinLetter : 0) |
        (c >= 0x80 ? kHighByte : 0));
  }
  return classes;
}
constexpr std::array<std::uint8_t, 256> kVinCharClasses = MakeVinCharClasses();

// The classes of all the value's characters, in one pass: four characters a
// step, each joined in a class set of its own.
std::uint8_t VinCharClasses(std::string_view value) {
  const auto* p = reinterpret_cast<const unsigned char*>(value.data());
  const std::size_t n = value.size();
  std::uint8_t first = 0, second = 0, third = 0, fourth = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    first |= kVinCharClasses[p[i]];
    second |= kVinCharClasses[p[i + 1]];
    third |= kVinCharClasses[p[i + 2]];
    fourth |= kVinCharClasses[p[i + 3]];
  }
  for (; i < n; ++i) first |= kVinCharClasses[p[i]];
  return static_cast<std::uint8_t>(first | second | third | fourth);
}

}  // namespace

namespace {

// The maker's code in the maker reference, asked silently.
bool MakerKnown(TRuntime& rt, std::string_view maker) {
  TRefCheckOptions silent;
  silent.Report = false;
  return CheckRefValues(rt, "Izgot.dbf", {"MKI"}, {LiteralKey(maker)}, {}, silent);
}

}  // namespace

bool CheckVin(TRuntime& rt, TVehicleKind kind, std::string_view box) {
  // The VIN read as a view: the tests below read it before their findings
  // (after each the check ends) and move no table.
  const TNumberView check(rt, true, box);
  if (!check.IsBox()) return false;
  const std::string_view vin = check.Value();
  // The value's characters looked at once for the tests below.
  const std::uint8_t classes = VinCharClasses(vin);
  // A word in place of the number (none without a byte from 0x80 on).
  if ((classes & kHighByte) != 0 && ClassifyNoNumberWord(vin) != 3) {
    if (kind == TVehicleKind::Strict)
      check.AddNumberError({}, 468, {}, VinRegulationLink());
    else
      check.AddNumberError({}, 471, {}, nullptr, 2);
    return false;
  }
  const bool lengthTested = vin.size() == 17 || (vin.size() == 14 && kind == TVehicleKind::Short14) ||
                            kind == TVehicleKind::Strict;
  if (!lengthTested) {
    check.AddNumberError({}, 456, {}, VinRegulationLink());
    return false;
  }
  // A VIN of seventeen digits and Latin letters holds no Cyrillic letter:
  // the box test would pass and only clear the object text.
  const bool vinCharacters = vin.size() == 17 && (classes & kNotVinChar) == 0;
  if (vinCharacters) {
    rt.CheckState.ObjectText.clear();
  } else if (!CheckNoCyrillic(rt, true, {check.BoxId()}, 7) || vin.size() != 17) {
    return false;
  }
  if (!vinCharacters) {
    check.AddNumberError({}, 457, {}, VinRegulationLink());
    return false;
  }
  if ((classes & kNoVinLetter) != 0) {
    check.AddNumberError({}, 458, {}, VinRegulationLink());
    return false;
  }
  if (kind == TVehicleKind::MakerPrefix) {
    // Without the reference nothing can be said of the maker.
    if (!MakerKnown(rt, vin.substr(0, 3)) && !rt.CheckState.RefInfo.RefMissing)
      check.AddNumberError({}, 459, {}, VinRegulationLink());
    // The database keeps declarations under their registration number (or
    // key): the declaration's own number, so that its own VIN is passed over.
    const TCheckDoc* doc = rt.CheckState.CurrentDoc;
    DeclDatabaseOf(rt).CheckVinDeclared(rt, doc ? std::string_view(doc->NumberText) : std::string_view(),
                                        check.BoxId());
  }
  return true;
}

// ---- new and used vehicles -------------------------------------------------------------

namespace {

constexpr const char* kNewVehicleCodes =
    "87012010*,87012110*,87012210*,87012310*,87012410*,87012910*,8701901*,8701902*,8701903*,8701911*,"
    "8701921*,8701931*,8701941*,8701951*,87021011*,87021091*,87022011*,87022091*,87023011*,87023091*,"
    "87029011*,87029031*,87032110*,87032210*,8703231*,87032410*,87033110*,8703321*,8703331*,8703401*,"
    "8703403*,8703405*,8703407*,8703501*,8703503*,8703505*,8703601*,8703603*,8703605*,8703607*,"
    "87042131*,87042132*,87042191*,87042192*,87042291*,87042292*,87042391*,87042392*,87043131*,"
    "87043132*,87043191*,87043192*,87043291*,87043292*,87044131*,87044191*,87044291*,87044391*,"
    "87045131*,87045191*,87045291*,8705100091,8705200001,8705300001,8705400001,8705901001,8705903001,"
    "8705908001,8705908005,8705909001,8716393*";

constexpr const char* kUsedVehicleCodes =
    "87012090*,87012190*,87012290*,87012390*,87012490*,87012990*,8701905*,8701915*,8701925*,8701935*,"
    "8701945*,8701955*,87021019*,87021099*,87022019*,87022099*,87023019*,87023099*,87029019*,87029039*,"
    "8703219*,8703229*,8703239*,8703249*,8703319*,8703329*,8703339*,8703402*,8703404*,8703406*,"
    "8703408*,8703502*,8703504*,8703506*,8703602*,8703604*,8703606*,8703608*,87042138*,87042139*,"
    "87042198*,87042199*,87042298*,87042299*,87042398*,87042399*,87043138*,87043139*,87043198*,"
    "87043199*,87043298*,87043299*,87044139*,87044199*,87044299*,87044399*,87045139*,87045199*,"
    "87045299*,8705100095,8705200005,8705300005,8705400005,8705901005,8705903005,8705908002,"
    "8705908009,8705909005,8716398*";

}  // namespace

bool IsNewVehicleCode(std::string_view code) {
  static const TWordList codes(kNewVehicleCodes, BlankCommaSemicolon());
  return codes.HasMatch(code);
}

bool IsUsedVehicleCode(std::string_view code) {
  static const TWordList codes(kUsedVehicleCodes, BlankCommaSemicolon());
  return codes.HasMatch(code);
}

namespace {

// Only a vehicle of at most a year and under 5,000 km (young), or one of
// four years or more (old), can fail the age test: the box is read for
// those alone.
bool IsYoungVehicle(const TVehicleUse& use) { return use.MileageKm < 5000 && use.AgeYears <= 1; }
bool IsOldVehicle(const TVehicleUse& use) { return use.AgeYears >= 4; }

// The finding of the age test on the code (0 none): 475 a used-vehicle code
// of a young vehicle, 474 a new-vehicle code of an old one.
int AgeCodeFinding(const TVehicleUse& use, std::string_view code) {
  if (IsYoungVehicle(use) && IsUsedVehicleCode(code)) return 475;
  if (IsOldVehicle(use) && IsNewVehicleCode(code)) return 474;
  return 0;
}

}  // namespace

bool CheckVehicleAgeCode(TRuntime& rt, bool report, const TVehicleUse& use, std::string_view box) {
  if (!IsYoungVehicle(use) && !IsOldVehicle(use)) return true;
  const TNumberCheck check(rt, report, box);
  const int finding = AgeCodeFinding(use, check.Value());
  if (finding == 0) return true;
  check.AddNumberError(finding);
  return false;
}

// ---- AVTOCODE.DBF ----------------------------------------------------------------------

namespace {

// The columns of AVTOCODE.DBF in the order the search reads them.
enum TAvtoColumn {
  kTyp, kFuel, kWeight1, kWeight2, kVol1, kVol2, kAge1, kAge2,
  kSeat1, kSeat2, kEco1, kEco2, kHybrid, kTnved, kAvtoColumns
};
constexpr const char* kAvtoColumnNames[kAvtoColumns] = {
    "TYP", "FUEL", "WEIGTH1", "WEIGTH2", "VOL1", "VOL2", "AGE1", "AGE2",
    "SEAT1", "SEAT2", "ECO1", "ECO2", "HYBRID", "TNVED"};

// The range of two bounds of a row, read once.
TVehicleCodeRange RangeOf(std::string_view lower, std::string_view upper) {
  const std::string_view low = TrimmedView(lower);
  const std::string_view high = TrimmedView(upper);
  TVehicleCodeRange range;
  range.Any = low == "-" && high == "-";
  range.HasLower = TryStrToInt(low, range.Lower);
  range.Upper = StrToIntDef(high, -1);
  return range;
}

bool InRange(long long value, const TVehicleCodeRange& range) {
  return range.Any || ((!range.HasLower || value >= range.Lower) && value <= range.Upper);
}

// A row's text, already trimmed and upper case, against a value so made.
bool MatchesRowText(std::string_view own, std::string_view ref) {
  return ref == "-" || ref == own || (ref.empty() && own == "0");
}

// The rows of the table, read once for each content of it.
const std::vector<TVehicleCodeRow>& VehicleCodeRows(TNumbersRunState& state, TDBFFile& table) {
  if (state.VehicleCodeVersion != table.ContentVersion()) {
    state.VehicleCodeRows.clear();
    for (int record = 1; record <= table.RecordCount(); ++record) {
      std::string columns[kAvtoColumns];
      for (int column = 0; column < kAvtoColumns; ++column)
        columns[column] = RefRowValue(table, record, kAvtoColumnNames[column]);
      TVehicleCodeRow row;
      row.Type = AnsiUpperCase(TrimmedView(columns[kTyp]));
      row.Fuel = AnsiUpperCase(TrimmedView(columns[kFuel]));
      row.Hybrid = AnsiUpperCase(TrimmedView(columns[kHybrid]));
      row.Mass = RangeOf(columns[kWeight1], columns[kWeight2]);
      row.Volume = RangeOf(columns[kVol1], columns[kVol2]);
      row.Age = RangeOf(columns[kAge1], columns[kAge2]);
      row.Seats = RangeOf(columns[kSeat1], columns[kSeat2]);
      row.EcoClass = RangeOf(columns[kEco1], columns[kEco2]);
      row.Tnved = std::move(columns[kTnved]);
      state.VehicleCodeRows.push_back(std::move(row));
    }
    state.VehicleCodeVersion = table.ContentVersion();
  }
  return state.VehicleCodeRows;
}

long long RoundedNumber(std::string_view text) { return std::llround(TextToFloat(text)); }

// A whole number of the text, or the default when it is no number.
long long NumberOr(std::string_view text, long long def) {
  double value = 0;
  return TryTextToFloatEitherSeparator(Trim(text), value) ? std::llround(value) : def;
}

}  // namespace

bool InNumericRange(long long value, std::string_view lower, std::string_view upper) {
  return InRange(value, RangeOf(lower, upper));
}

bool MatchesRefText(std::string_view value, std::string_view refText) {
  return MatchesRowText(AnsiUpperCase(TrimmedView(value)), AnsiUpperCase(TrimmedView(refText)));
}

TVehicleTariffCodes FindVehicleTariffCode(TRuntime& rt, const TVehicleTariffQuery& query) {
  TVehicleTariffCodes result;
  TDBFFile* table = nullptr;
  TNumbersRunState& state = NumbersRunState(rt);
  std::string name = "AVTOCODE.DBF";
  if (!FindReferenceFile(rt, name) || !OpenReference(rt, name, table) || !table) return result;

  long long volume = RoundedNumber(query.EngineVolume);
  if (volume == 0) volume = 1500;
  int age = query.AgeYears;
  if (age == 0 && query.MileageKm > 5000) age = 1;
  else if (age == 1 && query.MileageKm < 5000) age = 0;
  long long type = NumberOr(query.VehicleType, 20);
  if (type == 2 || type == 3 || (type >= 5 && type <= 9)) type = 1;
  double massValue = TextToFloat(query.Mass);
  if (massValue < 25) massValue *= 1000;  // given in tonnes
  const long long mass = std::llround(massValue);
  const long long seats = NumberOr(query.Seats, 0);
  const long long ecoClass = NumberOr(query.EcoClass, 0);
  const std::string typeText = IntToStr(type);
  const std::string fuel = AnsiUpperCase(TrimmedView(query.EngineKind));

  // MatchesRefText and InNumericRange on the row read once.
  auto matches = [&](const TVehicleCodeRow& row, bool hybridTested) {
    return MatchesRowText(typeText, row.Type) && MatchesRowText(fuel, row.Fuel) && InRange(mass, row.Mass) &&
           InRange(volume, row.Volume) && InRange(age, row.Age) && InRange(seats, row.Seats) &&
           InRange(ecoClass, row.EcoClass) && (!hybridTested || MatchesRowText("0", row.Hybrid));
  };
  const auto& rows = VehicleCodeRows(state, *table);
  std::vector<std::string> codes;
  for (const auto& row : rows)
    if (matches(row, true)) codes.push_back(row.Tnved);
  result.Count = static_cast<int>(codes.size());
  for (const auto& row : rows) {
    if (!matches(row, false)) continue;
    bool listed = false;
    for (const std::string& code : codes) listed = listed || code == row.Tnved;
    if (!listed) codes.push_back(row.Tnved);
  }
  result.Codes = JoinText(codes, ",");
  return result;
}

// ---- categories ---------------------------------------------------------------------------

namespace {

enum class TFigure : std::uint8_t { Mass, Power, Volume };
enum class TCompare : std::uint8_t { Above, AtLeast, Below, AtMost };

struct TBound {
  TFigure figure;
  TCompare compare;
  double value;
};

// One category of a rule: given when every bound holds (no bounds: always)
// and, when a code is named, the commodity code is that code.
struct TCategoryStep {
  const char* category;
  std::vector<TBound> bounds;
  const char* onlyCode = nullptr;
};

enum class TCodeTest : std::uint8_t { BeginsWith, Is };

// One rule: the code test (any of the comma list), the extra conditions of
// the rule itself, and its categories in the order they are tried.
struct TCategoryRule {
  TCodeTest test;
  const char* codes;
  bool strictCardOnly;         // only for the vehicle card kind 2
  std::vector<TBound> ruleIf;  // further bounds of the rule's own test
  std::vector<TCategoryStep> steps;
};

constexpr TFigure M = TFigure::Mass;
constexpr TFigure P = TFigure::Power;
constexpr TFigure V = TFigure::Volume;
TBound Gt(TFigure f, double v) { return {f, TCompare::Above, v}; }
TBound Ge(TFigure f, double v) { return {f, TCompare::AtLeast, v}; }
TBound Lt(TFigure f, double v) { return {f, TCompare::Below, v}; }
TBound Le(TFigure f, double v) { return {f, TCompare::AtMost, v}; }

// Categories by the first threshold above which the figure lies, else the last.
std::vector<TCategoryStep> Above(TFigure f, std::initializer_list<std::pair<double, const char*>> limits,
                                 const char* otherwise) {
  std::vector<TCategoryStep> steps;
  for (const auto& [limit, category] : limits) steps.push_back({category, {Gt(f, limit)}});
  steps.push_back({otherwise, {}});
  return steps;
}

// The rules in the order they are applied; the first whose code test holds decides.
const std::vector<TCategoryRule>& CategoryRules() {
  using T = TCodeTest;
  static const std::vector<TCategoryRule> rules = {
      {T::BeginsWith, "8702", false, {}, Above(M, {{5000, "M3"}}, "M2")},
      {T::BeginsWith, "8703", false, {}, {{"M1G", {}, "8703241091"}, {"M1", {}}}},
      {T::BeginsWith, "870410", false, {Gt(M, 50000)}, Above(M, {{350000, "R03"}, {80000, "R02"}}, "R01")},
      {T::BeginsWith, "8704,870120101,870120901", false, {}, Above(M, {{12000, "N3"}, {3500, "N2"}}, "N1")},
      {T::BeginsWith, "870540", false, {}, Above(M, {{12000, "N3"}}, "N2")},
      {T::BeginsWith, "8705", true, {},
       {{"I03", {Gt(M, 15000), Gt(P, 220)}},
        {"I02", {Gt(M, 5000), Gt(P, 100), Le(P, 220)}},
        {"I03", {Gt(P, 100)}},
        {"I01", {}}}},
      {T::BeginsWith, "8705", false, {}, Above(M, {{12000, "N3"}, {3500, "N2"}}, "N1")},
      {T::BeginsWith, "870600111", false, {}, Above(M, {{5000, "M3"}}, "M2")},
      {T::BeginsWith, "8706", false, {}, Above(M, {{12000, "N3"}, {3500, "N2"}}, "N1")},
      {T::BeginsWith, "84292000", false, {}, Above(M, {{17000, "A04"}, {14000, "A03"}, {10000, "A02"}}, "A01")},
      {T::BeginsWith, "84291100", false, {},
       Above(M, {{50000, "B05"}, {35000, "B04"}, {24000, "B03"}, {10000, "B02"}}, "B01")},
      {T::Is, "8429190001", false, {},
       Above(M, {{50000, "B05"}, {35000, "B04"}, {24000, "B03"}, {10000, "B02"}}, "B01")},
      {T::BeginsWith, "842952", false, {},
       {{"C03", {Gt(M, 32000), Gt(P, 250)}},
        {"C02", {Gt(M, 17000), Le(M, 32000), Gt(P, 170), Le(P, 250)}},
        {"C03", {Gt(M, 32000)}},
        {"C03", {Gt(P, 170)}},
        {"C01", {}}}},
      {T::Is, "8429590000,8430690003,8430690008", false, {},
       {{"D04", {Gt(M, 22000), Gt(P, 150)}},
        {"D03", {Gt(M, 16500), Le(M, 22000), Gt(P, 100), Le(P, 150)}},
        {"D02", {Gt(M, 15000), Le(M, 16500), Gt(P, 100), Le(P, 150)}},
        {"D04", {Gt(M, 15000)}},
        {"D04", {Gt(P, 100)}},
        {"D01", {}}}},
      {T::Is, "8429401000,8429403000", false, {}, Above(M, {{10000, "E03"}, {4000, "E02"}}, "E01")},
      {T::BeginsWith, "842641000", false, {},
       {{"G02", {Gt(M, 17000), Le(M, 32000), Gt(P, 200), Le(P, 250)}},
        {"G03", {Gt(M, 17000)}},
        {"G03", {Ge(P, 170)}},
        {"G01", {}}}},
      {T::BeginsWith, "84264900", false, {}, Above(M, {{50000, "G07"}, {35000, "G06"}, {25000, "G05"}}, "G04")},
      {T::Is, "8716200000,8716310000,8716395001,8716395009,8716398005,8716398008,8716400000", false, {},
       Above(M, {{10000, "H03"}, {3500, "H02"}, {750, "H01"}}, "H00")},
      {T::BeginsWith, "8716", false, {},
       {{"O4", {Gt(M, 10000)}}, {"O3", {Gt(M, 3500)}}, {"O2", {Ge(M, 750)}}, {"O1", {}}}},
      {T::Is, "8479100000", false, {},
       {{"I03", {Gt(M, 15000), Gt(P, 220)}},
        {"I02", {Gt(M, 5000), Le(M, 15000), Gt(P, 100), Lt(P, 220)}},
        {"I03", {Gt(M, 5000)}},
        {"I03", {Ge(P, 100)}},
        {"I01", {}}}},
      {T::BeginsWith, "843680100", false, {}, Above(M, {{17000, "J03"}, {12000, "J02"}}, "J01")},
      {T::Is, "8704229101,8704229901", false, {}, Above(M, {{17000, "J06"}, {12000, "J05"}}, "J04")},
      {T::BeginsWith, "842720190,842790000,87019410,87019510", false, {},
       Above(M, {{17000, "J09"}, {12000, "J08"}}, "J07")},
      {T::BeginsWith, "842951,842720", false, {},
       Above(M, {{34000, "F07"}, {22000, "F06"}, {16500, "F05"}, {13500, "F04"}, {8000, "F03"}, {4000, "F02"}},
             "F01")},
      {T::BeginsWith, "870321109,870321909", false, {}, {{"K01", {Le(V, 299)}}, {"K00", {Gt(V, 1500)}}, {"K02", {}}}},
      {T::Is, "8703101100", false, {}, {{"L01", {Le(V, 299)}}, {"L00", {Gt(V, 1500)}}, {"L02", {}}}},
      {T::BeginsWith, "87019", false, {},
       Above(P, {{380, "M10"}, {340, "M09"}, {280, "M08"}, {220, "M07"}, {180, "M06"}, {130, "M05"}, {90, "M04"},
                 {60, "M03"}, {30, "M02"}},
             "M01")},
      {T::Is, "8701300009", false, {}, Above(P, {{200, "N03"}, {100, "N02"}}, "N01")},
      {T::BeginsWith, "843351000", false, {},
       Above(P, {{400, "O06"}, {325, "O05"}, {255, "O04"}, {220, "O03"}, {160, "O02"}}, "O01")},
      {T::BeginsWith, "843359110", false, {}, Above(P, {{401, "P03"}, {295, "P02"}}, "P01")},
      {T::Is, "8424829900", false, {}, Above(P, {{300, "Q03"}, {100, "Q02"}}, "Q01")},
      {T::Is, "8433201000", false, {}, {{"Q04", {}}}},
  };
  return rules;
}

double FigureOf(const TVehicleFigures& figures, TFigure figure) {
  switch (figure) {
    case TFigure::Mass: return figures.MassKg;
    case TFigure::Power: return figures.PowerHp;
    case TFigure::Volume: return figures.EngineVolume;
  }
  return 0;
}

bool BoundsHold(const std::vector<TBound>& bounds, const TVehicleFigures& figures) {
  for (const TBound& bound : bounds) {
    const double value = FigureOf(figures, bound.figure);
    bool holds = false;
    switch (bound.compare) {
      case TCompare::Above: holds = value > bound.value; break;
      case TCompare::AtLeast: holds = value >= bound.value; break;
      case TCompare::Below: holds = value < bound.value; break;
      case TCompare::AtMost: holds = value <= bound.value; break;
    }
    if (!holds) return false;
  }
  return true;
}

bool CodeTestHolds(const TCategoryRule& rule, std::string_view code) {
  // The rule's codes between its commas, each looked at where it lies.
  std::string_view codes = rule.codes;
  for (;;) {
    const std::size_t comma = codes.find(',');
    const std::string_view item = codes.substr(0, comma);
    if (rule.test == TCodeTest::Is ? code == item : StartsStr(item, code)) return true;
    if (comma == std::string_view::npos) return false;
    codes.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string GetVehicleCategory(std::string_view code, TVehicleKind kind, const TVehicleFigures& figures) {
  const std::string trimmed = Trim(code);
  for (const TCategoryRule& rule : CategoryRules()) {
    if (rule.strictCardOnly && kind != TVehicleKind::Strict) continue;
    if (!CodeTestHolds(rule, trimmed) || !BoundsHold(rule.ruleIf, figures)) continue;
    for (const TCategoryStep& step : rule.steps)
      if ((!step.onlyCode || trimmed == step.onlyCode) && BoundsHold(step.bounds, figures)) return step.category;
    return {};
  }
  return {};
}

}  // namespace ferian
