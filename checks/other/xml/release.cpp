#include "checks/other/xml/release.h"

#include <memory>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/taxnumbers.h"
#include "core/documents/document.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

TOrderPtr MakeLink(const char* code, const char* title) {
  return std::make_unique<TOrder>(TOrder{code, "", title});
}
TOrderPtr SerbiaLink() {
  return MakeLink("06tr0316", "Изменения 7/2006 ОКСМ от 01.02.07 (в отношении Сербии и Черногории)"_w);
}
TOrderPtr NorthKoreaLink() {
  return MakeLink("07ukp665", "О мерах по выполнению резолюции Совета Безопасности ООН 1718"_w);
}
TOrderPtr UnfriendlyLink() {
  return MakeLink("22rs0430", "Распоряжение 430-р от 05.03.22 (недружественные страны)"_w);
}

TRefCheckOptions Silent() {
  TRefCheckOptions options;
  options.Report = false;
  return options;
}

TRefCheckOptions Reported(bool onDate = false) {
  TRefCheckOptions options;
  options.Report = true;
  options.ValidityRequired = onDate;
  return options;
}

// The country of a code is listed as unfriendly (its description in
// Countrs.dbf on the date).
bool IsUnfriendlyCountry(TRuntime& rt, const std::string& code, const std::string& date) {
  const std::string descr = GetRefFieldValue(rt, "Countrs.dbf", {"Alfa2"}, {LiteralKey(code)}, "Descr", date);
  return AnsiUpperCase(descr).find("НЕДРУЖ"_w) != std::string::npos;
}

// The rate of a currency of the holder's cross rates (US dollar, euro): the
// reference rate on the document date; when there is none, the rate of the
// newest date the table holds for it. A rate still 0 counts as 1.
void CrossRate(TReleaseCheck& check, const std::string& currency, double& rate, std::int32_t& units,
               std::string& date) {
  TRuntime& rt = check.rt;
  int count = 1;
  rate = 0;
  date = check.DocDate();
  GetCurrencyRate(rt, currency, date, rate, 0, count);
  if (rate == 0) {
    date = GetRefFieldValue(rt, "Currency.Dbf", {"Vnm"}, {LiteralKey(currency)}, "Date");
    GetCurrencyRate(rt, currency, date, rate, 0, count);
  }
  if (rate == 0) rate = 1;
  units = count == 0 ? 1 : count;
}

}  // namespace

// ---- the check's state ----------------------------------------------------------------

std::string TReleaseCheck::Value(std::string_view path) const { return doc.GetValueByPath(path, true); }

const std::string& TReleaseCheck::DocDate() const { return info.DeclDate; }

bool TReleaseCheck::Filled(std::string_view path) const {
  return CheckRequiredBoxes(rt, false, {path}, 1, 0, nullptr);
}

bool TReleaseCheck::Required(std::string_view path, int code) const {
  return CheckRequiredBoxes(rt, true, {path}, code, 0, nullptr);
}

void TReleaseCheck::ExpectValue(std::string_view path, std::string_view expected) const {
  if (!Filled(path))
    AddError(rt, path, 1, expected);
  else if (Value(path) != expected)
    AddError(rt, path, 101, expected);
}

bool TReleaseCheck::CheckInnBox(std::string_view path) const {
  if (!Required(path)) return false;
  if (!CheckNumericBoxes(rt, true, {path}, TNumericMode::IntegerOnly, 8)) return false;
  CheckInn(rt, true, path);
  return true;
}

void TReleaseCheck::CheckOgrnBox(std::string_view path) const {
  if (Required(path)) CheckOgrn(rt, true, path);
}

bool TReleaseCheck::StepAndGoOn() const {
  StepCheckProgress(rt, 1);
  return !PollAbort(rt);
}

// ---- the holder -----------------------------------------------------------------------

