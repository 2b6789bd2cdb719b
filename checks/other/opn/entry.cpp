// The entry and driver of the inventory check, with the rules of the header
// ("Основные сведения").
#include <memory>
#include <string>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/other/ed2check.h"
#include "checks/other/opn/opn.h"
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr const char* kMainKinds = "GTD,TD1";

// The header has a record and the lists hold the one it names (the hit
// becomes the current list record).
bool LocateListRecord(TOPNUnit& unit) {
  if (!unit.InventoryHeader || unit.InventoryHeader->RecordCount() == 0 || !unit.InventoryLists) return false;
  unit.ListFound = unit.InventoryLists->LocateValue("TLIST", FieldOPN(unit.InventoryHeader, "HList"), false);
  return unit.ListFound;
}

void LogTable(TRuntime& rt, TDBFFile* table) {
  if (!table) return;
  const TCheckForm* form = CurrentCheckForm(rt);
  rt.WriteLog("Анализ таблицы "_w + ExtractFileName(table->FileName()) + "(" +
              (form ? form->Label3() : std::string()) + "), записей "_w + IntToStr(table->RecordCount()));
}

std::string TodayText(const TRuntime& rt) {
  return DateToDisplayText(rt.clock.Today());
}

// "/ED2": the electronic documents behind every row, and nothing else.
void CheckRowsEd2(TRuntime& rt, TOPNUnit& unit) {
  TDBFFile* rows = unit.InventoryRows;
  if (!rows) return;
  TCheckState& state = rt.CheckState;
  state.CurrentTable = rows;
  for (int recNo = 1; recNo <= rows->RecordCount(); ++recNo) {
    if (!rows->GoToRecord(recNo)) continue;
    state.GoodsLabel = FieldOPN(rows, "G444") + " " + FieldOPN(rows, "G442");
    if (CheckRequiredBoxes(rt, false, {"G443"}, 1, 0, nullptr))
      state.GoodsLabel += " ОТ "_w + FieldOPN(rows, "G443");
    std::string number, date, name;
    const std::string fileName = FieldOPN(rows, "FileName");
    CheckLinkedEd2Doc(rt, fileName, FieldOPN(rows, "G441"), "G442", "G443", number, date, name);
    state.GoodsLabel.clear();
  }
}

// Box "1" of an inventory checked on its own: the participant.
void CheckParticipantOPN(TRuntime& rt, TOPNUnit& unit) {
  TDBFFile* header = unit.InventoryHeader;
  const TRefCheckOptions silent{false, false, false};
  const TRefCheckOptions reportWarning{true, true, false};
  const std::string inn = FieldOPN(header, "G141");
  if (!CheckRequiredBoxes(rt, false, {"G141"}, 1, 0, nullptr)) {
    AddError(rt, "G141", 401);
    CheckRequiredBoxes(rt, true, {"G142"}, 1, 0, nullptr);
    if (!CheckRequiredBoxes(rt, false, {"G147"}, 1, 0, nullptr)) {
      AddError(rt, "G147", 401);
      return;
    }
    const std::string kpp = FieldOPN(header, "G147");
    if (kpp == "000000000") return;
    if (!CheckNumericBoxes(rt, true, {"G147"}, TNumericMode::IntegerOnly, 8)) return;
    if (kpp.size() == 9) {
      if (!CheckRefValues(rt, "sono.dbf", {"CODE"}, {LiteralKey(kpp.substr(0, 4))}, {}, silent) &&
          !rt.CheckState.RefInfo.RefMissing)
        AddError(rt, "G147", 110, {}, nullptr, 2);
    } else {
      AddError(rt, "G147", 115);
    }
    return;
  }
  if (inn.size() == 12) {
    // A natural person: no registration reason code.
    if (CheckNumericBoxes(rt, true, {"G141"}, TNumericMode::IntegerOnly, 8)) CheckInn(rt, true, "G141");
    CheckRefValues(rt, "Fizlic.dbf", {"INN", "FIO"}, {BoxKey("G141"), BoxKey("G142")}, {}, reportWarning);
    if (CheckRequiredBoxes(rt, false, {"G147"}, 1, 0, nullptr) &&
        FieldOPN(header, "G147") != "000000000")
      AddError(rt, "G147", 101, "000000000");
    return;
  }
  if (inn.size() == 10) {
    if (CheckNumericBoxes(rt, true, {"G141"}, TNumericMode::IntegerOnly, 8)) CheckInn(rt, true, "G141");
  } else {
    AddError(rt, "G141", 111);
  }
  const std::string kpp = FieldOPN(header, "G147");
  if (CheckRefValues(rt, "Reg_TI.dbf", {"INN", "KPP"}, {LiteralKey(inn), LiteralKey(kpp)}, {}, silent))
    CheckRefValues(rt, "Reg_TI.dbf", {"INN", "KPP", "Zayv"}, {LiteralKey(inn), LiteralKey(kpp), BoxKey("G142")}, {},
                   reportWarning);
  else
    CheckRefValues(rt, "Reg_TI.dbf", {"INN", "KPP", "Zayv"}, {BoxKey("G141"), BoxKey("G147"), BoxKey("G142")}, {}, reportWarning);
}

