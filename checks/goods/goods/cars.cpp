// The cars of a goods item (DBRAVTMB.DBF, "Данные об автомобилях"): each
// vehicle's particulars, whether it is new or used, and the totals of price,
// engine volume and power against the goods item.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/vehicles.h"
#include "checks/goods/goods/box31.h"
#include "checks/other/codemasks.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// The vehicle class of a commodity code by the masks of the vehicle settings:
// 1 vehicles, 2 self-propelled machines, 3 chassis, 0 none.
int VehicleClassOf(const TRuntime& rt, std::string_view code) {
  if (MatchCodeMasks(code, rt.GTDSetup.TSCodes22)) return 1;
  if (MatchCodeMasks(code, rt.GTDSetup.SMCodes22)) return 2;
  if (MatchCodeMasks(code, rt.GTDSetup.SHCodes22)) return 3;
  return 0;
}

bool IsNoVolumeCode(std::string_view code) {
  for (std::string_view prefix : {"8703901", "87038", "870911", "842710", "8716"})
    if (StartsStr(prefix, code)) return true;
  return false;
}

// A whole number, else 0.
int WholeNumber(std::string_view text) {
  long long value = 0;
  return TryStrToInt(Trim(text), value) && value > -1000000000 && value < 1000000000 ? static_cast<int>(value) : 0;
}

class TCarsCheck {
 public:
  TCarsCheck(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods)
      : rt_(rt), unit_(unit), goods_(goods), code_(goods.TnvedCode), class_(VehicleClassOf(rt, goods.TnvedCode)) {
    int year = 0, month = 0, day = 0;
    TDateTime date = 0;
    if (TryDateTextToDate(unit.Info->DeclDate, date)) DecodeDate(date, year, month, day);
    declYear_ = year;
  }

  int Run() {
    TDBFFile* table = unit_.Table(TGtdTable::AvtMb);
    WalkGoodsTableGTD(rt_, unit_, TGtdTable::AvtMb, goods_.GoodsNo, " Данные об автомобилях"_w,
                      [&](TDBFFile& t, int recNo) {
                        Row(t, recNo);
                        return TGoodsRowOutcome::Examined;
                      });
    goods_.CarCount = rows_;
    if (rows_ > 0 && table) CompareTotals(*table);
    return bits_;
  }

 private:
  std::string Field(TDBFFile& t, std::string_view name) const {
    return Trim(t.GetFieldText(name));
  }
  // A box of the row as its box value, in capitals; empty for a field the
  // table lacks.
  std::string BoxValue(TDBFFile& t, std::string_view name) const {
    return Trim(GetRowFieldValue(t, name, ""));
  }
  void SetLabel(TDBFFile& t) {
    rt_.CheckState.GoodsLabel = "Трансп.средство "_w + BoxValue(t, "NAMEMRKCAR") + " " +
                                BoxValue(t, "MODEL") + ", VIN: " + BoxValue(t, "ID");
  }

  void Row(TDBFFile& t, int recNo) {
    SetLabel(t);
    if (rows_++ == 0) firstRecord_ = recNo;
    const bool tractor = StartsStr("8716", code_);
    CheckRequiredBoxes(rt_, true, {"NUD"}, 0, 0, nullptr);
    const std::string make = Field(t, "KODMRK");
    if (CheckRequiredBoxes(rt_, true, {"KODMRK"}, 1, 0, nullptr) && make != "999")
      CheckRefValues(rt_, "AvtoMark.dbf", {"Code", "NameMrkcar"}, {BoxKey("KODMRK"), BoxKey("NAMEMRKCAR")}, {}, {});
    if (make.empty() || make == "999") CheckRequiredBoxes(rt_, true, {"NAMEMRKCAR"}, 1, 0, nullptr);
    CheckRequiredBoxes(rt_, true, {"MODEL"}, 1, 0, nullptr);
    if (CheckRequiredNumberBox(rt_, "YEAR", 1, TNumericMode::IntegerOnly) && declYear_ > 0 &&
        WholeNumber(Field(t, "YEAR")) > declYear_)
      AddError(rt_, "YEAR", 101, IntToStr(declYear_));
    if (CheckRequiredNumberBox(rt_, "PRICE", 1, TNumericMode::AnyNumber))
      price_ += TextToFloat(Field(t, "PRICE"));
    // From format 5.14 on the price names its currency: an empty one is asked for.
    if (GetEdVersionNumber(rt_.EdVersion) > 5139)
      CheckRefValues(rt_, "Currency.Dbf", {"Vnm"}, {BoxKey("PRICEV")}, unit_.Info->DeclDate, {});
    if (IsNoVolumeCode(code_)) {
      CheckEmptyBoxes(rt_, true, {"OBEM"}, 2, 0, nullptr, {});
    } else if (CheckRequiredNumberBox(rt_, "OBEM", 1, TNumericMode::AnyNumber)) {
      volume_ += TextToFloat(Field(t, "OBEM"));
    }
    if (!Field(t, "ID").empty()) {
      CheckVin(rt_, static_cast<TVehicleKind>(class_), "ID");
    } else {
      AddError(rt_, "ID", 1, class_ == 1 ? std::string() : "ОТСУТСТВУЕТ"_w);
    }
    for (const char* box : {"NKUZ", "NSH", "NDV", "KABINA"}) {
      // The words of no number are searched in the box value, as the VIN's are.
      const std::string value = Trim(GetRowFieldValue(t, box));
      if (value.empty()) {
        AddError(rt_, box, 0, "ОТСУТСТВУЕТ"_w);
        continue;
      }
      const int word = ClassifyNoNumberWord(value);
      if (word == 1) AddError(rt_, box, 471, "ОТСУТСТВУЕТ"_w, nullptr, 2);
      if (word == 2) AddError(rt_, box, 471, "НЕ УСТАНОВЛЕНО"_w, nullptr, 2);
    }
    CheckRequiredBoxes(rt_, true, {"PROBEG"}, class_ == 1 && !tractor ? 1 : 0, 0, nullptr);
    if (!tractor) {
      if (CheckRequiredBoxes(rt_, true, {"PRIM"}, 1, 0, nullptr)) power_ += TextToFloat(Field(t, "PRIM"));
    } else {
      CheckEmptyBoxes(rt_, true, {"PRIM"}, 2, 0, nullptr, {});
    }
    bits_ |= NewOrUsed(t);
  }

