// The goods items' sub-tables of a value declaration: the additional
// information and data rows of an item, the amounts it pays in a currency
// (SBRSSCV.DBF) and their sums into the item's boxes, and the reset of the
// goods record the goods loops fill. The rows of an item are found through
// the frame's index of rows by goods number, built once per table.
#include <cmath>
#include <string>
#include <unordered_set>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A field of the current record; "" when the table lacks it.
std::string RowField(TDBFFile& table, std::string_view field) {
  return Trim(table.GetFieldText(field));
}

// The rounding method is a setting read on every call. Both sides of a comparison must go through
// it, or two equal amounts could differ in the last digit.
TRoundMode Mode(const TRuntime& rt) { return RoundModeFromSetting(rt.GTDSetup.RoundMethod); }

std::string RoundedText(const TRuntime& rt, int decimals, double value) {
  return FloatToText(RoundValue(Mode(rt), decimals, value));
}

// The number of a field, 0 for a text that is no number.
double NumberOf(TDBFFile& table, std::string_view field) {
  // Comma and point both work as the decimal separator, so "12,5" and "12.5" give 12.5. An
  // infinite or undefined number becomes 0, which keeps it out of the sums. A caller that must
  // tell a typed 0 from a bad text has to test the box itself.
  double value = 0;
  const std::string text = RowField(table, field);
  if (text.empty() || !TryTextToFloatEitherSeparator(text, value) || !std::isfinite(value)) return 0;
  return value;
}

// The walk of one goods item's rows of a sub-table: the table current, the
// detail label and the log line; afterwards the goods table current again.
class TSubTableWalk {
 public:
  TSubTableWalk(TDtsUnit& unit, TDBFFile& table, const char* caption, int goodsNo)
      : unit_(unit), rt_(unit.rt), goodsNo_(goodsNo) {
    TCheckState& state = rt_.CheckState;
    state.CurrentTable = &table;
    SetCheckLabel3(rt_, caption);
    rt_.WriteLog("Анализ таблицы "_w + ExtractFileName(table.FileName()) + "(" + caption + "), записей "_w +
                 IntToStr(table.RecordCount()));
  }
  // Runs on every way out of WalkGoodsRows after the walk has begun, also when the user stops, so
  // the code after a walk finds the goods table current. It does not move the goods table's
  // record.
  ~TSubTableWalk() {
    rt_.CheckState.CurrentTable = unit_.Goods;
    SetCheckLabel3(rt_, "Составляющие там.стоимости Товар №"_w + IntToStr(goodsNo_));
  }
  // A copy would run the destructor a second time and put the goods table back while the rows are
  // still being walked.
  TSubTableWalk(const TSubTableWalk&) = delete;
  TSubTableWalk& operator=(const TSubTableWalk&) = delete;

 private:
  TDtsUnit& unit_;
  TRuntime& rt_;
  int goodsNo_;
};

// The rows of the goods item (every row for -1 when allowed), each with its
// tests, then its user criteria and a step; ends when the user stops.
template <typename TRowTests>
void WalkGoodsRows(TDtsUnit& unit, TDBFFile* table, const char* caption, int goodsNo, bool allForMinusOne,
                   TRowTests&& tests) {
  // A missing table ends here, before the walk object exists, so labels, log and current table
  // stay untouched.
  if (!table) return;
  TSubTableWalk walk(unit, *table, caption, goodsNo);
  TRuntime& rt = unit.rt;
  // Answers whether the walk goes on. A record that cannot be reached is skipped and gives true,
  // so one bad row does not end the rest; false comes from the user criteria step alone.
  auto runRow = [&](int recNo) {
    if (!table->GoToRecord(recNo)) return true;
    rt.CheckState.CurrentTable = table;
    tests(recNo);
    // The row tests look into references and may leave another table or record current. Both are
    // put back so that the user criteria read this same row.
    rt.CheckState.CurrentTable = table;
    table->GoToRecord(recNo);
    return WalkUserCriteriaRecord(rt);
  };
  // Record numbers start at 1, so the loop includes RecordCount. Where the caller does not allow
  // it, -1 goes through the index like any other goods number.
  if (goodsNo == -1 && allForMinusOne) {
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo)
      if (!runRow(recNo)) return;
    return;
  }
  for (int recNo : unit.Frame.RowsOfGoods(*table, goodsNo))
    if (!runRow(recNo)) return;
}

