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

// How a row of the item order opens its gate. Every row opens it here, once,
// at its place: a body never opens a gate of its own.
enum class TItemGate : std::uint8_t {
  Box,         // the gate of the row's box (with its start line), then the body
  Tariff,      // box 33: for event goods the loop's own rule, else the gate "33" and the body
  Prices,      // not for event goods: the gate "45", else the gate "46", both without a start line
  Processing,  // the gate "31", else the gate "44", both without a start line
  Criteria,    // the user criteria of the goods table
};

// What follows a row: nothing, a progress step with a stop test, or a stop test alone.
enum class TItemAfter : std::uint8_t { Nothing, Step, Poll };

struct TItemRow {
  TItemGate Gate;
  const char* Name;  // the body's name in the check list
  const char* Box;   // the box whose gate the row opens
  TItemAfter After;
};

// The checks of one goods item, in their order. Box 33 and box 31 open a
// second time for the marking letter and the register numbers.
constexpr TItemRow kItemOrder[] = {
    {TItemGate::Tariff, "33", "33", TItemAfter::Step},
    {TItemGate::Box, "31", "31", TItemAfter::Step},
    {TItemGate::Box, "332", "33", TItemAfter::Poll},
    {TItemGate::Box, "31ROIS", "31", TItemAfter::Poll},
    {TItemGate::Box, "2&8", "2&8", TItemAfter::Step},
    {TItemGate::Box, "3", "3", TItemAfter::Step},
    {TItemGate::Box, "32", "32", TItemAfter::Step},
    {TItemGate::Box, "34", "34", TItemAfter::Step},
    {TItemGate::Box, "35", "35", TItemAfter::Step},
    {TItemGate::Box, "37", "37", TItemAfter::Step},
    {TItemGate::Box, "38", "38", TItemAfter::Step},
    {TItemGate::Box, "39", "39", TItemAfter::Step},
    {TItemGate::Box, "40", "40", TItemAfter::Step},
    {TItemGate::Box, "41", "41", TItemAfter::Step},
    {TItemGate::Box, "42", "42", TItemAfter::Step},
    {TItemGate::Box, "45", "45", TItemAfter::Step},
    {TItemGate::Box, "43", "43", TItemAfter::Step},
    {TItemGate::Box, "46", "46", TItemAfter::Step},
    {TItemGate::Prices, "PRICES", "", TItemAfter::Nothing},
    {TItemGate::Processing, "PROCESSING", "", TItemAfter::Nothing},
    {TItemGate::Criteria, "", "", TItemAfter::Nothing},
};

class TGoodsLoop {
 public:
  TGoodsLoop(TRuntime& rt, TGtdUnit& unit, const TGtdCheckList& checks, const TRoisMarks* registerList)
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

    // The links the item's boxes kept go with the item, on a stop too.
    struct TReleaseItemLinks {
      TGoodsWork& work;
      ~TReleaseItemLinks() { work.ReleaseLinks(); }
    } release{loop_.Work};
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
      case TItemGate::Box:
        if (BeginBoxGTD(rt_, unit_, row.Box)) RunBody(row.Name, item);
        break;
      case TItemGate::Tariff:
        if (IsEventGoodsGTD(*unit_.Info, item))
          CheckEventGoodsEmptyGTD(rt_, "G33");
        else if (BeginBoxGTD(rt_, unit_, row.Box))
          RunBody(row.Name, item);
        break;
      case TItemGate::Prices:
        if (IsEventGoodsGTD(*unit_.Info, item)) break;
        if (BeginBoxGTD(rt_, unit_, "45", false) || BeginBoxGTD(rt_, unit_, "46", false)) RunBody(row.Name, item);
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

void CheckGoodsGTD(TRuntime& rt, TGtdUnit& unit, const TRoisMarks* registerList, const TGtdCheckList& checks) {
  if (!unit.Info) return;
  TGoodsLoop loop(rt, unit, checks, registerList);
  loop.Run();
}

}  // namespace ferian
