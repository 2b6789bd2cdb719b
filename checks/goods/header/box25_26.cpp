// Boxes 25 and 26 of the goods declaration: the kind of transport at the
// border and inland. Neither has header fields: each is a row of the
// transport table; the rules decide whether the box is required and hand its
// rows to the transport table check.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/header/transport.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The box and the box whose rows or fields make it required by air.
struct TKindBox {
  std::string_view Box;
  std::string_view AirBox;  // "21" for box 25, "18" for box 26
  std::string_view AirFields[2];
};

constexpr TKindBox kBox25{"25", "21", {"G210", "G212"}};
constexpr TKindBox kBox26{"26", "18", {"G180", "G182"}};

// The common part of the rules that make a kind box required.
bool IsKindBoxRequired(const TGtdInfo& info) {
  if (!info.InternationalCarriage || info.DeclType == "ЗПЗ"_w) return false;
  return !IsExportResupplyGTD(info) && !IsImportAfterResupplyGTD(info);
}

bool AirBoxUsed(TRuntime& rt, TGtdUnit& unit, const TKindBox& box) {
  if (!IsBoxEmptyGTD(rt, unit, box.AirBox, 0)) return true;
  UseHeaderGTD(rt, unit);
  return IsCurrentFieldFilledGTD(rt, box.AirFields[0]) || IsCurrentFieldFilledGTD(rt, box.AirFields[1]);
}

// A box that is required: its rows, or the missing box.
void CheckRequiredKindBox(TRuntime& rt, TGtdUnit& unit, const TKindBox& box, int count,
                          const std::string& kind) {
  if (count > 0) {
    CheckTransportTableGTD(rt, unit, box.Box);
    return;
  }
  // These declaration types declare no transport kind of their own.
  if (InListGTD(unit.Info->DeclType, "НТД,ВТД,ДВД,ПДТ,ПКТ,ППК"_w)) return;
  UseHeaderGTD(rt, unit);
  rt.CheckState.ObjectText = std::string(box.Box) + " (Вид транспорта)"_w;
  AddError(rt, box.Box, 123, kind);
}

// A box that must stay empty but has rows: the reason of the first line that applies.
void ReportKindBoxNotRequired(TRuntime& rt, TGtdUnit& unit, const TKindBox& box) {
  const TGtdInfo& info = *unit.Info;
  UseHeaderGTD(rt, unit);
  TCheckState& state = rt.CheckState;
  const std::string boxText(box.Box);
  if (info.DeclType == "ЗПЗ"_w) {
    state.ObjectText = "поставке компонентов (итоговая ДТ)"_w;
    const TOrderPtr link = ComponentsOrderLink();
    ReportFilledBoxGTD(rt, unit, box.Box, 27, link.get(), {});
  } else if (IsEventDeclarationGTD(info)) {
    state.ObjectText = EventGoodsText();
    const TOrderPtr link = EventGoodsLink();
    ReportFilledBoxGTD(rt, unit, box.Box, 27, link.get(), {});
  } else if (InListGTD(info.Procedure, "77,78")) {
    state.ObjectText = boxText;
    AddError(rt, box.Box, 195);
  } else if (InListGTD(info.PrevProcedure, "77,78")) {
    state.ObjectText = boxText;
    AddError(rt, box.Box, 194);
  } else if (box.Box == "25" && info.Procedure == "96") {
    state.ObjectText = "режиме беспошлинной торговли"_w;
    AddError(rt, box.Box, 27);
  } else if (box.Box == "26" && info.Direction == "ЭК"_w && info.Procedure == "00") {
    state.ObjectText = boxText;
    AddError(rt, box.Box, 184);
  } else {
    state.ObjectText = boxText + " (Вид транспорта)"_w;
    AddError(rt, box.Box, 124);
  }
}

void CheckKindBox(TRuntime& rt, TGtdUnit& unit, const TKindBox& box, bool required) {
  const TGtdInfo& info = *unit.Info;
  TDBFFile* transport = unit.Table(TGtdTable::Trans);
  const int count = transport ? transport->CountRecordsWithValue("NGR", box.Box) : 0;
  const std::string kind = GetTransportKinds(transport, "");
  if (!required) {
    if (count > 0) ReportKindBoxNotRequired(rt, unit, box);
    return;
  }
  // By air the kind is declared only with the vehicle of the other box.
  if (kind == "40" && !IsInternationalMailGTD(unit)) required = AirBoxUsed(rt, unit, box);
  if (required && box.Box == "26" && count == 0 && !info.BorderTransit && !AirBoxUsed(rt, unit, box))
    required = false;
  if (required) {
    CheckRequiredKindBox(rt, unit, box, count, kind);
  } else if (count > 0) {
    UseHeaderGTD(rt, unit);
    rt.CheckState.ObjectText = std::string(box.AirBox) + "|" + std::string(box.Box);
    AddError(rt, box.Box, 148);
  }
}

// Box 25 only when it has rows in a declaration of type НВТ.
bool SkipUnusedBox(TRuntime& rt, TGtdUnit& unit, std::string_view box) {
  return unit.Info->DeclType == "НВТ"_w && IsBoxEmptyGTD(rt, unit, box, 0);
}

}  // namespace

void CheckBorderTransportKindBox25GTD(TRuntime& rt, TGtdUnit& unit) {
  if (!unit.Info || SkipUnusedBox(rt, unit, "25")) return;
  const TGtdInfo& info = *unit.Info;
  UseHeaderGTD(rt, unit);
  rt.CheckState.ObjectText = "25";
  bool required = IsKindBoxRequired(info) && !IsEventDeclarationGTD(info);
  if (required && info.Procedure == "96")
    required = !InListGTD(HeaderFieldGTD(rt, "G16"), "КЫРГЫЗСТАН,АРМЕНИЯ,КАЗАХСТАН,БЕЛАРУСЬ,РОССИЯ"_w);
  CheckKindBox(rt, unit, kBox25, required);
}

void CheckInlandTransportKindBox26GTD(TRuntime& rt, TGtdUnit& unit) {
  if (!unit.Info || SkipUnusedBox(rt, unit, "26")) return;
  const TGtdInfo& info = *unit.Info;
  UseHeaderGTD(rt, unit);
  rt.CheckState.ObjectText = "26";
  const bool required = IsKindBoxRequired(info) && !(info.Direction == "ЭК"_w && info.Procedure == "00") &&
                        !IsEventDeclarationGTD(info);
  CheckKindBox(rt, unit, kBox26, required);
}

}  // namespace ferian