void RequireText1(TRuntime& rt) { CheckRequiredBoxes(rt, true, {"Text1"}, 1, 0, nullptr); }

// Checks the currency rows of one goods item. For each row it tests duplicates first, then the
// position, the amount, the currency and the rate. One object serves one item, because seen_ must
// start empty: the same position and currency may occur again under another item.
class TCurrencyRows {
 public:
  TCurrencyRows(TDtsUnit& unit, const TGtdTovar& goods)
      : u_(unit), rt_(unit.rt), st_(unit.rt.CheckState), goods_(goods) {}

  void Run() {
    TDBFFile* table = u_.Currency;
    if (!table) return;
    WalkGoodsRows(u_, table, "ДТС – суммы оплат в валюте"_w, goods_.GoodsNo, false, [&](int) { Row(*table); });
    // Row sets the label anew for every row and leaves it standing for the user criteria of that
    // row. It is cleared after the last one so that later findings do not carry a position.
    st_.GoodsLabel.clear();
  }

 private:
  void Row(TDBFFile& table) {
    const std::string position = RowField(table, "NPOZ");
    const std::string currency = RowField(table, "VALKOD");
    st_.GoodsLabel = "Позиция: "_w + AnsiUpperCase(position);  // the box value
    // The same position and currency seen before for this goods item.
    if (!seen_.insert(AnsiUpperCase(position) + '|' + AnsiUpperCase(currency)).second) {
      // The first row of a pair is checked in full, a repeated one gets finding 199 and nothing
      // more. Rows "13a" with "usd" and "13A" with "USD" share the key "13A|USD".
      AddError(rt_, "NPoz", 199, {}, nullptr, 2);
      return;
    }
    // The position and the currency are compared as their box values:
    // "13a" is the position "13A" of the reference and of the sums.
    const std::string positionValue = Trim(GetRowFieldValue(table, "NPOZ", ""));
    const std::string currencyValue = Trim(GetRowFieldValue(table, "VALKOD", ""));
    // The reference is searched by the label with its Cyrillic letter, while CurrencySums is
    // searched by the position as the box holds it. Keep the two apart.
    const std::string label = DtsPositionLabel(positionValue);
    const std::string reference = DtsPositionReference(u_.Info);
    if (CheckRequiredBoxes(rt_, true, {"NPoz"}, 1, 0, nullptr)) {
      // The lookup stays silent because the finding for an unknown position, 4 on NPoz, is written
      // here. It is left off when the reference itself is missing, as that says nothing about the
      // row.
      TRefCheckOptions quiet;
      quiet.Report = false;
      const bool found = CheckRefValues(rt_, reference, {"Code"}, {LiteralKey(label)}, {}, quiet);
      // The lookup may change the current table, and the finding has to land on the currency row.
      st_.CurrentTable = &table;
      if (!found && !st_.RefInfo.RefMissing) AddError(rt_, "NPoz", 4);
    }
    // Runs before the currency tests, so an empty or unknown currency does not stop the check of
    // the amount.
    Amount(table, positionValue, label, currencyValue, reference);
    if (!CheckRequiredBoxes(rt_, true, {"VALKOD"}, 1, 0, nullptr)) return;
    const bool known = CheckRefValues(rt_, "Currency.Dbf", {"VNM"}, {BoxKey("VALKOD")}, {}, {});
    st_.CurrentTable = &table;
    if (!known) return;
    // Must be set before Rate, which asks the reference for the rate of this date.
    st_.DateText = SkipBackRestDays(rt_, u_.Info.RateDate);
    Rate(table, currency);
  }

