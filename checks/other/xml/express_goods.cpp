// The goods items of a house waybill of the express cargo declaration: the
// goods record in the holder's list (numbered across the waybills), the fee,
// the goods code with its required length by the customs value in dollars
// and the tariff tests of the direction with the exemptions of the export
// of spirits, the description, the weights, the value in two currencies and
// its share of the waybill total, the customs value, the quantity and the
// presented documents.
#include <memory>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/other/xml/express.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr const char* kCode = "GoodsTNVEDCode";

double Round2(double value) { return RoundValue(TRoundMode::HalfUp, 2, value); }
double Round3(double value) { return RoundValue(TRoundMode::HalfUp, 3, value); }

bool InList(std::string_view value, const char* list) {
  return !value.empty() && ListMatch(value, list, BlankCommaSemicolon());
}

double NumberOf(const TExpressCheck& check, const char* path) { return TextToFloat(check.Value(path)); }

// The weights of the current goods item as it states them: read once for the
// goods record and the weight tests.
struct TItemWeights {
  std::string Gross, Net;
};

// The goods record of the current goods item.
std::unique_ptr<TGtdTovar> BuildGoodsRecord(TExpressCheck& check, int goodsNo, TItemWeights& weights) {
  const TGtdInfo& info = check.info;
  auto goods = std::make_unique<TGtdTovar>();
  goods->GoodsNo = goodsNo;
  goods->TnvedCode = check.Value(kCode);
  goods->Description = check.Value("GoodsDescription");
  GetCountryInfo(check.rt, nullptr, info.TradingCountry.Code, info.DeclDate, goods->Origin);
  goods->OriginIsTrading = 1;
  goods->OriginIsDispatch = 1;
  weights.Gross = check.Value("GrossWeightQuantity_GoodsQuantity");
  weights.Net = check.Value("NetWeightQuantity_GoodsQuantity");
  goods->GrossMass = TextToFloat(weights.Gross);
  goods->NetMass = TextToFloat(weights.Net);
  goods->NetMassNoPack = goods->NetMass;
  goods->InvoicePrice = NumberOf(check, "CAValueAmount=1\\CurrencyQuantity");
  goods->CustomsValue = NumberOf(check, "CustomsCost_CurrencyQuantity");
  goods->StatValue = 0;
  goods->PrevDocDate = info.DeclPrevDocDate;
  goods->ProcedureCode = info.Direction + info.PrevProcedure + "000";
  goods->FeatureCode = info.Features;
  goods->IsSerbian = goods->Origin.Code == "RS" ? 1 : 0;
  goods->SerbiaState = 2;
  return goods;
}

// A lookup of a tariff list for the goods item (lookup runs it), asked once
// per list and code when the list holds no row for the code: a repeated
// question then leaves the lookup state and the progress text as the search
// leaves them. With the run log on every search is made, for its log lines.
template <typename TLookup>
std::uint8_t TariffListAnswer(TExpressCheck& check, const TGtdTovar& goods, const char* table, TLookup&& lookup) {
  TRuntime& rt = check.rt;
  std::string& key = check.listKey;
  key.assign(table);
  AnsiUpperCaseInPlace(key);
  key += '\x1F';
  key += goods.TnvedCode;
  if (!rt.log.IsOn()) {
    const auto known = check.tariffListsWithoutCode.find(key);
    if (known != check.tariffListsWithoutCode.end()) {
      ResetLookupState(rt, table);
      ShowRefQueryText(rt, goods.GoodsNo, known->second);
      CurrentRefInfo(rt).ActLinked = false;
      return 0;
    }
  }
  const std::uint8_t answer = lookup();
  const TRefInfo& info = CurrentRefInfo(rt);
  if (answer == 0 && !info.RefMissing && !info.RowFound && !rt.log.IsOn())
    check.tariffListsWithoutCode.emplace(key, GetReferenceTitle(rt, ExtractFileName(table)));
  return answer;
}

// One lookup of a tariff table for the goods item; 0 when the table's
// messages are switched off.
std::uint8_t Consult(TExpressCheck& check, const TGtdTovar& goods, const char* table, TOrderPtr& link) {
  link.reset();
  if (!check.RefMessageEnabled(table)) return 0;
  return TariffListAnswer(check, goods, table, [&] {
    return IsGoodsInRef(check.rt, table, goods, check.DocDate(), link, kTariffModeNormal);
  });
}

