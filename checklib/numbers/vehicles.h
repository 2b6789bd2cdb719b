// Vehicles declared in a goods declaration or described in a vehicle
// registration card: the identification number (VIN) with its maker prefix,
// the words that stand for a missing number, the model year of a VIN, new
// and used vehicles by mileage and age, the commodity code of a vehicle from
// the reference AVTOCODE.DBF, and the vehicle category by commodity code,
// mass and power.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferian {

class TRuntime;

// The kind of vehicle card that the vehicle card check derives from its card.
enum class TVehicleKind : std::uint8_t {
  Other = 0,
  MakerPrefix = 1,  // the maker prefix of the VIN is looked up in Izgot.dbf
  Strict = 2,       // a missing-number word is an error; any length is tested for Cyrillic letters
  Short14 = 3,      // a 14-character number is accepted
};

// 0 the value holds "ОТСУТСТВУЕТ" or "НЕ УСТАНОВЛЕН"; 1 it holds "ОТСУ" without
// the whole word; 2 it holds "НЕ УСТА" without the whole phrase; 3 neither
// (an ordinary number).
int ClassifyNoNumberWord(std::string_view value);

// The model year coded in the 10th character of a VIN (1980 for "A" ... 2009
// for "9", 1979 for a character outside the sequence); 0 for a VIN of fewer
// than 11 characters.
int GetVinModelYear(std::string_view vin);

// The VIN of the box (codes 7, 456, 457, 458, 459, 468, 471). With the
// maker prefix, a VIN that already stands in another declaration of the
// declaration program's database is recorded by that database's lookup
// (codes 485 to 487). False when the box is no field of the document.
bool CheckVin(TRuntime& rt, TVehicleKind kind, std::string_view box);

// Commodity codes of new and of used vehicles.
bool IsNewVehicleCode(std::string_view code);
bool IsUsedVehicleCode(std::string_view code);

// How long and how far a vehicle has been used.
struct TVehicleUse {
  int MileageKm = 0;
  int AgeYears = 0;
};
// The commodity code in the box against mileage and age: code 475 for a
// used-vehicle code of a vehicle with less than 5000 km and at most one year,
// code 474 for a new-vehicle code of a vehicle of four years or more. True
// when nothing was found; findings only on a box of the document.
bool CheckVehicleAgeCode(TRuntime& rt, bool report, const TVehicleUse& use, std::string_view box);
// A value against a range of a reference row: both bounds "-" is any value;
// otherwise lower <= value <= upper, an unreadable lower bound being open and
// an unreadable upper bound failing every value.
bool InNumericRange(long long value, std::string_view lower, std::string_view upper);
// A text of a reference row: "-" matches any value, an empty text the value
// "0", any other text an equal value.
bool MatchesRefText(std::string_view value, std::string_view refText);

// What is known of a vehicle when its commodity code is searched: the texts
// are the caller's (the boxes as read), held for the search.
struct TVehicleTariffQuery {
  std::string_view EngineKind;    // FUEL
  std::string_view EngineVolume;  // cm3
  int AgeYears = 0;
  int MileageKm = 0;
  std::string_view VehicleType;   // TYP
  std::string_view Mass;          // kg, or tonnes below 25
  std::string_view EcoClass;
  std::string_view Seats;
};
struct TVehicleTariffCodes {
  int Count = 0;      // the codes of the rows that match with HYBRID "0"
  std::string Codes;  // every code found, joined with ","
};
// The commodity codes of AVTOCODE.DBF for the vehicle: first the rows that
// match with HYBRID "0" (repeats kept), then the codes of the rows that
// match whatever HYBRID holds. Nothing when the reference cannot be opened.
TVehicleTariffCodes FindVehicleTariffCode(TRuntime& rt, const TVehicleTariffQuery& query);

// The figures of a vehicle that decide its category.
struct TVehicleFigures {
  double MassKg = 0;     // maximum mass
  int PowerHp = 0;
  int EngineVolume = 0;
};
// The category of the vehicle ("M1", "N2", "O4", "I03" ...) by its commodity
// code; empty when no rule applies.
std::string GetVehicleCategory(std::string_view code, TVehicleKind kind, const TVehicleFigures& figures);

}  // namespace ferian
