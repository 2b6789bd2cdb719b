#include <optional>
#include <string>
#include <utility>

#include "checklib/declaration/docini.h"
#include "checks/transit_value/frame/frame.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The keys a kind reads its fill list under.
struct TFillKeys {
  std::string Section;
  std::string Key;
};

TFillKeys KeysOf(const TFrameUnit& unit) {
  TFillKeys keys;
  keys.Section = unit.Traits.Section ? std::string(unit.Traits.Section)
                                     : (unit.Kind ? unit.Kind->Code : std::string());
  keys.Key = unit.ChosenRegime ? unit.ChosenRegime->Key : std::string();
  // The inventory and the vehicle cards read the key's first two characters ("QV").
  if (unit.Traits.FillList == TFillListSource::TwoCharKey) keys.Key = keys.Key.substr(0, 2);
  return keys;
}

void ReadFromDocumentIni(TRuntime& rt, TFrameUnit& unit, const TFillKeys& keys, const std::string& allBoxes) {
  const TDocumentIni ini(rt);
  std::string value;
  if (unit.Traits.FillList == TFillListSource::ShortenedKey) {
    rt.WriteLog("Получаем заполняемые графы по режиму: "_w + keys.Key);
    value = ini.Read(keys.Section, keys.Key, "");
    rt.WriteLog("   Графы: "_w + value);
    // "QV_ИМ" tries "QV_И", "QV_" and "QV" in turn, without log lines.
    if (value.empty()) value = ini.ReadShortened(keys.Section, keys.Key, "QV", "");
  } else {
    rt.WriteLog("Получаем заполняемые графы"_w);
    value = ini.Read(keys.Section, keys.Key, allBoxes);
    rt.WriteLog("   Графы: "_w + value);
  }
  unit.SetFillBoxes(ResolveBoxList(rt, value, allBoxes));
}

// The user's corrections in the declaration program's own settings file;
// a "!" list there counts against every box of the kind, not against the
// list Document.ini gave.
void CorrectFromZrvIni(TRuntime& rt, TFrameUnit& unit, const TFillKeys& keys, const std::string& allBoxes) {
  if (!unit.Traits.CorrectByZrvIni || !rt.settings.UseZrvGraf || !ZrvIniExists(rt)) return;
  const TDocumentIni zrvIni(rt.ZrvIniPath);
  if (std::optional<std::string> boxes = ZrvIniFillBoxes(rt, zrvIni, keys.Section, keys.Key, allBoxes))
    unit.SetFillBoxes(std::move(*boxes));
  rt.WriteLog("");
}

}  // namespace

void ReadFillBoxesFrame(TRuntime& rt, TFrameUnit& unit) {
  rt.WriteLog("");
  rt.WriteLog("Выбор граф из Document.ini"_w);
  LogStartLine(rt);
  const std::string allBoxes = unit.Kind ? unit.Kind->AllBoxes() : std::string();
  const TFillKeys keys = KeysOf(unit);
  if (unit.Traits.FillList == TFillListSource::AllBoxes) unit.SetFillBoxes(allBoxes);
  else ReadFromDocumentIni(rt, unit, keys, allBoxes);
  rt.WriteLog("Итого, заполняемые графы: "_w + unit.FillBoxes);
  LogStopLine(rt);
  rt.WriteLog("");
  CorrectFromZrvIni(rt, unit, keys, allBoxes);
}

}  // namespace ferian