  // Tests the item's share of the declaration's total for this position and currency. With a total
  // of 1000, an InvoicePrice of 200 and a TotalD11R of 5000, the share by price is 1000 * 200 /
  // 5000 = 40. A different amount gets finding 453 with the 40 as its text.
  void Amount(TDBFFile& table, const std::string& position, const std::string& label, const std::string& currency,
              const std::string& reference) {
    if (!CheckRequiredNumberBox(rt_, "ValSum", 1, TNumericMode::AnyNumber)) return;
    const TDTSInfo& info = u_.Info;
    if (position.empty() || (info.FormNo != 1 && info.FormNo != 2) || info.MethodNo != 1) return;
    // The key joins both box values, as in "17|USD". A pair without an entry counts as 0 and ends
    // the test below.
    const auto entry = u_.CurrencySums.find(position + "|" + currency);
    const double total = entry == u_.CurrencySums.end() ? 0 : entry->second;
    if (!(total > 0) || !ListMatch(label, "17,18,19,21,22,23", BlankCommaSemicolon())) return;
    st_.ObjectText = label + ", валюта "_w + AnsiUpperCase(currency);  // the box value
    // 0 spreads by invoice price and 1 by gross mass. Another value, among them the -1 for no
    // usable entry, leaves expected at 0 and gives no finding.
    const int dist = DtsDistribution(rt_, reference, position);
    st_.CurrentTable = &table;
    const int decimals = rt_.GTDSetup.DS1.RoundVal1;
    double expected = 0;
    if (dist == 0 && info.TotalD11R > 0 && goods_.InvoicePrice > 0)
      expected = RoundValue(Mode(rt_), decimals, total * goods_.InvoicePrice / info.TotalD11R);
    else if (dist == 1 && info.TotalBrutto > 0 && goods_.GrossMass > 0)
      expected = RoundValue(Mode(rt_), decimals, total * goods_.GrossMass / info.TotalBrutto);
    // The difference is rounded before it meets the tolerance, which removes binary residue. At
    // two decimals a share off by 0.01 passes and one off by 0.02 is reported.
    const double difference = RoundValue(Mode(rt_), decimals, std::fabs(NumberOf(table, "VALSUM") - expected));
    if (expected > 0 && DiffersByMore(difference, 0, 0.014)) AddError(rt_, "ValSum", 453, FloatToText(expected));
    st_.ObjectText.clear();
  }

  // The currency is told in capitals, as the currency reference found it:
  // "usd" is the dollar, "rub" the national currency.
  void Rate(TDBFFile& table, const std::string& typed) {
    // Compares the declared rate with the main declaration's rates when a sibling is present, else
    // with the currency reference.
    const std::string currency = AnsiUpperCase(typed);
    const std::string& national = rt_.GTDSetup.NationalCurrency;
    // This branch returns in every case, so the reference is not asked when a sibling is present.
    // The contract currency is tried first: a contract in USD is held against CurrencyRate, not
    // UsdRate. A currency outside the four cases leaves the rate at 0.
    if (rt_.SiblingPresent) {
      if (!IsLinkedDocCheck(rt_) || !u_.MainInfo) return;
      const TGtdInfo& main = *u_.MainInfo;
      double rate = 0;
      if (currency == AnsiUpperCase(main.CurrencyCode))
        rate = main.CurrencyRate;
      else if (currency == "USD")
        rate = main.UsdRate;
      else if (currency == "EUR")
        rate = main.EurRate;
      else if (currency == national)
        rate = 1;
      // A rate of 0 means that the main declaration gives none for this currency, and then nothing
      // is compared.
      if (rate > 1e-5 && !DtsSameRate(rt_, NumberOf(table, "VALKURS"), rate))
        AddError(rt_, "VALKURS", 140, DtsRateText(rt_, rate));
      return;
    }
    if (!CheckRequiredNumberBox(rt_, "VALKURS", 1, TNumericMode::AnyNumber)) return;
    const double declared = NumberOf(table, "VALKURS");
    if (currency == national) {
      if (!DtsSameRate(rt_, declared, 1)) AddError(rt_, "VALKURS", 101, "1.0000");
      return;
    }
    if (u_.Field("VALDAT").empty()) return;
    double rate = 0;
    int units = 1;
    GetCurrencyRate(rt_, currency, st_.DateText, rate, declared, units);
    st_.CurrentTable = &table;
    // A rate of 0 means that the reference had none for that date. This gets its own finding, 109,
    // as there is nothing to compare with.
    if (rate != 0) {
      if (!DtsSameRate(rt_, declared, rate)) AddError(rt_, "VALKURS", 140, DtsRateText(rt_, rate));
    } else {
      AddError(rt_, "VALKURS", 109);
    }
  }

