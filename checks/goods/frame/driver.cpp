/*
 * Runs the whole check of one goods declaration, or only the user criteria when "/U" is given. In
 * the normal run a driver goes through a fixed table of rows, asks the gate about each box, takes
 * the body from the check list and reports progress. The passes and the "/U" walk record the
 * current table and goods number in the shared CheckState, so that state must be set before a body
 * or criterion runs. A stop by the user ends either route early. The register list loaded for the
 * goods loop outlives it and is dropped after pass 44.
 */
#include "checks/goods/frame/driver.h"

#include <memory>
#include <string>

#include "checklib/criteria/usercriteria.h"
#include "checks/goods/frame/checklist.h"
#include "checks/goods/frame/frame.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/frame/mainparams.h"
#include "core/dbf/dbf.h"
#include "core/refs/refdb.h"
#include "core/run/progress.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// What a row of the order is.
enum class TRowKind : std::uint8_t {
  Box,        // gate and body
  Box1,       // box 1: checked under the unknown procedure even when the gate refuses
  GoodsLoop,  // the goods loop with its registers
  Block,      // a rule block without a gate
  Pass,       // gate, then a body per goods item
};

// What follows a row: nothing, a progress step with a stop test, or a stop test alone.
enum class TAfter : std::uint8_t { Nothing, Step, Poll };

// One line of the fixed order. Name is both the label given to the gate and the key of the body in
// the check list; the goods loop needs neither, so its name is empty.
struct TDriverRow {
  TRowKind Kind;
  const char* Name;
  TAfter After;
  // The pass ends with the log line " Графа N Ok".
  bool LogPassEnd = false;
};

// The order of the checks of a declaration after its main parameters.
constexpr TDriverRow kOrder[] = {
    {TRowKind::Box1, "1", TAfter::Step},
    {TRowKind::Box, "2", TAfter::Step},
    {TRowKind::Box, "3", TAfter::Step},
    {TRowKind::Box, "4", TAfter::Step},
    {TRowKind::Box, "5", TAfter::Step},
    {TRowKind::Box, "6", TAfter::Step},
    {TRowKind::Box, "7", TAfter::Step},
    {TRowKind::Box, "8", TAfter::Step},
    {TRowKind::Box, "9", TAfter::Step},
    {TRowKind::Box, "11", TAfter::Step},
    {TRowKind::Box, "14", TAfter::Step},
    {TRowKind::Box, "15", TAfter::Step},
    {TRowKind::Box, "16", TAfter::Step},
    {TRowKind::Box, "17", TAfter::Step},
    {TRowKind::Box, "18", TAfter::Step},
    {TRowKind::Box, "19", TAfter::Step},
    {TRowKind::Box, "20", TAfter::Step},
    {TRowKind::Box, "21", TAfter::Step},
    {TRowKind::Box, "22", TAfter::Step},
    {TRowKind::Box, "23", TAfter::Step},
    {TRowKind::Box, "24", TAfter::Step},
    {TRowKind::Box, "25", TAfter::Step},
    {TRowKind::Box, "26", TAfter::Step},
    {TRowKind::Box, "30", TAfter::Step},
    {TRowKind::Box, "48", TAfter::Poll},
    {TRowKind::GoodsLoop, "", TAfter::Nothing},
    {TRowKind::Box, "NGTD", TAfter::Step},
    {TRowKind::Box, "29", TAfter::Step},
    {TRowKind::Block, "SHIPFEE", TAfter::Poll},
    {TRowKind::Block, "UN2023", TAfter::Nothing},
    {TRowKind::Pass, "36", TAfter::Poll, true},
    {TRowKind::Pass, "34", TAfter::Poll, false},
    {TRowKind::Pass, "44", TAfter::Poll, true},
    {TRowKind::Pass, "47", TAfter::Poll, true},
    {TRowKind::Box, "12", TAfter::Step},
    {TRowKind::Box, "B", TAfter::Step},
    {TRowKind::Box, "54", TAfter::Step},
};

