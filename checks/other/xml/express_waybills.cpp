// The house waybills of the express cargo declaration: the waybill's own
// data and gross weight, its consignor and consignee by the direction and the
// registry kind, the waybill's country that the goods read, the goods walk,
// then the waybill's totals against the sums of its goods.
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/other/xml/express.h"
#include "core/documents/document.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

TRefCheckOptions Reported() { return TRefCheckOptions{}; }

TRefCheckOptions Silent() {
  TRefCheckOptions options;
  options.Report = false;
  return options;
}

double Round2(double value) { return RoundValue(TRoundMode::HalfUp, 2, value); }
double Round6(double value) { return RoundValue(TRoundMode::HalfUp, 6, value); }

bool IsNumber(const TExpressCheck& check, const char* path) {
  return IsFloatText(check.Value(path), TFraction::Allowed);
}

// ---- the waybill's data and weight -------------------------------------------------------

void CheckWaybillData(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel.clear();
  // 1-3. The ordinal, the transport document and the waybill's numbers.
  if (check.Required("ObjectOrdinal"))
    CheckNumericBoxes(rt, true, {"ObjectOrdinal"}, TNumericMode::IntegerOnly, 8);
  CheckRefValues(rt, "Doc_44.Dbf", {"Cod5"}, {BoxKey("TransportDocumentDetails_DocKindCode")}, {}, Reported());
  CheckRequiredBoxes(rt, true, {"TransportDocumentDetails_PrDocumentNumber", "HouseWaybillDetails_PrDocumentNumber"},
                     1, 0, nullptr);

  // 4-5. The gross weight of the waybill against its goods.
  rt.CheckState.BoxLabel = "Общий вес по инд. накладной"_w;
  constexpr const char* path = "UnifiedGrossWeightQuantity_GoodsQuantity";
  const double sum = check.doc.SumFieldOverBlocks("GoodsItemDetails", "GrossWeightQuantity_GoodsQuantity");
  const std::string sumText = FloatToText(Round6(sum));
  if (!IsNumber(check, path)) {
    AddError(rt, path, 8, sumText);
  } else if (Round6(TextToFloat(check.Value(path))) != Round6(sum)) {
    rt.CheckState.ObjectText = "Вес по ин.накладной"_w;
    AddError(rt, path, 137, sumText);
  }
}

// ---- the parties ---------------------------------------------------------------------------

// The roles of a party: its element, the direction in which it is the
// Russian party, the way its card name and second branch differ.
struct TWaybillParty {
  const char* Element;    // "ConsignorDetails" or "ConsigneeDetails"
  const char* Label;
  bool Consignee;
};

std::string PathOf(const TWaybillParty& party, const char* rest) { return std::string(party.Element) + "_" + rest; }

// The country of the party's first address: the field CountryCode of the
// first address block ("=1"). A path through a block named "1" would name
// nothing and show the broker an empty value; its findings are recorded with
// the address block current (TFieldInBlock), so that their messages show the
// country written there.
std::string AddressCountryPath(const TWaybillParty& party) {
  return PathOf(party, "SubjectAddressDetails=1\\CountryCode");
}

// The identity document of a party (steps 6 to 8).
void CheckPartyIdentityCard(TExpressCheck& check, const TWaybillParty& party) {
  TRuntime& rt = check.rt;
  if (party.Consignee) check.Required(PathOf(party, "CommunicationDetails_Phone"));
  const std::string codePath = PathOf(party, "IdentityCard_IdentityCardCode");
  const char* key = check.Value(codePath).size() == 7 ? "CODE7" : "KOD";
  if (CheckRefValues(rt, "ns_dul.dbf", {key}, {BoxKey(codePath)}, {}, Reported())) {
    // As the reference file gives them, trimmed and in capitals: a reference
    // served by the database pads them to the column's width and keeps them as typed.
    const std::string name = UpperText(Trim(GetRefFieldValue(rt, "ns_dul.dbf", {key}, {BoxKey(codePath)}, "KrName")));
    const std::string abbrev =
        UpperText(Trim(GetRefFieldValue(rt, "ns_dul.dbf", {key}, {BoxKey(codePath)}, "ABBREV")));
    const std::string namePath = PathOf(party, "IdentityCard_IdentityCardName");
    if (check.Filled(namePath)) {
      std::string stated = check.Value(namePath);
      if (party.Consignee) stated = AnsiUpperCase(stated);
      if (stated != name && stated != abbrev) AddError(rt, namePath, 5, name);
    } else {
      AddError(rt, namePath, 1, name);
    }
  }
  const std::string countryPath = PathOf(party, "IdentityCard_CountryCode");
  if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey(countryPath)}, {}, Reported()) && check.Value(countryPath) == "RU")
    check.Required(PathOf(party, "IdentityCard_IdentityCardSeries"));
  check.Required(PathOf(party, "IdentityCard_IdentityCardNumber"));
}

