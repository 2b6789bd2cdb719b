/*
 * Decides which boxes and payments apply to the chosen procedure, and two flags on conditional
 * duties. All of them are looked up in Document.ini under keys built from the procedure's key,
 * then corrected from Zrv.ini if that is enabled, so the corrections must come last. The results
 * are stored in the unit, and each step is written to the log.
 */
#include <optional>
#include <string>
#include <utility>

#include "checklib/declaration/docini.h"
#include "checks/goods/frame/frame.h"
#include "checks/goods/frame/gtdunit.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The payments an import procedure charges when Document.ini names none, and
// those of every other procedure.
constexpr std::string_view kImportPayments = "10/БН 20/БН 24/БН 28/БН 29/БН 01/БН 30/БН"_w;
constexpr std::string_view kOtherPayments = "10/БН 25/БН"_w;

const char* YesNo(bool value) { return value ? "Да"_w : "Нет"_w; }

// The forms of the procedure key under which the settings are looked up, built once so that every
// reader uses the same spelling.
struct TProcedureKeys {
  std::string Boxes;     // "QV_" + code
  std::string Code;      // the code: the key without its first three characters
  std::string Payments;  // "DT_" + code
  bool HasCode = false;  // the key is at least four characters long
};

// The key "QV_ИМ40" gives the code "ИМ40" and the payments key "DT_ИМ40". The bare "QV_" or no
// chosen procedure gives an empty code, HasCode false and the payments key "DT_".
TProcedureKeys KeysOf(const TGtdUnit& unit) {
  TProcedureKeys keys;
  keys.Boxes = unit.ChosenRegime ? unit.ChosenRegime->Key : std::string();
  keys.HasCode = keys.Boxes.size() >= 4;
  keys.Code = keys.HasCode ? keys.Boxes.substr(3) : std::string();
  keys.Payments = "DT_" + keys.Code;
  return keys;
}

// Needs the chosen procedure to be settled already, as its key selects the entry.
void ReadBoxes(TRuntime& rt, TGtdUnit& unit, const TDocumentIni& ini, const TProcedureKeys& keys,
               const std::string& section, const std::string& allBoxes) {
  rt.WriteLog("");
  rt.WriteLog("Выбор граф и платежей из Document.ini"_w);
  LogStartLine(rt);
  rt.WriteLog("Получаем заполняемые графы по режиму: "_w + keys.Boxes);
  std::string value = ini.Read(section, keys.Boxes, "");
  rt.WriteLog("   Графы: "_w + value);
  // The full key is tried first and its answer logged, even if empty; shortened keys are consulted
  // only when it yields nothing.
  if (value.empty()) value = ini.ReadShortened(section, keys.Boxes, "QV", "");
  unit.SetFillBoxes(ResolveBoxList(rt, value, allBoxes));
  rt.WriteLog("   " + unit.FillBoxes);
  LogStopLine(rt);
}

void ReadPayments(TRuntime& rt, TGtdUnit& unit, const TDocumentIni& ini, const TProcedureKeys& keys,
                  const std::string& section) {
  rt.WriteLog("");
  rt.WriteLog("Получаем платежи по режиму"_w);
  LogStartLine(rt);
  // The default "?" marks a missing entry. Any other answer, an empty one included, is taken as
  // the list of payments.
  std::string value = ini.ReadShortened(section, keys.Payments, "DT", "?");
  if (value == "?") {
    // The direction is the first letter of the code as the key was built
    // ("DT_ИМ40"), not of the key the shortening ended on.
    const bool import = keys.Payments == "DT_" || keys.Payments[3] == "И"_w[0];
    // The bare key "DT_" counts as import. Otherwise the fourth character decides: "DT_ИМ40" has
    // "И" there and gets the import list, while "DT_ЭК10" gets the other one.
    value = std::string(import ? kImportPayments : kOtherPayments);
  }
  unit.FillPayments = value;
  rt.WriteLog("Платежи: "_w + unit.FillPayments);
  LogStopLine(rt);
}

