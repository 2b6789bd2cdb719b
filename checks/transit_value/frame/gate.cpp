#include <string>
#include <vector>

#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/frame/boxgate.h"

#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

bool InList(std::string_view box, std::string_view list) {
  return ListMatch(box, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
}

// A field of the current record holds a value: not empty, and in a numeric
// field not zero.
bool HoldsValue(TRuntime& rt, const std::string& field) {
  return CheckRequiredBoxes(rt, false, {field}, 0, 0, nullptr);
}

// Records code on every field of the current table that belongs to the box
// and holds a value, each with the message text of the report.
template <class TBelongs>
void ReportHeaderFields(TRuntime& rt, int code, const TOrder* link, std::string_view text,
                        const std::string& objectText, TBelongs belongs) {
  TCheckState& state = rt.CheckState;
  TDBFFile* table = state.CurrentTable;
  if (table) {
    std::vector<std::string> names;
    for (const TFieldRec& rec : table->Fields()) names.push_back(rec.Name);
    for (const std::string& name : names) {
      if (!belongs(AnsiUpperCase(name)) || !HoldsValue(rt, name)) continue;
      state.ObjectText = objectText;
      AddError(rt, name, code, text, CopyOrder(link));
    }
  }
  state.ObjectText.clear();
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Transit declaration: the transport boxes point at their row of
// DBRTRANS.DBF (NGR = the box); boxes 40 and 44 at their tables as a whole.
void ReportFilledBoxTransit(TRuntime& rt, TFrameUnit& unit, std::string_view box, int code, const TOrder* link,
                            std::string_view text) {
  TCheckState& state = rt.CheckState;
  if (state.ObjectText.empty()) state.ObjectText = "данном виде перемещения"_w;
  const std::string objectText = state.ObjectText;

  if (InList(box, "18, 21, 25, 26, 27, 29, 40, 44, 47, B")) {
    if (code == 14) code = 27;
    if (InList(box, "18, 21, 25, 26, 27, 29")) {
      TDBFFile* trans = unit.Table("DBRTRANS.DBF");
      if (trans && trans->LocateValue("NGR", box, false)) {
        TDBFFile* saved = state.CurrentTable;
        state.CurrentTable = trans;
        AddError(rt, "NGR", code, {}, CopyOrder(link));
        state.CurrentTable = saved;
      }
      return;
    }
    const char* rowsTable = box == "40" ? "DBRPREDD.DBF" : box == "44" ? "DBRTECHD.DBF" : nullptr;
    const TDBFFile* rows = rowsTable ? unit.Table(rowsTable) : nullptr;
    if (rows && rows->RecordCount() > 0) AddError(rt, box, code, {}, CopyOrder(link));
    return;
  }

  const std::string prefix = AnsiUpperCase((box.size() == 1 ? "G0" : "G") + std::string(box));
  ReportHeaderFields(rt, code, link, text, objectText,
                     [&](const std::string& name) { return StartsWith(name, prefix); });
}

// Fields of a value declaration that belong to a box beside those of its
// prefix, by the valuation method.
enum class TMethodRule : std::uint8_t { Always, One, NotOne, FourOrFive, Six };

struct TExtraField {
  const char* Prefix;  // the box's field prefix
  const char* Field;   // a field name, or with WholeName false its beginning
  bool WholeName;
  TMethodRule Method;
};

constexpr TExtraField kExtraFields[] = {
    {"D02A", "D02_", false, TMethodRule::Always},
    {"D10A", "KOLDOPL", true, TMethodRule::One},
    {"D09", "KOLDOPL", true, TMethodRule::NotOne},
    {"D10B", "G54", false, TMethodRule::One},
    {"D10B", "VALDAT", false, TMethodRule::One},
    {"D10B", "TAMST_KODV", false, TMethodRule::One},
    {"D10B", "TAMST_KURS", false, TMethodRule::One},
    {"D10", "G54", false, TMethodRule::NotOne},
    {"D10", "VALDAT", false, TMethodRule::NotOne},
    {"D10", "TAMST_KODV", false, TMethodRule::NotOne},
    {"D10", "TAMST_KURS", false, TMethodRule::NotOne},
    {"D11A", "D11_", false, TMethodRule::Always},
    {"D25", "TAMST_R", true, TMethodRule::One},
    {"D25", "TAMST_V", true, TMethodRule::One},
    {"D18", "TAMST_R", true, TMethodRule::FourOrFive},
    {"D18", "TAMST_V", true, TMethodRule::FourOrFive},
    {"D13", "TAMST_R", true, TMethodRule::Six},
    {"D13", "TAMST_V", true, TMethodRule::Six},
};

bool MethodHolds(TMethodRule rule, int method) {
  switch (rule) {
    case TMethodRule::Always: return true;
    case TMethodRule::One: return method == 1;
    case TMethodRule::NotOne: return method != 1;
    case TMethodRule::FourOrFive: return method == 4 || method == 5;
    case TMethodRule::Six: return method == 6;
  }
  return false;
}

bool BelongsToValueBox(const std::string& name, const std::string& prefix, int method) {
  if (StartsWith(name, prefix)) return true;
  for (const TExtraField& extra : kExtraFields) {
    if (prefix != extra.Prefix || !MethodHolds(extra.Method, method)) continue;
    if (extra.WholeName ? name == extra.Field : StartsWith(name, extra.Field)) return true;
  }
  return false;
}

// Value declaration: the rows of the additional information table stand for
// their box (NPOZ = the box); the header fields by prefix and method.
void ReportFilledBoxValue(TRuntime& rt, TFrameUnit& unit, std::string_view box, int code, const TOrder* link,
                          std::string_view text) {
  TCheckState& state = rt.CheckState;
  if (state.ObjectText.empty()) state.ObjectText = MethodTextDts(rt);
  const std::string objectText = state.ObjectText;

  if (InList(box, "4, 5, 6, 7C, 8B, 9A, 9B, G, DD")) {
    if (code == 14) code = 27;
    if (InList(box, "4, 5, 6, 7C, 8B, 9A, 9B")) {
      TDBFFile* info = unit.Table("SBRDINFO.DBF");
      if (info && info->LocateValue("NPOZ", box, false)) AddError(rt, box, code, {}, CopyOrder(link));
    }
    return;
  }

  // "1" gives D01, "2A" D02A, "12" D12, "11A" D11A.
  const bool shortBox = box.size() == 1 || static_cast<unsigned char>(box[1]) > '9';
  const std::string prefix = AnsiUpperCase((shortBox ? "D0" : "D") + std::string(box));
  const int method = state.MethodNo;
  ReportHeaderFields(rt, code, link, text, objectText,
                     [&](const std::string& name) { return BelongsToValueBox(name, prefix, method); });
}

// The fillable test with the box's answers of the lists: a box that the
// procedure fills passes; otherwise the box's data is reported.
bool IsBoxFillable(TRuntime& rt, TFrameUnit& unit, std::string_view box, const TFrameUnit::TBoxLists& lists) {
  if (lists.Fillable) return true;
  ReportFilledBoxFrame(rt, unit, box, unit.Traits.UnfillableCode, nullptr, {});
  return false;
}

}  // namespace

bool BeginBoxFrameWithLists(TRuntime& rt, TFrameUnit& unit, std::string_view box, bool logStart,
                            const TFrameUnit::TBoxLists& lists) {
  TCheckState& state = rt.CheckState;
  // The time text of the log lines is made only for a log that is written.
  const bool logOn = rt.log.IsOn();
  if (logOn && !state.BoxLabel.empty()) rt.WriteLog(LogNowText(rt) + " Графа "_w + state.BoxLabel + " Ok");
  // A copy first: the box may be a view of the label itself.
  const std::string label(box);
  state.BoxLabel = label;
  const bool result = lists.Checked && IsBoxFillable(rt, unit, label, lists);
  if (logOn && result && (logStart || unit.Traits.GateLogsStartAlways))
    rt.WriteLog(LogNowText(rt) + " Графа "_w + label + " Начали проверять..."_w);
  if (unit.Traits.GateClearsTexts) {
    state.ObjectText.clear();
    state.GoodsLabel.clear();
  }
  return result;
}

bool BeginBoxFrame(TRuntime& rt, TFrameUnit& unit, std::string_view box, bool logStart) {
  return BeginBoxFrameWithLists(rt, unit, box, logStart, unit.BoxInLists(box));
}

bool IsBoxFillableFrame(TRuntime& rt, TFrameUnit& unit, std::string_view box) {
  return IsBoxFillable(rt, unit, box, unit.BoxInLists(box));
}

void ReportFilledBoxFrame(TRuntime& rt, TFrameUnit& unit, std::string_view box, int code, const TOrder* link,
                          std::string_view text) {
  switch (unit.Traits.Report) {
    case TFilledBoxReport::Transit: ReportFilledBoxTransit(rt, unit, box, code, link, text); break;
    case TFilledBoxReport::ValueDeclaration: ReportFilledBoxValue(rt, unit, box, code, link, text); break;
    case TFilledBoxReport::None: break;
  }
}

std::string MethodTextDts(const TRuntime& rt) {
  const TCheckState& state = rt.CheckState;
  if (state.MethodNo == 0) return {};
  std::string text = "методе "_w + IntToStr(state.MethodNo);
  if (state.MethodSubNo != 0) text += "(" + IntToStr(state.MethodSubNo) + ")";
  return text;
}

}  // namespace ferian
