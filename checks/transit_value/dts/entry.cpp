// The entry of the value-declaration checker: binds the tables, runs the
// frame's procedure choice and fill list, sizes the progress gauge and hands
// over to the general section of the form.
#include <cmath>
#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/goods/pricelimits.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/run/progress.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A table that is absent counts as 0 records, so the gauge sums below need no null tests of their
// own.
long long Count(const TDBFFile* table) { return table ? table->RecordCount() : 0; }

// The integer part of a method box of the goods record.
int MethodOf(TDBFFile& goods, std::string_view field) {
  // Text that gives no finite number, or one beyond a million, counts as method 0, which keeps the
  // cast to int within range. The cast drops the fraction, so "2.7" gives 2.
  const double value = TextToFloat(goods.GetFieldText(field));
  if (!std::isfinite(value) || std::fabs(value) > 1e6) return 0;
  return static_cast<int>(value);
}

// The gauge's share of one goods item of a DTS-2 or DTS-4 by its method.
long long MethodShare(TDBFFile& goods, std::uint8_t formFlag) {
  // NMET6 is asked first and NMET is the fallback. With formFlag 1 just 2, 3 and 5 count as
  // methods and anything else ends as 5: NMET6 "3" gives 11, while NMET6 empty and NMET "1" give
  // 8.
  int method = MethodOf(goods, "NMET6");
  if (formFlag == 1) {
    if (method != 2 && method != 3 && method != 5) {
      method = MethodOf(goods, "NMET");
      if (method != 2 && method != 3 && method != 5) method = 0;
    }
    if (method == 0) method = 5;
    return method == 5 ? 8 : 11;
  }
  // Here 1 to 5 in NMET6 stand; otherwise NMET decides, and 0 there becomes 6. NMET6 empty with
  // NMET "1" gives 21, both empty give 8, and NMET "7" adds nothing.
  if (method < 1 || method > 5) method = MethodOf(goods, "NMET");
  if (method == 0) method = 6;
  if (method == 1) return 21;
  if (method >= 2 && method <= 5) return 13;
  if (method == 6) return 8;
  return 0;
}

long long GaugeMaximum(TDtsUnit& unit) {
  const long long others = Count(unit.Currency) + Count(unit.Info44) + Count(unit.Data);
  // The fixed 19 equals the number of Box calls in one full TGeneral13::Run, counting one of its
  // two NGTD calls. Ten goods and no other rows give 19 + 180 = 199 with FormFlag 1 and 19 + 210 =
  // 229 otherwise. A box added to or taken from that run needs the same change here.
  if (unit.VariantFlag == 1) return 19 + Count(unit.Goods) * (unit.FormFlag == 1 ? 18 : 21) + others;
  long long maximum = 13 + others;
  if (unit.Goods)
    for (int recNo = 1; recNo <= unit.Goods->RecordCount(); ++recNo)
      if (unit.Goods->GoToRecord(recNo)) maximum += MethodShare(*unit.Goods, unit.FormFlag);
  return maximum;
}

void SetGaugeMaximum(TRuntime& rt, long long maximum) {
  if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(maximum);
}

// The two flags together name the form: variantFlag 1 picks DTS-1 or DTS-3, another value DTS-2 or
// DTS-4, and formFlag 1 picks the higher number of the pair.
const char* CaptionOf(std::uint8_t formFlag, std::uint8_t variantFlag) {
  if (variantFlag == 1) return formFlag == 1 ? "Декларация таможенной стоимости ДТС-3"_w
                                             : "Декларация таможенной стоимости ДТС-1"_w;
  return formFlag == 1 ? "Декларация таможенной стоимости ДТС-4"_w : "Декларация таможенной стоимости ДТС-2"_w;
}

// The end of every check but that of "/U": the currency sums go and the
// method state returns to 0, also when the check was aborted.
class TDtsCheckEnd {
 public:
  explicit TDtsCheckEnd(TDtsUnit& unit) : unit_(unit) {}
  ~TDtsCheckEnd() {
    unit_.CurrencySums.clear();
    unit_.CurrencySumPositions.clear();
    unit_.rt.CheckState.MethodNo = 0;
    unit_.rt.CheckState.MethodSubNo = 0;
  }
  TDtsCheckEnd(const TDtsCheckEnd&) = delete;
  TDtsCheckEnd& operator=(const TDtsCheckEnd&) = delete;

 private:
  TDtsUnit& unit_;
};

}  // namespace

void CheckDtsDocument(TRuntime& rt, std::uint8_t formFlag, std::uint8_t variantFlag, TCheckDoc& doc) {
  TDtsUnit unit(rt, doc, formFlag, variantFlag);
  PrepareFrameUnit(rt, doc, unit.Frame);
  SetGaugeMaximum(rt, GaugeMaximum(unit));

  // The user-error walk does not go through the boxes, so the gauge is sized anew from the row
  // counts plus one. The return comes before TDtsCheckEnd exists, so the currency sums and the
  // method state stay as they are.
  if (HasSwitch(rt, "/U")) {
    SetGaugeMaximum(rt, Count(unit.Goods) + 1 + Count(unit.Currency) + Count(unit.Info44) + Count(unit.Data));
    WalkUserErrorsDts(rt, unit.Frame, unit.Header, 0);
    return;
  }

  // Declared after unit, so it is destroyed first and its reference still holds. The destructor
  // also runs when an exception leaves the section. The sums are cleared at the start as well, so
  // nothing left from before is added to.
  TDtsCheckEnd end(unit);
  unit.CurrencySums.clear();
  unit.CurrencySumPositions.clear();
  SetCheckCaption(rt, CaptionOf(formFlag, variantFlag));
  if (variantFlag == 1)
    CheckDtsGeneral13(unit);
  else
    CheckDtsGeneral24(unit);
}

// A check that is not linked has no sibling to compare with and counts as primary. When linked,
// CurrentDoc must be set, and the form is primary if the search in its parent returns this very
// document.
bool IsPrimaryDts13(const TRuntime& rt) {
  if (!IsLinkedDocCheck(rt)) return true;
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  return FindLinkedDts(doc->Parent, 0, kDtsOrderFirst) == doc;
}

bool IsPrimaryDts24(const TRuntime& rt) {
  if (!IsLinkedDocCheck(rt)) return true;
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  return FindLinkedDts(doc->Parent, 0, kDtsOrderSecond) == doc;
}

bool HasInfoRow(TDtsUnit& unit, std::string_view position) {
  return unit.Info44 && unit.Info44->LocateValue("NPOZ", position, false);
}

void AddPositionError(TDtsUnit& unit, std::string_view position, std::string_view rowField, int code,
                      std::string_view text) {
  TRuntime& rt = unit.rt;
  // The finding goes under the position's own name in protocol mode or when no row exists to point
  // at. Otherwise it is filed on rowField with Info44 as the current table, and the old table is
  // put back because the box rules that follow go on with the header.
  if (rt.GtProtocolMode || !HasInfoRow(unit, position)) {
    AddError(rt, position, code, text);
    return;
  }
  TCheckState& state = rt.CheckState;
  TDBFFile* saved = state.CurrentTable;
  state.CurrentTable = unit.Info44;
  AddError(rt, rowField, code, text);
  state.CurrentTable = saved;
}

}  // namespace ferian
