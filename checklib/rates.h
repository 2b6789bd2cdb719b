// Payment rates of the tariff tables: a rate row read into a TStavka with its
// default preference, the highest rate of a table (GetRefRate, FindRefRate),
// the price limits of Price2.dbf and the customs fee scale of St_Sbor.Dbf.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferian {

class TDBFFile;
class TRuntime;
struct TGtdTovar;
struct TStavka;

// Reads the current row of the table into the rate: kind (TaxCode, or the
// given kind; old codes made new, excise codes mapped for ST_ACC.DBF), rates
// 1 to 3 (Stavka2 and Stavka4 in a table without Stavka1), BasePrice, Prim,
// Base, _Date1 and the preference with its default.
enum class TRateRowParts { Full, WithoutBaseAndDate };
void ReadRateRow(TRuntime& rt, TDBFFile& table, std::string_view givenKind, TStavka& rate,
                 TRateRowParts parts);
// The preference of a row without Pref: "ОО" ("О" in ST_ACC.DBF), or "--"
// ("-") for a zero rate other than "ЕТТ" unless PrefZerOO keeps "ОО" for a
// rate written "0...". withUnifiedTariff: "ЕТТ" counts as any other rate.
std::string DefaultPreference(TRuntime& rt, std::string_view fileName, std::string_view rate1,
                              bool ettIsARate);

// The candidate with the highest rate 1 of the rows matching the goods item
// (questions and recorded answers off, terms on the country of origin
// holding): read into the rate; cleared when none.
void GetRefRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                TStavka& rate, std::string_view givenKind);
// Whether the table's highest candidate rate reads above the rate's rate 1.
bool FindRefRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                 TStavka& rate);

// GetDutyRate: the rate of the tariff table's row that answers for the goods
// item on the date: the rate cleared, then read from the chosen row
// (ReadRateRow, the default kind when given) with its link; Possibly set for
// an answer "possibly". Answers 0, 1 or 2; a table that cannot be found or
// opened answers 0 with an empty rate and RefMissing set, without a finding.
std::uint8_t GetDutyRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                         TStavka& rate, std::string_view defaultKind);

// The price limits of Price2.dbf for the goods item (kind "Price2").
void GetPrice2Rate(TRuntime& rt, const TGtdTovar& goods, std::string_view date, TStavka& rate,
                   bool stopAtPossible);

// The customs fee of the scale for the value on the date and the fee letter;
// three quarters of it with reduced. 0 without a value and a letter.
enum class TFeeReduced { No, Yes };
double GetCustomsFeeRate(TRuntime& rt, std::string_view date, TFeeReduced reduced,
                         std::string_view letter, double value);

}  // namespace ferian
