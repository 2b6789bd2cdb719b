// Box 6 of the goods declaration: the total number of packages against the
// package counts of the goods items and the packages table.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/goodstexts.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A whole number as its text: "5", "-3", "1E300" stays a number of its size.
std::string WholeText(double value) { return FormatRounded(0, TRoundMode::HalfUp, TTrailingZeros::Strip, value); }

// The packages table holds a record whose package kind is in the list.
bool HasPackageKind(TGtdUnit& unit, std::string_view kinds) {
  TDBFFile* packages = unit.Table(TGtdTable::Pk);
  if (!packages || packages->RecordCount() == 0) return false;
  return packages->LocateValue("Pksign", kinds, true);
}

// The package counts of the goods items: the sum of packages, the sum of
// parts of packages and the largest number of parts.
struct TPackageSums {
  double Packages = 0;
  double Parts = 0;
  double MaxParts = 0;
};

TPackageSums SumPackages(TGtdUnit& unit) {
  TPackageSums sums;
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  if (!goods || goods->RecordCount() == 0) return sums;
  sums.Packages = goods->SumFieldWhere({}, {}, true, "G31_2");
  sums.Parts = goods->SumFieldWhere({}, {}, true, "G31_2Part");
  const TDbfMaxValue max = goods->GetMaxValue({}, {}, "G31_2Part");
  sums.MaxParts = max.IsNumber ? max.Number : 0;
  return sums;
}

// In a list declaration the first goods record sums up the list.
void LeaveOutListSummary(TGtdUnit& unit, TPackageSums& sums) {
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  if (!goods || !goods->GoToRecord(1)) return;
  const double packages = TextToFloat(goods->GetFieldText("G31_2"));
  const double parts = TextToFloat(goods->GetFieldText("G31_2Part"));
  sums.Packages -= packages;
  sums.Parts -= parts;
  if (sums.Packages == 0) sums.Packages = packages;
  if (sums.Parts == 0) sums.Parts = parts;
  if (sums.MaxParts == 0) sums.MaxParts = parts;
}

// The commodity code of the first goods record, "0000" without one.
std::string FirstCommodityCode(TGtdUnit& unit) {
  std::string code;
  return FirstGoodsFieldGTD(unit, "G33", code) ? code : std::string("0000");
}

// The declared count against the goods items' counts.
void CompareDeclaredCount(TRuntime& rt, TGtdUnit& unit, const TPackageSums& sums) {
  if (!CheckNumericBoxes(rt, true, {"G06"}, TNumericMode::IntegerOnly, 8)) return;
  const double declared = RoundHalfEven(TextToFloat(HeaderFieldGTD(rt, "G06")));
  const double packages = RoundHalfEven(sums.Packages);
  if (sums.Packages > 0 || sums.Parts > 0) {
    if (packages == declared) return;
    if (RoundHalfEven(sums.Parts) != 0 && packages < declared) {
      // Parts of packages may make up the difference, two parts a package.
      if (RoundHalfEven(sums.Packages + sums.Parts / 2) < declared) AddError(rt, "G06", 174, WholeText(packages));
      return;
    }
    rt.CheckState.ObjectText = "Общее кол-во мест"_w;
    AddError(rt, "G06", 137, WholeText(packages));
  } else if (!HasPackageKind(unit, "0,1,3")) {
    AddError(rt, "G06", 567, "0");
  }
}

}  // namespace

void CheckPackagesBox6GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  if (InListGTD(GetTransportKinds(unit.Table(TGtdTable::Trans), ""), "71,72")) {
    if (HeaderFieldGTD(rt, "G06") != "0") AddError(rt, "G06", 673, "0");
    return;
  }
  if (!info.InternationalCarriage) {
    CheckEmptyBoxes(rt, true, {"G06"}, 114, 0, nullptr, kClearValue);
    return;
  }
  if (CheckEventGoodsFieldsGTD(rt, info, {"G06"})) return;
  const bool declared = IsCurrentFieldFilledGTD(rt, "G06");
  if (info.DeclType == "НВТ"_w && !declared) return;

  TPackageSums sums = SumPackages(unit);
  if (info.Direction == "ИМ"_w && info.Features == "010" && FirstCommodityCode(unit).rfind("2710", 0) == 0) {
    if (declared)
      AddError(rt, "G06", 2, kClearValue,
               MakeLinkGTD("08pr1004", "Приказ 1004 от 15.08.08 (изменения в режим Перемещение припасов)"_w));
    return;
  }
  UseHeaderGTD(rt, unit);
  if (info.ListDeclaring) LeaveOutListSummary(unit, sums);
  if (sums.Parts <= sums.Packages) sums.Packages = sums.Packages - sums.Parts + sums.MaxParts;

  if (!declared) {
    const double packages = RoundHalfEven(sums.Packages);
    if (packages != 0)
      AddError(rt, "G06", 1, WholeText(packages));
    else if (RoundHalfEven(sums.Parts) != 0)
      AddError(rt, "G06", 1, "1");
    else if (HasPackageKind(unit, "0,1"))
      AddError(rt, "G06", 1);
  } else {
    CompareDeclaredCount(rt, unit, sums);
  }

  if (TDBFFile* packages = unit.Table(TGtdTable::Pk)) {
    const std::string text = BuildPackagesText(*packages, *unit.Info);
    UseHeaderGTD(rt, unit);
    if (!text.empty()) {
      rt.CheckState.ObjectText = text;
      AddError(rt, "G06", 761, {}, nullptr, 0, {}, true);
    }
  }
}

}  // namespace ferian
