// Box 21 of the goods declaration: the vehicle at the border, a count and a
// country in the header and its transport rows.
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
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

const std::string& Box21Text() {
  static const std::string text = "21 \"ТРАНСПОРТНОЕ СРЕДСТВО НА ГРАНИЦЕ\""_w;
  return text;
}

// Unlike box 18, border transit plays no part here, and a transit import remains required. Its
// rows are turned down later, through BorderRowsBarred, with a finding of their own. Kinds 20 and
// 50 excuse the box in both directions.
bool IsBox21Required(TGtdUnit& unit, const TGtdInfo& info, const std::string& kind) {
  const bool import = info.Direction == "ИМ"_w;
  if (!info.InternationalCarriage || InListGTD(info.DeclType, "ЗПЗ,ВТД,ДВД"_w)) return false;
  if (InListGTD(kind, "20,50")) return false;
  if (kind == "40" && IsInternationalMailGTD(unit)) return false;
  if (IsExportResupplyGTD(info) || IsImportAfterResupplyGTD(info)) return false;
  if (!import && info.Procedure == "96") return false;
  return !IsEventDeclarationGTD(info);
}

// Border rows are not declared for an import in transit, nor for an export
// other than under 10, or 31 after 51.
bool BorderRowsBarred(const TGtdInfo& info) {
  if (info.Direction == "ИМ"_w) return info.BorderTransit;
  return !(info.Procedure == "10" || (info.Procedure == "31" && info.PrevProcedure == "51"));
}

TOrderPtr InstructionLink() { return MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ)"_w); }

// A box 21 that must stay empty: the reason of the first line that applies.
void ReportNotRequired(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info, const std::string& kind, int count) {
  // The first matching branch wins, so the order sets the priority of the reasons. Kind "20" is
  // tested before the mail and procedure branches, and the type of declaration before all of
  // these.
  TExemptionLine line;
  if (info.DeclType == "ЗПЗ"_w) {
    const std::string text = "поставке компонентов (итоговая ДТ)"_w;
    line = {14, 27, ComponentsOrderLink(), text, text};
  } else if (IsEventDeclarationGTD(info)) {
    line = {14, 27, EventGoodsLink(), EventGoodsText(), EventGoodsText()};
  } else if (InListGTD(info.DeclType, "ВТД,ДВД"_w)) {
    line = {113, 113,
            MakeLinkGTD("19kr0223",
                        "Решение N 223 от 17.12.19 (О внесении изменений Порядок заполнения декларации на товары)"_w),
            "\"ВТД\""_w, {}};
  } else if (kind == "20") {
    line = {516, 516, InstructionX2Link(), Box21Text(), {}};
  } else if (kind == "50" || IsInternationalMailGTD(unit)) {
    // International mail counts here whatever the kind, whereas IsBox21Required looks at it only
    // for kind "40".
    line = {113, 113, InstructionX2Link(), "МПО"_w, {}};
  } else if (InListGTD(info.Procedure, "77,78")) {
    line = {195, 195, nullptr, Box21Text(), {}};
  } else if (InListGTD(info.PrevProcedure, "77,78")) {
    line = {196, 194, nullptr, Box21Text(), {}};
  } else if (info.Procedure == "96") {
    const std::string text = "режиме беспошлинной торговли"_w;
    line = {14, 27, nullptr, text, text};
  } else {
    line = {2, 124, nullptr, Box21Text(), {}};
  }
  // This method is also reached when the box has no rows, so the last argument has to be worked
  // out from the count.
  ReportExemptionGTD(rt, unit, "21", {"G210", "G212"}, line, count > 0);
}

// The finding of barred border rows on NGR of the first row of box 21.
void ReportBarredRows(TRuntime& rt, TGtdUnit& unit, int code) {
  // LocateValue moves to the first matching row, and making the transport table current ties the
  // finding to that row's NGR. The header must be restored afterwards, because the caller goes on
  // to check G212 there. Without such a row nothing is reported.
  TDBFFile* transport = unit.Table(TGtdTable::Trans);
  if (transport && transport->LocateValue("NGR", "21", false)) {
    rt.CheckState.CurrentTable = transport;
    AddError(rt, "NGR", code, {}, InstructionLink());
  }
  UseHeaderGTD(rt, unit);
}

}  // namespace

