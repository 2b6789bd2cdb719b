// Box 29 of the goods declaration: the customs office at the border, one
// transport row. Checked after the goods loop, since an export declares it
// only when some goods item pays an export duty.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/transportdocs.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/header/transport.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

const std::string& Box29Text() {
  static const std::string text = "29 \"ТАМОЖНЯ НА ГРАНИЦЕ\""_w;
  return text;
}

// Whether the declaration declares an office at the border.
bool IsBox29Required(const TGtdInfo& info, const std::string& kind) {
  if (InListGTD(kind, "71,72") || IsImportAfterResupplyGTD(info)) return false;
  if (InListGTD(info.DeclType, "ВТД,ДВД"_w)) return false;
  if (info.Direction == "ЭК"_w) {
    if (InListGTD(info.Procedure, "96,72,78,79") || !info.InternationalCarriage) return false;
    // An export under 10 declares it only for goods that pay an export duty.
    if (info.Procedure == "10" && info.ExportDutyBits < 2) return false;
  }
  return !IsEventDeclarationGTD(info);
}

// A box 29 that must stay empty: the reason of the first rule that applies,
// on the first row of the box.
void ReportNotRequired(TRuntime& rt, TGtdUnit& unit, TDBFFile& transport) {
  const TGtdInfo& info = *unit.Info;
  TCheckState& state = rt.CheckState;
  state.CurrentTable = &transport;
  if (InListGTD(info.DeclType, "ВТД,ДВД"_w)) {
    state.ObjectText = "\"ВТД\""_w;
    AddError(
        rt, "29", 113, {},
        MakeLinkGTD(
            "19kr0223",
            "Решение N 223 от 17.12.19 (О внесении изменений Порядок заполнения декларации на товары)"_w));
    return;
  }
  if (IsEventDeclarationGTD(info)) {
    state.ObjectText = EventGoodsText();
    const TOrderPtr link = EventGoodsLink();
    ReportFilledBoxGTD(rt, unit, "29", 27, link.get(), {});
    return;
  }
  transport.LocateValue("NGR", "29", false);
  if (IsImportAfterResupplyGTD(info)) {
    AddError(rt, "NGR", 194);
  } else if (info.Procedure == "10" && info.ExportDutyBits < 2) {
    state.ObjectText = "Графа 29 \"ТАМОЖНЯ НА ГРАНИЦЕ\""_w;
    AddError(rt, "NGR", 146, {},
             MakeLinkGTD("", "Решение N 146 от 15.11.16 г. (Изменения в инстукцию по заполнению ДТ)"_w));
  } else {
    state.ObjectText = Box29Text();
    AddError(rt, "NGR", 124);
  }
}

// The first office of a transit declaration (box 44, code 09013) that could
// be the border office: a Russian office must be a border checkpoint on the
// date of the transit declaration. Empty when none.
std::string TransitBorderOffice(TRuntime& rt, TGtdUnit& unit) {
  const std::string& declDate = unit.Info->DeclDate;
  TRefCheckOptions silent;
  silent.Report = false;
  silent.ValidityRequired = true;
  std::string passed;
  WalkDoc44NumbersGTD(unit, "09013", [&](const std::string& number) {
    const std::string office = number.substr(0, number.find('/'));
    if (office.empty()) return false;
    std::string date = GetDeclNumberDate(rt, number);
    if (date.empty()) date = declDate;
    const std::string country =
        Trim(GetRefFieldValue(rt, "tam.dbf", {"Code"}, {LiteralKey(office)}, "STRANA2", date));
    if (country != "RU" || CheckRefValues(rt, "Check_Pt.DBf", {"TCode"}, {LiteralKey(office)}, date, silent))
      passed = office;
    return !passed.empty();
  });
  return passed;
}

// A box 29 that is required but missing.
void ReportMissing(TRuntime& rt, TGtdUnit& unit, const std::string& kind) {
  const TGtdInfo& info = *unit.Info;
  if (info.Direction == "ИМ"_w) {
    const std::string office = TransitBorderOffice(rt, unit);
    UseHeaderGTD(rt, unit);
    if (info.DeclType == "ПТД"_w && office.empty()) return;
    rt.CheckState.ObjectText = Box29Text();
    AddError(rt, "29", 123, office);
    return;
  }
  if (!InListGTD(kind, "10,40")) return;
  UseHeaderGTD(rt, unit);
  const std::string office = HeaderFieldGTD(rt, "G071");
  rt.CheckState.ObjectText = Box29Text();
  AddError(rt, "29", 123, office.size() == 8 && office != "00000000" ? office : std::string(), nullptr, 2);
}

}  // namespace

void CheckBorderOfficeBox29GTD(TRuntime& rt, TGtdUnit& unit) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  UseHeaderGTD(rt, unit);
  const bool hasRows = !IsBoxEmptyGTD(rt, unit, "29", 0);
  if (info.DeclType == "НВТ"_w && !hasRows) return;
  TDBFFile* transport = unit.Table(TGtdTable::Trans);
  const std::string kind = GetTransportKinds(transport, "");
  const bool required = IsBox29Required(info, kind);
  if (hasRows && required)
    CheckTransportTableGTD(rt, unit, "29");
  else if (hasRows)
    ReportNotRequired(rt, unit, *transport);
  else if (required)
    ReportMissing(rt, unit, kind);
  UseHeaderGTD(rt, unit);
}

}  // namespace ferian
