/*
 * Makes a unit ready for the checks of one document: binds the document, its kind and its main
 * table, picks the regime whose condition the tables meet, then has the box lists read. The main
 * table must be bound before the choice, because the conditions are evaluated on it. The chosen
 * regime goes into the unit and into the log.
 */
#include <cstdint>
#include <string>

#include "checklib/declaration/condition.h"
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// A procedure's condition on the header and goods tables of the kind, on
// their current records.
bool RegimeConditionHolds(TRuntime& rt, TFrameUnit& unit, const std::string& condition) {
  // With ConditionOnMainOnly the header also stands in as the goods table; with neither trait set,
  // goods stays null.
  const TFrameKindTraits& traits = unit.Traits;
  TDBFFile* goods = nullptr;
  if (traits.ConditionOnMainOnly) goods = unit.Header;
  else if (traits.ConditionGoods) goods = unit.Table(traits.ConditionGoods);
  std::uint32_t usedKinds = 0;
  TConditionOptions options;
  options.DefaultResult = false;
  options.Mode = 1;
  return EvaluateCondition(rt, condition, unit.Header, goods, usedKinds, options);
}

}  // namespace

void PrepareFrameUnit(TRuntime& rt, TCheckDoc& doc, TFrameUnit& unit) {
  unit.Doc = &doc;
  unit.Kind = doc.Kind;
  unit.Header = doc.Tables ? doc.Tables->MainTable() : nullptr;
  ChooseRegimeFrame(rt, unit);
  ReadFillBoxesFrame(rt, unit);
}

void ChooseRegimeFrame(TRuntime& rt, TFrameUnit& unit) {
  rt.WriteLog("");
  rt.WriteLog(unit.Traits.Heading);

  const TRegim* chosen = nullptr;
  if (unit.Kind) {
    const std::vector<TRegim>& regimes = unit.Kind->Regimes;
    // The list is tried from its end, so of several regimes that fit the last one wins, and an
    // empty Types fits at once.
    for (auto it = regimes.rbegin(); it != regimes.rend() && !chosen; ++it) {
      // The declaration program writes the terms of one condition with ","
      // where the evaluator joins them with "&".
      if (it->Types.empty() || RegimeConditionHolds(rt, unit, StringReplace(it->Types, ",", "&"))) chosen = &*it;
    }
    // No condition held: the first regime serves as the default. Null remains only without a kind
    // or with an empty list.
    if (!chosen && !regimes.empty()) chosen = &regimes.front();
  }
  unit.SetChosenRegime(chosen);

  const std::string blanks(15, ' ');
  rt.WriteLog("Выбран режим : "_w + (chosen ? chosen->Name : std::string()));
  rt.WriteLog(blanks + (chosen ? chosen->Key : std::string()));
  rt.WriteLog(blanks + (chosen ? chosen->Boxes : std::string()));
}

}  // namespace ferian
