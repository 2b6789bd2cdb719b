// The declaration data holders: the main parameters of a declaration under
// check (TGtdTdInfo, for goods declarations TGtdInfo), gathered before its
// boxes are checked, and the goods items (TGtdTovar) that the goods loop
// builds one per record of the goods table, with what the box checks of an
// item need and find: its payments, the box-44 documents it needs, its rates.
//
// The holders are data only: the goods-declaration checker fills them, the
// check library reads them (rate quantities, the condition evaluator, price
// limits, payment routines). The holder of a document lives in its context
// (TCheckDoc::Holder) and goes with it.
//
// Floating-point amounts are doubles; they are read from and written as
// decimal texts of at most 15 significant digits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/findings/checkdoc.h"
#include "core/findings/order.h"
#include "core/text/w1251.h"

namespace ferian {

// The country record of a box: its codes and the country groups that tariff
// preferences and conditions test (from the description in Countrs.dbf).
struct TCountry {
  std::string Code;         // alphabetic code, as in box 16 or 34
  std::string DigitalCode;  // field Code of Countrs.dbf
  // 1 "СНГ", 2 "НЕРАЗВ", 3 "РАЗВИВ", 0 none of them.
  std::uint8_t Group = 0;
  bool Rnb = true;          // "РНБ"; every country while RnbAll is on
  bool Ts = false;          // "ТС"
  bool Eek = false;         // "ЕЭК"
  bool Offshore = false;    // "ОФФШОР"
  bool Eu = false;          // "EU"
  bool Unfriendly = false;  // "НЕДРУЖ"
};

// One payment rate of a goods item, as the tariff tables give it.
struct TStavka {
  std::string Kind;          // payment kind code, four characters
  std::string Rate1;         // main rate
  std::string Rate2;         // second rate
  std::string Rate3;         // third rate
  std::string Applied1;      // the rates the payment calculation applies
  std::string Applied2;
  std::string Applied3;
  std::string PrefRate1;     // rates under a preference (payment checks)
  std::string PrefRate2;
  std::string PrefRate3;
  std::string BasePrice;     // BasePrice
  std::string BaseSpecifics; // Prim: the letter that qualifies the base
  std::string BaseLetter;    // Base: V, K, M, G, Q, N, B, T, W
  std::string Pref;          // preference
  std::string PaySpecifics = "ИУ"_w;  // payment specifics, "ИУ" after clearing
  std::string ValidFrom;     // _Date1
  TOrderPtr Order;           // legal act of the row
  std::string Messages;      // Msg texts of the answer rows, comma-joined
  std::uint8_t Possibly = 0; // 1 when the rate is not certain
  std::string OtherBases;    // further base letters of the answer rows
  std::string OtherKinds;    // kind codes of all candidates
  std::string OtherPrefs;    // further preferences of the answer rows
  std::string OtherRates;    // further rates of the answer rows
};

// ClearStavka: every text empty, the payment specifics "ИУ", no link, not
// possibly. The rate owns its link: a caller that keeps the link moves it
// out before.
void ClearStavka(TStavka& rate);

// One document that a goods item needs in box 44.
struct TDoc44 {
  std::uint8_t State = 0;  // 0 not needed, 1 possibly needed, 2 needed
  std::string Code;        // document code (G441)
  std::string Text2;       // a second text of the measure
  std::int32_t Key = 0;
  TOrderPtr Order;         // legal-act link of the measure
};

// One payment of a goods item (box 47), in box-47 order.
struct TGoodsPayment {
  std::string Code;                     // payment code
  std::string Pref = "ОО"_w;        // preference code, "ОО" when none
  std::string Specifics;                // payment specifics ("ИУ", "ТР", ...)
};

// The states of the tariff-reference answers: no, possibly, yes.
inline constexpr std::uint8_t kRefAnswerNo = 0;
inline constexpr std::uint8_t kRefAnswerPossibly = 1;
inline constexpr std::uint8_t kRefAnswerYes = 2;

// One goods item of a declaration, built by the goods loop for each record
// of the goods table; the goods list holds item n as entry n - 1.
struct TGtdTovar {
  std::int32_t GoodsNo = 0;      // from 1; -1 for a lookup by a bare commodity code
  std::string TnvedCode;         // G33 (padded to 10 digits by the nomenclature check)
  std::string Code333;           // G333
  std::string Description;       // description text of the item
  std::string TnvedName;         // name of the code in the nomenclature
  std::string TnvedText;         // full text of the code's place in the nomenclature
  // Code and name of the code's first additional unit, then of its second.
  std::string TnvedUnits[4];
  TCountry Origin;               // country of origin (G34, or G34_2C)
  std::uint8_t OriginIsTrading = 0;
  std::uint8_t OriginIsDispatch = 0;
  double NetMass = 0;            // G38
  double NetMassNoPack = 0;      // G38_1, the second net mass
  double GrossMass = 0;          // G35
  double InvoicePrice = 0;       // G42
  double CustomsValue = 0;       // G45
  double StatValue = 0;          // G46
  double ItemRate = 0;           // the item's own rate of the invoice currency, else 0
  std::int32_t ItemRateUnits = 1;
  double AddQty = 0;             // G31_7, quantity in the additional unit
  std::string AddUnit;           // G41A
  double Qty2 = 0;               // G31_8
  std::string Unit2;             // G31_82
  double Qty3 = 0;               // G31_9
  std::string Unit3;             // G31_92
  // The quantity and unit of the goods' traceability measure (release
  // application); no additional-unit quantity.
  double TraceQty = 0;
  std::string TraceUnit;
  std::int32_t ExciseStampCount = 0;
  std::string ProcedureCode;     // G37
  std::string FeatureCode;       // characters 5 to 7 of G37, else the declaration's
  std::uint8_t HasG331 = 0;
  std::string PreferenceCode;    // G36
  std::uint16_t PrefFindingBits = 0;
  std::vector<TDoc44> Docs44;    // box-44 documents the item needs
  std::string PrevDocDate;       // the item's box-40 date
  std::vector<TStavka> Rates;    // payment rates of the item
  std::uint8_t Military = 0;     // the description declares military products
  std::uint8_t QuotaState = 0;
  TOrderPtr QuotaOrder;
  std::uint8_t QuotaByCountry = 0;
  std::uint8_t HasRowQuantity = 0;
  char MarkLetter = 0;           // first character of G332, 0 when empty
  std::int32_t TradeMarkBits = 0;
  std::string RoisMarks;         // trade marks found in the register
  std::string ListedMarks;       // listed trade marks
  std::uint8_t ControlListState = 0;
  TOrderPtr ControlListOrder;
  std::uint8_t IsSerbian = 0;
  std::uint8_t SerbiaState = 2;
  std::uint8_t DetailsState = 0;
  TOrderPtr DetailsOrder;
  std::uint8_t ArticleState = 0;
  TOrderPtr ArticleOrder;
  std::uint8_t MarkState = 0;
  TOrderPtr MarkOrder;
  std::uint8_t ModelState = 0;
  TOrderPtr ModelOrder;
  std::uint8_t SerialState = 0;
  TOrderPtr SerialOrder;
  std::int32_t CarCount = 0;
  std::uint8_t ExportDutyKind = 0;  // 1 no export duty, 2 ad valorem, 4 other
  std::uint8_t ShipFeeItem = 0;
  std::uint8_t HasFee2023 = 0;
  std::vector<TGoodsPayment> Payments;  // box 47, in box-47 order
  // The code of the item's document on the transfer of intellectual-property
  // rights (the found G441, or a mask such as "140XX" or "0302X" when it is
  // missing); empty when the item needs none.
  std::string IpRightsDocCode;
};

// The common base of the declaration data holders of goods and transit
// declarations.
class TGtdTdInfo : public TDocHolder {
 public:
  std::string DeclDate;          // date of the declaration (display form)
  std::string Features = "000";  // three-digit declaration features code (box 37)
  TCountry DispatchCountry;      // country of dispatch (import) or destination (export)
  TCountry TradingCountry;       // box 11
  double InvoiceTotal = 0;
  double CustomsValueTotal = 0;
  double StatValueTotal = 0;
  double GrossMassTotal = 0;
  double NetMassTotal = 0;
  std::string CurrencyCode;      // letter code of the invoice currency
  std::string CurrencyNumCode;
  std::int32_t CurrencyUnits = 1;
  double CurrencyRate = 0;       // box 23
  std::string RateDate;          // date on which rates are taken
  double RefCurrencyRate = 0;
  std::int32_t RefCurrencyUnits = 1;
  std::string RefRateDate;
  double UsdRate = 0;
  std::int32_t UsdUnits = 1;
  std::string UsdRateDate;
  double EurRate = 0;
  std::int32_t EurUnits = 1;
  std::string EurRateDate;
  // The goods items, item n at n - 1; filled by the goods loop.
  std::vector<std::unique_ptr<TGtdTovar>> Goods;

