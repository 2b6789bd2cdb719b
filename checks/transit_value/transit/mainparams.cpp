// The main parameters of a transit declaration: its kind, date, country,
// currency and rates, the US dollar and euro rates and the totals of the
// goods, gathered into the holder before any box is checked.
#include <algorithm>
#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/numbers/chartests.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// Fills the holder and the unit's rule flags from the header, the goods table and the references,
// so that the box checks read prepared values. The order matters: the declaration date comes first
// because the rule set, the country and the fallback rate date depend on it. The declared currency
// is settled before the dollar and the euro, which reuse its reference rate when it is one of
// them. Missing rates and units fall back to 1, so later steps find no zero there.
constexpr std::string_view kCurrencies = "Currency.Dbf";

// A rate of the references on the date; when there is none, on the date of
// the newest rates of the currency; 1.0 with one unit when still none.
void ReferenceRate(TRuntime& rt, const std::string& currency, const std::string& date, double& rate, int& units,
                   std::string& rateDate) {
  units = 1;
  GetCurrencyRate(rt, currency, date, rate, 0, units);
  if (rate != 0) {
    rateDate = date;
  } else {
    // The caller gets this date back with the rate, so it can tell that the rate is not of the day
    // asked for.
    rateDate = GetRefFieldValue(rt, kCurrencies, {"Vnm"}, {LiteralKey(currency)}, "Date");
    GetCurrencyRate(rt, currency, rateDate, rate, 0, units);
  }
  // Reached after both attempts, so a currency without any rate still yields a usable one.
  if (rate == 0) rate = 1.0;
  if (units == 0) units = 1;
}

std::string RateText(double rate) {
  std::string text = FloatToText(rate);
  // Four decimals, halves upwards: 92.12345 becomes 92.1235.
  RoundValueText(text, TRoundMode::HalfUp, 4);
  return text;
}

// Keeps two rates side by side, the declared one of G23 and the reference one, and lets each stand
// in for the other when it is zero.
void SetCurrencyAndRates(TRuntime& rt, TTdUnit& unit, TTDInfo& info) {
  const TGTDSetup& setup = rt.GTDSetup;
  std::string currency = HeaderTD(unit, "G221");
  if (currency.empty()) currency = setup.NationalCurrency;
  TRefCheckOptions silent;
  // Parameters are only gathered here, so an unknown currency is replaced by the national one
  // without a finding.
  silent.Report = false;
  if (CheckRefValues(rt, kCurrencies, {"Vnm"}, {LiteralKey(currency)}, {}, silent)) {
    info.CurrencyNumCode = GetRefFieldValue(rt, kCurrencies, {"Vnm"}, {LiteralKey(currency)}, "Code");
  } else {
    currency = setup.NationalCurrency;
    info.CurrencyNumCode = setup.NationalCurrencyCode;
  }
  info.CurrencyCode = currency;

  const std::string taxDate = FieldTD(unit.Header, "G230");
  // A valid G230 takes precedence; otherwise the declaration date serves, which must therefore be
  // set already.
  const std::string rateDate = IsValidDateText(taxDate) ? taxDate : info.DeclDate;
  info.RateDate = rateDate;

  if (currency == setup.NationalCurrency) {
    info.CurrencyUnits = info.RefCurrencyUnits = 1;
    info.CurrencyRate = info.RefCurrencyRate = 1.0;
    info.RefRateDate = info.RateDate;
  } else {
    info.CurrencyRate = TextToFloat(FieldTD(unit.Header, "G23"));
    int units = 1;
    GetCurrencyRate(rt, currency, rateDate, info.RefCurrencyRate, info.CurrencyRate, units);
    // A rate row of no units counts as one: no amount is divided by zero.
    info.CurrencyUnits = info.RefCurrencyUnits = std::max(units, 1);
    if (info.RefCurrencyRate != 0) {
      info.RefRateDate = rateDate;
      // A declared rate is kept even if it differs from the reference. With G23 empty and a
      // reference of 90.5, both become 90.5.
      if (info.CurrencyRate == 0) {
        info.CurrencyRate = info.RefCurrencyRate;
        info.CurrencyUnits = info.RefCurrencyUnits;
        info.RateDate = info.RefRateDate;
      }
    } else if (info.CurrencyRate != 0) {
      // The reverse case: G23 gives 91 and the reference nothing, so the reference side takes 91
      // with its date and units.
      info.RefCurrencyRate = info.CurrencyRate;
      info.RefRateDate = info.RateDate;
      info.RefCurrencyUnits = info.CurrencyUnits;
    } else {
      // Neither source has a rate, so both sides become 1.0 for one unit.
      info.CurrencyRate = info.RefCurrencyRate = 1.0;
      info.CurrencyUnits = info.RefCurrencyUnits = 1;
      info.RateDate = info.RefRateDate = rateDate;
    }
  }

  // The reference side is copied, not G23: with 95 declared and 92.5 in the reference, the dollar
  // rate is 92.5. The euro below follows the same rule.
  if (currency == "USD") {
    info.UsdRate = info.RefCurrencyRate, info.UsdUnits = info.RefCurrencyUnits, info.UsdRateDate = info.RefRateDate;
  } else {
    ReferenceRate(rt, "USD", rateDate, info.UsdRate, info.UsdUnits, info.UsdRateDate);
  }
  if (currency == "EUR") {
    info.EurRate = info.RefCurrencyRate, info.EurUnits = info.RefCurrencyUnits, info.EurRateDate = info.RefRateDate;
  } else {
    ReferenceRate(rt, "EUR", rateDate, info.EurRate, info.EurUnits, info.EurRateDate);
  }
  rt.CheckState.UsdText = RateText(info.UsdRate);
  rt.CheckState.EurText = RateText(info.EurRate);
}

