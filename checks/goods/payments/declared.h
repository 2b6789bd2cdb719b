// What box 47 declares for a payment and the preference marks of the rates:
// the declared payment that the rate lookups score their candidates against
// (DeclaredStavka, checklib/tariff/rates.h), the preference mark of a rate
// from Pref.Dbf, the re-import rule that leaves only the customs fee, and the
// excise code and unit note of an excise rate.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TRuntime;
class TGtdInfo;
struct TGtdUnit;
struct TGtdTovar;
struct TStavka;

// How the following row of a declared payment is found after its first row:
// by a code that is the codes text itself, or matches it as one mask (a list
// of codes then finds none); or by any code of the list, as the first row is.
enum class TFollowingPaymentRow { CodesAsOneValue, AnyListedCode };

// LoadDeclaredPaymentGTD: fills the declared payment from the goods item's
// box-47 rows whose code is one of the codes (a code or a comma list with
// "?"): the first row's rate, currency and unit, those of the following row
// (found as `following` says), lines 2 and 3 of the first row, and the item's
// preference part for the payment. Every member is cleared first.
void LoadDeclaredPaymentGTD(TRuntime& rt, TGtdUnit& unit, std::string_view codes, const TGtdTovar& goods,
                            TFollowingPaymentRow following = TFollowingPaymentRow::CodesAsOneValue);

// LoadDeclaredExciseGTD: the declared payment of the excise, the codes 40?0
// to 44?0; its following row is the next row of any of those codes.
void LoadDeclaredExciseGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods);

// FindPrefCodeGTD: the preference mark of a rate of the payment group (1 to
// 4) from the rows of Pref.Dbf valid on the declaration date: the first row
// whose procedure masks match the item's procedure code and whose condition
// holds, else the first such row without masks. A mark beginning with "-"
// (no payment) is kept. The mark is then two letters ("ОО" when it is not),
// for excises one ("О").
void FindPrefCodeGTD(TRuntime& rt, const TGtdInfo& info, std::string& mark, int group,
                     const TGtdTovar& goods);

// AddPrefProcedureMasksGTD: the procedure masks a Pref.Dbf row of the code
// stands for.
void AddPrefProcedureMasksGTD(int group, std::string_view code, std::string& masks);

// IsReimportFeeOnlyGTD: a re-import (6021044, 6023044) that pays the customs
// fee only, by RemSborOnly and the second deal code of the declaration.
bool IsReimportFeeOnlyGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods);
// SetReimportPrefGTD: "-" (excises) or "--" when IsReimportFeeOnlyGTD holds.
void SetReimportPrefGTD(TRuntime& rt, TGtdUnit& unit, std::string& mark, int group, const TGtdTovar& goods);

// SetExciseUnitGTD: code 4270 and note "Ш" for a rate per piece, else code
// 4280 with the note of litres ("Л") or millilitres ("Ж"); with ml2404 a
// rate per litre is rewritten per millilitre, without it the reverse.
void SetExciseUnitGTD(TRuntime& rt, TStavka& rate);

}  // namespace ferian
