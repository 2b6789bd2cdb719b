// Box 48 of the goods declaration: the kinds of payment whose payment is
// deferred or spread, each with the date up to which it is deferred. Every
// box 47 line with a deferral feature asks for a box 48 row of its kind.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/header/paymentboxes.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The deferred kinds: one entry per distinct pair of kind and feature, in
// the order of the box 47 lines; a kind's entries go together once a box 48
// row of the kind is met.
class TDeferredKinds {
 public:
  void Add(const std::string& kind, const std::string& feature) {
    if (seen_.insert(kind + "=" + feature).second) entries_.emplace_back(kind, feature);
    kinds_.insert(kind);
  }
  bool Has(const std::string& kind) const { return kinds_.count(kind) > 0 && removed_.count(kind) == 0; }
  void Remove(const std::string& kind) { removed_.insert(kind); }
  // The entries left, in their order.
  std::vector<std::pair<std::string, std::string>> Left() const {
    std::vector<std::pair<std::string, std::string>> left;
    for (const auto& entry : entries_)
      if (removed_.count(entry.first) == 0) left.push_back(entry);
    return left;
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_set<std::string> seen_, kinds_, removed_;
};

TDeferredKinds GatherDeferredKinds(TGtdUnit& unit) {
  TDeferredKinds deferred;
  TDBFFile* lines = unit.Table(TGtdTable::PlatR);
  if (!lines) return deferred;
  for (int recNo = 1; recNo <= lines->RecordCount(); ++recNo) {
    if (!lines->GoToRecord(recNo)) continue;
    const std::string feature = Trim(lines->GetFieldText("G475", true));
    // The features that ask for a box 48 row.
    if (!InListGTD(feature, "ОП,РП,ВУ"_w)) continue;
    deferred.Add(Trim(lines->GetFieldText("G471", true)), feature);
  }
  return deferred;
}

}  // namespace

void CheckDeferralsGTD(TRuntime& rt, TGtdUnit& unit) {
  TCheckState& state = rt.CheckState;
  const TGtdInfo& info = *unit.Info;
  TDBFFile* rows = unit.Table(TGtdTable::Dop48);
  const std::string caption = "Отсрочка платежей"_w;
  SetCheckLabel3(rt, caption);
  if (rows) {
    state.CurrentTable = rows;
    rt.WriteLog("Анализ таблицы "_w + ExtractFileName(rows->FileName()) + "(" + caption + "), записей "_w +
                IntToStr(rows->RecordCount()));
  }
  TDeferredKinds deferred = GatherDeferredKinds(unit);

  // The kinds of the rows met so far: a repeated kind is a repetition, its
  // date is not checked.
  std::unordered_set<std::string> kindsMet;
  for (int recNo = 1; rows && recNo <= rows->RecordCount(); ++recNo) {
    if (!rows->GoToRecord(recNo)) continue;
    state.CurrentTable = rows;
    const std::string kind = Trim(rows->GetFieldText("GB1", true));
    if (CheckPaymentCodeRef(rt, TRefCheckOptions{}, BoxKey("GB1"), info.DeclDate)) {
      state.GoodsLabel = "Отсрочка по платежу "_w + kind;
      if (!kindsMet.insert(kind).second) {
        state.ObjectText = "кода платежа в гр.48"_w;
        AddError(rt, "GB1", 126);
      } else if (!deferred.Has(kind)) {
        AddError(rt, "GB1", 223);
      } else {
        deferred.Remove(kind);
        if (CheckRequiredBoxes(rt, true, {"G48"}, 1, 0, nullptr)) {
          const std::string text = rows->GetFieldText("G48");
          const std::string date = IsValidDateText(text) ? DateTextToYmd(text) : std::string();
          const std::string declDate = DateTextToYmd(info.DeclDate);
          // A date that cannot be read counts as the empty one, which is
          // earlier than every date.
          if (date < declDate) AddError(rt, "G48", 156);
        }
      }
    } else {
      // An unknown kind still counts for the repetition test of later rows.
      kindsMet.insert(kind);
    }
    StepCheckProgress(rt, 1);
    // A stop ends the loop before the row's user criteria; the row's label
    // is cleared first, so that the findings of the kinds left carry none.
    const bool stop = PollAbort(rt);
    state.GoodsLabel.clear();
    if (stop) break;
    rows->GoToRecord(recNo);
    state.CurrentTable = rows;
    CheckUserErrors(rt);
  }

  for (const auto& [kind, feature] : deferred.Left()) {
    if (feature == "ВУ"_w) continue;
    state.ObjectText = kind;
    AddError(rt, "48", 224);
  }
  state.GoodsLabel.clear();
  UseHeaderGTD(rt, unit);
  SetCheckLabel3(rt, "Основные сведения"_w);
}

}  // namespace ferian