void SetTotals(TRuntime& rt, TTdUnit& unit, TTDInfo& info) {
  const TRoundMode mode = static_cast<TRoundMode>(rt.GTDSetup.RoundMethod);
  // Sums the field over the goods records, rounded to four decimals by the mode from the settings;
  // 0 without a goods table.
  auto total = [&](const char* field) {
    if (!unit.Tovar) return 0.0;
    return RoundValue(mode, 4, unit.Tovar->SumFieldWhere({}, {}, true, field));
  };
  info.InvoiceTotal = total("G42");
  info.CustomsValueTotal = total("G45");
  // With no customs value on the goods, the header's G12 supplies the total.
  if (info.CustomsValueTotal == 0) info.CustomsValueTotal = RoundValue(mode, 4, TextToFloat(FieldTD(unit.Header, "G12")));
  info.StatValueTotal = total("G46");
}

}  // namespace

// Needs unit.Info to be set, and must run before any box check, since the boxes read the kind, the
// date and the rule flag stored here.
void SetMainParametersTD(TRuntime& rt, TTdUnit& unit) {
  TCheckState& state = rt.CheckState;
  TTDInfo& info = *unit.Info;
  UseHeaderTD(rt, unit);
  // Field reads take the current record, so a header not yet positioned is put on its first one;
  // an existing position is kept.
  if (unit.Header && unit.Header->RecordCount() > 0 && unit.Header->RecNo() < 1) unit.Header->GoToRecord(1);
  SetCheckLabel3(rt, "Основные сведения"_w);
  rt.WriteLog("");
  rt.WriteLog(LogNowText(rt) + " Устанавливаем осн. пар-ры ТД"_w);
  state.GoodsNo = 0;

  info.StepCtrl = HeaderTD(unit, "STEPCTRL");
  info.TransitType = HeaderTD(unit, "G0121");
  info.MovementKind = HeaderTD(unit, "G07");
  rt.WriteLog("   Тип ТД "_w + info.MovementKind + " " + info.TransitType);
  SetCheckLabel2(rt, "ТТ "_w + info.MovementKind + " " + info.TransitType);

  const std::string date = FieldTD(unit.Header, "G072");
  // An empty or invalid date falls back to today, so every lookup by date below has a valid one.
  info.DeclDate = IsValidDateText(date) ? date : DateToDisplayText(rt.clock.Today());
  rt.WriteLog("   Дата ТД "_w + info.DeclDate);
  // Boxes 3, 4 and 5 choose their rules by this flag.
  unit.NewRules = IsNewRulesDate(rt, info.DeclDate);
  unit.EdVersion = GetEdVersionNumber(rt.EdVersion);

  // For "ЭК" this is the country of destination, although the holder's field is named for
  // dispatch.
  GetCountryInfo(rt, unit.Header, info.MovementKind == "ЭК"_w ? "G17A" : "G15A", info.DeclDate,
                 info.DispatchCountry);
  info.TradingCountry = TCountry();
  rt.WriteLog("   Код страны отправления/назначения: "_w + info.DispatchCountry.Code);

  SetCurrencyAndRates(rt, unit, info);
  SetTotals(rt, unit, info);
  // The lookups and sums above work with other tables, so the header is made current again for the
  // steps that follow.
  UseHeaderTD(rt, unit);

  rt.WriteLog(LogNowText(rt) + " Установка основных параметров ТД завершена"_w);
  rt.WriteLog(" ");
  state.GoodsLabel.clear();
}

}  // namespace ferian