  // The goods item of number n (from 1), none when the list lacks it.
  TGtdTovar* GoodsItem(int goodsNo) {
    return goodsNo >= 1 && goodsNo <= static_cast<int>(Goods.size()) ? Goods[goodsNo - 1].get() : nullptr;
  }
};

// The direction of a goods declaration from its box G011: "ЭК" (export) for
// that text in either letter case, "ИМ" (import) for anything else, an empty
// box included.
std::string DeclDirectionOf(std::string_view g011);

// The main parameters of the goods declaration under check.
class TGtdInfo : public TGtdTdInfo {
 public:
  std::string Direction = "ИМ"_w;  // "ИМ" (import) or "ЭК" (export)
  std::string Procedure;           // two-digit customs procedure code
  std::string DeclType;            // G07: "ВДТ", "НВТ", "ПДТ", ...
  std::string FormKind;            // G0131, "ЭД" for an electronic declaration
  std::string PaymentKinds;        // the payments the procedure fills
  bool ComponentsDelivery = false;
  bool LastComponent = false;
  std::string DeclPrevDocDate;     // common G40_2 of the previous documents
  bool PrevDocDatesDiffer = false;
  bool ListDeclaring = false;      // goods declared by list (first item's G330 is "1")
  std::string PrevProcedure = "00";
  bool InternationalCarriage = false;
  bool BorderTransit = false;
  std::string OriginCountry;       // common origin of the goods; empty = various
  std::string DealNature;          // deal nature, G28221
  std::string DealFeature;         // deal feature, G28212
  bool PaidContract = false;
  bool AeoDeclarant = false;
  std::string DeliveryTerms;
  std::string DeliveryTermsCode;
  bool ZeroValueGoods = false;
  std::string ContractDate;        // box 44 document 03011
  std::string ContractTerm;
  std::string ContractNumber;
  double ContractAmount = 0;
  double ContractAmountRub = 0;
  std::string ContractCurrency;
  std::string ContractCurrencyNum;
  std::int32_t ContractRateUnits = 1;
  double ContractRate = 0;
  std::string AmountChangeDate;
  double UsedContractAmount = 0;
  double ContractUsdRate = 0;
  bool MoneyDeclaring = false;
  // OR of the goods items' export-duty kinds (1, 2, 4) and bit 8 for the 2023 fee.
  std::uint8_t ExportDutyBits = 0;
  std::int32_t ShipFeeGoods = 0;
  std::string Fee2023Rate;
  std::string RepContractNumber;
  std::string RepContractDate;
  // Totals of the packages (PKSIGN "3"), written by the package text of box 6.
  double PalletWeight = 0;
  std::int32_t PalletCount = 0;
  // Expected preference code of the customs fee (the value mark): "ОО" at
  // the start of a check, "--", "ЭС" or "НС" after the value tests.
  std::string FeePreference = "ОО"_w;
};

// The holder of a context when it is a declaration's (none otherwise).
inline TGtdInfo* GtdInfoOf(TCheckDoc& doc) { return dynamic_cast<TGtdInfo*>(doc.Holder.get()); }

}  // namespace ferian
