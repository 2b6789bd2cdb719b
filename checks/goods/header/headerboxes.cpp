// What the header boxes share.
#include "checks/goods/header/headerboxes.h"

#include <memory>
#include <utility>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/registers.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

// Shared helpers through which the header box checks read fields, match code lists, build
// legal-act links and report findings. Those that read through the runtime work on whatever table
// CheckState.CurrentTable points to, so UseHeaderGTD has to run before them when header fields are
// meant. Those that take the unit fetch their table from it, and the goods and box-44 readers go
// back to the record they started from. UseHeaderGTD moves to record 1 only when no record is
// current, and it leaves the header selected for whatever runs next.
void UseHeaderGTD(TRuntime& rt, TGtdUnit& unit) {
  TDBFFile* header = unit.Table(TGtdTable::Header);
  rt.CheckState.CurrentTable = header;
  if (header && !header->HasCurrentRecord()) header->GoToRecord(1);
}

std::string HeaderFieldGTD(TRuntime& rt, std::string_view field) { return Trim(GetFieldValue(rt, field)); }

bool IsCurrentFieldFilledGTD(TRuntime& rt, std::string_view field) {
  return CheckRequiredBoxes(rt, false, {field}, 1, 0, nullptr);
}

bool InListGTD(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon());
}

bool InExactListGTD(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact);
}

TOrderPtr MakeLinkGTD(std::string_view code, std::string_view title) {
  // Both strings are copied into the order, so the views may come from temporaries such as a
  // "..."_w literal.
  return std::make_unique<TOrder>(TOrder{std::string(code), "", std::string(title)});
}

TOrderPtr ComponentsOrderLink() {
  return MakeLinkGTD("11pr0206", "Приказ 206 от 04.02.11 (Поставка компонентов)"_w);
}

bool IsEventDeclarationGTD(const TGtdInfo& info) { return info.Procedure == "90" && info.Features == "099"; }

bool IsExportResupplyGTD(const TGtdInfo& info) {
  return info.Direction == "ЭК"_w && InListGTD(info.Procedure, "77,78");
}

bool IsImportAfterResupplyGTD(const TGtdInfo& info) {
  // Procedure "40" after "78" qualifies, while "40" after "00" does not.
  return info.Direction == "ИМ"_w && InListGTD(info.Procedure, "40,60") && InListGTD(info.PrevProcedure, "77,78");
}

bool FirstGoodsFieldGTD(TGtdUnit& unit, std::string_view field, std::string& value) {
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  if (!goods || goods->RecordCount() == 0) return false;
  const int current = goods->RecNo();
  const bool found = goods->GoToRecord(1);
  // The output is written only on success; on false the caller's string keeps its old content.
  if (found) value = Trim(GetRowFieldValue(*goods, field));
  // Without an earlier position to return to, the table stays on record 1.
  if (current > 0) goods->GoToRecord(current);
  return found;
}

bool WalkDoc44NumbersGTD(TGtdUnit& unit, std::string_view code,
                         const std::function<bool(const std::string&)>& take) {
  TDBFFile* docs = unit.Table(TGtdTable::TechD);
  if (!docs || docs->RecordCount() == 0) return false;
  const int current = docs->RecNo();
  bool taken = false;
  // Records are addressed by number, so each step is independent of where the table stood before.
  // An unreachable record or another code is skipped, and the first true from take ends the loop:
  // with matches in rows 2 and 3 and true for row 2, row 3 is not read.
  for (int recNo = 1; recNo <= docs->RecordCount() && !taken; ++recNo) {
    if (!docs->GoToRecord(recNo) || Trim(GetRowFieldValue(*docs, "G441")) != code) continue;
    taken = take(Trim(GetRowFieldValue(*docs, "G442")));
  }
  if (current > 0) docs->GoToRecord(current);
  return taken;
}

