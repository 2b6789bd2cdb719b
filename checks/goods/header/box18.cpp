// Box 18 of the goods declaration: the vehicles at departure or arrival, a
// count and a country in the header and one transport row per vehicle.
#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/goodstexts.h"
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
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

const std::string& Box18Text() {
  static const std::string text = "18 \"ТРАНСПОРТНОЕ СРЕДСТВО ПРИ ОТПРАВЛЕНИИ/ПРИБЫТИИ\""_w;
  return text;
}

// Each test can only rule the box out, so what passes them all is required. An export needs
// BorderTransit as well as InternationalCarriage, while an import needs only the latter. The date
// matters in one place: an export of kind "20" with type НТД is excused while IsNewRulesDate is
// false and falls through to the later tests once it is true.
bool IsBox18Required(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info, const std::string& kind) {
  const bool import = info.Direction == "ИМ"_w;
  if (!info.InternationalCarriage || InListGTD(info.DeclType, "ЗПЗ,ВТД,ДВД"_w)) return false;
  if (!import && !info.BorderTransit) return false;
  if (kind == "50") return false;
  if (kind == "40" && IsInternationalMailGTD(unit)) return false;
  if (kind == "20" && !import && !IsNewRulesDate(rt, info.DeclDate) && InListGTD(info.DeclType, "НТД,ПТД,ВТД,ДВД"_w))
    return false;
  if (IsExportResupplyGTD(info) || IsImportAfterResupplyGTD(info)) return false;
  return !IsEventDeclarationGTD(info);
}

// The country of box 18: none by rail, else a country of the reference.
void CheckBox18Country(TRuntime& rt, const std::string& kind) {
  if (kind == "20")
    MustBeEmptyGTD(rt, "G182", 516);
  else
    CheckTransportCountryGTD(rt, "G182");
}

// A box 18 that must stay empty: the reason of the first line that applies.
void ReportNotRequired(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info, const std::string& kind) {
  // The branches are tried in order and the first match fixes the finding, so a declaration that
  // fits several is reported once, under the earliest. Moving a branch changes which code users
  // see: an event declaration under procedure 77 gets the event line, not the 197/195 one.
  TExemptionLine line;
  const bool exportDir = info.Direction == "ЭК"_w;
  if (info.DeclType == "ЗПЗ"_w) {
    const std::string text = "поставке компонентов (итоговая ДТ)"_w;
    line = {14, 27, ComponentsOrderLink(), text, text};
  } else if (IsEventDeclarationGTD(info)) {
    line = {14, 27, EventGoodsLink(), EventGoodsText(), EventGoodsText()};
  } else if (InListGTD(info.DeclType, "ВТД,ДВД"_w)) {
    const std::string text = "\"ВТД\""_w;
    line = {113, 113,
            MakeLinkGTD("19kr0223",
                        "Решение N 223 от 17.12.19 (О внесении изменений Порядок заполнения декларации на товары)"_w),
            text, text};
  } else if (exportDir && kind == "20" && InListGTD(info.DeclType, "НТД,ПТД,ВТД,ДВД"_w)) {
    line = {516, 516, InstructionX2Link(), Box18Text(), {}};
  } else if (InListGTD(info.Procedure, "77,78")) {
    line = {197, 195, nullptr, Box18Text(), {}};
  } else if (InListGTD(info.PrevProcedure, "77,78")) {
    line = {196, 194, nullptr, Box18Text(), {}};
  } else if (exportDir && info.InternationalCarriage && kind != "50" && !IsInternationalMailGTD(unit)) {
    // What gets this far is mainly an export with international carriage but no border transit,
    // which IsBox18Required turns away.
    line = {728, 728, nullptr, Box18Text(), {}};
  } else {
    // The remaining case, for example an import without international carriage under an ordinary
    // procedure.
    line = {2, 124, nullptr, Box18Text(), "18 (Номера ТС при отправлении/прибытии)"_w};
  }
  // The last argument can be a plain true because the caller comes here only after it has found
  // box 18 rows. Box 21 has no such guarantee and passes a test of its row count instead.
  ReportExemptionGTD(rt, unit, "18", {"G180", "G182"}, line, true);
}

}  // namespace

