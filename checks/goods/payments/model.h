// The payment model of a goods item that the rate and payment checks share:
// the fields of box 47 (DBRPLATR.DBF, one record per payment row, G32 the
// goods number), the families of payment codes the checks search as one and
// the payment groups.
// The settings that steer the checks are the declaration program's own
// (TZrvSetup, section GTD of Zrv.ini); nothing here copies them.
#pragma once

#include <string_view>

namespace ferian {

// The fields of a box-47 row read by the checks.
namespace box47 {
inline constexpr std::string_view kGoodsNo = "G32";
inline constexpr std::string_view kCode = "G471";
inline constexpr std::string_view kBase = "G472";
inline constexpr std::string_view kBaseCurrency = "G4721";
inline constexpr std::string_view kRate = "G473";
inline constexpr std::string_view kRateKind = "G4731";  // "%" ad valorem, "*" specific
inline constexpr std::string_view kRateCurrency = "G4732";
inline constexpr std::string_view kRateUnit = "G4733";
inline constexpr std::string_view kUnitFactor = "G4734";
inline constexpr std::string_view kLine2Mark = "G473Z1_2";  // "<" when line 2 is filled
inline constexpr std::string_view kRate2 = "G473_2";
inline constexpr std::string_view kRateKind2 = "G4731_2";
inline constexpr std::string_view kRateCurrency2 = "G4732_2";
inline constexpr std::string_view kRateUnit2 = "G4733_2";
inline constexpr std::string_view kUnitFactor2 = "G4734_2";
inline constexpr std::string_view kAppliedLine = "G473Z2_2";  // "1" first, "0" second line applied
inline constexpr std::string_view kRate3 = "G473_3";
inline constexpr std::string_view kRateKind3 = "G4731_3";
inline constexpr std::string_view kRateCurrency3 = "G4732_3";
inline constexpr std::string_view kRateUnit3 = "G4733_3";
inline constexpr std::string_view kUnitFactor3 = "G4734_3";
inline constexpr std::string_view kLine3Sign = "G473Z1_3";  // "+" or "-"
inline constexpr std::string_view kAmount = "G474";
inline constexpr std::string_view kAmountCurrency = "G4741";
inline constexpr std::string_view kSpecifics = "G475";
inline constexpr std::string_view kCalcDate = "G4730";
inline constexpr std::string_view kMonths = "G47_nm";
inline constexpr std::string_view kWholeNumber = "G47_ND";
inline constexpr std::string_view kRowNumber = "NPP";
}  // namespace box47

// The national currency of bases and amounts.
inline constexpr std::string_view kNationalCurrency = "643";

// Families of payment codes (comma lists, "?" one character).
namespace payfamily {
inline constexpr std::string_view kCustomsFee = "1010";
inline constexpr std::string_view kImportDuties = "2010,2020,2030";
inline constexpr std::string_view kSpecialDuties = "2040,2140,2070";
inline constexpr std::string_view kAntiDumpingDuties = "2050,2150,2080";
inline constexpr std::string_view kCountervailingDuties = "2060,2160,2090";
inline constexpr std::string_view kPrefPartOO = "2040,2140,2240,2050,2150,2250,2060,2160,2260,2070,2080,2090";
inline constexpr std::string_view kExportDuties =
    "3010,3020,3030,3040,3050,3060,3070,3080,3090,3100,3110,3120,3130,3140,3150,37?0";
inline constexpr std::string_view kExcises = "40?0,41?0,42?0,43?0,44?0";
inline constexpr std::string_view kVat = "5010";
inline constexpr std::string_view kVietnamVatAddend = "2110";
inline constexpr std::string_view kAmountOnly = "9080,9090";
}  // namespace payfamily

// The payment groups of GetPaymentGroup.
enum TPaymentGroup : int {
  kGroupOther = 0,
  kGroupFees = 1,
  kGroupDuties = 2,
  kGroupExcises = 3,
  kGroupVat = 4
};

// Whether the code falls under the family (ListMatch with masks).
bool InPaymentFamily(std::string_view code, std::string_view family);

}  // namespace ferian
