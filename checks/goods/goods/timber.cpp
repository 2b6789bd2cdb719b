// The timber rows of a goods item (DBRWOOD.DBF): the rows that open a lot,
// the label codes against the labels of the whole declaration, and the lot's
// quantity against the number of labels.
#include <cmath>
#include <cstdint>
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/goods/box31.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The whole part of a quantity; 0 for a text that is no number, and a value
// beyond the range of whole numbers is held at its end.
std::int64_t WholeQuantity(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value) || !std::isfinite(value)) return 0;
  constexpr double kMax = 9.0e18;
  if (value > kMax) return static_cast<std::int64_t>(kMax);
  if (value < -kMax) return -static_cast<std::int64_t>(kMax);
  return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

void CheckTimberMarkingGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, std::string_view group) {
  std::int64_t labels = 0;
  std::int64_t quantity = 0;
  int lotRecord = 0;
  const bool needsLabels = !group.empty();
  const bool completed = WalkGoodsTableGTD(
      rt, unit, TGtdTable::Wood, goods.GoodsNo, " Маркировка древесины"_w, [&](TDBFFile& table, int recNo) {
        // 1. A row that opens a lot.
        if (!RowFieldGTD(table, "NZP").empty()) {
          lotRecord = recNo;
          quantity = WholeQuantity(RowFieldGTD(table, "QTY"));
          CheckRequiredBoxes(rt, true, {"OKPD2", "MAXVOL", "HUMID"}, 1, 0, nullptr);
        }
        // 2. The label.
        // A label given before in any letter case is a repeat; the finding
        // quotes it as its box value.
        const std::string label = RowFieldGTD(table, "LABEL1");
        if (label.empty()) {
          if (needsLabels) AddError(rt, "LABEL1", 1);
        } else {
          ++labels;
          if (!unit.TimberLabelRegister.insert(label).second) {
            rt.CheckState.ObjectText = "код бирки: "_w + label;
            AddError(rt, "LABEL1", 815);
            rt.CheckState.ObjectText.clear();
          }
          if (!needsLabels) AddError(rt, "LABEL1", 816);
        }
        return TGoodsRowOutcome::Examined;
      });
  if (!completed) {
    ResumeAfterIdentCodesStopGTD(rt);
  }
  TDBFFile* table = unit.Table(TGtdTable::Wood);
  if (lotRecord > 0 && table && table->GoToRecord(lotRecord)) {
    rt.CheckState.CurrentTable = table;
    if (quantity == 0 && labels > 0) {
      AddError(rt, "QTY", 818, IntToStr(labels));
    } else if (quantity > 0 && labels == 0 && !needsLabels) {
      AddError(rt, "QTY", 819);
    } else if (quantity > 0 && (labels > 0 || needsLabels) && quantity != labels) {
      AddError(rt, "QTY", 817, IntToStr(labels));
    }
  }
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
  if (TCheckForm* form = CurrentCheckForm(rt)) form->IdentCodeMode = false;
  SetCheckLabel3(rt, "Товар №"_w + IntToStr(goods.GoodsNo));
  rt.CheckState.GoodsLabel.clear();
}

}  // namespace ferian
