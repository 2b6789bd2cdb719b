// The inventory list that the header names ("Представленные описи"): its
// date, the person who handed it in, that person's document of authority
// and identity document; for the person who signed the main declaration
// the list repeats its box 54.
#include <string>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/other/opn/opn.h"
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refdb.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Fields arrive trimmed and upper-cased from FieldOPN, so what this mainly adds is dropping the
// blanks inside: "45 10" and "4510" compare equal.
std::string Squeezed(std::string_view text) {
  return AnsiUpperCase(RemoveBlanks(text));
}

// The list was handed in by the person who signed the main declaration:
// the same identity document (series and number without blanks), else the
// same surname. Two empty values name nobody and are no match.
bool IsSameDeclarant(TOPNUnit& unit) {
  if (!unit.Main) return false;
  TDBFFile* main = unit.MainHeader;
  TDBFFile* list = unit.InventoryLists;
  // Series and number are joined before the comparison, so it does not matter how a document is
  // split between the two fields: "4510" with "123456" equals a blank series with "4510123456".
  const std::string mainDocument = Squeezed(FieldOPN(main, "G54521") + FieldOPN(main, "G54522"));
  if (!mainDocument.empty() && mainDocument == Squeezed(FieldOPN(list, "L521") + FieldOPN(list, "L52")))
    return true;
  // Reached also when both documents are filled and differ. An equal surname is then enough, and
  // BoxIdentityOPN reports the differing document fields one by one.
  const std::string mainSurname = Squeezed(FieldOPN(main, "G5441"));
  return !mainSurname.empty() && mainSurname == Squeezed(FieldOPN(list, "L41"));
}

// The date of the main declaration's holder; without one (or without a
// date read), the inventory's own date, today, as its other dates are judged.
std::string MainDeclDate(const TOPNUnit& unit) {
  // The cast gives null for a main document without a holder or with one of another type, and both
  // cases fall through to the inventory's own date. RunChecksOPN must have set that date before
  // the lists are checked.
  if (unit.Main)
    if (const auto* info = dynamic_cast<const TGtdTdInfo*>(unit.Main->Holder.get());
        info && !info->DeclDate.empty())
      return info->DeclDate;
  return unit.Info->DeclDate;
}

void BoxDateOPN(TRuntime& rt, TOPNUnit& unit) {
  const std::string listDate = DateTextToYmd(FieldOPN(unit.InventoryLists, "DLIST"));
  if (unit.Main) {
    const std::string mainDate = MainDeclDate(unit);
    // Both sides are brought to year-month-day form first, so the dates themselves are compared. A
    // list dated earlier than the declaration is reported just like a later one.
    if (listDate != DateTextToYmd(mainDate)) AddError(rt, "DLIST", 53, mainDate);
  } else if (listDate != DateToYmd(rt.clock.Today())) {
    AddError(rt, "DLIST", 100, DateToDisplayText(rt.clock.Today()));
  }
}

void BoxPersonOPN(TRuntime& rt, TOPNUnit& unit, bool sameDeclarant) {
  TDBFFile* list = unit.InventoryLists;
  if (sameDeclarant) {
    DeclDatabaseOf(rt).CheckCertName(rt, "L41", "L41NM", "L41MDNM", unit.MainHeader);
    for (const auto& [listField, mainField] :
         {std::pair{"L43", "G5443"}, std::pair{"L44", "G5444"}, std::pair{"L45", "G5445"}}) {
      const std::string mainValue = FieldOPN(unit.MainHeader, mainField);
      // A blank list field is reported too if the declaration's is filled; two blanks agree.
      if (FieldOPN(list, listField) != mainValue) AddError(rt, listField, 53, mainValue);
    }
    return;
  }
  DeclDatabaseOf(rt).CheckCertName(rt, "L41", "L41NM", "L41MDNM", nullptr);
  CheckRequiredBoxes(rt, true, {"L43", "L44"}, 1, 0, nullptr);
  // The order is tested only once L45 is filled, so a blank date gets one finding. The limit is
  // the list's own date, and the same day passes.
  if (CheckRequiredBoxes(rt, true, {"L45"}, 1, 0, nullptr) &&
      !CompareDateTexts(FieldOPN(list, "L45"), FieldOPN(list, "DLIST"), TDateOrder::LessOrEqual))
    AddError(rt, "L45", 157, FieldOPN(list, "DLIST"));
}

