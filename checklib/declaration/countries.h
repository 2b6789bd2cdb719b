// Countries, rates by date and price references: the country record of a
// box with the country groups that tariff preferences and conditions test,
// the standard VAT rate by date, tests whose rules changed on a date, the
// price limits of tn2price.dbf, the archive identifier of an electronic
// document named in box 44, and two questions about the check context.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/findings/order.h"

namespace ferian {

class TRuntime;
class TDBFFile;
class TGtdInfo;
struct TGtdTovar;
struct TCountry;

// GetCountryInfo: the country of a box. The code is the box's field in the
// header table (the box text itself when there is no table or no such
// field); the date is a date text, or else a field of the header table. The
// digital code and the description (Countrs.dbf: Alfa2, Code, Descr) give
// the group and the flags; HK and MO take the groups of CN. Each code and
// date is read once per run.
void GetCountryInfo(TRuntime& rt, TDBFFile* header, std::string_view box, std::string_view date,
                    TCountry& country);

// GetVatRateText: "18%" for a date up to 01.01.2019 (that day included),
// "20%" after it. SetVatRateText keeps it as the run's standard VAT rate.
std::string GetVatRateText(std::string_view date);
void SetVatRateText(TRuntime& rt, std::string_view date);
// The standard VAT rate the last SetVatRateText set; empty before.
const std::string& StandardVatRate(TRuntime& rt);

// IsIndustrialAssembly: the text speaks of goods "ДЛЯ ПРОМЫШЛЕННОЙ СБОРКИ".
bool IsIndustrialAssembly(std::string_view text);
// IsNewRulesDate: the date is on or after 01.04.2025, or IntelW is on.
bool IsNewRulesDate(TRuntime& rt, std::string_view date);
// The feature codes of box 37 that two rules list.
bool IsFeatureCodeListA(std::string_view code);
bool IsFeatureCodeListB(std::string_view code);

// The tariff-table value lookup that CheckTn2Price asks: the answer (0 no,
// 1 possibly, 2 yes) for the goods item in the reference on the date, with
// the field's value and the row's legal-act link. The tariff lookups supply
// it (GetRefValue with questions allowed).
using TTariffValueLookup =
    std::function<int(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                      std::string_view field, std::string& value, TOrderPtr& order)>;

// CheckTn2Price: the price limits of tn2price.dbf for the goods item: Price
// as a limit of the customs value (code 737) or of the net mass per piece
// (the unit "КГ/ШТ": codes 821, 741), Price2 as a limit of the customs value
// (code 781); a limit whose quantity the item lacks gives 762.
void CheckTn2Price(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, std::string_view box,
                   const TTariffValueLookup& lookup);

// CheckArchDocId: 607 when the declaration database holds no archive
// identifier for the electronic document (an identifier or a file named
// after it), 608 when it is no GUID, else 0. With report the code is
// recorded on G442 for that document.
int CheckArchDocId(TRuntime& rt, bool report, std::string_view edDoc);

// IsLinkedDocCheck: the document under check is a linked document of
// another; IsLinkedToGtd: and that one is a goods declaration.
bool IsLinkedDocCheck(const TRuntime& rt);
bool IsLinkedToGtd(const TRuntime& rt);

}  // namespace ferian
