// Payment rates of the tariff tables: a rate row read into a TStavka with its
// default preference; the duty rate of a goods item, the table's candidate
// rates scored against the declared payment (GetDutyRate, ScoreRefStavka);
// the VAT rate over the VAT tables of the declaration program (GetVatRate);
// the highest rate of a table (GetRefRate, FindRefRate); the price limits of
// Price2.dbf and the customs fee scale of St_Sbor.Dbf.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checklib/tariff/tarifflookup.h"
#include "core/findings/order.h"

namespace ferian {

class TDBFFile;
class TRuntime;
struct TGtdTovar;
struct TStavka;

// One side of a rate's first "+" with the currency and unit codes it is
// charged in (both empty for an ad valorem part).
struct TRatePart {
  std::string Text;
  std::string Currency;
  std::string Unit;
};

// TSelectStavka: a rate in parts, as a candidate of a table or as declared.
// Rate1[0], Rate1[1] are the two sides of rate 1, Rate2[0], Rate2[1] those of
// rate 2. For the declared payment Rate1 holds the declared rate and the rate
// of the payment's second row, Rate2 the second and the third rate, and Pref
// the declared payment specifics.
struct TSelectStavka {
  std::string Kind;
  TRatePart Rate1[2];
  TRatePart Rate2[2];
  std::string Pref;
  std::string BaseSpecifics;  // Prim
  std::string BaseLetter;     // Base
  TOrderPtr Order;            // the VAT candidate's copy of the table's link; none elsewhere
};

// TRefStavka: one candidate rate of a table with its score.
struct TRefStavka {
  double Score = 0;
  TSelectStavka Stavka;
  std::int32_t CodeRow = 0;  // the code row it answers
  std::int32_t Row = 0;      // the row the rate was read from
  std::uint8_t NoAnswer = 0; // the row's MaxCode is "-"
};

// DeclaredStavka: the declared payment that the goods check fills before it
// asks for a duty or VAT rate; the lookups only read it. Lives for the run.
TSelectStavka& DeclaredStavka(TRuntime& rt);

// Splits a rate text at its first "+" into its two sides (trimmed), each with
// its currency and unit codes for the goods item (GetRateBase).
void SplitRate(TRuntime& rt, const TGtdTovar& goods, std::string_view rateText, std::string_view specifics,
               std::string_view baseLetter, TRatePart (&parts)[2]);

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

// ScoreRefStavka: adds to the candidate's score the points of its agreement
// with the declared payment: kind, rates matched pairwise (number, currency
// and unit; a rate per litre against a declaration in cubic centimetres is
// scaled first), zero rates on both sides, preference.
void ScoreRefStavka(TRuntime& rt, const TGtdTovar& goods, TRefStavka& candidate);

// Whether a row answering "no" (MaxCode "-") makes the rate certain.
enum class TNoAnswerCertain { No, Yes };

// The duty (or excise) rate of the goods item in the table. Several candidate
// rates (answer rows, several code rows) are scored against the declared
// payment and the best is taken; the rate is then marked possibly. A table
// that cannot be opened sets RefMissing and leaves the rate cleared.
void GetDutyRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                 TStavka& rate, std::string_view givenKind, TStopAtPossible stop = TStopAtPossible::No,
                 TNoAnswerCertain noAnswer = TNoAnswerCertain::No);

// The VAT rate (kind "5010") of the goods item over the tables that the
// declaration program's ExtraOsv_nds names (".dbf" appended), in list order:
// a definite row ends the search; rates possible in several tables are
// scored and the best is taken.
void GetVatRate(TRuntime& rt, const TGtdTovar& goods, std::string_view date, TStavka& rate,
                TStopAtPossible stop = TStopAtPossible::No);

// The candidate with the highest rate 1 of the rows matching the goods item
// (questions and recorded answers off, terms on the country of origin
// holding): read into the rate; cleared when none.
void GetRefRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                TStavka& rate, std::string_view givenKind);
// Whether the table's highest candidate rate reads above the rate's rate 1.
bool FindRefRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                 TStavka& rate);

// The price limits of Price2.dbf for the goods item (kind "Price2").
void GetPrice2Rate(TRuntime& rt, const TGtdTovar& goods, std::string_view date, TStavka& rate,
                   TStopAtPossible stop = TStopAtPossible::No);

// The customs fee of the scale for the value on the date and the fee letter;
// three quarters of it with reduced. 0 without a value and a letter.
enum class TFeeReduced { No, Yes };
double GetCustomsFeeRate(TRuntime& rt, std::string_view date, TFeeReduced reduced,
                         std::string_view letter, double value);

}  // namespace ferian