// The object text of a finding of a spirits list: the heading of the
// table's section where the code was found, "Возможно" before it for an
// answer of 1.
void SetHeadingText(TRuntime& rt, std::uint8_t answer) {
  const std::string heading = CurrentRefInfo(rt).GroupTitle;
  std::string text = answer == 1 ? std::string("Возможно"_w) : std::string();
  if (!heading.empty()) text += " |- " + heading;
  rt.CheckState.ObjectText = text;
}

// A finding of a spirits list: the restriction link of the goods record.
void SpiritFinding(TExpressCheck& check, TGtdTovar& goods, std::uint8_t answer, int code, const TOrderPtr& link) {
  TRuntime& rt = check.rt;
  goods.ControlListState = answer != 0 ? 1 : 0;
  if (answer == 0) return;
  SetHeadingText(rt, answer);
  goods.ControlListOrder = CopyOrder(link);
  AddError(rt, kCode, code, {}, CopyOrder(link), answer == 2 ? 0 : 2);
}

// The tariff tests of an import; false when the stop flag ended the walk.
bool CheckImportTariffs(TExpressCheck& check, TGtdTovar& goods) {
  TRuntime& rt = check.rt;
  const bool dteg = check.registry == TExpressRegistry::Dteg;
  const bool ptdeg = check.registry == TExpressRegistry::Ptdeg;
  TOrderPtr link;
  // 1-2. Cryptography.
  const std::uint8_t crypt = Consult(check, goods, "LIC_CRYPT.DBF", link);
  if (crypt != 0) AddError(rt, kCode, 850, {}, CopyOrder(link), crypt == 2 ? 0 : 2);
  // 3-4. Licences of the registry kind.
  if (crypt == 0 && dteg) {
    for (const char* table : {"Lic_imp.dbf", "Lic_ozon.dbf", "Li_Waste.dbf"}) {
      if (Consult(check, goods, table, link) != 0) {
        AddError(rt, kCode, 851, {}, CopyOrder(link));
        break;
      }
    }
  } else if (crypt == 0 && ptdeg && Consult(check, goods, "Lic_im_FZ.dbf", link) != 0) {
    AddError(rt, kCode, 851, {}, CopyOrder(link));
  }
  // 5-6. Spirits.
  const char* spirits = dteg ? "Spirt.dbf" : ptdeg ? "Spirt_FZ.dbf" : nullptr;
  const std::uint8_t spirit = spirits ? Consult(check, goods, spirits, link) : 0;
  SpiritFinding(check, goods, spirit, 235, link);
  // 7. Goods for personal use.
  if (ptdeg && Consult(check, goods, "Pers_Im_FZ.dbf", link) != 0) AddError(rt, kCode, 852, {}, CopyOrder(link));
  // 8-11. Protected species and the controls at the border.
  static const struct {
    const char* Table;
    int Code;
  } kControls[] = {{"Cits_Rng.dbf", 331}, {"fitosan.dbf", 691}, {"veterin.dbf", 690}, {"San_epid.dbf", 692}};
  for (const auto& control : kControls)
    if (Consult(check, goods, control.Table, link) != 0) AddError(rt, kCode, control.Code, {}, CopyOrder(link));
  return !PollAbort(rt);
}

// Whether the export of spirits under the act of the row is exempt.
bool SpiritExempt(TExpressCheck& check, const TGtdTovar& goods, const std::string& act, const std::string& value,
                  int& code) {
  TRuntime& rt = check.rt;
  const TGtdInfo& info = check.info;
  const auto presented = [&](const char* codes) { return HasPresentedDocVornDoc(rt, check.unit, codes); };
  const bool originDocs = InList(goods.Origin.Code, "RU,LN,DN") && presented("06011,06013,06014");
  if (act == "22ps0311") {
    const std::string& country = info.DispatchCountry.Code;
    if (value == "1")
      return InList(country, "KG,AM,KZ,BY,DN,LN") ||
             (InList(country, "AB,OS") && InList(info.TradingCountry.Code, "AB,OS")) ||
             presented("01151,01153,01161") || originDocs;
    return value == "2" && presented("01151,01161");
  }
  if (act == "22ps0312") {
    if (presented("01151,01153,01161") || originDocs) return true;
    code = 269;
    return false;
  }
  if (act == "22ps0313") return info.Procedure == "00";
  return false;
}