std::string FirstDoc44NumberGTD(TGtdUnit& unit, std::string_view code) {
  std::string first;
  // Returning true at once stops the walk at the first match. If that document has a blank number
  // the result is empty too, so callers can't tell it from a missing document.
  WalkDoc44NumbersGTD(unit, code, [&](const std::string& number) {
    first = number;
    return true;
  });
  return first;
}

bool IsInternationalMailGTD(TGtdUnit& unit) {
  std::string mark;
  return FirstGoodsFieldGTD(unit, "G32_1", mark) && mark == "МПО"_w;
}

void CheckTransportCountryGTD(TRuntime& rt, std::string_view field) {
  // Emptiness is tested first, so a blank country gives one finding and no lookup. "99" passes
  // without a lookup; a value such as "DE" is looked up in the Alfa2 column.
  if (!IsCurrentFieldFilledGTD(rt, field))
    AddError(rt, field, 1, "00");
  else if (HeaderFieldGTD(rt, field) != "99")
    CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey(std::string(field))}, {}, TRefCheckOptions{});
}

void ReportExemptionGTD(TRuntime& rt, TGtdUnit& unit, std::string_view box, const std::vector<std::string>& fields,
                        const TExemptionLine& line, bool reportRows) {
  UseHeaderGTD(rt, unit);
  rt.CheckState.ObjectText = line.Text;
  CheckEmptyBoxes(rt, true, fields, line.Both, 0, line.Link.get(), kClearValue);
  if (!reportRows) return;
  // The second text replaces the first before the rows are reported, and it stays in the check
  // state afterwards.
  rt.CheckState.ObjectText = line.ReportText;
  ReportFilledBoxGTD(rt, unit, box, line.Report, line.Link.get(), kClearValue);
}

bool CheckEventGoodsFieldsGTD(TRuntime& rt, const TGtdInfo& info, const std::vector<std::string>& fields) {
  if (!IsEventDeclarationGTD(info)) return false;
  rt.CheckState.ObjectText = EventGoodsText();
  // The local owner keeps the order alive for the whole call, which gets only a raw pointer. The
  // true below means the rule applied, even if the fields were already empty.
  const TOrderPtr link = EventGoodsLink();
  CheckEmptyBoxes(rt, true, fields, 14, 0, link.get(), kClearValue);
  return true;
}

// The declaration type is not tested here, so the caller must already know that this is the final
// one.
void CheckFinalComponentsFieldsGTD(TRuntime& rt, const std::vector<std::string>& fields, std::string_view extra) {
  rt.CheckState.ObjectText = "поставке компонентов (итоговая ДТ)"_w;
  const TOrderPtr link = ComponentsOrderLink();
  CheckEmptyBoxes(rt, true, fields, 14, 0, link.get(), extra);
}

std::string MainHeaderFieldGTD(TGtdUnit& unit, std::string_view field) {
  TDBFFile* header = unit.Table(TGtdTable::Header);
  if (!header) return {};
  // This may put the header on record 1 and leave it there, but the table under check does not
  // change.
  if (!header->HasCurrentRecord()) header->GoToRecord(1);
  return Trim(GetRowFieldValue(*header, field));
}

std::string DeclarantRegisterValueGTD(TRuntime& rt, TGtdUnit& unit, std::string_view refName,
                                      std::vector<std::string> keyFields, TRefKeys keyValues,
                                      std::string_view column, std::string_view validityDate) {
  // The taxpayer number is read from the header whatever table is selected, whereas box keys among
  // keyValues refer to the table under check, so the caller's selection still matters.
  return HolderRegisterValue(rt, MainHeaderFieldGTD(unit, "G141"), refName, std::move(keyFields),
                             std::move(keyValues), column, validityDate);
}

bool HasDeclarantRegisterRowGTD(TRuntime& rt, TGtdUnit& unit, std::string_view refName,
                                std::vector<std::string> keyFields, TRefKeys keyValues,
                                std::string_view validityDate) {
  return HasHolderRegisterRow(rt, MainHeaderFieldGTD(unit, "G141"), refName, std::move(keyFields),
                              std::move(keyValues), validityDate);
}

}  // namespace ferian
