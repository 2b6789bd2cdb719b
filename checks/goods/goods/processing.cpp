// The processing rows of a goods item (DBRUSLT.DBF, the processing information):
// the permit of the processing in box 44, the fields each kind of row
// fills, and the kinds the item must have.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/transportdocs.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The goods label of a kind of row; empty for a letter without checks.
std::string KindLabel(char letter, bool previousPermit) {
  switch (letter) {
    case 'B':
      return previousPermit ? "Переработка гр.31 (Разрешение на предш. переработку)"_w
                            : "Переработка гр.31 (Норма выхода)"_w;
    case 'C': return "Переработка гр.31 (Описание продуктов переработки)"_w;
    case 'D': return "Переработка гр.31 (Операции по переработке)"_w;
    case 'E': return "Переработка гр.31 (Способы идентификации)"_w;
    case 'F': return "Переработка гр.31 (Место проведения)"_w;
    default: return {};
  }
}

void MustBeEmpty(TRuntime& rt, const TBoxList& boxes) { CheckEmptyBoxes(rt, true, boxes, 2, 0, nullptr, {}); }
void Required(TRuntime& rt, std::string_view box) { CheckRequiredBoxes(rt, true, {box}, 1, 0, nullptr); }

// The fields of a row of the kind.
void CheckRowFields(TRuntime& rt, char letter, bool permitGiven) {
  if (letter == 'B' && permitGiven) {
    if (CheckDtNumber(rt, false, "GU1")) {
      MustBeEmpty(rt, {"GU1D", "GU2", "GU3"});
    } else {
      Required(rt, "GU1D");
      MustBeEmpty(rt, {"GU2", "GU3"});
    }
  } else if (letter == 'B') {
    MustBeEmpty(rt, {"GU1D", "GU3"});
    Required(rt, "GU2");
  } else {
    MustBeEmpty(rt, {"GU1", "GU1D", "GU3"});
    Required(rt, "GU2");
  }
}

}  // namespace

void CheckProcessingInfoGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  const TGtdInfo& info = *unit.Info;
  TDBFFile* table = unit.Table(TGtdTable::Uslt);
  if (!table) return;
  const int n = goods.GoodsNo;
  const bool previous = InListGTD(info.PrevProcedure, "21,51,91");
  const bool processing = previous || InListGTD(info.Procedure, "21,51,91");
  bool skipDetails = false;
  if (processing) {
    const auto either = [&](std::string_view code) { return info.Procedure == code || info.PrevProcedure == code; };
    const char* permit = either("21") ? "08012" : either("51") ? "08011" : "08013";
    TDBFFile* docs = unit.Table(TGtdTable::TechD);
    const bool found = docs && LocateDoc44Row(*docs, permit, n, TDoc44Codes::Single);
    if (previous) {
      bool valid = false;
      if (found) {
        TCheckState& state = rt.CheckState;
        TDBFFile* saved = state.CurrentTable;
        state.CurrentTable = docs;
        valid = CheckDtNumber(rt, false, "G442");
        state.CurrentTable = saved;
      }
      skipDetails = !valid;
    } else {
      skipDetails = !(!found && goods.FeatureCode == "044" && table->RecordCount() > 0);
    }
  }
  int bits = 0;
  int rowNo = 0;
  WalkGoodsTableGTD(rt, unit, TGtdTable::Uslt, n, " Сведения о переработке"_w, [&](TDBFFile& rows, int) {
    ++rowNo;
    if (processing && !skipDetails) {
      const std::string kind = Trim(GetRowFieldValue(rows, "GU03"));
      const char letter = kind.size() == 1 ? kind[0] : '\0';
      if (letter >= 'B' && letter <= 'F') {
        bits |= 1 << (letter - 'A');
        const bool permitGiven = !Trim(rows.GetFieldText("GU1")).empty();
        rt.CheckState.GoodsLabel = KindLabel(letter, permitGiven);
        CheckRowFields(rt, letter, permitGiven);
        rt.CheckState.GoodsLabel.clear();
      }
    } else if (rowNo == 1) {
      // The finding judges the rows: it stands on the first row's kind of
      // information, on the row alone in a table without it.
      AddError(rt, "GU03", processing ? (previous ? 671 : 660) : 532);
    }
    return TGoodsRowOutcome::Examined;
  });
  if (!processing || skipDetails) return;
  // The findings on the item's rows as a whole stand on the processing
  // table; the goods table is the table under check again afterwards.
  rt.CheckState.CurrentTable = table;
  if (bits == 0) {
    AddError(rt, "31", 637, {}, nullptr, previous ? 2 : 0);
  } else if (!previous) {
    if (!(bits & 2)) AddError(rt, "31", 662);
    if (!(bits & 16)) AddError(rt, "31", 665);
  }
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
}

}  // namespace ferian
