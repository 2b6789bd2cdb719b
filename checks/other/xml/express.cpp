// The entry of the express cargo declaration check: its state, the holder it
// fills, the declaration level as one rule table and the end of the check.
#include "checks/other/xml/express.h"

#include <memory>
#include <optional>
#include <vector>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/taxnumbers.h"
#include "core/documents/document.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

// ---- the check's state ----------------------------------------------------------------

std::string TExpressCheck::Value(std::string_view path) const { return doc.GetValueByPath(path, true); }

const std::string& TExpressCheck::DocDate() const { return info.DeclDate; }

bool TExpressCheck::Filled(std::string_view path) const { return Required(path, false); }

bool TExpressCheck::Required(std::string_view path, bool report) const {
  oneBox.resize(1);
  oneBox.front().assign(path);
  return CheckRequiredBoxes(rt, report, oneBox, 1, 0, nullptr);
}

bool TExpressCheck::RefMessageEnabled(const char* table) const {
  for (const auto& [name, enabled] : refMessages)
    if (name == table) return enabled;
  const bool enabled = IsRefMessageEnabled(rt, table);
  refMessages.emplace_back(table, enabled);
  return enabled;
}

bool TExpressCheck::Import() const { return info.Direction == "ИМ"_w; }
bool TExpressCheck::Export() const { return info.Direction == "ЭК"_w; }

bool TExpressCheck::StepAndGoOn() const {
  StepCheckProgress(rt, 1);
  return !PollAbort(rt);
}

// The rates of one check have one rate day: each currency is asked once.
double TExpressCheck::StatedRate(std::string_view currency) const {
  if (auto known = statedRates.find(currency); known != statedRates.end()) return known->second;
  const std::string rate =
      GetRefFieldValue(rt, "Valuta.Dbf", {"BUK", "Data"}, {LiteralKey(currency), LiteralKey(rateDay)}, "OKurs");
  return statedRates[std::string(currency)] = TextToNumber(rate);
}

double TExpressCheck::Rate(std::string_view currency) const {
  if (currency == "RUB") return 1;
  if (auto known = unitRates.find(currency); known != unitRates.end()) return known->second;
  double rate = StatedRate(currency);
  if (rate != 0) {
    const std::string count =
        GetRefFieldValue(rt, "Valuta.Dbf", {"BUK", "Data"}, {LiteralKey(currency), LiteralKey(rateDay)}, "Kol");
    double units = RoundHalfEven(TextToNumber(count));
    if (units == 0) units = 1;
    rate /= units;
  }
  return unitRates[std::string(currency)] = rate;
}

// ---- the holder -----------------------------------------------------------------------

void FillExpressHolder(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  TGtdInfo& info = check.info;
  const std::string direction = check.Value("DeclarationKindCode");
  info.Direction = ListMatch(direction, "ИМ, ЭК"_w, BlankCommaSemicolon()) ? direction : std::string("ИМ"_w);
  info.Procedure = check.Value("CustomsModeCode");
  info.DeclType = check.Value("DeclarationKind");
  info.FormKind = check.Value("ElectronicDocumentSign");
  info.DeclDate = GetRegNumberDate(rt, "NUM");
  if (!IsValidDateText(info.DeclDate)) info.DeclDate = GetRegNumberDate(rt, "RegNUM");
  if (!IsValidDateText(info.DeclDate)) info.DeclDate = DateToDisplayText(rt.clock.Today());
  info.PrevProcedure = check.Value("PreviousCustomsModeCode");
  if (info.PrevProcedure.empty()) info.PrevProcedure = "00";
  info.Features = "000";

  const char* party = check.Import() ? "GoodsShipment_ConsignorDetails" : "GoodsShipment_ConsigneeDetails";
  std::string country = check.Value(std::string(party) + "_CountryA2Code");
  if (country.empty()) country = check.Value(std::string(party) + "_SubjectAddressDetails=1\\CountryCode");
  if (country.empty()) country = "00";
  check.declCountry = country;
  info.OriginCountry = country;
  GetCountryInfo(rt, nullptr, country, info.DeclDate, info.TradingCountry);
  info.DispatchCountry = info.TradingCountry;

  info.InternationalCarriage = true;
  info.BorderTransit = false;
  info.DealFeature = "00";
  info.DealNature = "010";
  info.PaidContract = true;
  info.FeePreference = "ОО"_w;
  check.rateDay = SkipBackRestDays(rt, info.DeclDate);
}