void FillReleaseHolder(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  TGtdInfo& info = check.info;
  info.Direction = check.Value("DepartureCountry_CountryCode") == "RU" ? "ЭК"_w : "ИМ"_w;
  info.Procedure = check.Value("CustomsModeCode");
  info.DeclDate = GetDeclNumberDate(rt, "Num");
  if (!IsValidDateText(info.DeclDate)) info.DeclDate = DateToDisplayText(rt.clock.Today());
  info.PrevProcedure = check.Value("PreviousCustomsModeCode");
  info.DeliveryTermsCode = check.Value("DeliveryTerms_DeliveryTermsStringCode");
  const char* dispatchPath =
      info.Direction == "ИМ"_w ? "DepartureCountry_CountryCode" : "DestinationCountry_CountryCode";
  GetCountryInfo(rt, nullptr, check.Value(dispatchPath), info.DeclDate, info.DispatchCountry);
  GetCountryInfo(rt, nullptr, check.Value("TradeCountry_CountryCode"), info.DeclDate, info.TradingCountry);
  info.InvoiceTotal = check.doc.SumFieldOverBlocks("GoodsItemDetails", "ValueAmount_Amount");
  info.GrossMassTotal = check.doc.SumFieldOverBlocks("GoodsItemDetails", "UnifiedGrossMassMeasure");
  info.NetMassTotal = check.doc.SumFieldOverBlocks("GoodsItemDetails", "UnifiedNetMassMeasure");
}

void FillReleaseRates(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  TGtdInfo& info = check.info;
  const std::string& national = rt.GTDSetup.NationalCurrency;
  std::string code = check.Value("InvoiceValueDetails_ValueAmount_CurrencyCode");
  if (code.empty()) code = check.Value("InvoiceValueDetails_ExchangeRate_CurrencyA3Code");
  if (code.empty()) code = national;
  if (CheckRefValues(rt, "Currency.dbf", {"Vnm"}, {LiteralKey(code)}, {}, Silent())) {
    info.CurrencyCode = code;
    info.CurrencyNumCode = GetRefFieldValue(rt, "Currency.Dbf", {"Vnm"}, {LiteralKey(code)}, "Code");
  } else {
    info.CurrencyCode = national;
    info.CurrencyNumCode = rt.GTDSetup.NationalCurrencyCode;
  }

  info.RateDate = info.DeclDate;
  if (info.CurrencyCode == national) {
    info.CurrencyRate = 1;
    info.CurrencyUnits = 1;
    info.RefCurrencyRate = 1;
    info.RefCurrencyUnits = 1;
    info.RefRateDate = info.RateDate;
  } else {
    double declared = 0;
    if (!TryTextToFloatEitherSeparator(check.Value("InvoiceValueDetails_ExchangeRate_CurrencyRate"), declared))
      declared = 0;
    info.CurrencyRate = declared;
    double reference = 0;
    int units = 1;
    GetCurrencyRate(rt, info.CurrencyCode, info.DeclDate, reference, declared, units);
    info.CurrencyUnits = units;
    info.RefCurrencyUnits = units;
    info.RefCurrencyRate = reference;
    // A rate found in the reference is the rate of the document date; with
    // no rate at all both sides count as 1 on that date (a date text, never
    // the currency number, reaches the date comparisons and "%D").
    if (reference != 0) {
      info.RefRateDate = info.DeclDate;
      if (declared == 0) {
        info.CurrencyRate = reference;
        info.CurrencyUnits = info.RefCurrencyUnits;
        info.RateDate = info.RefRateDate;
      }
    } else if (declared != 0) {
      info.RefCurrencyRate = declared;
      info.RefCurrencyUnits = info.CurrencyUnits;
      info.RefRateDate = info.RateDate;
    } else {
      info.CurrencyRate = info.RefCurrencyRate = 1;
      info.CurrencyUnits = info.RefCurrencyUnits = 1;
      info.RateDate = info.RefRateDate = info.DeclDate;
    }
  }

  if (info.CurrencyCode == "USD") {
    info.UsdRate = info.RefCurrencyRate;
    info.UsdUnits = info.RefCurrencyUnits;
    info.UsdRateDate = info.RefRateDate;
  } else {
    CrossRate(check, "USD", info.UsdRate, info.UsdUnits, info.UsdRateDate);
  }
  if (info.CurrencyCode == "EUR") {
    info.EurRate = info.RefCurrencyRate;
    info.EurUnits = info.RefCurrencyUnits;
    info.EurRateDate = info.RefRateDate;
  } else {
    CrossRate(check, "EUR", info.EurRate, info.EurUnits, info.EurRateDate);
  }
}

