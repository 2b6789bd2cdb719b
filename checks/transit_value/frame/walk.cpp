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

// Restores the current table and goods number on every way out.
class TStateKeeper {
 public:
  explicit TStateKeeper(TCheckState& state) : state_(state), table_(state.CurrentTable), goodsNo_(state.GoodsNo) {}
  ~TStateKeeper() {
    state_.CurrentTable = table_;
    state_.GoodsNo = goodsNo_;
  }
  TStateKeeper(const TStateKeeper&) = delete;
  TStateKeeper& operator=(const TStateKeeper&) = delete;

 private:
  TCheckState& state_;
  TDBFFile* table_;
  std::int32_t goodsNo_;
};

// One record of the walk: its criteria and a gauge step; false when the user stopped.
bool WalkRecord(TRuntime& rt) {
  CheckUserErrors(rt);
  StepCheckProgress(rt, 1);
  return !PollAbort(rt);
}

// The rows of one goods item (0: the rows of no goods item) in a table.
bool WalkGoodsRows(TRuntime& rt, TFrameUnit& unit, TDBFFile& table, int goodsNo) {
  if (table.GroupIndexOn() && goodsNo > 0) {
    // The group of the goods item bounds the rows; a row of another G32 inside it is passed over.
    const bool hasGoodsNo = table.HasField("G32");
    for (int recNo = std::max(table.FirstRecordOfGroup(goodsNo), 1); recNo <= table.LastRecordOfGroup(goodsNo);
         ++recNo) {
      if (!table.GoToRecord(recNo)) continue;
      const double rowGoodsNo = hasGoodsNo ? TextToFloat(table.GetFieldText("G32")) : 0;
      if (rowGoodsNo == goodsNo && !WalkRecord(rt)) return false;
    }
    return true;
  }
  for (int recNo : unit.RowsOfGoods(table, goodsNo))
    if (table.GoToRecord(recNo) && !WalkRecord(rt)) return false;
  return true;
}

bool WalkTable(TRuntime& rt, TFrameUnit& unit, TDBFFile* table, int goodsNo) {
  if (!table) return true;
  TCheckState& state = rt.CheckState;
  TStateKeeper keeper(state);
  state.CurrentTable = table;
  state.GoodsNo = goodsNo;
  const TFrameKindTraits& traits = unit.Traits;

  if (table == unit.Header) {
    if (!WalkRecord(rt)) return false;
    for (const char* name : traits.HeaderWalk)
      if (!WalkTable(rt, unit, unit.Table(name), 0)) return false;
    return true;
  }
  if (traits.GoodsTable && table == unit.Table(traits.GoodsTable)) {
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
      if (!table->GoToRecord(recNo)) continue;
      state.CurrentTable = table;
      state.GoodsNo = recNo;
      if (!WalkRecord(rt)) return false;
      for (const char* name : traits.GoodsItemWalk)
        if (!WalkTable(rt, unit, unit.Table(name), recNo)) return false;
    }
    return true;
  }
  if (traits.Walk == TWalkRows::All) {
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo)
      if (table->GoToRecord(recNo) && !WalkRecord(rt)) return false;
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