// ---- the declaration level --------------------------------------------------------------

namespace {

// When a rule of the table applies.
enum class TWhen {
  Always,
  Filled,             // the (first) path is filled
  RussianSide,        // the party is the Russian one: the consignor of an export, the consignee of an import
  RussianSideFilled,
  ForeignSide,
  ForeignSideFilled,
  NewFormat,          // the electronic-document format 5.22 or later
  OldFormat,
  Number,             // the value is a number
  NotNumber,
  CardFoundNameFilled,  // the identity document kind was found (rule 39) and the name is filled
  CardFoundNameEmpty,
};

// What a rule tests.
enum class TTest {
  Required,            // every path filled (code 1)
  RequiredUnlessA,     // reported only when the party's taxpayer number has 12 digits with a registration number
  ProcedureInType,     // direction and procedure in type.dbf, else the procedure is cleared
  DefaultProcedure,    // an empty procedure becomes "10" for an export, "40" otherwise
  SumDiffers,          // the value differs from the waybills' sum
  Finding,             // the condition alone records the code
  Reference,           // the path in the rule's reference (reported)
  CountryNot,          // in Countrs.dbf and not the compared country
  CountryIs,           // in Countrs.dbf and the compared country
  ValueNot,            // the value is not the compared text
  ValueIs,             // the value is the compared text
  Ogrn,                // required, then its check digit
  Inn,                 // required, then its check digits
  Empty,               // every path empty (code 2)
  NoLatin,             // required, then no Latin letters (code 6)
  CardKind,            // the identity document kind in ns_dul.dbf
  CardName,            // the card's name is neither the kind's name nor its abbreviation
  GoodsLocation,       // the goods location of a register of the kind "ПТДЭГ"
};

// The party a rule concerns (for the Russian side and the reason code).
enum class TParty { None, Consignor, Consignee };

struct TDeclRule {
  int No;                           // the rule's number; 0 for the goods location steps
  const char* Label;                // the box label of its section
  std::vector<const char*> Paths;
  TWhen When;
  TTest Test;
  int Code;
  const char* Text = "";            // extra text; for the comparing tests also the compared text
  const char* ObjectText = "";
  TExpressRegistry Registry = TExpressRegistry::Other;  // Other: every kind
  TParty Party = TParty::None;
  const char* SumField = "";        // the waybills' field the value is compared with
  int Decimals = 0;
  const char* Reference = "";
  bool EndsSection = false;         // a gauge step and a stop poll follow
};

constexpr const char* kConsignor = "GoodsShipment_ConsignorDetails";
constexpr const char* kConsignee = "GoodsShipment_ConsigneeDetails";

// The rules of the declaration level in their order.
const std::vector<TDeclRule>& ExpressDeclRules() {
  using W = TWhen;
  using T = TTest;
  static const char* const main = "";
  static const char* const carrier = "Экспресс перевозчик"_w;
  static const char* const licence = "Номер св-ва"_w;
  static const char* const value = "Общая стоимость по реестру"_w;
  static const char* const customs = "Общая там. стоимость по реестру"_w;
  static const char* const weight = "Общий вес по реестру"_w;
  static const char* const consignor = "Отправитель"_w;
  static const char* const consignee = "Получатель"_w;
  static const char* const broker = "Брокер"_w;
  constexpr auto dteg = TExpressRegistry::Dteg;
  constexpr auto ptdeg = TExpressRegistry::Ptdeg;
  constexpr auto any = TExpressRegistry::Other;
  constexpr auto cr = TParty::Consignor;
  constexpr auto ce = TParty::Consignee;
  static const std::vector<TDeclRule> rules = {
      {1, main, {"ExpressRegistryKindCode", "DeclarationKindCode"}, W::Always, T::Required, 1},
      {2, main, {"CustomsModeCode"}, W::Filled, T::ProcedureInType, 102},
      {3, main, {"CustomsModeCode"}, W::Always, T::DefaultProcedure, 0},
      {4, carrier, {"Carrier"}, W::Always, T::Required, 1, "", "", any, TParty::None, "", 0, "", true},
      {5, licence, {"GoodsShipment_GoodsLocationDetails_RegisterDocumentIdDetails_DocId"}, W::NewFormat, T::Required, 1},
      {6, licence, {"GoodsLocation_RegisterDocumentIdDetails_DocId"}, W::OldFormat, T::Required, 1, "", "", any,
       TParty::None, "", 0, "", true},
      {7, value, {"GoodsShipment_CAValueAmount_CurrencyQuantity"}, W::Number, T::SumDiffers, 137, "",
       "Общая стоимость"_w, any, TParty::None, "CAValueAmount_CurrencyQuantity", 2},
      {8, value, {"GoodsShipment_CAValueAmount_CurrencyQuantity"}, W::NotNumber, T::Finding, 8, "", "", any,
       TParty::None, "CAValueAmount_CurrencyQuantity", 2},
      {9, value, {"GoodsShipment_CAValueAmount_CurrencyCode"}, W::Always, T::Reference, 0, "", "", any, TParty::None,
       "", 0, "Currency.Dbf", true},
      {10, customs, {"GoodsShipment_CustomsCost_CurrencyQuantity"}, W::Number, T::SumDiffers, 137, "",
       "Общая таможенная стоимость"_w, dteg, TParty::None, "CustomsCost_CurrencyQuantity", 2},
      {11, customs, {"GoodsShipment_CustomsCost_CurrencyQuantity"}, W::NotNumber, T::Finding, 8, "", "", dteg,
       TParty::None, "CustomsCost_CurrencyQuantity", 2},
      {12, customs, {"GoodsShipment_CustomsCost_CurrencyCode"}, W::Always, T::Required, 1, "", "", dteg},
      {13, customs, {"GoodsShipment_CustomsCost_CurrencyCode"}, W::Filled, T::ValueNot, 101, "RUB", "", dteg,
       TParty::None, "", 0, "", true},
      {14, weight, {"GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity"}, W::Number, T::SumDiffers, 137, "",
       "Общий вес брутто"_w, any, TParty::None, "UnifiedGrossWeightQuantity_GoodsQuantity", 6},
      {15, weight, {"GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity"}, W::NotNumber, T::Finding, 8, "", "",
       any, TParty::None, "UnifiedGrossWeightQuantity_GoodsQuantity", 6, "", true},
      // The consignor: the Russian party of an export.
      {16, consignor,
       {"GoodsShipment_ConsignorDetails_OrganizationName",
        "GoodsShipment_ConsignorDetails_SubjectAddressDetails=1\\StreetHouse"},
       W::Always, T::Required, 1},
      {17, consignor, {"GoodsShipment_ConsignorDetails_RFOrganizationFeatures_OGRN"}, W::RussianSide, T::Ogrn, 1, "",
       "", any, cr},
      {18, consignor, {"GoodsShipment_ConsignorDetails_RFOrganizationFeatures_INN"}, W::RussianSide, T::Inn, 1, "", "",
       any, cr},
      {19, consignor, {"GoodsShipment_ConsignorDetails_RFOrganizationFeatures_KPP"}, W::RussianSide,
       T::RequiredUnlessA, 1, "", "", any, cr},
      {20, consignor, {"GoodsShipment_ConsignorDetails_CountryA2Code"}, W::RussianSide, T::CountryNot, 101, "RU", "",
       any, cr},
      {21, consignor, {"GoodsShipment_ConsignorDetails_SubjectAddressDetails=1\\CountryCode"}, W::RussianSideFilled,
       T::ValueNot, 101, "RU", "", any, cr},
      {22, consignor,
       {"GoodsShipment_ConsignorDetails_RFOrganizationFeatures_OGRN",
        "GoodsShipment_ConsignorDetails_RFOrganizationFeatures_INN",
        "GoodsShipment_ConsignorDetails_RFOrganizationFeatures_KPP"},
       W::ForeignSide, T::Empty, 2, "", "", any, cr},
      {23, consignor, {"GoodsShipment_ConsignorDetails_CountryA2Code"}, W::ForeignSide, T::CountryIs, 101, "RU", "",
       any, cr},
      {24, consignor, {"GoodsShipment_ConsignorDetails_SubjectAddressDetails=1\\CountryCode"}, W::ForeignSideFilled,
       T::ValueIs, 101, "RU", "", any, cr, "", 0, "", true},
      // The consignee: the Russian party of an import.
      {25, consignee,
       {"GoodsShipment_ConsigneeDetails_OrganizationName",
        "GoodsShipment_ConsigneeDetails_SubjectAddressDetails=1\\StreetHouse"},
       W::Always, T::Required, 1},
      {26, consignee, {"GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_OGRN"}, W::RussianSide, T::Ogrn, 1, "",
       "", any, ce},
      {27, consignee, {"GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_INN"}, W::RussianSide, T::Inn, 1, "", "",
       any, ce},
      {28, consignee, {"GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_KPP"}, W::RussianSide,
       T::RequiredUnlessA, 1, "", "", any, ce},
      {29, consignee, {"GoodsShipment_ConsigneeDetails_CountryA2Code"}, W::RussianSide, T::CountryNot, 101, "RU", "",
       any, ce},
      {30, consignee, {"GoodsShipment_ConsigneeDetails_SubjectAddressDetails=1\\CountryCode"}, W::RussianSideFilled,
       T::ValueNot, 101, "RU", "", any, ce},
      {31, consignee,
       {"GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_OGRN",
        "GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_INN",
        "GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_KPP"},
       W::ForeignSide, T::Empty, 2, "", "", any, ce},
      {32, consignee, {"GoodsShipment_ConsigneeDetails_CountryA2Code"}, W::ForeignSide, T::CountryIs, 101, "RU", "",
       any, ce},
      {33, consignee, {"GoodsShipment_ConsigneeDetails_SubjectAddressDetails=1\\CountryCode"}, W::ForeignSideFilled,
       T::ValueIs, 101, "RU", "", any, ce, "", 0, "", true},
      // The goods location, then the broker and the signatory.
      {0, broker, {}, W::Always, T::GoodsLocation, 0, "", "", ptdeg, TParty::None, "", 0, "", true},
      {34, broker, {"BrokerName"}, W::Always, T::Required, 1},
      {35, broker, {"BrokerRegistryDocDetails_RegisterDocumentDetails_RegistrationNumberId"}, W::Always, T::Required,
       1},
      {36, broker, {"SignatoryPerson_SigningDetails_PersonSurname"}, W::Always, T::NoLatin, 6},
      {37, broker, {"SignatoryPerson_SigningDetails_PersonName"}, W::Always, T::NoLatin, 6},
      {38, broker,
       {"SignatoryPerson_SigningDetails_CommunicationDetails_Phone",
        "SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardSeries",
        "SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardNumber",
        "SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardDate",
        "SignatoryPerson_SignatoryPersonIdentityDetails_OrganizationName",
        "SignatoryPerson_PowerOfAttorneyDetails_DocKindCode", "SignatoryPerson_PowerOfAttorneyDetails_PrDocumentName",
        "SignatoryPerson_PowerOfAttorneyDetails_PrDocumentNumber",
        "SignatoryPerson_PowerOfAttorneyDetails_PrDocumentDate",
        "SignatoryPerson_PowerOfAttorneyDetails_DocValidityDate"},
       W::Always, T::Required, 1},
      {39, broker, {"SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardCode"}, W::Always, T::CardKind, 0},
      {40, broker, {"SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardName"}, W::CardFoundNameFilled,
       T::CardName, 5},
      {41, broker, {"SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardName"}, W::CardFoundNameEmpty,
       T::Finding, 1, "", "", any, TParty::None, "", 0, "", true},
  };
  return rules;
}

TRefCheckOptions Reported(bool onDate = false) {
  TRefCheckOptions options;
  options.Report = true;
  options.ValidityRequired = onDate;
  return options;
}

TRefCheckOptions Silent() {
  TRefCheckOptions options;
  options.Report = false;
  return options;
}

// What the rules of one check pass on to the later rules.
struct TDeclRuleState {
  bool cardFound = false;  // rule 39 found the identity document kind
  std::string cardName;    // its short name (N) and abbreviation (A)
  std::string cardAbbrev;
};

const char* PartyPrefix(TParty party) { return party == TParty::Consignor ? kConsignor : kConsignee; }

bool RussianSide(const TExpressCheck& check, TParty party) {
  return party == TParty::Consignor ? check.Export() : check.Import();
}

// A: the party's taxpayer number has 12 characters and its registration number is filled.
bool PersonWithOgrn(const TExpressCheck& check, TParty party) {
  const std::string prefix = PartyPrefix(party);
  return check.Value(prefix + "_RFOrganizationFeatures_INN").size() == 12 &&
         check.Filled(prefix + "_RFOrganizationFeatures_OGRN");
}

bool Applies(const TExpressCheck& check, const TDeclRule& rule, const TDeclRuleState& state) {
  if (rule.Registry != TExpressRegistry::Other && rule.Registry != check.registry) return false;
  const std::string path = rule.Paths.empty() ? std::string() : rule.Paths.front();
  switch (rule.When) {
    case TWhen::Always: return true;
    case TWhen::Filled: return check.Filled(path);
    case TWhen::RussianSide: return RussianSide(check, rule.Party);
    case TWhen::RussianSideFilled: return RussianSide(check, rule.Party) && check.Filled(path);
    case TWhen::ForeignSide: return !RussianSide(check, rule.Party);
    case TWhen::ForeignSideFilled: return !RussianSide(check, rule.Party) && check.Filled(path);
    case TWhen::NewFormat: return GetEdVersionNumber(check.rt.EdVersion) >= 5220;
    case TWhen::OldFormat: return GetEdVersionNumber(check.rt.EdVersion) < 5220;
    case TWhen::Number: return IsFloatText(check.Value(path), TFraction::Allowed);
    case TWhen::NotNumber: return !IsFloatText(check.Value(path), TFraction::Allowed);
    case TWhen::CardFoundNameFilled: return state.cardFound && check.Filled(path);
    case TWhen::CardFoundNameEmpty: return state.cardFound && !check.Filled(path);
  }
  return false;
}

// The goods location of a register of the kind "ПТДЭГ": its kind, the
// warehouse and its customs office, the country and the address.
void CheckExpressGoodsLocation(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  const std::string& date = check.DocDate();
  constexpr const char* place = "GoodsShipment_GoodsLocationDetails_GoodsLocationPlaceCode";
  constexpr const char* zone = "GoodsShipment_GoodsLocationDetails_CustomsControlZoneID";
  constexpr const char* office = "GoodsShipment_GoodsLocationDetails_CustomsOfficeCode";
  constexpr const char* address = "GoodsShipment_GoodsLocationDetails_SubjectAddressDetails_";
  CheckRefValues(rt, "27_type.dbf", {"Code"}, {BoxKey(place)}, date, Reported(true));
  if (check.Value(place) == "11" && CheckRefValues(rt, "Skl_vh.dbf", {"NLIC"}, {BoxKey(zone)}, date, Reported(true))) {
    // Trimmed: a register served by the database pads it to the column's width.
    const std::string customs = Trim(GetRefFieldValue(rt, "Skl_vh.dbf", {"NLIC"}, {BoxKey(zone)}, "Kodt", date));
    const std::string stated = check.Value(office);
    if (stated.empty())
      AddError(rt, office, 1, customs);
    else if (!customs.empty() && customs != stated)
      AddError(rt, office, 153, customs);
  } else {
    check.Required(zone);
    CheckRefValues(rt, "tam.dbf", {"CODE"}, {BoxKey(office)}, date, Reported(true));
  }
  const std::string prefix = address;
  CheckRefValues(rt, "Countrs.dbf", {"Alfa2", "KRNAME"}, {BoxKey(prefix + "CountryCode"), BoxKey(prefix + "CounryName")}, {},
                 Reported());
  if (check.Filled(prefix + "Town"))
    check.Required(prefix + "StreetHouse");
  else
    CheckRequiredBoxes(rt, true, {prefix + "City", prefix + "StreetHouse"}, 1, 0, nullptr);
}

// The identity document kind: "CODE7" for a seven-character code, "KOD" otherwise.
const char* CardKeyField(const std::string& code) { return code.size() == 7 ? "CODE7" : "KOD"; }

void RunDeclRule(TExpressCheck& check, const TDeclRule& rule, TDeclRuleState& state) {
  TRuntime& rt = check.rt;
  TGtdInfo& info = check.info;
  TBoxList paths(rule.Paths.begin(), rule.Paths.end());
  // A rule on one field of a child block runs with that block current, so
  // that its findings show the value written there.
  std::optional<TFieldInBlock> inBlock;
  if (paths.size() == 1) {
    inBlock.emplace(check.doc, paths.front());
    paths.front() = inBlock->Box();
  }
  const std::string path = paths.empty() ? std::string() : paths.front();
  const auto sumText = [&] {
    const double sum = check.doc.SumFieldOverBlocks("GoodsShipment_HouseShipment", rule.SumField);
    return FloatToText(RoundValue(TRoundMode::HalfUp, rule.Decimals, sum));
  };
  switch (rule.Test) {
    case TTest::Required:
      CheckRequiredBoxes(rt, true, paths, rule.Code, 0, nullptr);
      break;
    case TTest::RequiredUnlessA:
      CheckRequiredBoxes(rt, !PersonWithOgrn(check, rule.Party), paths, rule.Code, 0, nullptr);
      break;
    case TTest::ProcedureInType:
      if (!CheckRefValues(rt, "type.dbf", {"Code1", "Code2"}, {LiteralKey(info.Direction), LiteralKey(info.Procedure)}, {},
                          Silent())) {
        // A table that cannot be read keeps the procedure and names the
        // missing table instead.
        if (rt.CheckState.RefInfo.RefMissing) {
          AddError(rt, path, 3);
        } else {
          info.Procedure.clear();
          AddError(rt, path, rule.Code, info.Procedure);
        }
      }
      break;
    case TTest::DefaultProcedure:
      if (IsEmptyValue(info.Procedure, TZeroIsEmpty::No)) info.Procedure = check.Export() ? "10" : "40";
      break;
    case TTest::SumDiffers: {
      const double sum = check.doc.SumFieldOverBlocks("GoodsShipment_HouseShipment", rule.SumField);
      if (RoundValue(TRoundMode::HalfUp, rule.Decimals, TextToFloat(check.Value(path))) !=
          RoundValue(TRoundMode::HalfUp, rule.Decimals, sum)) {
        rt.CheckState.ObjectText = rule.ObjectText;
        AddError(rt, path, rule.Code, sumText());
      }
      break;
    }
    case TTest::Finding:
      if (rule.SumField[0] != '\0')
        AddError(rt, path, rule.Code, sumText());
      else if (rule.No == 41)
        AddError(rt, path, rule.Code, state.cardName);
      else
        AddError(rt, path, rule.Code, rule.Text);
      break;
    case TTest::Reference:
      CheckRefValues(rt, rule.Reference, {"Vnm"}, {BoxKey(path)}, {}, Reported());
      break;
    case TTest::CountryNot:
      if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey(path)}, {}, Reported()) && check.Value(path) != rule.Text)
        AddError(rt, path, rule.Code, rule.Text);
      break;
    case TTest::CountryIs:
      if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey(path)}, {}, Reported()) && check.Value(path) == rule.Text)
        AddError(rt, path, rule.Code);
      break;
    case TTest::ValueNot:
      if (check.Value(path) != rule.Text) AddError(rt, path, rule.Code, rule.Text);
      break;
    case TTest::ValueIs:
      if (check.Value(path) == rule.Text) AddError(rt, path, rule.Code);
      break;
    case TTest::Ogrn:
      if (check.Required(path)) CheckOgrn(rt, true, path);
      break;
    case TTest::Inn:
      if (check.Required(path)) CheckInn(rt, true, path);
      break;
    case TTest::Empty:
      CheckEmptyBoxes(rt, true, paths, rule.Code, 0, nullptr, {});
      break;
    case TTest::NoLatin:
      if (check.Required(path)) CheckNoLatin(rt, true, paths, rule.Code);
      break;
    case TTest::CardKind: {
      const std::string code = check.Value(path);
      const char* key = CardKeyField(code);
      state.cardFound = CheckRefValues(rt, "ns_dul.dbf", {key}, {BoxKey(path)}, {}, Reported());
      if (state.cardFound) {
        // As the reference file gives them, trimmed and in capitals: a reference
        // served by the database pads them to the column's width and keeps them as typed.
        state.cardName = UpperText(Trim(GetRefFieldValue(rt, "ns_dul.dbf", {key}, {BoxKey(path)}, "KrName")));
        state.cardAbbrev = UpperText(Trim(GetRefFieldValue(rt, "ns_dul.dbf", {key}, {BoxKey(path)}, "ABBREV")));
      }
      break;
    }
    case TTest::CardName: {
      const std::string name = check.Value(path);
      if (name != state.cardName && name != state.cardAbbrev) AddError(rt, path, rule.Code, state.cardName);
      break;
    }
    case TTest::GoodsLocation:
      CheckExpressGoodsLocation(check);
      break;
  }
}

}  // namespace