// The tariff tests of an export.
void CheckExportTariffs(TExpressCheck& check, TGtdTovar& goods) {
  TRuntime& rt = check.rt;
  const bool dteg = check.registry == TExpressRegistry::Dteg;
  const bool ptdeg = check.registry == TExpressRegistry::Ptdeg;
  TOrderPtr link;
  // 1. Licences.
  const char* licences = dteg ? "Lic_exp.dbf" : ptdeg ? "Lic_ex_FZ.dbf" : nullptr;
  if (licences && Consult(check, goods, licences, link) != 0) AddError(rt, kCode, 851, {}, CopyOrder(link));
  // 2. Spirits.
  int code = 333;
  std::uint8_t answer = 0;
  std::string value;
  link.reset();
  if (dteg && check.RefMessageEnabled("SPIRT_EX.dbf")) {
    answer = TariffListAnswer(check, goods, "Spirt_ex.dbf", [&] {
      return GetRefValue(rt, "Spirt_ex.dbf", goods, check.DocDate(), "REF", value, link, kTariffModeNormal);
    });
  } else if (ptdeg && check.RefMessageEnabled("Spirt_Ex_FZ.dbf")) {
    answer = Consult(check, goods, "Spirt_Ex_FZ.dbf", link);
  }
  value = Trim(value);
  // 3. The exemptions of the acts.
  if (answer == 2 && link && SpiritExempt(check, goods, link->Code, value, code)) {
    answer = 0;
    link.reset();
  }
  // 4.
  SpiritFinding(check, goods, answer, code, link);
  // 5. Goods for personal use.
  if (ptdeg && Consult(check, goods, "Pers_Ex_FZ.dbf", link) != 0) AddError(rt, kCode, 852, {}, CopyOrder(link));
}

// The goods code: its length by the customs value in dollars, then the
// tariff tests of the direction; false when the stop flag ended the walk.
bool CheckGoodsCode(TExpressCheck& check, TGtdTovar& goods) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Код ТНВЭД"_w;
  double value = goods.CustomsValue;  // the customs value as the record holds it
  std::string currency = check.Value("CustomsCost_CurrencyCode");
  TRefCheckOptions silent;
  silent.Report = false;
  static const std::vector<std::string> currencyField{"Vnm"};
  if (!CheckRefValues(rt, "Currency.dbf", currencyField, {LiteralKey(currency)}, {}, silent)) currency = "RUB";
  if (currency != "RUB") value *= check.Rate(currency);
  const double dollar = check.StatedRate("USD");
  value = dollar > 0 ? value / dollar : 0;
  if (!CheckTnvedCode(rt, BoxKey(kCode), check.DocDate(), nullptr, value >= 200 ? 10 : 0, true, TMergeFinding::Allowed))
    return true;
  if (check.Import()) return CheckImportTariffs(check, goods);
  CheckExportTariffs(check, goods);
  return true;
}

// ---- the description, weights, value and quantities ---------------------------------------------

// The paths of a measured quantity (gross and net weight, supplementary
// quantity), made once: a goods item reads them several times each.
struct TMeasurePaths {
  explicit TMeasurePaths(const std::string& prefix)
      : Quantity(prefix + "GoodsQuantity"),
        UnitCode(prefix + "MeasureUnitQualifierCode"),
        UnitName(prefix + "MeasureUnitQualifierName"),
        QuantityList{Quantity},
        UnitList{UnitCode, UnitName},
        AllList{Quantity, UnitCode, UnitName},
        UnitKeys{BoxKey(UnitCode), BoxKey(UnitName)} {}
  std::string Quantity, UnitCode, UnitName;
  TBoxList QuantityList, UnitList, AllList;
  TRefKeys UnitKeys;  // the unit's boxes as the unit reference's key
};

const TMeasurePaths& GrossPaths() {
  static const TMeasurePaths paths("GrossWeightQuantity_");
  return paths;
}
const TMeasurePaths& NetPaths() {
  static const TMeasurePaths paths("NetWeightQuantity_");
  return paths;
}
const TMeasurePaths& SupplementaryPaths() {
  static const TMeasurePaths paths("SupplementaryQuantity_");
  return paths;
}

// A unit of measure in Units.dbf on the document date; true when found.
bool CheckUnit(TExpressCheck& check, const TMeasurePaths& paths) {
  static const std::vector<std::string> fields = {"Code", "NAME10"};
  TRefCheckOptions onDate;
  onDate.ValidityRequired = true;
  return CheckRefValues(check.rt, "Units.dbf", fields, paths.UnitKeys, check.DocDate(), onDate);
}

