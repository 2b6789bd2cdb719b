#include <string>

#include "checks/goods/frame/frame.h"
#include "checks/goods/frame/driver.h"
#include "checks/goods/register.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "core/findings/checkdoc.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The sub-tables whose rows count in the gauge (the three contract tables do not).
constexpr TGtdTable kGaugeTables[] = {
    TGtdTable::TovG,  TGtdTable::TovS,  TGtdTable::Pk,    TGtdTable::Cont,  TGtdTable::AmNum,
    TGtdTable::Kmp,   TGtdTable::KmpK,  TGtdTable::Terms, TGtdTable::PlatR, TGtdTable::PlatV,
    TGtdTable::Trans, TGtdTable::TechD, TGtdTable::PredD, TGtdTable::AvtMb, TGtdTable::SumPP,
    TGtdTable::DInfo, TGtdTable::Uslt,  TGtdTable::Wood,  TGtdTable::Dop48};

}  // namespace

long long GtdGaugeMaximum(const TGtdUnit& unit) {
  long long maximum = 20LL * unit.RecordCount(TGtdTable::Tovar) + 29;
  for (TGtdTable slot : kGaugeTables) maximum += unit.RecordCount(slot);
  return maximum;
}

void PrepareGtdUnit(TRuntime& rt, TCheckDoc& doc, TGtdUnit& unit) {
  unit.Kind = doc.Kind;
  BindGtdTables(unit, doc.Tables.get());

  ChooseRegimeGTD(rt, unit, {});
  if (rt.CheckProgressForm && unit.ChosenRegime) rt.CheckProgressForm->SetLabel2(unit.ChosenRegime->Name);
  ReadFillBoxesGTD(rt, unit);

  const long long maximum = GtdGaugeMaximum(unit);
  if (rt.CheckProgressForm) rt.CheckProgressForm->SetGaugeMax(maximum);
  rt.WriteLog("Всего проверяемых граф по всем товарам :"_w + IntToStr(maximum));

  unit.TransportDocCount = rt.GTDSetup.PrefNS44 ? CountTransportDocsGTD(rt, unit) : 1;
}

void CheckGTDDocument(TRuntime& rt, TCheckDoc& doc) {
  // The unit lives for this call only: its caches go on every exit,
  // the abort of a critical criterion included.
  TGtdUnit unit;
  PrepareGtdUnit(rt, doc, unit);
  RunChecksGTD(rt, unit, GoodsDeclarationChecks());
}

}  // namespace ferian
