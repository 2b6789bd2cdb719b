// Marking and traceability of a goods item (box 33): whether the goods must
// carry identification marks (MARK_ID.dbf, MRK_EXPR.dbf) or fall under the
// traceability of goods (PROSLEZH.DBF, PROSL_EXPR.DBF). The states, the
// group, the code masks and patterns stay in the item's work values for the
// sub-fields of box 33 and for box 31.
#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/measures.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Whether the missing marking information is a finding for the declaration.
bool MarkingFindingApplies(TBox33Item& item) {
  const TGtdInfo& info = item.info;
  const std::string& procedure = info.Procedure;
  if (InExactListGTD(procedure, "40,60,53") || info.Direction == "ЭК"_w) return true;
  if (info.Direction != "ИМ"_w) return false;
  return procedure == "70" || (procedure == "78" && StartsStr("39", HeaderFieldGTD(item.unit, "G141")));
}

// The columns of the matching row of MARK_ID.dbf (LookupRecordNo): its group
// and sign; false when the table or the record cannot be read.
bool ReadMarkingRow(TRuntime& rt, std::int32_t recordNo, std::string& group, std::string& sign) {
  std::string path = "MARK_ID.dbf";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table) || !table) return false;
  if (recordNo < 1 || recordNo > table->RecordCount() || !table->GoToRecord(recordNo)) return false;
  group = Trim(table->GetFieldText("GR31"));
  sign = Trim(table->GetFieldText("prznk"));
  return true;
}

}  // namespace

// Whether the item's marking information is declared: a row of box 31's
// additional information of the group, or for group "10" a goods group "0".
bool HasMarkingInfo(TBox33Item& item, const std::string& group) {
  if (group != "10") return HasIdentCodeRowsGTD(item.unit, item.goods.GoodsNo, group);
  return HasControlMarkRowsGTD(item.unit, item.goods.GoodsNo);
}

bool CheckMarkingBox33(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TGoodsWork& work = item.loop.Work;
  const TGtdTovar& goods = item.goods;

  // 1. Goods subject to marking.
  TMeasureAnswer marking = ConsultTable(item, "MARK_ID.dbf", TRefGate::Always);
  work.MarkingState = marking.State;
  work.MarkingLink = std::move(marking.Link);
  if (work.MarkingState == 2 && work.MarkingLink && work.MarkingLink->Code == "15sr0070")
    *work.MarkingLink = TOrder{"16kr0008", "", "Решение 8 от 26.01.16 (Изменения в инструкцию по заполнению ДТ)"_w};
  const bool markedFromStart = work.MarkingState != 0;

  if (markedFromStart) {
    // 2. The matching row: group, sign, the masks and patterns of the codes.
    std::string sign;
    std::string group;
    const std::int32_t recordNo = CurrentRefInfo(rt).FirstRow;
    if (ReadMarkingRow(rt, recordNo, group, sign)) {
      if (group.empty()) {
        const bool instruction =
            work.MarkingLink && InExactListGTD(work.MarkingLink->Code, "16kr0008,15sr0070");
        group = instruction ? "10-" : "13-";
        work.MarkingState = 1;
      }
      work.MarkingGroup = group;
      GetAllRefValues(rt, "MARK_ID.dbf", goods, item.DeclDate, "MASK_301", work.MarkingMasks, ',',
                      kTariffModeNormal);
      GetAllRefValues(rt, "MARK_ID.dbf", goods, item.DeclDate, "REG", work.MarkingPatterns, '|',
                      kTariffModeNormal);
    } else {
      sign.clear();
    }
    work.MarkingGroup = work.MarkingGroup.substr(0, 2);

    if (sign != "1") {
      // 3. Marked goods without their marking information.
      if (!HasMarkingInfo(item, work.MarkingGroup) && MarkingFindingApplies(item)) {
        if (item.Import() && item.Procedure() == "70") {
          AddError(rt, "G33", 653, {}, CopyOrder(work.MarkingLink));
        } else if (!InExactListGTD(goods.FeatureCode, "001,002,003,004,006,007,020,064")) {
          // 778 asks for the mark of box 33 as well; a goods table without
          // the mark's field (an older format) is asked for the means alone.
          TDBFFile* goodsTable = item.unit.Table(TGtdTable::Tovar);
          const bool markField = goodsTable && goodsTable->HasField("G334");
          int code = 776;
          if (work.MarkingState != 1 && markField && !CheckRequiredBoxes(rt, false, {"G334"}, 0, 0, nullptr))
            code = 778;
          AddError(rt, "G33", code, {}, CopyOrder(work.MarkingLink));
        }
      }
    } else {
      // 4. A row of sign "1" stands for the marking of goods outside the list.
      work.ExportMarkingState = work.MarkingState;
      FreeOrder(work.MarkingLink);
      work.MarkingState = 0;
    }
  } else {
    // 5. Goods outside MARK_ID.dbf.
    TMeasureAnswer other = ConsultTable(item, "MRK_EXPR.dbf", TRefGate::Always);
    work.ExportMarkingState = other.State;
    FreeOrder(other.Link);
    GetAllRefValues(rt, "MARK_ID.dbf", goods, item.DeclDate, "MASK_301", work.MarkingMasks, ',', kTariffModeNormal);
    GetAllRefValues(rt, "MARK_ID.dbf", goods, item.DeclDate, "MarkirReg", work.MarkingPatterns, '|',
                    kTariffModeNormal);
  }
  // 6.
  if (PollAbort(rt)) return false;

  // 7. Traceability on release for domestic consumption.
  if (item.Import() && item.Procedure() == "40") {
    TMeasureAnswer trace = ConsultTable(item, "PROSLEZH.DBF", TRefGate::Always);
    work.TraceState = trace.State;
    work.TraceLink = std::move(trace.Link);
    if (work.TraceState == 0) {
      TMeasureAnswer other = ConsultTable(item, "PROSL_EXPR.DBF", TRefGate::Always);
      work.ExportTraceState = other.State;
      FreeOrder(other.Link);
    }
  }
  // 8.
  return !PollAbort(rt);
}

}  // namespace ferian