bool AllEmpty(TExpressCheck& check, const TBoxList& paths) {
  return CheckEmptyBoxes(check.rt, false, paths, 2, 0, nullptr, {});
}

// A number required (reported when reportEmpty) and then a number.
void CheckNumber(TExpressCheck& check, const TBoxList& path, bool reportEmpty = true) {
  if (CheckRequiredBoxes(check.rt, reportEmpty, path, 1, 0, nullptr))
    CheckNumericBoxes(check.rt, true, path, TNumericMode::AnyNumber, 8);
}

// A weight's unit: in Units.dbf and one of the weight units (kilograms, grams, tonnes).
void CheckWeightUnit(TExpressCheck& check, const TMeasurePaths& paths) {
  if (AllEmpty(check, paths.UnitList)) return;
  if (CheckUnit(check, paths) && !InList(check.Value(paths.UnitCode), "166,163,168"))
    AddError(check.rt, paths.UnitCode, 322, "166");
}

void CheckDescriptionAndWeights(TExpressCheck& check, const TGtdTovar& goods) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Наименование товара"_w;
  // 12-13.
  if (check.Required("GoodsDescription") && goods.Description.size() > 130)
    AddError(rt, "GoodsDescription", 856);
}

void CheckWeights(TExpressCheck& check, const TItemWeights& weights) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Вес товара"_w;
  const TMeasurePaths& gross = GrossPaths();
  const TMeasurePaths& net = NetPaths();
  // 14-16.
  CheckNumber(check, gross.QuantityList);
  CheckWeightUnit(check, gross);
  // 17-19.
  const bool netStated = !AllEmpty(check, net.AllList);
  CheckNumber(check, net.QuantityList, netStated);
  CheckWeightUnit(check, net);
  // 20.
  const double netMass = Round3(TextToNumber(weights.Net));
  const double grossMass = Round3(TextToNumber(weights.Gross));
  if (netMass != 0 && grossMass != 0 && netMass > grossMass)
    AddError(rt, gross.Quantity, 216,
             FormatRounded(3, TRoundMode::HalfUp, TTrailingZeros::Keep, netMass));
}

// The value in its one or two currencies and its share of the waybill total.
void CheckGoodsValue(TExpressCheck& check, const TGtdTovar& goods) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Стоимость товара"_w;
  constexpr const char* amount1 = "CAValueAmount=1\\CurrencyQuantity";
  constexpr const char* currency1 = "CAValueAmount=1\\CurrencyCode";
  constexpr const char* amount2 = "CAValueAmount=2\\CurrencyQuantity";
  constexpr const char* currency2 = "CAValueAmount=2\\CurrencyCode";
  // The findings on the fields of an amount block are recorded with the
  // block current, so that their messages show the values written there.
  const auto number = [&](const char* path) {
    const TFieldInBlock field(check.doc, path);
    return CheckNumericBoxes(rt, true, TBoxList{field.Box()}, TNumericMode::AnyNumber, 8);
  };
  const auto required = [&](const char* path, bool report) {
    const TFieldInBlock field(check.doc, path);
    return check.Required(field.Box(), report);
  };
  TRefCheckOptions reported;
  const auto currencyKnown = [&](const char* path) {
    static const TBoxList currencyField{"Vnm"};
    const TFieldInBlock field(check.doc, path);
    return CheckRefValues(rt, "Currency.dbf", currencyField, {BoxKey(field.Box())}, {}, reported);
  };
  // 1-2.
  double a1 = 0;
  if (check.Filled(amount1) && number(amount1)) {
    a1 = goods.InvoicePrice;  // the record's reading of amount1
    required(currency1, true);
  }
  const std::string c1 = check.Value(currency1);
  double a2 = 0;
  if (required(amount2, a1 == 0) && number(amount2)) {
    a2 = NumberOf(check, amount2);
    required(currency2, true);
  }
  const std::string c2 = check.Value(currency2);
  // 3.
  bool ok = !c1.empty() && currencyKnown(currency1);
  if (!c2.empty()) ok = currencyKnown(currency2) && ok;
  // 4.
  const double rate1 = check.Rate(c1), rate2 = check.Rate(c2);
  if (ok && rate1 > 0 && rate2 > 0 && a1 > 0 && a2 > 0) {
    const double expected = Round2(a1 * rate1 / rate2);
    if (Round2(a2) != expected) {
      const TFieldInBlock field(check.doc, amount2);
      AddError(rt, field.Box(), 101, FloatToText(expected));
    }
  }
  // 5-6. The goods value in the waybill currency K.
  const std::string& waybillCurrency = check.currency;
  double value = a1;
  std::string currency = c1;
  if (!(waybillCurrency != c2 && !c1.empty()) && a2 > 0) {
    value = a2;
    currency = c2;
  }
  if (currency != waybillCurrency && value > 0) {
    double rateK = check.Rate(waybillCurrency);
    if (rateK == 0) rateK = 1;
    value = Round2(value * check.Rate(currency) / rateK);
  }
  check.valueTotal += value;
}