// Whether the box has rows and whether it is required give four paths. Without rows, the header
// fields must be empty or a missing-vehicles finding is added. With rows, a box that is not
// required goes to ReportNotRequired, and a required one has its count, country and transport rows
// checked.
void CheckDepartureVehiclesBox18GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  const bool hasRows = !IsBoxEmptyGTD(rt, unit, "18", 0);
  // The field checks below name a field but no table, so they rely on the header being current. It
  // is selected again because the test of the box before this may have moved to another table.
  UseHeaderGTD(rt, unit);
  if (info.DeclType == "НВТ"_w && !hasRows) return;
  TDBFFile* transport = unit.Table(TGtdTable::Trans);
  // The kind found for "26" takes precedence and "25" is asked only when that is empty. The result
  // steers the rest of the method: "20" forbids a country, and "71" or "72" forbids both header
  // fields.
  std::string kind = GetTransportKinds(transport, "26");
  if (kind.empty()) kind = GetTransportKinds(transport, "25");
  rt.CheckState.ObjectText = Box18Text();
  bool required = IsBox18Required(rt, unit, info, kind);

  if (!hasRows) {
    // For these types, or without border transit, the absence of rows is accepted as long as the
    // header is silent too. An import with G180 and G182 both blank stops being required here, but
    // a filled G182 alone keeps it required and leads to finding 123.
    if (required && (InListGTD(info.DeclType, "НТД,ВТД,ДВД,ПДТ,ПТД,ПКТ,ППК"_w) || !info.BorderTransit))
      required = IsCurrentFieldFilledGTD(rt, "G180") || IsCurrentFieldFilledGTD(rt, "G182");
    if (!required) {
      rt.CheckState.ObjectText = Box18Text();
      MustBeEmptyGTD(rt, "G180", 2);
      // The object text is set again because a box check ends it, and the second finding would
      // otherwise carry none.
      rt.CheckState.ObjectText = Box18Text();
      MustBeEmptyGTD(rt, "G182", 2);
      return;
    }
    rt.CheckState.ObjectText = "18 (Номера ТС при отправлении/прибытии)"_w;
    AddError(rt, "18", 123);
    if (InListGTD(kind, "71,72")) {
      // With these kinds the header fields are to be empty, so the count and country checks below
      // would contradict this one and are skipped.
      CheckEmptyBoxes(rt, true, {"G180", "G182"}, 695, 0, nullptr, kClearValue);
      return;
    }
    // The number format is tested only after the required check passes, so a blank count does not
    // get a second finding.
    if (CheckRequiredBoxes(rt, true, {"G180"}, 1, 0, nullptr))
      CheckNumericBoxes(rt, true, {"G180"}, TNumericMode::AnyNumber, 8);
    CheckBox18Country(rt, kind);
    return;
  }
  if (!required) {
    ReportNotRequired(rt, unit, info, kind);
    return;
  }
  if (InListGTD(kind, "71,72")) {
    rt.CheckState.ObjectText = Box18Text();
    CheckEmptyBoxes(rt, true, {"G180", "G182"}, 695, 0, nullptr, kClearValue);
  } else {
    // For versions from 5140 up to but not including 5220, kinds 30, 31 and 32 take the count from
    // CountTransportNumbers instead of the number of rows. Version 5219 with kind "31" uses it,
    // while version 5220 counts the rows with NGR "18".
    const int version = GetEdVersionNumber(rt.EdVersion);
    const int count = version >= 5140 && version < 5220 && InListGTD(kind, "30,31,32")
                          ? CountTransportNumbers(*transport, "18")
                          : transport->CountRecordsWithValue("NGR", "18");
    // Counting works on the transport table, so the header is made current again before G180 is
    // read.
    UseHeaderGTD(rt, unit);
    rt.CheckState.ObjectText.clear();
    // One finding at most is made on the count, and it carries the expected value. With 3 counted
    // and "2" declared, the result is code 101 with "3". The numeric check gets false and its
    // finding is added by hand, so that code 8 can carry the count too.
    if (!IsCurrentFieldFilledGTD(rt, "G180"))
      AddError(rt, "G180", 1, IntToStr(count));
    else if (!CheckNumericBoxes(rt, false, {"G180"}, TNumericMode::AnyNumber, 8))
      AddError(rt, "G180", 8, IntToStr(count));
    else if (TextToFloat(HeaderFieldGTD(rt, "G180")) != count)
      AddError(rt, "G180", 101, IntToStr(count));
    CheckBox18Country(rt, kind);
  }
  // The rows are checked for kinds 71 and 72 as well, although their header fields must be empty.
  CheckTransportTableGTD(rt, unit, "18");
}

}  // namespace ferian