  // Bit 1 new, bit 2 used, 0 neither.
  int NewOrUsed(TDBFFile& t) const {
    int y = WholeNumber(Field(t, "YEAR"));
    if (y == 0) y = GetVinModelYear(Field(t, "ID"));
    const int age = declYear_ >= 1 && y >= 1980 && y <= declYear_ ? declYear_ - y : 0;
    const int mileage = WholeNumber(Field(t, "PROBEG"));
    if (mileage < 5000 && age <= 1) return 1;
    if (age > 3) return 2;
    if (IsUsedVehicleCode(code_)) return 2;
    if (IsNewVehicleCode(code_)) return 1;
    return 0;
  }

  static bool Differ(double a, double b) {
    return RoundValue(TRoundMode::HalfUp, 2, a) != RoundValue(TRoundMode::HalfUp, 2, b);
  }

  void CompareTotals(TDBFFile& table) {
    const double q = goods_.Unit2 == "111" ? goods_.Qty2 : goods_.Unit3 == "111" ? goods_.Qty3 : 0;
    const bool kw = rt_.GTDSetup.AvtoKvt;
    const auto powerOf = [kw](const std::string& unit, double qty) {
      return (unit == "214" && kw) || (unit == "251" && !kw) ? qty : 0.0;
    };
    // The second quantity is tried first.
    double p = powerOf(goods_.Unit3, goods_.Qty3);
    if (p <= 0) p = powerOf(goods_.Unit2, goods_.Qty2);
    const bool priceDiffers = price_ > 0 && goods_.CustomsValue > 0 && Differ(price_, goods_.CustomsValue);
    const bool volumeDiffers = !IsNoVolumeCode(code_) && volume_ > 0 && q > 0 && Differ(volume_, q);
    const bool powerDiffers = !StartsStr("8716", code_) && power_ > 0 && p > 0 && Differ(power_, p);
    TCheckState& state = rt_.CheckState;
    state.CurrentTable = &table;
    if (rows_ == 1) {
      table.GoToRecord(firstRecord_);
      SetLabel(table);
      if (priceDiffers) AddError(rt_, "PRICE", 101, FloatToText(goods_.CustomsValue));
      if (volumeDiffers) AddError(rt_, "OBEM", 481, FloatToText(q));
      if (powerDiffers) AddError(rt_, "PRIM", 483, FloatToText(p));
    } else {
      // Several cars: the totals differ, no one car's value is to be set.
      state.GoodsLabel.clear();
      if (priceDiffers) AddError(rt_, "31", 473);
      if (volumeDiffers) AddError(rt_, "31", 482);
      if (powerDiffers) AddError(rt_, "31", 484);
    }
    state.GoodsLabel.clear();
    state.CurrentTable = unit_.Table(TGtdTable::Tovar);
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  TGtdTovar& goods_;
  std::string code_;
  int class_ = 0;
  int declYear_ = 0;
  int rows_ = 0;
  int firstRecord_ = 0;
  int bits_ = 0;
  double price_ = 0, volume_ = 0, power_ = 0;
};

}  // namespace

int CheckCarsTableGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods) {
  if (!unit.Info) return 0;
  return TCarsCheck(rt, unit, goods).Run();
}

}  // namespace ferian