// The tables whose rows the "/U" walk counts (with the goods table).
constexpr TGtdTable kUserWalkTables[] = {
    TGtdTable::Tovar, TGtdTable::TovG,  TGtdTable::TovS,  TGtdTable::Pk,    TGtdTable::Cont,
    TGtdTable::AmNum, TGtdTable::Kmp,   TGtdTable::KmpK,  TGtdTable::Terms, TGtdTable::PlatR,
    TGtdTable::PlatV, TGtdTable::Trans, TGtdTable::TechD, TGtdTable::PredD, TGtdTable::AvtMb,
    TGtdTable::SumPP, TGtdTable::DInfo, TGtdTable::Uslt,  TGtdTable::Wood};

// The goods sub-tables of the "/U" walk, per goods item, in their order.
constexpr TGtdTable kUserWalkGoodsTables[] = {
    TGtdTable::TovG,  TGtdTable::TovS,  TGtdTable::Pk,    TGtdTable::Cont,  TGtdTable::AmNum,
    TGtdTable::Terms, TGtdTable::AvtMb, TGtdTable::DInfo, TGtdTable::Uslt,  TGtdTable::Wood,
    TGtdTable::PredD, TGtdTable::TechD, TGtdTable::PlatR, TGtdTable::Kmp,   TGtdTable::KmpK};

// The per-run objects of the goods loop, released on every way out.
class TRunObjects {
 public:
  // Holds a reference, so the unit must outlive this object.
  explicit TRunObjects(TGtdUnit& unit) : unit_(unit) {}
  // After a full goods loop the buffers have already been freed once, so FreeBuffers has to
  // tolerate being called again on empty ones.
  ~TRunObjects() { FreeBuffers(); }
  TRunObjects(const TRunObjects&) = delete;
  TRunObjects& operator=(const TRunObjects&) = delete;

  void AllocBuffers() {
    unit_.IdentCodeRegister.Clear();
    unit_.TimberLabelRegister.clear();
  }
  void FreeBuffers() {
    unit_.IdentCodeRegister.Release();
    // Swapping with a temporary gives the memory back, whereas clear() may keep the bucket array.
    std::unordered_set<std::string>().swap(unit_.TimberLabelRegister);
  }
  // Kept apart from the buffers: FreeBuffers does not touch it, and it is released after pass 44
  // or, if the run stops sooner, by the destructor.
  std::unique_ptr<TRoisMarks> Register;

 private:
  TGtdUnit& unit_;
};

// One run over the rows of kOrder. It keeps references to the runtime, the unit and the check
// list, so all three must outlive it.
class TDriver {
 public:
  TDriver(TRuntime& rt, TGtdUnit& unit, const TGtdCheckList& checks)
      : rt_(rt), unit_(unit), checks_(checks), objects_(unit) {}

  void Run() {
    for (const TDriverRow& row : kOrder) {
      switch (row.Kind) {
        case TRowKind::Box:
          if (BeginBoxGTD(rt_, unit_, row.Name)) RunBody(row.Name);
          break;
        case TRowKind::Box1:
          // The gate is asked first in either case, so whatever it does for the box happens before
          // the procedure test can let the body run.
          if (BeginBoxGTD(rt_, unit_, row.Name) || UnknownProcedure()) RunBody(row.Name);
          break;
        case TRowKind::GoodsLoop:
          RunGoodsLoop();
          break;
        case TRowKind::Block:
          RunBody(row.Name);
          break;
        case TRowKind::Pass:
          // A stop inside a pass leaves at once, which also skips the remaining rows and the
          // header's user criteria.
          if (!RunPass(row)) return;
          break;
      }
      // The order has 29 rows marked Step, the same number as the constant in GtdGaugeMaximum, so
      // adding or removing such a row means changing that constant too. Passes are marked Poll
      // because they already step once per goods item.
      if (row.After == TAfter::Step) StepCheckProgress(rt_, 1);
      if (row.After != TAfter::Nothing && PollAbort(rt_)) return;
    }
    // The user criteria of the header, on its current record.
    rt_.CheckState.CurrentTable = unit_.Table(TGtdTable::Header);
    CheckUserErrors(rt_);
  }