void CheckGoodsCustomsValue(TExpressCheck& check, const TGtdTovar& goods) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "Таможенная стоимость товара"_w;
  constexpr const char* amount = "CustomsCost_CurrencyQuantity";
  if (check.registry == TExpressRegistry::Dteg) {
    // 21-22.
    static const TBoxList amountList{amount};
    CheckNumber(check, amountList);
    constexpr const char* currency = "CustomsCost_CurrencyCode";
    if (check.Required(currency) && check.Value(currency) != "RUB") AddError(rt, currency, 101, "RUB");
  }
  check.customsTotal += goods.CustomsValue;  // the record's reading of the amount
}

void CheckGoodsQuantity(TExpressCheck& check) {
  check.rt.CheckState.BoxLabel = "Количество товара"_w;
  const TMeasurePaths& paths = SupplementaryPaths();
  // 23-24.
  CheckNumber(check, paths.QuantityList);
  if (!AllEmpty(check, paths.AllList)) CheckUnit(check, paths);
}

// The presented documents of the goods item; a stop ends this walk only.
void CheckPresentedDocsVornDoc(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  TDocument& doc = check.doc;
  TKeepBlock keep(doc);
  TDataBlock* item = doc.CurrentBlock();
  TRefCheckOptions onDate;
  onDate.ValidityRequired = true;
  const int count = doc.GetBlockCount("PresentedDocDetails");
  for (int i = 1; i <= count; ++i) {
    doc.SelectBlock(item, "PresentedDocDetails", i);
    const std::string code = check.Value("DocKindCode");
    static const std::vector<std::string> kindField{"Cod5"};
    static const TRefKeys kindBox{BoxKey("DocKindCode")};
    CheckRefValues(rt, "doc_44.dbf", kindField, kindBox, check.DocDate(), onDate);
    check.Required("PrDocumentName");
    CheckPrecedingDocNumber(rt, code, "PrDocumentNumber");
    if (!check.StepAndGoOn()) return;
  }
}

}  // namespace

bool CheckExpressGoodsItems(TExpressCheck& check) {
  TRuntime& rt = check.rt;
  TDocument& doc = check.doc;
  TGtdInfo& info = check.info;
  const int count = doc.GetBlockCount("GoodsItemDetails");
  for (int g = 1; g <= count; ++g) {
    doc.SelectBlock(check.waybill, "GoodsItemDetails", g);
    TDataBlock* item = doc.CurrentBlock();
    SetCheckLabel3(rt, "Товар №"_w + IntToStr(check.waybillNo) + "/" + IntToStr(g));
    const int goodsNo = static_cast<int>(info.Goods.size()) + 1;
    TItemWeights weights;
    info.Goods.push_back(BuildGoodsRecord(check, goodsNo, weights));
    TGtdTovar& goods = *info.Goods.back();

    // The fee of the 2023 rate.
    if (check.RefMessageEnabled("sbor2023.dbf")) {
      std::string rate;
      TOrderPtr link;
      goods.HasFee2023 =
          GetRefValue(rt, "sbor2023.dbf", goods, check.DocDate(), "Stavka1", rate, link, kTariffModeNormal) == 2 ? 1
                                                                                                                 : 0;
      if (goods.HasFee2023) info.Fee2023Rate = rate;
    }

    if (!CheckGoodsCode(check, goods) || !check.StepAndGoOn()) return false;
    CheckDescriptionAndWeights(check, goods);
    if (!check.StepAndGoOn()) return false;
    CheckWeights(check, weights);
    if (!check.StepAndGoOn()) return false;
    CheckGoodsValue(check, goods);
    if (!check.StepAndGoOn()) return false;
    CheckGoodsCustomsValue(check, goods);
    if (!check.StepAndGoOn()) return false;
    CheckGoodsQuantity(check);
    if (!check.StepAndGoOn()) return false;
    CheckPresentedDocsVornDoc(check);
    doc.SetCurrentBlock(item);
  }
  return true;
}

}  // namespace ferian