// ---- the main data ----------------------------------------------------------------------

std::string ReleaseExpectedEndDate(std::string_view docDate, std::string_view category) {
  const std::string firstOfMonth = "01" + Copy(docDate, 3, 8);
  const std::string nextMonth = AddDays(firstOfMonth, 31);
  const bool firstCategory = category.empty() || category == "01";
  return (firstCategory ? "15" : "10") + Copy(nextMonth, 3, 8);
}

namespace {

// The departure country of an import against the country acts (box 15's id).
void CheckImportDepartureCountry(TReleaseCheck& check, const std::string& code) {
  TRuntime& rt = check.rt;
  if (code == "RU" || code == "00") {
    rt.CheckState.ObjectText = "отправления"_w;
    AddError(rt, "G15A", 119);
  } else if (code == "EU") {
    AddError(rt, "G15A", 118);
  } else if (code == "CS") {
    rt.CheckState.ObjectText = "отправления"_w;
    AddError(rt, "G15A", 119, "RS", SerbiaLink());
  } else if (code == "KP") {
    AddError(rt, "G15A", 152, {}, NorthKoreaLink());
  } else if (IsUnfriendlyCountry(rt, code, check.DocDate())) {
    rt.CheckState.ObjectText = "Страна отправления"_w;
    AddError(rt, "G15A", 188, {}, UnfriendlyLink());
  }
}

// The trading country against the country acts.
void CheckTradeCountryActs(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  constexpr const char* box = "TradeCountry_CountryCode";
  const std::string code = check.Value(box);
  if (code == "RU" || code == "00") {
    AddError(rt, box, 101);
  } else if (code == "EU") {
    AddError(rt, box, 118);
  } else if (code == "CS") {
    AddError(rt, box, 101, "RS", SerbiaLink());
  } else if (code == "KP") {
    AddError(rt, box, 152, {}, NorthKoreaLink());
  } else if (IsUnfriendlyCountry(rt, code, check.DocDate())) {
    rt.CheckState.ObjectText = "Торгующая страна"_w;
    AddError(rt, box, 188, {}, UnfriendlyLink());
  }
}

// A code and a name of a country that must be Russia's.
void ExpectRussia(TReleaseCheck& check, const char* codePath, const char* namePath) {
  if (check.Value(codePath) != "RU") AddError(check.rt, codePath, 101, "RU");
  if (AnsiUpperCase(check.Value(namePath)) != "РОССИЯ"_w) AddError(check.rt, namePath, 101, "РОССИЯ"_w);
}

// A sum of the goods items stated in the header: filled (code 1), a number
// (code 8), equal to the sum at the given decimals (code 137), each with
// the sum's text.
void CheckStatedTotal(TReleaseCheck& check, const char* path, double total, int decimals,
                      const std::string& totalText, const char* objectText) {
  TRuntime& rt = check.rt;
  if (!check.Filled(path)) {
    AddError(rt, path, 1, totalText);
    return;
  }
  if (!CheckNumericBoxes(rt, true, {path}, TNumericMode::AnyNumber, 8)) {
    AddError(rt, path, 8, totalText);
    return;
  }
  const double stated = TextToFloat(check.Value(path));
  if (RoundValue(TRoundMode::HalfUp, decimals, stated) != RoundValue(TRoundMode::HalfUp, decimals, total)) {
    rt.CheckState.ObjectText = objectText;
    AddError(rt, path, 137, totalText);
  }
}

}  // namespace

