// The driver of the transit declaration's check: the main parameters, the
// switches "/U" and "/ED2", then the boxes in their fixed order (one table of
// rows: the gate's box, the body, what follows), the goods items, and the
// user criteria of the header last.
#include <cstdint>

#include "checklib/criteria/usercriteria.h"
#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/run/progress.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

using TBoxBody = void (*)(TRuntime&, TTdUnit&);

enum class TRowKind : std::uint8_t {
  Box,           // gate, then the body
  OldRulesBox,   // as Box; under the rules of 01.04.2025 not gated at all
  Goods,         // the goods items
};

// What follows a row: a progress step with a stop test, or a stop test alone.
enum class TAfter : std::uint8_t { Step, Poll };

struct TDriverRow {
  TRowKind Kind;
  const char* Box;
  TBoxBody Body;
  TAfter After;
};

constexpr TDriverRow kOrder[] = {
    {TRowKind::Box, "1", CheckBox1TD, TAfter::Step},
    {TRowKind::Box, "2", CheckBox2TD, TAfter::Step},
    {TRowKind::Box, "3", CheckBox3TD, TAfter::Step},
    {TRowKind::Box, "4", CheckBox4TD, TAfter::Step},
    {TRowKind::Box, "5", CheckBox5TD, TAfter::Step},
    {TRowKind::Box, "6", CheckBox6TD, TAfter::Step},
    {TRowKind::Box, "7", CheckBox7TD, TAfter::Step},
    {TRowKind::Box, "8", CheckBox8TD, TAfter::Step},
    {TRowKind::Box, "15", CheckBox15TD, TAfter::Step},
    {TRowKind::Box, "17", CheckBox17TD, TAfter::Step},
    {TRowKind::Box, "18", CheckBox18TD, TAfter::Step},
    {TRowKind::Box, "19", CheckBox19TD, TAfter::Step},
    {TRowKind::Box, "21", CheckBox21TD, TAfter::Step},
    {TRowKind::Box, "22", CheckBox22TD, TAfter::Step},
    {TRowKind::OldRulesBox, "23", CheckBox23TD, TAfter::Step},
    {TRowKind::OldRulesBox, "25", CheckBox25TD, TAfter::Step},
    {TRowKind::Goods, "", CheckGoodsTD, TAfter::Poll},
    {TRowKind::Box, "50", CheckBox50TD, TAfter::Step},
    {TRowKind::Box, "52", CheckBox52TD, TAfter::Step},
    {TRowKind::Box, "53", CheckBox53TD, TAfter::Step},
    {TRowKind::Box, "54", CheckBox54TD, TAfter::Step},
    {TRowKind::Box, "55", nullptr, TAfter::Step},
};

void LogHeaderTable(TRuntime& rt, TTdUnit& unit) {
  if (!unit.Header) return;
  const TCheckForm* form = CurrentCheckForm(rt);
  rt.WriteLog("Анализ таблицы "_w + ExtractFileName(unit.Header->FileName()) + "(" +
              (form ? form->Label3() : std::string()) + "), записей "_w + IntToStr(unit.Header->RecordCount()));
}

// "/U": the user criteria of every table, with a gauge of their records.
void RunUserCriteriaOnly(TRuntime& rt, TTdUnit& unit) {
  long long maximum = 1;
  for (const TDBFFile* table :
       {unit.Tovar, unit.TovG, unit.TovS, unit.Pk, unit.Cont, unit.Trans, unit.TechD, unit.PredD, unit.DInfo})
    maximum += RecordCountTD(table);
  if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(maximum);
  WalkUserErrorsTD(rt, unit.Frame, unit.Header, 0);
}

}  // namespace

void RunChecksTD(TRuntime& rt, TTdUnit& unit) {
  SetMainParametersTD(rt, unit);
  if (HasSwitch(rt, "/U")) {
    RunUserCriteriaOnly(rt, unit);
    return;
  }
  if (HasSwitch(rt, "/ED2")) return;
  LogHeaderTable(rt, unit);
  TCheckState& state = rt.CheckState;
  for (const TDriverRow& row : kOrder) {
    if (row.Kind == TRowKind::OldRulesBox && unit.NewRules) continue;
    if (row.Kind == TRowKind::Goods) {
      rt.WriteLog(LogNowText(rt) + " Графа "_w + state.BoxLabel + " Ok");
      row.Body(rt, unit);
      UseHeaderTD(rt, unit);
      state.GoodsNo = 0;
    } else {
      // The gate reports a box the procedure does not fill from the header.
      UseHeaderTD(rt, unit);
      if (BeginBoxTD(rt, unit.Frame, row.Box, true) && row.Body) {
        row.Body(rt, unit);
        UseHeaderTD(rt, unit);
      }
    }
    if (row.After == TAfter::Step) StepCheckProgress(rt, 1);
    if (PollAbort(rt)) return;
  }
  UseHeaderTD(rt, unit);
  CheckUserErrors(rt);
}

}  // namespace ferian
