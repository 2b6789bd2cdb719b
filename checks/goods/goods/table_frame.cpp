// The frame that every per-goods table routine of a goods item shares: the
// table under check and the detail line of the progress window set, the log
// line, the item's rows walked in record order, the user criteria, a
// progress step and a stop test after each row the routine examined, and
// the goods table current again at every way out.
#include <string>

#include "checklib/criteria/usercriteria.h"
#include "checks/goods/goods/box31.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Puts the goods table and the goods item's detail line back, on a stop and
// on an exception too.
class TFrameRestore {
 public:
  TFrameRestore(TRuntime& rt, TGtdUnit& unit, int goodsNo, bool clearGoodsLabel)
      : rt_(rt), unit_(unit), goodsNo_(goodsNo), clearGoodsLabel_(clearGoodsLabel) {}
  ~TFrameRestore() {
    rt_.CheckState.CurrentTable = unit_.Table(TGtdTable::Tovar);
    SetCheckLabel3(rt_, "Товар №"_w + IntToStr(goodsNo_));
    if (clearGoodsLabel_) rt_.CheckState.GoodsLabel.clear();
  }
  TFrameRestore(const TFrameRestore&) = delete;
  TFrameRestore& operator=(const TFrameRestore&) = delete;

 private:
  TRuntime& rt_;
  TGtdUnit& unit_;
  int goodsNo_;
  bool clearGoodsLabel_;
};

}  // namespace

namespace {

std::string DetailLine(int goodsNo, std::string_view title) {
  return "Товар №"_w + IntToStr(goodsNo) + std::string(title);
}

}  // namespace

void AnnounceGoodsTableGTD(TRuntime& rt, TGtdUnit& unit, TGtdTable slot, int goodsNo,
                           std::string_view title) {
  TDBFFile* table = unit.Table(slot);
  if (!table) return;
  rt.CheckState.CurrentTable = table;
  const std::string detail = DetailLine(goodsNo, title);
  SetCheckLabel3(rt, detail);
  rt.WriteLog("Анализ таблицы "_w + table->FileName() + "(" + detail + "), записей "_w +
              IntToStr(table->RecordCount()));
}

bool WalkGoodsTableGTD(TRuntime& rt, TGtdUnit& unit, TGtdTable slot, int goodsNo, std::string_view title,
                       const TGoodsRowRules& row, const TGoodsTableFrame& frame) {
  TDBFFile* table = unit.Table(slot);
  if (!table) return true;
  TFrameRestore restore(rt, unit, goodsNo, frame.ClearGoodsLabel);
  rt.CheckState.CurrentTable = table;
  const std::string detail = DetailLine(goodsNo, title);
  SetCheckLabel3(rt, detail);
  if (!frame.Announced)
    rt.WriteLog("Анализ таблицы "_w + ExtractFileName(table->FileName()) + "(" + detail + "), записей "_w +
                IntToStr(table->RecordCount()));
  // The item's rows, found once per declaration in record order (the group
  // index, where the table has one, bounds them).
  for (int recNo : unit.GoodsRowsOf(slot, goodsNo)) {
    if (!table->GoToRecord(recNo)) continue;
    rt.CheckState.CurrentTable = table;
    const TGoodsRowOutcome outcome = row(*table, recNo);
    if (outcome == TGoodsRowOutcome::Passed) continue;
    rt.CheckState.CurrentTable = table;
    table->GoToRecord(recNo);
    if (outcome == TGoodsRowOutcome::Examined) {
      if (!WalkUserCriteriaRecord(rt)) return false;
    } else {
      StepCheckProgress(rt, 1);
      if (PollAbort(rt)) return false;
    }
  }
  return true;
}

}  // namespace ferian