void CheckReleaseMainData(TReleaseCheck& check) {
  TRuntime& rt = check.rt;
  TGtdInfo& info = check.info;
  const std::string& date = check.DocDate();
  const bool import = info.Direction == "ИМ"_w;

  // 1-2. An electronic document.
  check.ExpectValue("EDocIndicatorCode", "ЭД"_w);

  // 3-4. The procedure of an import, the previous procedure.
  // A table that cannot be read says nothing about the procedure: the
  // finding then names the missing table instead.
  if (import && !CheckRefValues(rt, "type.dbf", {"Code1", "Code2"}, {LiteralKey("ИМ"_w), LiteralKey(info.Procedure)}, {}, Silent())) {
    if (rt.CheckState.RefInfo.RefMissing)
      AddError(rt, "CustomsModeCode", 3);
    else
      AddError(rt, "CustomsModeCode", 101, "40");
  }
  if (check.Filled("PreviousCustomsModeCode"))
    CheckRefValues(rt, "Type.dbf", {"CODE2"}, {BoxKey("PreviousCustomsModeCode")}, date, Reported(true));

  // 5-6. The number of goods items, compared as texts.
  if (check.Required("GoodsQuantity") &&
      CheckNumericBoxes(rt, true, {"GoodsQuantity"}, TNumericMode::AnyNumber, 8)) {
    const std::string count = IntToStr(check.doc.GetBlockCount("GoodsItemDetails"));
    if (check.Value("GoodsQuantity") != count) AddError(rt, "GoodsQuantity", 101, count);
  }

  // 7-8. The category of the applicant.
  if (!check.Filled("CategoryCode"))
    AddError(rt, "CategoryCode", 1, "01");
  else
    CheckRefValues(rt, "DO_PDT.DBF", {"Code"}, {BoxKey("CategoryCode")}, {}, Reported());

  // 9-11. The gross mass of all goods items.
  const double gross = info.GrossMassTotal;
  const std::string grossText = FormatRounded(gross <= 0.001 ? 6 : 3, TRoundMode::HalfUp, TTrailingZeros::Keep, gross);
  CheckStatedTotal(check, "UnifiedGrossMassMeasure", gross, 6, grossText, "Общий вес брутто"_w);

  // 12-13. The end date of the application.
  const std::string endDate = ReleaseExpectedEndDate(date, check.Value("CategoryCode"));
  if (!check.Filled("EndDate"))
    AddError(rt, "EndDate", 1, endDate);
  else if (DateTextToYmd(check.Value("EndDate")) != DateTextToYmd(endDate))
    AddError(rt, "EndDate", 101, endDate);

  // 14-21. The departure country.
  if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2", "KRNAME"},
                     {BoxKey("DepartureCountry_CountryCode"), BoxKey("DepartureCountry_CountryName")}, {}, Reported())) {
    if (import)
      CheckImportDepartureCountry(check, check.Value("DepartureCountry_CountryCode"));
    else
      ExpectRussia(check, "DepartureCountry_CountryCode", "DepartureCountry_CountryName");
  }

  // 22-24. The destination country.
  if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2", "KRNAME"},
                     {BoxKey("DestinationCountry_CountryCode"), BoxKey("DestinationCountry_CountryName")}, {}, Reported()) &&
      import)
    ExpectRussia(check, "DestinationCountry_CountryCode", "DestinationCountry_CountryName");

  // 25-30. The trading country.
  if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey("TradeCountry_CountryCode")}, {}, Reported()))
    CheckTradeCountryActs(check);

  // 31-32. The terms of delivery.
  CheckRefValues(rt, "post.dbf", {"ACODE"}, {BoxKey("DeliveryTerms_DeliveryTermsStringCode")}, {}, Reported());
  check.Required("DeliveryTerms_DeliveryPlace");

  // 33-35. The invoice value of all goods items.
  const std::string valueText = FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Keep, info.InvoiceTotal);
  CheckStatedTotal(check, "InvoiceValueDetails_ValueAmount_Amount", info.InvoiceTotal, 2, valueText,
                   "Общая стоимость"_w);

  // 36-37. The invoice currency.
  constexpr const char* currencyPath = "InvoiceValueDetails_ValueAmount_CurrencyCode";
  if (!check.Filled(currencyPath))
    AddError(rt, currencyPath, 1, info.CurrencyCode);
  else
    CheckRefValues(rt, "Currency.Dbf", {"Vnm"}, {BoxKey(currencyPath)}, {}, Reported());

  // 38-39. The declared rate.
  constexpr const char* ratePath = "InvoiceValueDetails_ExchangeRate_CurrencyRate";
  const std::string rateText = FloatToText(info.CurrencyRate);
  if (!check.Filled(ratePath))
    AddError(rt, ratePath, 1, rateText);
  else if (TextToFloat(check.Value(ratePath)) != info.CurrencyRate)
    AddError(rt, ratePath, 101, rateText);

  // 40-41. The currency of the rate.
  check.ExpectValue("InvoiceValueDetails_ExchangeRate_CurrencyA3Code", info.CurrencyCode);

  // 42-43. The date of the rate.
  check.ExpectValue("DateCurrencyRate", date);
}