void ReadFlags(TRuntime& rt, TGtdUnit& unit, const TDocumentIni& ini, const TProcedureKeys& keys,
               const std::string& section) {
  rt.WriteLog("");
  rt.WriteLog("Акциза и НДС для усл. нач.пошлин"_w);
  LogStartLine(rt);
  // Both flags are reset first, so a procedure without a code ends with them off rather than with
  // earlier values.
  unit.VatOnConditionalDuties = false;
  unit.ExciseOnConditionalDuties = false;
  if (keys.HasCode) {
    // Only "YES", in any letter case, turns a flag on; a missing key reads as "No".
    unit.VatOnConditionalDuties = AnsiUpperCase(ini.Read(section, "NTC_" + keys.Code, "No")) == "YES";
    unit.ExciseOnConditionalDuties = AnsiUpperCase(ini.Read(section, "ETC_" + keys.Code, "No")) == "YES";
  }
  rt.WriteLog("НДС усл.: "_w + std::string(YesNo(unit.VatOnConditionalDuties)));
  rt.WriteLog("Акциз усл.: "_w + std::string(YesNo(unit.ExciseOnConditionalDuties)));
  LogStopLine(rt);
  rt.WriteLog("");
}

// One flag of section DOCUMENT of Zrv.ini: kept when the key is missing.
void CorrectFlag(TRuntime& rt, const TDocumentIni& zrvIni, const std::string& key, const std::string& title,
                 const std::string& name, bool& flag) {
  // An empty value is treated like a missing key. Any other text than "YES" switches the flag off,
  // even if Document.ini had switched it on.
  const std::string value = AnsiUpperCase(zrvIni.Read("DOCUMENT", key, ""));
  if (value.empty()) {
    rt.WriteLog("В Zrv.ini настройки по "_w + name + " нет"_w);
    return;
  }
  flag = value == "YES";
  rt.WriteLog(title + std::string(YesNo(flag)));
}

// Works on what the three readers have already stored in the unit, and replaces only the values
// for which Zrv.ini has an entry.
void CorrectFromZrvIni(TRuntime& rt, TGtdUnit& unit, const TProcedureKeys& keys, const std::string& section,
                       const std::string& allBoxes) {
  if (!rt.settings.UseZrvGraf || !ZrvIniExists(rt)) return;
  // Every value is read as Document.ini's are: a Latin look-alike typed
  // inside a Cyrillic word ("10/ИY") is the Cyrillic letter.
  const TDocumentIni zrvIni(rt.ZrvIniPath);
  // No value returned means that the boxes chosen from Document.ini stay in force.
  if (std::optional<std::string> boxes = ZrvIniFillBoxes(rt, zrvIni, section, keys.Boxes, allBoxes))
    unit.SetFillBoxes(std::move(*boxes));

  rt.WriteLog("");
  rt.WriteLog("Корректируем платежи по Zrv.ini"_w);
  // Unlike the reading of Document.ini, this takes the exact key from section DOCUMENT, without
  // shortening and without a built-in list to fall back on.
  const std::string payments = zrvIni.Read("DOCUMENT", keys.Payments, "?");
  if (payments != "?") {
    unit.FillPayments = payments;
    rt.WriteLog("Платежи: "_w + unit.FillPayments);
  } else {
    rt.WriteLog("В Zrv.ini платежей по режиму нет"_w);
  }

  rt.WriteLog("");
  rt.WriteLog("Корректируем Акциза и НДС для усл. нач.пошлин по Zrv.ini"_w);
  CorrectFlag(rt, zrvIni, "NTC_" + keys.Code, "НДС усл.: "_w, "НДС"_w, unit.VatOnConditionalDuties);
  CorrectFlag(rt, zrvIni, "ETC_" + keys.Code, "Акциз усл.: "_w, "Акциз"_w, unit.ExciseOnConditionalDuties);
  rt.WriteLog("");
}

}  // namespace

// The procedure must have been chosen before this call, which is why PrepareGtdUnit calls
// ChooseRegimeGTD first. A unit without a kind reads section "GTD" and has an empty list of all
// boxes.
void ReadFillBoxesGTD(TRuntime& rt, TGtdUnit& unit) {
  const std::string section = unit.Kind ? unit.Kind->Code : std::string("GTD");
  const std::string allBoxes = unit.Kind ? unit.Kind->AllBoxes() : std::string();
  const TProcedureKeys keys = KeysOf(unit);
  const TDocumentIni ini(rt);
  ReadBoxes(rt, unit, ini, keys, section, allBoxes);
  ReadPayments(rt, unit, ini, keys, section);
  ReadFlags(rt, unit, ini, keys, section);
  CorrectFromZrvIni(rt, unit, keys, section, allBoxes);
}

}  // namespace ferian