// Box "NGTD" of an inventory checked on its own: the declaration it names.
void CheckDeclarationOPN(TRuntime& rt, TOPNUnit& unit) {
  TDBFFile* header = unit.InventoryHeader;
  CheckRequiredBoxes(rt, true, {"G071", "G073"}, 1, 0, nullptr);
  if (FieldOPN(header, "G071") != "00000000")
    CheckRefValues(rt, "tam.dbf", {"CODE"}, {BoxKey("G071")}, {}, TRefCheckOptions{});
  if (FieldOPN(header, "G073").size() != 7) AddError(rt, "G073", 115);
  const std::string& declDate = unit.Info->DeclDate;
  if (CheckRequiredBoxes(rt, false, {"G072"}, 1, 0, nullptr)) {
    if (DateTextToYmd(FieldOPN(header, "G072")) != DateTextToYmd(declDate))
      AddError(rt, "G072", 335, declDate);
  } else {
    AddError(rt, "G072", 1, declDate);
  }
}

// Box "1" of an inventory of a transit declaration: the participant as the
// declaration names it. A box that either header lacks (an older layout)
// reads as blank.
void CompareParticipantOPN(TRuntime& rt, TOPNUnit& unit) {
  if (!unit.InventoryHeader || !unit.MainHeader) return;
  for (const char* field : {"G142", "G142A", "G141", "G147"}) {
    const std::string mainValue = FieldOPN(unit.MainHeader, field);
    if (FieldOPN(unit.InventoryHeader, field) != mainValue) AddError(rt, field, 53, mainValue);
  }
}

// The date of the main declaration; today without one, or when the main
// document has no holder with a date.
std::string DeclDateOPN(const TRuntime& rt, const TOPNUnit& unit) {
  if (unit.Main &&
      ListMatch(unit.MainKind, kMainKinds, TCharSet(","), TMatchItems::All, TMatchMasks::Allowed)) {
    if (const auto* info = dynamic_cast<const TGtdTdInfo*>(unit.Main->Holder.get());
        info && !info->DeclDate.empty())
      return info->DeclDate;
  }
  return TodayText(rt);
}

// The header rules, the lists and the reconciliation of an inventory checked
// on its own or for a transit declaration.
void RunHeaderRulesOPN(TRuntime& rt, TOPNUnit& unit, const std::string& listNumber) {
  TFrameUnit& frame = unit.Frame;
  const bool withMain = unit.Main != nullptr;
  if (BeginBoxOPN(rt, frame, "HOMEP") && CheckRequiredBoxes(rt, true, {"Hlist"}, 1, 0, nullptr))
    CheckNumericBoxes(rt, true, {"Hlist"}, TNumericMode::IntegerOnly, 8);
  StepCheckProgress(rt, 1);
  if (PollAbort(rt)) return;
  if (BeginBoxOPN(rt, frame, "NGTD") && !withMain) CheckDeclarationOPN(rt, unit);
  StepCheckProgress(rt, 1);
  if (PollAbort(rt)) return;
  if (BeginBoxOPN(rt, frame, "1")) {
    if (withMain)
      CompareParticipantOPN(rt, unit);
    else
      CheckParticipantOPN(rt, unit);
  }
  CheckUserErrors(rt);
  StepCheckProgress(rt, 1);
  if (PollAbort(rt)) return;
  CheckEmptyBoxes(rt, true, {"TPRIEM", "DBEGCTRL", "TBEGCTRL", "LNPBEGCTRL", "GD0", "GD1", "GD11", "GD00"},
                  35, 0, nullptr, {});
  CheckInventoryListsOPN(rt, unit, listNumber);
  if (PollAbort(rt)) return;
  ReconcileInventoryDocsOPN(rt, unit, listNumber);
  PollAbort(rt);
}

}  // namespace