bool CheckExpressDeclarationLevel(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  TDeclRuleState state;
  for (const TDeclRule& rule : ExpressDeclRules()) {
    check.doc.SetCurrentBlock(check.root);
    // The main data keep the box label the driver left empty.
    if (rule.Label[0] != '\0') rt.CheckState.BoxLabel = rule.Label;
    if (Applies(check, rule, state)) RunDeclRule(check, rule, state);
    if (rule.EndsSection) {
      check.doc.SetCurrentBlock(check.root);
      if (!check.StepAndGoOn()) return false;
    }
  }
  return true;
}

// ---- the entry ----------------------------------------------------------------------------

long long ExpressGaugeMaximum(TDocument& doc, TDataBlock* root) {
  TKeepBlock keep(doc);
  doc.SetCurrentBlock(root);
  const int waybills = doc.GetBlockCount("GoodsShipment_HouseShipment");
  long long maximum = 5LL * waybills + 9;
  for (int w = 1; w <= waybills; ++w) {
    doc.SelectBlock(root, "GoodsShipment_HouseShipment", w);
    TDataBlock* waybill = doc.CurrentBlock();
    const int items = doc.GetBlockCount("GoodsItemDetails");
    maximum += 6LL * items;
    for (int g = 1; g <= items; ++g) {
      doc.SelectBlock(waybill, "GoodsItemDetails", g);
      maximum += doc.GetBlockCount("PresentedDocDetails");
      doc.SetCurrentBlock(waybill);
    }
    doc.SetCurrentBlock(root);
  }
  return maximum;
}