 private:
  // A key is "QV_" plus the procedure code, so the bare prefix means a procedure without a code.
  // No chosen procedure at all gives false.
  bool UnknownProcedure() const { return unit_.ChosenRegime && unit_.ChosenRegime->Key == "QV_"; }

  void RunBody(std::string_view name) {
    if (const TGtdBoxCheck* body = checks_.FindBox(name)) (*body)(rt_, unit_);
  }

  void RunGoodsLoop() {
    TCheckState& state = rt_.CheckState;
    // Written before the loop starts, so it names the box label that the earlier rows left in the
    // state.
    if (rt_.log.IsOn()) rt_.WriteLog(LogNowText(rt_) + " Графа "_w + state.BoxLabel + " Ok");
    objects_.AllocBuffers();
    // The list is loaded only when the setting asks for it and a loader is registered. Otherwise
    // the loop receives null and must cope with that.
    if (rt_.settings.CheckROIS && checks_.LoadRegister) objects_.Register = checks_.LoadRegister(rt_);
    if (checks_.GoodsLoop) checks_.GoodsLoop(rt_, unit_, objects_.Register.get());
    // The register list is deliberately not part of this release.
    objects_.FreeBuffers();
  }

  // A pass over the goods items; false when the user stopped it.
  bool RunPass(const TDriverRow& row) {
    // A closed gate removes only the gated body. The loop below still visits every goods item, so
    // the gauge advances equally: 3 items over the 4 passes give 12 steps.
    const bool open = BeginBoxGTD(rt_, unit_, row.Name);
    const TGtdGoodsCheck* body = open ? checks_.FindGoodsPass(row.Name) : nullptr;
    const TGtdGoodsCheck* always = checks_.FindUngatedGoodsPass(row.Name);
    TDBFFile* goods = unit_.Table(TGtdTable::Tovar);
    // Without a goods table the count is 0, so the loop never dereferences the null pointer.
    const int count = goods ? goods->RecordCount() : 0;
    for (int goodsNo = 1; goodsNo <= count; ++goodsNo) {
      if (rt_.log.IsOn()) rt_.WriteLog(LogNowText(rt_) + " Товар"_w + IntToStr(goodsNo));
      rt_.CheckState.GoodsNo = goodsNo;
      goods->GoToRecord(goodsNo);
      if (body) (*body)(rt_, unit_, goodsNo);
      if (always) {
        // The gated body may have moved the goods table, so the record is set again for the second
        // body.
        goods->GoToRecord(goodsNo);
        (*always)(rt_, unit_, goodsNo);
      }
      StepCheckProgress(rt_, 1);
      if (PollAbort(rt_)) return false;
    }
    if (row.LogPassEnd && rt_.log.IsOn()) rt_.WriteLog(LogNowText(rt_) + " Графа "_w + row.Name + " Ok");
    if (std::string_view(row.Name) == "44") objects_.Register.reset();
    // Pass 47 is the last per-item row. Clearing the label and the goods number here keeps the
    // last item's values from carrying over into boxes 12, B and 54, which concern the whole
    // declaration.
    if (std::string_view(row.Name) == "47") {
      rt_.CheckState.BoxLabel.clear();
      rt_.CheckState.CurrentTable = unit_.Table(TGtdTable::Header);
      rt_.CheckState.GoodsNo = 0;
    }
    return true;
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdCheckList& checks_;
  TRunObjects objects_;
};

// Checks the user criteria on the rows of a table that belong to goodsNo, and returns false when
// the walk was stopped. With the group index on and a positive number only that group's records
// are read; otherwise the scan covers the table.
bool WalkGoodsRows(TRuntime& rt, TDBFFile& table, int goodsNo) {
  const bool grouped = table.GroupIndexOn() && goodsNo > 0;
  const int first = grouped ? table.FirstRecordOfGroup(goodsNo) : 1;
  const int last = grouped ? table.LastRecordOfGroup(goodsNo) : table.RecordCount();
  const bool hasGoodsNo = table.HasField("G32");
  for (int recNo = std::max(first, 1); recNo <= last; ++recNo) {
    if (!table.GoToRecord(recNo)) continue;
    // A table without G32 counts as number 0 throughout, so its rows are visited for goodsNo 0 and
    // for no goods item.
    const double rowGoodsNo = hasGoodsNo ? TextToFloat(table.GetFieldText("G32")) : 0;
    if (rowGoodsNo == goodsNo) {
      if (!WalkUserCriteriaRecord(rt)) return false;
    } else if (table.GroupIndexOn() && rowGoodsNo > goodsNo) {
      break;
    }
  }
  return true;
}

// The walk of one table; false when the user stopped.
bool WalkTable(TRuntime& rt, TGtdUnit& unit, TDBFFile* table, int goodsNo) {
  // An absent table is not a stop, so the walk goes on with the next one.
  if (!table) return true;
  TCheckState& state = rt.CheckState;
  TCheckStateKeeper keeper(state);
  state.CurrentTable = table;
  state.GoodsNo = goodsNo;

  // The header is the root of the walk: its current record, then the three tables read under goods
  // number 0, then the goods table, which in turn walks its sub-tables for each item. The
  // recursion ends at the plain tables handled by WalkGoodsRows.
  if (table == unit.Table(TGtdTable::Header)) {
    if (!WalkUserCriteriaRecord(rt)) return false;
    for (TGtdTable slot : {TGtdTable::Trans, TGtdTable::PlatV, TGtdTable::SumPP})
      if (!WalkTable(rt, unit, unit.Table(slot), 0)) return false;
    return WalkTable(rt, unit, unit.Table(TGtdTable::Tovar), 0);
  }
  if (table == unit.Table(TGtdTable::Tovar)) {
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
      if (!table->GoToRecord(recNo)) continue;
      // Set again for each item because the nested walks write the same two fields.
      state.CurrentTable = table;
      // The record number in the goods table serves as the goods number, so record 2 is matched
      // with sub-table rows whose G32 is 2.
      state.GoodsNo = recNo;
      if (!WalkUserCriteriaRecord(rt)) return false;
      for (TGtdTable slot : kUserWalkGoodsTables)
        if (!WalkTable(rt, unit, unit.Table(slot), recNo)) return false;
    }
    return true;
  }
  return WalkGoodsRows(rt, *table, goodsNo);
}

}  // namespace

