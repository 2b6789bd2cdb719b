// The goods loop: one goods item per record of the goods table, its record
// filled, then its checks in the order of kItemOrder.
#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/criteria/usercriteria.h"
#include "checks/goods/frame/checklist.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"
#include "core/files/fileio.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Who opens the gate of a row of the item order.
enum class TItemGate : std::uint8_t {
  Own,         // the body opens its own gate (its box's rules decide)
  Loop,        // the loop opens the gate of the row's label, then runs the body
  Tariff,      // box 33: the body, or for event goods the loop's own rule
  Processing,  // the gate "31", else the gate "44", both without a start line
  Criteria,    // the user criteria of the goods table
};

// What follows a row: nothing, a progress step with a stop test, or a stop test alone.
enum class TItemAfter : std::uint8_t { Nothing, Step, Poll };

struct TItemRow {
  TItemGate Gate;
  const char* Name;
  TItemAfter After;
};

// The checks of one goods item, in their order.
constexpr TItemRow kItemOrder[] = {
    {TItemGate::Tariff, "33", TItemAfter::Step},
    {TItemGate::Own, "31", TItemAfter::Step},
    {TItemGate::Own, "332", TItemAfter::Poll},
    {TItemGate::Own, "31ROIS", TItemAfter::Poll},
    {TItemGate::Loop, "2&8", TItemAfter::Step},
    {TItemGate::Loop, "3", TItemAfter::Step},
    {TItemGate::Loop, "32", TItemAfter::Step},
    {TItemGate::Loop, "34", TItemAfter::Step},
    {TItemGate::Loop, "35", TItemAfter::Step},
    {TItemGate::Loop, "37", TItemAfter::Step},
    {TItemGate::Loop, "38", TItemAfter::Step},
    {TItemGate::Loop, "39", TItemAfter::Step},
    {TItemGate::Loop, "40", TItemAfter::Step},
    {TItemGate::Loop, "41", TItemAfter::Step},
    {TItemGate::Loop, "42", TItemAfter::Step},
    {TItemGate::Loop, "45", TItemAfter::Step},
    {TItemGate::Loop, "43", TItemAfter::Step},
    {TItemGate::Loop, "46", TItemAfter::Step},
    {TItemGate::Own, "PRICES", TItemAfter::Nothing},
    {TItemGate::Processing, "PROCESSING", TItemAfter::Nothing},
    {TItemGate::Criteria, "", TItemAfter::Nothing},
};

class TGoodsLoop {
 public:
  TGoodsLoop(TRuntime& rt, TGtdUnit& unit, const TGtdCheckList& checks, const TGtdRegisterList* registerList)
      : rt_(rt), unit_(unit), checks_(checks) {
    loop_.Register = registerList;
  }

  void Run() {
    TCheckState& state = rt_.CheckState;
    TDBFFile* goods = unit_.Table(TGtdTable::Tovar);
    const int count = goods ? goods->RecordCount() : 0;
    if (count == 0) {
      // The finding concerns box 32 (the goods items), not the header box
      // checked last before the loop.
      state.BoxLabel = "32";
      AddError(rt_, "32", 17);
      return;
    }
    state.CurrentTable = goods;
    rt_.WriteLog("Анализ таблицы "_w + ExtractFileName(goods->FileName()) + "(Товары), записей "_w +
                 IntToStr(count));
    loop_.Facts = GoodsDeclFactsGTD(unit_);
    for (int goodsNo = 1; goodsNo <= count; ++goodsNo) {
      if (!goods->GoToRecord(goodsNo)) continue;
      if (!RunItem(*goods, goodsNo)) break;
    }
  }

  // Also after a stop: the header again, no goods item, the link slots freed.
  ~TGoodsLoop() {
    TCheckState& state = rt_.CheckState;
    state.CurrentTable = unit_.Table(TGtdTable::Header);
    SetCheckLabel3(rt_, "Основные сведения"_w);
    state.GoodsNo = 0;
    for (TOrderPtr& link : loop_.Links) link.reset();
    if (loop_.Box42State == 4 && unit_.Doc) unit_.Doc->Errors.FindDocError("DBRTOVAR.DBF", "G42", 0, 493, true);
  }
  TGoodsLoop(const TGoodsLoop&) = delete;
  TGoodsLoop& operator=(const TGoodsLoop&) = delete;

 private:
  // One goods item; false when the user stopped the loop.
  bool RunItem(TDBFFile& goods, int goodsNo) {
    TCheckState& state = rt_.CheckState;
    state.BoxLabel.clear();
    SetCheckLabel3(rt_, "Товар №"_w + IntToStr(goodsNo));
    rt_.WriteLog("");
    rt_.WriteLog("--- Товар №"_w + IntToStr(goodsNo) + " ---");
    state.GoodsNo = goodsNo;

    auto record = std::make_unique<TGtdTovar>();
    TGtdTovar& item = *record;
    item.GoodsNo = goodsNo;
    unit_.Info->Goods.push_back(std::move(record));
    loop_.Work = TGoodsWork{};
    for (TOrderPtr& link : loop_.Links) link.reset();
    state.CurrentTable = &goods;
    FillGoodsItemGTD(rt_, unit_, item, loop_.Work, loop_.Facts);

    for (const TItemRow& row : kItemOrder) {
      // Every check leaves the goods record current and the goods table the
      // table under check; the next one starts from them.
      state.CurrentTable = &goods;
      goods.GoToRecord(goodsNo);
      RunRow(row, item);
      if (row.After == TItemAfter::Step) StepCheckProgress(rt_, 1);
      if (row.After != TItemAfter::Nothing && PollAbort(rt_)) return false;
    }
    return true;
  }

  void RunRow(const TItemRow& row, TGtdTovar& item) {
    switch (row.Gate) {
      case TItemGate::Own:
        RunBody(row.Name, item);
        break;
      case TItemGate::Loop:
        if (BeginBoxGTD(rt_, unit_, row.Name)) RunBody(row.Name, item);
        break;
      case TItemGate::Tariff:
        if (IsEventGoodsGTD(*unit_.Info, item))
          CheckEventGoodsEmptyGTD(rt_, "G33");
        else
          RunBody(row.Name, item);
        break;
      case TItemGate::Processing:
        if (BeginBoxGTD(rt_, unit_, "31", false) || BeginBoxGTD(rt_, unit_, "44", false)) RunBody(row.Name, item);
        break;
      case TItemGate::Criteria:
        CheckUserErrors(rt_);
        break;
    }
  }

  void RunBody(std::string_view name, TGtdTovar& item) {
    if (const TGtdItemCheck* body = checks_.FindItemBox(name)) (*body)(rt_, unit_, item, loop_);
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdCheckList& checks_;
  TGoodsLoopState loop_;
};

}  // namespace

void CheckGoodsGTD(TRuntime& rt, TGtdUnit& unit, const TGtdRegisterList* registerList, const TGtdCheckList& checks) {
  if (!unit.Info) return;
  TGoodsLoop loop(rt, unit, checks, registerList);
  loop.Run();
}

}  // namespace ferian