void CheckExpressCargoDeclaration(TRuntime& rt, TDocument& doc) {
  const THolderCheckStart start = StartHolderCheck(rt, doc);
  if (start.Info == nullptr) return;
  TDataBlock* root = start.Root;
  TGtdInfo& info = *start.Info;
  TExpressCheck check{rt, doc, root, info, {"PresentedDocDetails", "DocKindCode"}};
  // However the check ends: the header's caption and the root again.
  const TCheckEnd end(rt, doc, root, true);

  if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(ExpressGaugeMaximum(doc, root));
  doc.SetCurrentBlock(root);

  check.payments = doc.GetBlockCount("GoodsShipment_PaymentAmountDetails") > 0;
  const std::string registry = check.Value("ExpressRegistryKindCode");
  check.registry = registry == "ДТЭГ"_w    ? TExpressRegistry::Dteg
                   : registry == "ПТДЭГ"_w ? TExpressRegistry::Ptdeg
                                           : TExpressRegistry::Other;
  FillExpressHolder(check);

  rt.CheckState.GoodsLabel.clear();
  SetCheckLabel3(rt, "Основные сведения"_w);
  if (!CheckExpressDeclarationLevel(check)) return;

  doc.SetCurrentBlock(root);
  if (doc.GetBlockCount("GoodsShipment_HouseShipment") == 0) {
    AddError(rt, "NUM", 855);
    return;
  }
  CheckExpressWaybills(check);
}

}  // namespace ferian