// The Russian party of the waybill (steps 3.1 to 3.8).
void CheckRussianParty(TExpressCheck& check, const TWaybillParty& party, std::string& country) {
  TRuntime& rt = check.rt;
  const bool dteg = check.registry == TExpressRegistry::Dteg;
  {
    const TFieldInBlock address(check.doc, AddressCountryPath(party));
    if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey(address.Box())}, {}, Reported())) {
      const std::string value = check.Value(address.Box());
      if (country.empty())
        country = value;
      else if (value != country)
        AddError(rt, address.Box(), 101, country);
    }
  }
  const std::string cardCountryPath = PathOf(party, "IdentityCard_CountryCode");
  std::string cardCountry = check.Value(cardCountryPath);
  if (cardCountry.empty() || !CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey(cardCountryPath)}, {}, Reported()))
    cardCountry = country;

  const std::string innPath = PathOf(party, "RFOrganizationFeatures_INN");
  const std::string ogrnPath = PathOf(party, "RFOrganizationFeatures_OGRN");
  const bool personInn = check.Value(innPath).size() == 12;
  bool withOgrn = false;
  if (cardCountry == "RU" && dteg && personInn) withOgrn = check.Required(ogrnPath);
  if (check.Required(innPath, dteg && (cardCountry == "RU" || check.payments))) CheckInn(rt, true, innPath);

  if (check.registry == TExpressRegistry::Ptdeg || (personInn && !withOgrn)) {
    CheckPartyIdentityCard(check, party);
    return;
  }
  if (country == "RU" && (dteg || party.Consignee)) {
    if (check.Required(ogrnPath)) CheckOgrn(rt, true, ogrnPath);
    check.Required(PathOf(party, "RFOrganizationFeatures_KPP"), !withOgrn);
  }
}

// The foreign party of the waybill (steps 4.1 and 4.2).
void CheckForeignParty(TExpressCheck& check, const TWaybillParty& party, const std::string& country) {
  TRuntime& rt = check.rt;
  {
    const TFieldInBlock address(check.doc, AddressCountryPath(party));
    if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey(address.Box())}, {}, Reported())) {
      const std::string value = check.Value(address.Box());
      if (value == "RU" || (party.Consignee && !country.empty() && value != country))
        AddError(rt, address.Box(), 101, country);
    }
  }
  CheckEmptyBoxes(rt, true,
                  {PathOf(party, "RFOrganizationFeatures_INN"), PathOf(party, "RFOrganizationFeatures_OGRN"),
                   PathOf(party, "RFOrganizationFeatures_KPP")},
                  2, 0, nullptr, {});
}

void CheckWaybillParty(TExpressCheck& check, const TWaybillParty& party) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = party.Label;
  check.Required(PathOf(party, "OrganizationName"));
  const bool russian = party.Consignee ? check.Import() : check.Export();
  const std::string countryPath = PathOf(party, "CountryA2Code");
  std::string country;
  if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey(countryPath)}, {}, Reported())) {
    country = check.Value(countryPath);
    if (!russian && country == "RU") {
      AddError(rt, countryPath, 101);
      country.clear();
    }
  }
  if (russian)
    CheckRussianParty(check, party, country);
  else
    CheckForeignParty(check, party, country);
}

// ---- the waybill's country and totals ------------------------------------------------------

// C': the country of the foreign party of the waybill, else the declaration's.
void SetWaybillCountry(TExpressCheck& check) {
  TGtdInfo& info = check.info;
  const std::string element = check.Import() ? "ConsignorDetails" : "ConsigneeDetails";
  std::string country;
  for (const char* rest : {"_CountryA2Code", "_SubjectAddressDetails=1\\CountryCode", "_IdentityCard_CountryCode"}) {
    country = check.Value(element + rest);
    if (!country.empty()) break;
  }
  if (country.empty()) country = check.declCountry;
  info.OriginCountry = country;
  GetCountryInfo(check.rt, nullptr, country, info.DeclDate, info.TradingCountry);
  info.DispatchCountry = info.TradingCountry;
}

