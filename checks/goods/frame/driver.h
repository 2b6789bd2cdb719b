// The driver of the goods declaration's check: the main parameters, the
// switches "/U" and "/ED2", then every box in its fixed order, each opened by
// the gate, with a progress step and a stop test between them, and the user
// criteria of the header last.
#pragma once

namespace ferian {

class TRuntime;
class TDBFFile;
struct TGtdUnit;
struct TGtdCheckList;

void RunChecksGTD(TRuntime& rt, TGtdUnit& unit, const TGtdCheckList& checks);

// "/U": the user criteria of every record of the declaration's tables, table
// by table, goods sub-tables per goods item. table none does nothing.
void WalkUserErrorsGTD(TRuntime& rt, TGtdUnit& unit, TDBFFile* table, int goodsNo);

}  // namespace ferian