// ---- the entry ----------------------------------------------------------------------------

namespace {

// The gauge of an application: the guarantees, the transport means, nine
// steps per goods item and seven sections, then each goods item's groups,
// documents, traceability and register blocks.
long long ReleaseGaugeMaximum(TDocument& doc, TDataBlock* root) {
  long long maximum = doc.GetBlockCount("PaymentGuaranteeDetails") +
                      doc.GetBlockCount("GoodsLocationDetails_GoodLocationTransportMeansDetails_TransportMeansRegId") +
                      9LL * doc.GetBlockCount("GoodsItemDetails") + 7;
  TKeepBlock keep(doc);
  const int items = doc.GetBlockCount("GoodsItemDetails");
  for (int i = 1; i <= items; ++i) {
    doc.SelectBlock(root, "GoodsItemDetails", i);
    TDataBlock* item = doc.CurrentBlock();
    for (const char* block : {"GoodsGroupDescription", "PrecedingDocDetails", "PresentedDocDetails", "DTI",
                              "IPObjectRegistryIdDetails"})
      maximum += doc.GetBlockCount(block);
    const int groups = doc.GetBlockCount("GoodsGroupDescription");
    for (int g = 1; g <= groups; ++g) {
      doc.SelectBlock(item, "GoodsGroupDescription", g);
      maximum += doc.GetBlockCount("CommodityGroupItemDetails");
      doc.SetCurrentBlock(item);
    }
  }
  return maximum;
}

// Each occurrence of a block of the root made current with a gauge step and
// a stop poll; nothing is checked in them. False when the stop flag ended it.
bool WalkRootBlocks(TReleaseCheck& check, const char* name) {
  TKeepBlock keep(check.doc);
  const int count = check.doc.GetBlockCount(name);
  for (int i = 1; i <= count; ++i) {
    check.doc.SelectBlock(check.root, name, i);
    if (!check.StepAndGoOn()) return false;
  }
  return true;
}

}  // namespace

void CheckAppReleaseGoodsBeforeDT(TRuntime& rt, TDocument& doc) {
  const THolderCheckStart start = StartHolderCheck(rt, doc);
  if (start.Info == nullptr) return;
  TDataBlock* root = start.Root;
  TGtdInfo& info = *start.Info;
  TReleaseCheck check{rt, doc, root, info, {"PresentedDocDetails", "Code"}};
  // Every section starts from the root; so does whatever follows the check.
  const TCheckEnd atRoot(rt, doc, root, false);

  if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(ReleaseGaugeMaximum(doc, root));
  SetCheckLabel3(rt, "Основные сведения"_w);

  FillReleaseHolder(check);
  FillReleaseRates(check);

  rt.CheckState.BoxLabel = "Основные сведения"_w;
  CheckReleaseMainData(check);
  if (!check.StepAndGoOn()) return;

  using TSection = void (*)(TReleaseCheck&);
  for (TSection section : {CheckReleaseApplicant, CheckReleaseConsignor, CheckReleaseConsignee,
                           CheckReleaseGoodsLocation, CheckReleaseRepresentative, CheckReleaseSignatory}) {
    doc.SetCurrentBlock(root);
    section(check);
    doc.SetCurrentBlock(root);
    if (!check.StepAndGoOn()) return;
  }

  if (!WalkRootBlocks(check, "PaymentGuaranteeDetails")) return;
  if (!WalkRootBlocks(check, "GoodsLocationDetails_GoodLocationTransportMeansDetails_TransportMeansRegId")) return;

  doc.SetCurrentBlock(root);
  CheckReleaseGoodsItems(check);
}

}  // namespace ferian