void CheckWaybillValueTotal(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Общая стоимость по инд. накладной"_w;
  constexpr const char* path = "CAValueAmount_CurrencyQuantity";
  const double total = check.valueTotal;
  // 6-8.
  if (!IsNumber(check, path)) {
    AddError(rt, path, 8, total != 0 ? FloatToText(total) : std::string());
  } else if (total != 0 && Round2(TextToFloat(check.Value(path))) != Round2(total)) {
    // The first letter of the object text is a Latin "C", as the program writes it.
    rt.CheckState.ObjectText = "Cтоимость по инд.накладной"_w;
    AddError(rt, path, 137, FloatToText(total));
  }
  // 9-10.
  constexpr const char* currencyPath = "CAValueAmount_CurrencyCode";
  if (check.Filled(currencyPath)) {
    CurrentRefInfo(rt).RefName = "Currency.dbf";
    if (check.Value(currencyPath) != check.currency) AddError(rt, currencyPath, 4, check.currency);
  } else {
    AddError(rt, currencyPath, 1, check.currency);
  }
}

void CheckWaybillCustomsTotal(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Общая там.стоимость по инд. накладной"_w;
  if (check.registry != TExpressRegistry::Dteg) return;
  constexpr const char* path = "CustomsCost_CurrencyQuantity";
  const double total = check.customsTotal;
  if (IsNumber(check, path)) {
    // 11-13. The euro rate stays as the reference states it, not divided by its unit count.
    const double euro = check.StatedRate("EUR");
    if (total != 0 && Round2(TextToFloat(check.Value(path))) != Round2(total)) {
      rt.CheckState.ObjectText = "Таможенная стоимость по инд.накладной"_w;
      AddError(rt, path, 137, FloatToText(Round2(total)));
    } else if (euro != 0) {
      rt.CheckState.ObjectText = "1000";
      if (Round2(total / euro) >= 1000) {
        AddError(rt, path, 853);
      } else {
        rt.CheckState.ObjectText = "200";
        if (Round2(total / euro) >= 200) AddError(rt, path, 853, {}, nullptr, 2);
      }
    }
  } else {
    // 14-15.
    AddError(rt, path, 8, total != 0 ? FloatToText(Round2(total)) : std::string());
  }
  // 16.
  constexpr const char* currencyPath = "CustomsCost_CurrencyCode";
  if (check.Required(currencyPath) && check.Value(currencyPath) != "RUB") AddError(rt, currencyPath, 101, "RUB");
}

// One waybill, the current block; false when the stop flag ended the walk.
bool CheckWaybill(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  TDocument& doc = check.doc;
  CheckWaybillData(check);
  if (!check.StepAndGoOn()) return false;

  static const TWaybillParty kConsignor{"ConsignorDetails", "Отправитель по инд.накладной"_w, false};
  static const TWaybillParty kConsignee{"ConsigneeDetails", "Получатель по инд.накладной"_w, true};
  CheckWaybillParty(check, kConsignor);
  if (!check.StepAndGoOn()) return false;
  CheckWaybillParty(check, kConsignee);
  if (!check.StepAndGoOn()) return false;

  SetWaybillCountry(check);
  const std::string currency = check.Value("CAValueAmount_CurrencyCode");
  check.currency =
      CheckRefValues(rt, "Currency.dbf", {"Vnm"}, {BoxKey("CAValueAmount_CurrencyCode")}, {}, Silent()) ? currency : "RUB";
  check.valueTotal = 0;
  check.customsTotal = 0;
  if (doc.GetBlockCount("GoodsItemDetails") == 0) {
    AddError(rt, "ObjectOrdinal", 854);
  } else {
    // A stop within the goods still lets the value total run up to its poll.
    CheckExpressGoodsItems(check);
  }
  doc.SetCurrentBlock(check.waybill);
  SetCheckLabel3(rt, "Товар №"_w + IntToStr(check.waybillNo));

  CheckWaybillValueTotal(check);
  if (!check.StepAndGoOn()) return false;
  CheckWaybillCustomsTotal(check);
  if (!check.StepAndGoOn()) return false;
  rt.CheckState.GoodsNo = 0;
  return true;
}

}  // namespace

bool CheckExpressWaybills(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  TDocument& doc = check.doc;
  struct TAtRoot {
    TExpressCheck& check;
    ~TAtRoot() { check.doc.SetCurrentBlock(check.root); }
  } atRoot{check};
  doc.SetCurrentBlock(check.root);
  const int count = doc.GetBlockCount("GoodsShipment_HouseShipment");
  for (int w = 1; w <= count; ++w) {
    doc.SelectBlock(check.root, "GoodsShipment_HouseShipment", w);
    check.waybill = doc.CurrentBlock();
    check.waybillNo = w;
    rt.CheckState.BoxLabel.clear();
    rt.WriteLog("");
    rt.WriteLog("--- Инд. накладная №"_w + IntToStr(w) + " ---");
    SetCheckLabel3(rt, "Инд. накладная №"_w + IntToStr(w));
    if (doc.GetBlockCount("CustomsPaymentDetails") > 0) check.payments = true;
    rt.CheckState.GoodsNo = w;
    if (!CheckWaybill(check)) return false;
  }
  return true;
}

}  // namespace ferian
