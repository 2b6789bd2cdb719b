// The road of one goods declaration: the entry binds the tables, chooses the
// procedure, reads the boxes and payments it fills, sizes the gauge and runs
// the check driver.
#pragma once

#include <functional>
#include <string>

namespace ferian {

class TRuntime;
class TCheckDoc;
struct TGtdUnit;

// Whether a procedure's condition (the declaration program's notation, terms
// joined by "&", alternatives by "|") holds on the declaration's header and
// goods tables. A condition that cannot be settled does not hold.
using TRegimeCondition = std::function<bool(TRuntime&, TGtdUnit&, const std::string& condition)>;

// The one entry of the goods-declaration check (kind "GTD").
void CheckGTDDocument(TRuntime& rt, TCheckDoc& doc);
// The entry's steps before the driver: tables bound, procedure chosen,
// boxes and payments read, gauge sized, transport documents counted.
void PrepareGtdUnit(TRuntime& rt, TCheckDoc& doc, TGtdUnit& unit);

// Chooses the procedure: the last of the kind whose condition holds (a
// procedure whose key holds "17" only for declarations dated up to
// 31.12.2017); the first one when none does, with a warning.
void ChooseRegimeGTD(TRuntime& rt, TGtdUnit& unit, const TRegimeCondition& holds);
// Reads FillBoxes, FillPayments and the two conditional-duty flags of the
// chosen procedure from Document.ini, with the corrections of Zrv.ini.
void ReadFillBoxesGTD(TRuntime& rt, TGtdUnit& unit);
// The gauge maximum of a declaration: 20 per goods item, 29 for the header
// boxes, one per row of the counted sub-tables.
long long GtdGaugeMaximum(const TGtdUnit& unit);

}  // namespace ferian
