#include <cstdint>
#include <memory>
#include <string>

#include "checklib/declaration/condition.h"
#include "checklib/declaration/holders.h"
#include "checklib/online/onlinestate.h"

#include "checks/goods/frame/frame.h"
#include "checks/goods/frame/driver.h"
#include "checks/goods/register.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refdb.h"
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

// The procedure's condition in table mode: the header and the goods table on
// their current records.
bool RegimeConditionHolds(TRuntime& rt, TGtdUnit& unit, const std::string& condition) {
  std::uint32_t usedKinds = 0;
  TConditionOptions options;
  options.DefaultResult = false;
  return EvaluateCondition(rt, condition, unit.Table(TGtdTable::Header), unit.Table(TGtdTable::Tovar), usedKinds,
                           options);
}

// The list flag of the current-check state belongs to this declaration only.
class TGoodsAsListReset {
 public:
  explicit TGoodsAsListReset(TRuntime& rt) : rt_(rt) {}
  ~TGoodsAsListReset() { rt_.CheckState.GoodsAsList = false; }
  TGoodsAsListReset(const TGoodsAsListReset&) = delete;
  TGoodsAsListReset& operator=(const TGoodsAsListReset&) = delete;

 private:
  TRuntime& rt_;
};

void PrepareGtdUnit(TRuntime& rt, TCheckDoc& doc, TGtdUnit& unit) {
  auto info = std::make_unique<TGtdInfo>();
  unit.Info = info.get();
  doc.Holder = std::move(info);
  unit.Doc = &doc;
  unit.Kind = doc.Kind;
  BindGtdTables(unit, doc.Tables.get());

  ChooseRegimeGTD(rt, unit, RegimeConditionHolds);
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
  TGoodsAsListReset listReset(rt);
  // The turnover of a contract comes from the declaration database, when one is connected.
  unit.SumContractTurnover = [](TRuntime& run, const std::string& contractNo, const std::string& contractDate,
                                const std::string& declarant, bool importDirection, const std::string& currency,
                                const std::string& dateLimit) {
    return DeclDatabaseOf(run).SumContractTurnover(run, contractNo, contractDate, declarant, importDirection,
                                                   currency, dateLimit);
  };
  PrepareGtdUnit(rt, doc, unit);
  // The online registry checks' caches and failure flags belong to this
  // declaration: opened here, released after the driver on every exit.
  TRegistryDeclarationScope registryScope(rt);
  RunChecksGTD(rt, unit, GoodsDeclarationChecks());
}

}  // namespace ferian