// Unlike box 18, the question whether the box is required is settled before the rows are
// considered. A required box then splits by whether it has rows, and each side again by
// BorderRowsBarred, which turns the country from a field to be checked into one to be left empty.
void CheckBorderVehicleBox21GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  TDBFFile* transport = unit.Table(TGtdTable::Trans);
  // A missing transport table counts as zero rows, so the rest of the method can work from the
  // count alone.
  const int count = transport ? transport->CountRecordsWithValue("NGR", "21") : 0;
  if (info.DeclType == "НВТ"_w && count == 0) return;
  const std::string kind = GetTransportKinds(transport, "");
  // The header is selected again after the transport table has been read, since the checks below
  // find G210 and G212 through the current table.
  UseHeaderGTD(rt, unit);
  rt.CheckState.ObjectText = Box21Text();
  if (!IsBox21Required(unit, info, kind)) {
    ReportNotRequired(rt, unit, info, kind, count);
    return;
  }
  const bool import = info.Direction == "ИМ"_w;
  // One code serves both the row finding and the G212 finding, so the two always name the same
  // reason: 192 for an import, 121 for an export.
  const int barredCode = import ? 192 : 121;
  if (count > 0) {
    // The box's object text stays in effect until the first box check.
    if (InListGTD(kind, "71,72")) {
      CheckEmptyBoxes(rt, true, {"G210", "G212"}, 695, 0, nullptr, {});
    } else {
      // The filled test of the count ends the box's object text: the
      // findings on G210 carry none.
      if (!IsCurrentFieldFilledGTD(rt, "G210"))
        AddError(rt, "G210", 1, IntToStr(count));
      else if (CheckNumericBoxes(rt, true, {"G210"}, TNumericMode::AnyNumber, 8) &&
               TextToFloat(HeaderFieldGTD(rt, "G210")) != count)
        AddError(rt, "G210", 101, IntToStr(count));
      // The count has already been compared with the rows at this point. Barred rows can therefore
      // yield a count finding, one on the first row and one on a filled country: an export under
      // procedure 40 with 2 rows and "1" in G210 gets code 101 with "2" and then 121.
      if (BorderRowsBarred(info)) {
        ReportBarredRows(rt, unit, barredCode);
        // The check takes a raw pointer, so this local owns the link until the call is over.
        const TOrderPtr link = InstructionLink();
        CheckEmptyBoxes(rt, true, {"G212"}, barredCode, 0, link.get(), kClearValue);
      } else {
        CheckTransportCountryGTD(rt, "G212");
      }
    }
    // Only a transit import skips the row checks. The rows of a barred export are still examined
    // one step further, beside the finding that they should not be there.
    if (!(import && info.BorderTransit)) CheckTransportTableGTD(rt, unit, "21");
    return;
  }
  // For these types a required box without rows draws no finding, and the header fields are not
  // looked at either.
  if (InListGTD(info.DeclType, "НТД,ВТД,ДВД,ПДТ,ПТД,ПКТ,ППК"_w)) return;
  if (BorderRowsBarred(info)) {
    // Barred rows do not free the declaration from the count: G210 must still hold a number, while
    // G212 has to be empty.
    CheckRequiredNumberBox(rt, "G210", 1, TNumericMode::AnyNumber);
    const TOrderPtr link = InstructionLink();
    CheckEmptyBoxes(rt, true, {"G212"}, barredCode, 0, link.get(), kClearValue);
    return;
  }
  rt.CheckState.ObjectText = "21 (Номера ТС на границе)"_w;
  // Border rows are expected but there are none. The finding is placed on the box as a whole
  // because there is no row to attach it to, and the country is checked all the same.
  AddError(rt, "21", 123);
  CheckTransportCountryGTD(rt, "G212");
}

}  // namespace ferian