  TDtsUnit& u_;
  TRuntime& rt_;
  TCheckState& st_;
  // Held by reference: the caller's goods record must outlive the object, which
  // CheckDtsCurrencyPayments builds and drops within one statement.
  const TGtdTovar& goods_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

// Turns the Latin letter of a position into the Cyrillic one of the form. The letters go by
// alphabet order and not by look: "12C" becomes "12В" and "12D" becomes "12Г". The comparison is
// exact, so "13a" comes back unchanged and callers pass capitals; "17" has no letter and stays as
// it is.
std::string DtsPositionLabel(std::string_view code) {
  static const char* const kLabels[][2] = {
      {"12A", "12А"_w}, {"12B", "12Б"_w}, {"12C", "12В"_w}, {"12D", "12Г"_w}, {"12E", "12Д"_w},
      {"12F", "12Е"_w}, {"13A", "13А"_w}, {"13B", "13Б"_w}, {"14A", "14А"_w}, {"14B", "14Б"_w},
      {"14C", "14В"_w}, {"14D", "14Г"_w}, {"14E", "14Д"_w}};
  for (const auto& pair : kLabels)
    if (code == pair[0]) return pair[1];
  return std::string(code);
}

// Form 2 gives "DTS_FLD2.Dbf", while form 1 or a form number of 0 gives the name without a digit.
std::string DtsPositionReference(const TDTSInfo& info) {
  return info.FormNo > 1 ? "DTS_FLD" + IntToStr(info.FormNo) + ".Dbf" : std::string("DTS_FLD.Dbf");
}

// Gives the DIST entry of a position as a whole number, or -1 when it is empty, no number, a
// fraction or beyond a million. Empty must not become 0, since 0 is a valid way to spread. The
// range test comes before the cast because converting a double that does not fit an int is
// undefined. Callers set their own table current again afterwards.
int DtsDistribution(TRuntime& rt, std::string_view reference, std::string_view code) {
  const std::string text = Trim(GetRefFieldValue(rt, reference, {"Code"}, {LiteralKey(DtsPositionLabel(code))}, "DIST"));
  double value = 0;
  if (text.empty() || !TryTextToFloatEitherSeparator(text, value) || !std::isfinite(value) ||
      value != std::floor(value) || std::fabs(value) > 1e6)
    return -1;
  return static_cast<int>(value);
}

void CheckDtsGoodsInfo(TDtsUnit& unit, int goodsNo) {
  WalkGoodsRows(unit, unit.Info44, "Дополнительная информация"_w, goodsNo, false,
                [&](int) { RequireText1(unit.rt); });
}

// Goods number -1 tests all rows of this table, unlike the other two sub-tables.
void CheckDtsGoodsExtraData(TDtsUnit& unit, int goodsNo) {
  WalkGoodsRows(unit, unit.Data, "ДТС – дополнительные данные"_w, goodsNo, true,
                [&](int) { RequireText1(unit.rt); });
}

void CheckDtsCurrencyPayments(TDtsUnit& unit, const TGtdTovar& goods) { TCurrencyRows(unit, goods).Run(); }

// Adds up the item's currency rows of one position in national currency and holds the sum against
// the goods box "D" plus position. An amount of 100 at a rate of 450 for 10 units adds 100 * 450 /
// 10 = 4500. A missing currency table gives a sum of 0. With a sum, an empty box gets 384; without
// one, it is reported with emptyCode if mustFill is set.
void CheckDtsBoxCurrencySum(TDtsUnit& unit, std::string_view position, int goodsNo, bool mustFill, int emptyCode) {
  TRuntime& rt = unit.rt;
  TCheckState& state = rt.CheckState;
  double sum = 0;
  if (TDBFFile* rows = unit.Currency) {
    const std::string day = SkipBackRestDays(rt, unit.Info.RateDate);
    const std::string wanted = AnsiUpperCase(position);
    for (int recNo : unit.Frame.RowsOfGoods(*rows, goodsNo)) {
      if (!rows->GoToRecord(recNo) || AnsiUpperCase(RowField(*rows, "NPOZ")) != wanted) continue;
      const std::string currency = RowField(*rows, "VALKOD");
      const double amount = NumberOf(*rows, "VALSUM");
      const double declared = NumberOf(*rows, "VALKURS");
      double rate = 0;
      int units = 1;
      // Called for the unit count alone. The sum uses the rate declared in the row, so a wrong
      // rate is reported at the row and not again at the box.
      GetCurrencyRate(rt, currency, day, rate, declared, units);
      if (units < 1) units = 1;
      sum += amount * declared / units;
    }
  }
  // From here on the boxes of the goods record are tested, so the goods table has to be current.
  state.CurrentTable = unit.Goods;
  const int decimals = rt.GTDSetup.DS1.RoundRub;
  // At a sum of 0 the text stays empty, so the findings do not offer 0 as the right value.
  const std::string sumText = sum != 0 ? RoundedText(rt, decimals, sum) : std::string();
  const std::string field = "D" + std::string(position);
  if (!unit.Goods) return;
  if (CheckRequiredBoxes(rt, false, {field}, 0, 0, nullptr)) {
    if (!CheckNumericBoxes(rt, false, {field}, TNumericMode::AnyNumber, 8)) {
      AddError(rt, field, 8, sumText);
    } else if (sum != 0 && unit.Goods &&
               RoundValue(Mode(rt), decimals, NumberOf(*unit.Goods, field)) != RoundValue(Mode(rt), decimals, sum)) {
      // Both sides are rounded to RoundRub decimals first, so 4500.004 and 4500 agree at two. With
      // a sum of 0 a filled numeric box is not compared.
      AddError(rt, field, 380, sumText);
    }
  } else if (sum != 0) {
    AddError(rt, field, 384, sumText);
  } else if (mustFill) {
    AddError(rt, field, emptyCode);
  }
}

// Works field by field, so a field added to the record needs its line here, or the value of one
// goods item stays in the record for the next.
void ClearGoodsRecord(TGtdTovar& goods) {
  goods.GoodsNo = 0;
  goods.TnvedCode.clear();
  goods.Code333.clear();
  goods.Description.clear();
  goods.TnvedName.clear();
  goods.TnvedText.clear();
  for (std::string& unit : goods.TnvedUnits) unit.clear();
  goods.Origin.Code.clear();
  goods.Origin.DigitalCode.clear();
  goods.Origin.Group = 0;
  // The one flag that starts as true.
  goods.Origin.Rnb = true;
  goods.OriginIsTrading = 0;
  goods.OriginIsDispatch = 0;
  goods.NetMass = 0;
  goods.NetMassNoPack = 0;
  goods.GrossMass = 0;
  goods.InvoicePrice = 0;
  goods.CustomsValue = 0;
  goods.StatValue = 0;
  goods.AddQty = 0;
  goods.AddUnit.clear();
  goods.Qty2 = 0;
  goods.Unit2.clear();
  goods.Qty3 = 0;
  goods.Unit3.clear();
  goods.ExciseStampCount = 0;
  goods.ProcedureCode.clear();
  goods.FeatureCode.clear();
  goods.HasG331 = 0;
  goods.PreferenceCode.clear();
  goods.PrefFindingBits = 0;
  goods.QuotaState = 0;
  goods.QuotaByCountry = 0;
  goods.HasRowQuantity = 0;
  goods.MarkLetter = 0;
  goods.TradeMarkBits = 0;
  goods.RoisMarks.clear();
  goods.ListedMarks.clear();
  goods.ControlListState = 0;
  goods.IsSerbian = 0;
  goods.SerbiaState = 0;
  goods.DetailsState = 0;
  goods.ArticleState = 0;
  goods.MarkState = 0;
  goods.ModelState = 0;
  goods.SerialState = 0;
  goods.CarCount = 0;
  goods.ExportDutyKind = 0;
  goods.ShipFeeItem = 0;
  goods.HasFee2023 = 0;
  goods.IpRightsDocCode.clear();
  // The record owns its links: letting go of them frees them.
  goods.QuotaOrder.reset();
  goods.ControlListOrder.reset();
  goods.DetailsOrder.reset();
  goods.ArticleOrder.reset();
  goods.MarkOrder.reset();
  goods.ModelOrder.reset();
  goods.SerialOrder.reset();
}

}  // namespace ferian
