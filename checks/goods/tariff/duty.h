// Step 6 of the box-33 section: the duty rate of a goods item, the export
// duty (export_duty.cpp) or the import duty with the preferences by the
// country of origin (import_duty.cpp). Each puts its rate (TStavka) into the
// item's rate list for box 47 and box 36, and records its findings on "G33".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/findings/order.h"

namespace ferian {

class TRuntime;
struct TBox33Item;
struct TStavka;

// The export duty rate (declarations other than import).
void CheckExportDutyBox33(TBox33Item& item);
// The import duty rate, when the procedure charges import duty.
void CheckImportDutyBox33(TBox33Item& item);

// What the two steps share.
namespace duty {

// A link to a legal act.
inline TOrderPtr Link(std::string_view code, std::string_view title) {
  return std::make_unique<TOrder>(TOrder{std::string(code), "", std::string(title)});
}
// Whether a rate text reads as 0 (an empty text does).
bool ReadsZero(TRuntime& rt, std::string_view rateText);
// Whether a rate text is "ЕТТ" (Latin look-alikes read as Cyrillic).
bool IsUnifiedTariff(std::string_view rateText);
// The applied rates 1 to 3 set to rates 1 to 3.
void ApplyOwnRates(TStavka& rate);
// The goods item's preference pair of box 36 (characters 3 and 4).
std::string PreferencePair(std::string_view g36);
// A payment charged conditionally (duty, excise, VAT, export duty): a
// preference of the list given becomes the conditional one, and the payment's
// specifics become "УР" whatever the preference.
void ChargeConditionally(TStavka& rate, std::string_view turnedPrefs, std::string_view conditionalPref);

}  // namespace duty

}  // namespace ferian