void BoxIdentityOPN(TRuntime& rt, TOPNUnit& unit, bool sameDeclarant) {
  TDBFFile* list = unit.InventoryLists;
  if (sameDeclarant) {
    for (const auto& [listField, mainField] :
         {std::pair{"L51", "G5451"}, std::pair{"L51A", "G5451A"}, std::pair{"L521", "G54521"},
          std::pair{"L52", "G54522"}, std::pair{"L523", "G54523"}, std::pair{"L53", "G5453"}}) {
      const std::string mainValue = FieldOPN(unit.MainHeader, mainField);
      // Each field gets at most one finding here: 1 when it is blank, 53 when it is filled but
      // differs, both carrying the declaration's value.
      if (!CheckRequiredBoxes(rt, false, {listField}, 1, 0, nullptr))
        AddError(rt, listField, 1, mainValue);
      else if (FieldOPN(list, listField) != mainValue)
        AddError(rt, listField, 53, mainValue);
    }
  }
  // Runs for the declarant as well, so a document that agrees with box 54 still has to pass the
  // general document rules.
  CheckIdentityDocument(rt, {"L51", "L51A", "L521", "L52", "L523", "L53", ""}, FieldOPN(list, "DLIST"));
  if (rt.log.IsOn()) rt.WriteLog(LogNowText(rt) + " Графа "_w + rt.CheckState.BoxLabel + " Ok");
}

}  // namespace

void CheckInventoryListsOPN(TRuntime& rt, TOPNUnit& unit, const std::string& listNumber) {
  TCheckState& state = rt.CheckState;
  TDBFFile* list = unit.InventoryLists;
  state.CurrentTable = list;
  SetCheckLabel3(rt, "Представленные описи"_w);
  if (list)
    rt.WriteLog("Анализ таблицы "_w + ExtractFileName(list->FileName()) + "(" +
                (CurrentCheckForm(rt) ? CurrentCheckForm(rt)->Label3() : std::string()) + "), записей "_w +
                IntToStr(list->RecordCount()));
  // The search also positions the table: the box rules below read the fields of whichever record
  // is current. ListPersonDocs later relies on the same flag and position.
  unit.ListFound = list && list->LocateValue("TLIST", listNumber, false);
  if (!unit.ListFound) {
    // With no list record to point at, the finding goes on the header row, so the table and box
    // label are switched by hand before AddError.
    state.CurrentTable = unit.InventoryHeader;
    state.BoxLabel = "NGTD";
    AddError(rt, "G073", 402);
  } else {
    // Decided once, so that boxes 4 and 5 follow the same branch.
    const bool sameDeclarant = IsSameDeclarant(unit);
    if (BeginBoxOPN(rt, unit.Frame, "2")) BoxDateOPN(rt, unit);
    // The three steps here match the 3 that PrepareOPNUnit adds to the gauge when the list record
    // exists, so they are counted even if a box is not begun.
    StepCheckProgress(rt, 1);
    if (PollAbort(rt)) return;
    if (BeginBoxOPN(rt, unit.Frame, "4")) BoxPersonOPN(rt, unit, sameDeclarant);
    StepCheckProgress(rt, 1);
    if (PollAbort(rt)) return;
    if (BeginBoxOPN(rt, unit.Frame, "5")) BoxIdentityOPN(rt, unit, sameDeclarant);
    StepCheckProgress(rt, 1);
    if (PollAbort(rt)) return;
    CheckEmptyBoxes(rt, true, {"LNPLIST", "DBEGCTRL", "TBEGCTRL", "LNPBEGCTRL", "GD0", "GD1", "GD11", "GD00"},
                    35, 0, nullptr, {});
    CheckUserErrors(rt);
  }
  // Puts the header back as the current table after either branch; the stop exits above leave
  // without doing so, and the caller polls for a stop right after this call.
  state.CurrentTable = unit.InventoryHeader;
  SetCheckLabel3(rt, "Основные сведения"_w);
}

}  // namespace ferian
