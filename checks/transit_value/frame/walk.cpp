/*
 * Runs the user criteria over a table's records and over the tables that hang on it. The header
 * leads to the HeaderWalk tables with goods number 0, and each goods record leads to the
 * GoodsItemWalk tables with its record number as goods number. Other tables give either all their
 * rows or those of the goods item. A false from the criteria of one record ends the whole walk,
 * handed up through the recursion.
 */
#include <algorithm>
#include <cstdint>

#include "checklib/criteria/usercriteria.h"
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbf.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/textutil.h"

namespace ferian {

namespace {

// The rows of one goods item (0: the rows of no goods item) in a table.
bool WalkGoodsRows(TRuntime& rt, TFrameUnit& unit, TDBFFile& table, int goodsNo) {
  if (table.GroupIndexOn() && goodsNo > 0) {
    // The group of the goods item bounds the rows; a row of another G32 inside it is passed over.
    const bool hasGoodsNo = table.HasField("G32");
    // A group start below 1 is raised to the first record; with first and last both 0 the loop
    // does not run.
    for (int recNo = std::max(table.FirstRecordOfGroup(goodsNo), 1); recNo <= table.LastRecordOfGroup(goodsNo);
         ++recNo) {
      if (!table.GoToRecord(recNo)) continue;
      // Without G32 the row counts as 0, which cannot equal goodsNo here, so no row is walked.
      const double rowGoodsNo = hasGoodsNo ? TextToFloat(table.GetFieldText("G32")) : 0;
      if (rowGoodsNo == goodsNo && !WalkUserCriteriaRecord(rt)) return false;
    }
    return true;
  }
  for (int recNo : unit.RowsOfGoods(table, goodsNo))
    if (table.GoToRecord(recNo) && !WalkUserCriteriaRecord(rt)) return false;
  return true;
}

bool WalkTable(TRuntime& rt, TFrameUnit& unit, TDBFFile* table, int goodsNo) {
  if (!table) return true;
  TCheckState& state = rt.CheckState;
  TCheckStateKeeper keeper(state);
  state.CurrentTable = table;
  state.GoodsNo = goodsNo;
  const TFrameKindTraits& traits = unit.Traits;

  if (table == unit.Header) {
    if (!WalkUserCriteriaRecord(rt)) return false;
    for (const char* name : traits.HeaderWalk)
      if (!WalkTable(rt, unit, unit.Table(name), 0)) return false;
    return true;
  }
  if (traits.GoodsTable && table == unit.Table(traits.GoodsTable)) {
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
      if (!table->GoToRecord(recNo)) continue;
      // Set again for each record, since the nested walks below work on tables of their own.
      state.CurrentTable = table;
      state.GoodsNo = recNo;
      if (!WalkUserCriteriaRecord(rt)) return false;
      for (const char* name : traits.GoodsItemWalk)
        if (!WalkTable(rt, unit, unit.Table(name), recNo)) return false;
    }
    return true;
  }
  // Here goodsNo limits no rows; it only stands in the state for the criteria.
  if (traits.Walk == TWalkRows::All) {
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo)
      if (table->GoToRecord(recNo) && !WalkUserCriteriaRecord(rt)) return false;
    return true;
  }
  return WalkGoodsRows(rt, unit, *table, goodsNo);
}

}  // namespace

void WalkUserErrorsFrame(TRuntime& rt, TFrameUnit& unit, TDBFFile* table, int goodsNo) {
  if (unit.Traits.Walk == TWalkRows::NoWalk) return;
  WalkTable(rt, unit, table, goodsNo);
}

}  // namespace ferian