std::string FieldOPN(TDBFFile* table, const char* field) {
  if (!table) return {};
  return GetRowFieldValue(*table, field);
}

void RunChecksOPN(TRuntime& rt, TOPNUnit& unit) {
  TCheckState& state = rt.CheckState;
  state.CurrentTable = unit.InventoryHeader;
  SetCheckLabel3(rt, "Основные сведения"_w);
  LogTable(rt, unit.InventoryHeader);
  unit.Info->DeclDate = DeclDateOPN(rt, unit);
  state.GoodsLabel.clear();

  const bool ed2 = HasSwitch(rt, "/ED2");
  const bool userOnly = HasSwitch(rt, "/U");
  if (ed2) {
    CheckRowsEd2(rt, unit);
    state.CurrentTable = unit.InventoryHeader;
  }
  if (userOnly) {
    const long long maximum = (unit.InventoryLists ? unit.InventoryLists->RecordCount() : 0) + 1 +
                              (unit.InventoryRows ? unit.InventoryRows->RecordCount() : 0);
    if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(maximum);
    WalkUserErrorsOPN(rt, unit.Frame, unit.InventoryHeader, 0);
  }
  if (ed2 || userOnly) return;

  const bool headerEmpty = !unit.InventoryHeader || unit.InventoryHeader->RecordCount() == 0;
  if (unit.Main && BeginBoxOPN(rt, unit.Frame, "NGTD") && headerEmpty) {
    // The header row is missing: told on the declaration's number (a header
    // table without that field gets it on the row alone).
    if (unit.MainKind == "TD1") AddError(rt, "G073", 60);
    return;
  }
  const std::string listNumber = FieldOPN(unit.InventoryHeader, "Hlist");
  if (unit.Main && unit.MainKind != "TD1") {
    // An inventory of a goods declaration: only its rows against the declaration.
    StepCheckProgress(rt, 3);
    if (LocateListRecord(unit)) StepCheckProgress(rt, 3);
    ReconcileInventoryDocsOPN(rt, unit, listNumber);
    PollAbort(rt);
    return;
  }
  RunHeaderRulesOPN(rt, unit, listNumber);
}

void PrepareOPNUnit(TRuntime& rt, TCheckDoc& doc, TOPNUnit& unit) {
  auto holder = std::make_unique<TOPNInfo>();
  unit.Info = holder.get();
  doc.Holder = std::move(holder);

  unit.InventoryHeader = doc.Tables ? doc.Tables->MainTable() : nullptr;
  unit.InventoryLists = doc.Tables ? doc.Tables->FindTable("DCLLISTL.DBF") : nullptr;
  unit.InventoryRows = doc.Tables ? doc.Tables->FindTable("DCLLISTD.DBF") : nullptr;
  // A missing list table makes an inventory without lists or rows.
  if (!unit.InventoryLists) rt.WriteLog("Опись: нет таблицы DCLLISTL.DBF"_w);
  if (!unit.InventoryRows) rt.WriteLog("Опись: нет таблицы DCLLISTD.DBF"_w);
  if (unit.InventoryHeader && unit.InventoryHeader->RecordCount() > 0) unit.InventoryHeader->GoToRecord(1);
  unit.Main = doc.Parent;
  if (unit.Main) {
    unit.MainKind = GetCheckedDocKindOf(*unit.Main);
    unit.MainHeader = unit.Main->Tables ? unit.Main->Tables->MainTable() : nullptr;
    // Box 54 is read from the declaration's one header record.
    if (unit.MainHeader && !unit.MainHeader->HasCurrentRecord() && unit.MainHeader->RecordCount() > 0)
      unit.MainHeader->GoToRecord(1);
  }

  rt.CheckState.CurrentTable = unit.InventoryHeader;
  PrepareFrameUnit(rt, doc, unit.Frame);

  long long maximum = 3;
  if (LocateListRecord(unit)) maximum += 3;
  if (unit.InventoryRows) maximum += unit.InventoryRows->RecordCount();
  if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(maximum);
}

void CheckOPNDocument(TRuntime& rt, TCheckDoc& doc) {
  TOPNUnit unit;
  PrepareOPNUnit(rt, doc, unit);
  RunChecksOPN(rt, unit);
}

}  // namespace ferian
