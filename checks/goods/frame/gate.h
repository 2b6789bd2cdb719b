// The box gate of the goods declaration: every box check opens with
// BeginBoxGTD, which decides whether the box is checked in the chosen
// procedure, reports a box that the procedure leaves empty but the broker
// filled, and writes the box lines of the run log. Beside it stand the small
// services that the box checks share.
#pragma once

#include <string_view>

#include "core/findings/order.h"

namespace ferian {

class TDBFFile;
class TRuntime;
struct TGtdUnit;

// True when the box is to be checked now: the user selected it for the
// procedure and the procedure fills it. Logs the previous box's " Ok" line
// and, with logStart, the box's start line.
bool BeginBoxGTD(TRuntime& rt, TGtdUnit& unit, std::string_view label, bool logStart = true);
// True when the procedure fills the box ("7" always); otherwise the box is
// reported when it holds data (code 14, 27 for a sub-table box).
bool IsBoxFillableGTD(TRuntime& rt, TGtdUnit& unit, std::string_view label);
// Records code on every part of the box that holds data; object text
// "данном таможенном режиме" unless one is set.
void ReportFilledBoxGTD(TRuntime& rt, TGtdUnit& unit, std::string_view label, int code, const TOrder* link,
                        std::string_view text);
// True when the box holds no data; goodsNo 0 for the header.
bool IsBoxEmptyGTD(TRuntime& rt, TGtdUnit& unit, std::string_view label, int goodsNo);
// True when a previous-procedure code says nothing against the declaration's
// procedure: empty, "00", "80", not two characters, or 10 under 40 and 40 under 10.
bool IsNeutralPrevProcedure(std::string_view declProcedure, std::string_view code);
// Number of distinct transport documents of box 44 (all goods items).
int CountTransportDocsGTD(TRuntime& rt, TGtdUnit& unit);

// A field of the table's current record holds data: a value that is not
// blank, and for a numeric field not zero (a blank number reads as 0). The
// gate's test of a filled box.
bool FieldHoldsDataGTD(TDBFFile& table, std::string_view field);

// The sub-table boxes, held in rows of their own tables.
bool IsSubTableBoxGTD(std::string_view label);

}  // namespace ferian
