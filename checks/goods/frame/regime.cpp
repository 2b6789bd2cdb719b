/*
 * Picks the customs procedure that applies to a declaration and stores it in the unit for later
 * use. The candidates of the unit's kind are tried from last to first, so a later entry wins over
 * an earlier one. Each must pass its own condition, judged by the caller's callback, and then the
 * date rule. Without a kind or with an empty list, null is stored and the log shows blanks.
 */
#include <string>

#include "checks/goods/frame/frame.h"
#include "checks/goods/frame/gtdunit.h"
#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// Procedures whose key holds "17" served declarations up to the end of 2017.
bool Within2017Rule(TGtdUnit& unit, const TRegim& regim) {
  // The match is on "17" anywhere in the key; other keys pass whatever the date.
  if (regim.Key.find("17") == std::string::npos) return true;
  TDBFFile* header = unit.Table(TGtdTable::Header);
  const std::string declDate = header ? header->GetFieldText("G072") : std::string();
  return CompareDateTexts(declDate, "31.12.2017", TDateOrder::LessOrEqual);
}

}  // namespace

void ChooseRegimeGTD(TRuntime& rt, TGtdUnit& unit, const TRegimeCondition& holds) {
  rt.WriteLog("");
  rt.WriteLog("Выбор режима ДТ"_w);
  LogStartLine(rt);

  const TRegim* chosen = nullptr;
  if (unit.Kind) {
    const std::vector<TRegim>& regimes = unit.Kind->Regimes;
    for (auto it = regimes.rbegin(); it != regimes.rend() && !chosen; ++it) {
      // An entry without a condition faces the date rule alone, while one with a condition is
      // passed over when no evaluator was given.
      if (!it->Types.empty()) {
        // The declaration program writes the terms of one condition with ","
        // where the evaluator joins them with "&".
        const std::string condition = Trim(StringReplace(it->Types, ",", "&"));
        if (!holds || !holds(rt, unit, condition)) continue;
      }
      if (Within2017Rule(unit, *it)) chosen = &*it;
    }
    // The fallback takes the first entry without testing its condition or date.
    if (!chosen && !regimes.empty()) {
      chosen = &regimes.front();
      rt.messages->Show(TMsgKind::Warning, "Неизвестный таможенный режим ДТ"_w, TMsgResult::Ok);
    }
  }
  unit.SetChosenRegime(chosen);

  const std::string blanks(15, ' ');
  rt.WriteLog("Выбран режим : "_w + (chosen ? chosen->Name : std::string()));
  rt.WriteLog(blanks + (chosen ? chosen->Key : std::string()));
  rt.WriteLog(blanks + (chosen ? chosen->Boxes : std::string()));
  LogStopLine(rt);
}

}  // namespace ferian