// The stop result is dropped, as nothing follows the walk that would need it.
void WalkUserErrorsGTD(TRuntime& rt, TGtdUnit& unit, TDBFFile* table, int goodsNo) {
  WalkTable(rt, unit, table, goodsNo);
}

void RunChecksGTD(TRuntime& rt, TGtdUnit& unit, const TGtdCheckList& checks) {
  SetMainParametersGTD(rt, unit);
  if (HasSwitch(rt, "/U")) {
    // Starts at 1 for the header record. With 2 goods items and 5 rows in the other listed tables
    // the gauge maximum is 8, replacing the one set when the unit was prepared.
    long long maximum = 1;
    for (TGtdTable slot : kUserWalkTables) maximum += unit.RecordCount(slot);
    if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(maximum);
    WalkUserErrorsGTD(rt, unit, unit.Table(TGtdTable::Header), 0);
    return;
  }
  // With this switch only the main parameters are set, and no box is checked.
  if (HasSwitch(rt, "/ED2")) return;
  SetFeePreferenceGTD(rt, unit);
  LogHeaderTableGTD(rt, unit);
  // The driver is a temporary, so its buffers and register list are gone when this statement ends,
  // even if a check throws.
  TDriver(rt, unit, checks).Run();
}

}  // namespace ferian
