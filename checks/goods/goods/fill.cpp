// The goods item's record: what the loop reads of the goods record and its
// sub-table rows before the item's boxes are checked.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "checklib/numbers/chartests.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/rates.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/tariff/box33.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// A box of the current record as its box value, in capitals; empty when the
// table lacks it or has no current record.
std::string FieldText(TDBFFile& table, std::string_view field) { return GetRowFieldValue(table, field); }

// A text of the current record as it was typed (a part of the description
// that a question shows); empty when the table lacks it or has no current
// record.
std::string TypedText(TDBFFile& table, std::string_view field) {
  return table.HasCurrentRecord() ? table.GetFieldText(field) : std::string();
}

// No range or finiteness test is made here, unlike in WholeNumber: the item's masses, prices and
// quantities get whatever TextToFloat makes of the raw field text.
double FieldNumber(TDBFFile& table, std::string_view field) { return TextToFloat(table.GetFieldText(field)); }

// The whole part of a number field (a group number); 0 for anything else.
long long WholeNumber(TDBFFile& table, std::string_view field) {
  const double value = TextToFloat(table.GetFieldText(field));
  // Up to 1e15 a double still holds each whole number exactly and the cast to long long is
  // defined; NaN, infinities and larger values must be turned away before it. The fraction is
  // dropped towards zero, so 2.9 gives 2 and -2.9 gives -2.
  if (!std::isfinite(value) || std::fabs(value) > 1e15) return 0;
  return static_cast<long long>(std::trunc(value));
}

// The description parts are joined up to the length the text can use: past
// 1003 characters only their first 1000 count, so nothing further is added.
constexpr std::size_t kDescriptionPartCut = 1003;
// The gap between the two limits leaves room for the three dots of a cut: 1003 characters with ":
// " and 1000 characters with "...: " both come to 1005.
constexpr std::size_t kDescriptionPartKept = 1000;

// The length of the text without leading and trailing characters up to 32.
std::size_t TrimmedLength(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return last - first;
}

void AppendPart(std::string& text, std::string_view part) {
  // The length is tested before the part is added, so one long part may carry the text far past
  // the limit; DescriptionPart makes the actual cut. Each part gets a blank before it, the first
  // one too, and that blank is left out of this measure.
  if (TrimmedLength(text) > kDescriptionPartCut) return;
  text += ' ';
  text += part;
}

// A part of the description: trimmed, or cut to its first 1000 characters
// when the text is too long. The text is measured and cut as it was gathered
// (with the blank before its first row), unless only its trimmed form counts.
std::string DescriptionPart(const std::string& text, std::string_view end, std::string_view cutEnd,
                            bool trimmedCounts) {
  const std::string trimmed = Trim(text);
  // The leading blank can decide the case. A single row of 1003 characters is 1004 with its blank:
  // measured as gathered, it is cut to the blank and 999 characters of the row; measured trimmed,
  // it stays whole. An empty text still returns the bare ending, which GoodsDescriptionGTD relies
  // on.
  const std::string& measured = trimmedCounts ? trimmed : text;
  if (measured.size() > kDescriptionPartCut)
    return Trim(measured.substr(0, kDescriptionPartKept)) + std::string(cutEnd);
  return trimmed + std::string(end);
}

bool IsChinaGroup(std::string_view code) {
  return code == "CN" || code == "HK" || code == "MO" || code == "TW";
}

// Two country codes name the same country, China's territories counting as one.
bool SameCountry(std::string_view first, std::string_view second) {
  // HK and TW are the same country here, CN and RS are not. Two empty codes also compare as the
  // same, so callers that care about a missing country must test for it first.
  return first == second || (IsChinaGroup(first) && IsChinaGroup(second));
}

bool HasWord(std::string_view list, std::string_view word) {
  return ListMatch(list, word, BlankCommaSemicolon(), TMatchItems::Any);
}

// Stamp numbers: a filled whole number gives its value (halves to even),
// anything else (a field the table lacks, no current record) 0.
long long StampNumber(TDBFFile& table, std::string_view field) {
  const std::string text = Trim(table.GetFieldText(field));
  if (text.empty()) return 0;
  double value = 0;
  // Below 9e15 whole numbers are exact in a double, and the difference of two such numbers plus
  // one, as CountExciseStampsGTD takes it, cannot overflow long long.
  if (!TryTextToFloat(text, '.', value) || !std::isfinite(value) || std::fabs(value) > 9e15) return 0;
  return static_cast<long long>(std::nearbyint(value));
}

// Algorithm 6: the box-40 date, the item's own rate and the tariff date.
void SetItemDates(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsWork& work, const TGoodsDeclFacts& facts) {
  const TGtdInfo& info = *unit.Info;
  const int goodsNo = goods.GoodsNo;
  goods.PrevDocDate.clear();
  if (TDBFFile* prev = unit.Table(TGtdTable::PredD)) {
    const auto rows = unit.GoodsRowsOf(TGtdTable::PredD, goodsNo);
    // Only the item's first row counts: if it cannot be read or its date is not valid, later rows
    // are not tried and the date of the declaration is taken instead. That one may be empty as
    // well, which is why the steps below test the date again.
    if (!rows.empty() && prev->GoToRecord(rows.front())) {
      const std::string date = FieldText(*prev, "G40_2");
      if (IsValidDateText(date)) goods.PrevDocDate = date;
    }
  }
  if (goods.PrevDocDate.empty()) goods.PrevDocDate = info.DeclPrevDocDate;

  // These values stay unless the declaration is of the one type tested below, its previous
  // documents differ in date and the item has a valid date. The rate is then asked for at that
  // date after SkipBackRestDays.
  goods.ItemRate = 0;
  goods.ItemRateUnits = 1;
  if (info.DeclType == "ВДТ"_w && info.PrevDocDatesDiffer && IsValidDateText(goods.PrevDocDate)) {
    double rate = 0;
    int units = 1;
    GetCurrencyRate(rt, info.CurrencyCode, SkipBackRestDays(rt, goods.PrevDocDate), rate, 0, units);
    goods.ItemRate = rate;
    goods.ItemRateUnits = units;
  }

  work.TariffDate = info.DeclDate;
  const std::string& p = info.Procedure;
  const std::string& pp = info.PrevProcedure;
  if (info.DeclType == "ПВД"_w || info.DeclType == "ПДЗ"_w) {
    GetRateDate(work.TariffDate, goods.PrevDocDate, unit.Table(TGtdTable::PlatR), goodsNo);
  } else if (info.DeclType == "НВТ"_w) {
    work.TariffDate = info.RateDate;
  } else if (!goods.PrevDocDate.empty()) {
    // The declaration date stands unless one of these cases holds. Procedure 40 after 51, for
    // example, takes the date of the previous document, while 40 after 78 does so by the second
    // line, which serves procedure 60 too.
    const bool byPrevDoc = (p == "40" && (pp == "51" || pp == "53")) || (p == "10" && pp == "21") ||
                           ((p == "40" || p == "60") && pp == "78") || info.DeclType == "ВДТ"_w ||
                           (info.Direction == "ЭК"_w && info.DeclType == "ДВД"_w && HasWord(facts.TransportKinds, "71"));
    if (byPrevDoc) work.TariffDate = goods.PrevDocDate;
  }
}

// Algorithm 7: the export-duty kind of the item.
std::uint8_t ExportDutyKindOf(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, const std::string& date) {
  TStavka rate;
  GetDutyRate(rt, "St_exp.dbf", goods, date, rate, {});
  const std::string text = Trim(rate.Rate1);
  if (text.empty() && !rate.Possibly) return 1;
  // A zero rate ends here as kind 1 unless its text begins with "0" and AllEx0 is off. In that
  // case a plain "0" goes on and gives 2 for declarations from 1 August 2020 and 4 for earlier
  // ones, provided Rate2 has no percent sign.
  if (ParseNumber(rt, text) == 0 && (!StartsStr("0", text) || rt.GTDSetup.AllEx0)) return 1;
  if (text.find('%') != std::string::npos || rate.Rate2.find('%') != std::string::npos) return 2;
  // Dates as year, month and day compare correctly as text. The declaration date decides here,
  // though the rate itself was looked up at the date passed in.
  if (DateTextToYmd(info.DeclDate) >= "20200801") return text != "0" ? 4 : 2;
  return 4;
}

// Algorithm 8: whether the 2023 fee table holds the item.
bool ConsultFee2023(TRuntime& rt, const TGtdInfo& info, std::uint8_t dutyKind) {
  // The answer depends on the duty kind, so ExportDutyKindOf must have run for the item first. An
  // unlisted setting means the table is not consulted.
  switch (rt.GTDSetup.sbor2025bp) {
    case 0: return true;
    case 1: return !(info.Direction == "ЭК"_w && info.Procedure == "10" && dutyKind == 1);
    case 2: return dutyKind == 2 || dutyKind == 4;
    default: return false;
  }
}

}  // namespace

std::string GoodsDescriptionGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo) {
  (void)rt;
  // The goods table must exist and stand on the item's record: the name is read from the current
  // record, not looked up by goodsNo.
  TDBFFile& goods = *unit.Table(TGtdTable::Tovar);
  const std::string name = TypedText(goods, "G31_1");

  long long group = 0;
  std::string article, mark, model;
  if (TDBFFile* rows = unit.Table(TGtdTable::TovG)) {
    bool first = true;
    for (int recNo : unit.GoodsRowsOf(TGtdTable::TovG, goodsNo)) {
      if (!rows->GoToRecord(recNo)) continue;
      const long long rowGroup = WholeNumber(*rows, "G32G");
      if (first) {
        group = rowGroup;
        first = false;
      }
      // The first readable row sets the group, and the last row of that group supplies article,
      // mark and model, even when its fields are empty. With groups 1, 1, 2 the second row wins.
      // Under the group index a higher number ends the search; without it later rows may still
      // belong to the group, so the walk goes on.
      if (rowGroup != group) {
        if (rows->GroupIndexOn() && rowGroup > group) break;
        continue;
      }
      article = TypedText(*rows, "G31_15");
      mark = TypedText(*rows, "G31_14");
      model = TypedText(*rows, "G31_15_MOD");
    }
  }

  std::string textA, textB;
  if (TDBFFile* info = unit.Table(TGtdTable::DInfo)) {
    for (int recNo : unit.GoodsRowsOf(TGtdTable::DInfo, goodsNo)) {
      if (!info->GoToRecord(recNo)) continue;
      if (FieldText(*info, "NGR") != "31") continue;
      const std::string kind = FieldText(*info, "TYP_NGR");
      if (kind == "01")
        AppendPart(textA, TypedText(*info, "Text1"));
      else if (kind == "G1" && WholeNumber(*info, "G32G") == group)
        AppendPart(textB, TypedText(*info, "Text1"));
    }
  }

  std::string description = name + " " + DescriptionPart(textA, ": ", "...: ", false);
  const std::string partB = Trim(textB);
  if (!partB.empty() && partB != ":") description += DescriptionPart(textB, "- ", "...- ", true);
  if (!article.empty()) description += "Арт."_w + article + ", ";
  if (!mark.empty()) description += "Марка "_w + mark + ", ";
  if (!model.empty()) description += "Модель "_w + model + ", ";
  // Every piece that can come last ends in a two-character separator, and the first part adds one
  // even when its text is empty. So there is always something to remove, and "Марка X, " ends as
  // "Марка X". A new piece must keep to this form.
  description.resize(description.size() - 2);
  return description;
}

std::int32_t CountExciseStampsGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo) {
  TDBFFile* stamps = unit.Table(TGtdTable::AmNum);
  if (!stamps) return 0;
  long long total = 0;
  for (int recNo : unit.GoodsRowsOf(TGtdTable::AmNum, goodsNo)) {
    if (!stamps->GoToRecord(recNo)) continue;
    const long long start = StampNumber(*stamps, "NUMSTART");
    const long long end = StampNumber(*stamps, "NUMEND");
    long long count = 1;
    // Numbers 101 to 110 give 10 stamps. A row with only one number counts as one stamp: 101
    // without an end falls under end < start, and an end without a start keeps the initial 1. A
    // reversed range also counts as one.
    if (end < start) count = 1;
    else if (start == 0 && end == 0) count = 0;
    else if (start != 0 && end != 0) count = end - start + 1;
    total += count;
    // Stopping here keeps the sum within long long, since at most one more range is added on top
    // of INT32_MAX. The result is then capped, so the final cast always fits.
    if (total > INT32_MAX) break;
  }
  if (total > INT32_MAX) {
    rt.WriteLog("Товар №"_w + IntToStr(goodsNo) + ": число акцизных марок больше "_w + IntToStr(INT32_MAX) +
                ", учтено "_w + IntToStr(INT32_MAX));
    return INT32_MAX;
  }
  return static_cast<std::int32_t>(total);
}

TGoodsDeclFacts GoodsDeclFactsGTD(TGtdUnit& unit) {
  TGoodsDeclFacts facts;
  TDBFFile* trans = unit.Table(TGtdTable::Trans);
  if (!trans) {
    TariffDeclFactsGTD(unit, facts);
    return facts;
  }
  // The walk below moves the table's current record, so the position is kept and put back
  // afterwards. Record numbers start at 1; a smaller value means there is no record to return to.
  const int saved = trans->RecNo();
  facts.TransportKind = GetTransportKinds(trans, "");
  facts.TransportKinds = GetTransportKinds(trans, "ALL");
  for (int recNo = 1; recNo <= trans->RecordCount(); ++recNo) {
    if (!trans->GoToRecord(recNo)) continue;
    const std::string kind = FieldText(*trans, "VIDTRANS");
    // One matching row is enough, and later rows cannot clear the flag.
    facts.Transport71 = facts.Transport71 || kind == "71";
    facts.Transport72 = facts.Transport72 || kind == "72";
  }
  if (saved >= 1) trans->GoToRecord(saved);
  TariffDeclFactsGTD(unit, facts);
  return facts;
}

void FillGoodsItemGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsWork& work,
                      const TGoodsDeclFacts& facts) {
  TDBFFile& table = *unit.Table(TGtdTable::Tovar);
  TGtdInfo& info = *unit.Info;
  const int goodsNo = goods.GoodsNo;

  goods.TnvedCode = FieldText(table, "G33");
  goods.Code333 = FieldText(table, "G333");
  goods.GrossMass = FieldNumber(table, "G35");
  goods.NetMass = FieldNumber(table, "G38");
  goods.NetMassNoPack = FieldNumber(table, "G38_1");
  goods.InvoicePrice = FieldNumber(table, "G42");
  goods.CustomsValue = FieldNumber(table, "G45");
  goods.StatValue = FieldNumber(table, "G46");
  goods.AddQty = FieldNumber(table, "G31_7");
  goods.Qty2 = FieldNumber(table, "G31_8");
  goods.Qty3 = FieldNumber(table, "G31_9");
  goods.AddUnit = FieldText(table, "G41A");
  goods.Unit2 = FieldText(table, "G31_82");
  goods.Unit3 = FieldText(table, "G31_92");
  goods.ProcedureCode = FieldText(table, "G37");
  goods.PreferenceCode = FieldText(table, "G36");
  // The feature is characters 5 to 7 of the procedure code: "4000031" gives "031". A code of four
  // characters or fewer, or blanks in that place, leaves the features of the declaration.
  goods.FeatureCode = goods.ProcedureCode.size() > 4 ? Trim(goods.ProcedureCode.substr(4, 3)) : std::string();
  if (goods.FeatureCode.empty()) goods.FeatureCode = info.Features;
  const std::string mark = FieldText(table, "G332");
  goods.MarkLetter = mark.empty() ? '\0' : mark.front();
  goods.HasG331 = CheckRequiredBoxes(rt, false, {"G331"}, 1, 0, nullptr) ? 1 : 0;

  // Algorithm 4: the country of origin, box G34_2C when it names a country.
  GetCountryInfo(rt, &table, "G34", info.DeclDate, goods.Origin);
  const std::string otherOrigin = FieldText(table, "G34_2C");
  if (!otherOrigin.empty()) {
    TRefCheckOptions silent;
    silent.Report = false;
    if (CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {LiteralKey(otherOrigin)}, {}, silent))
      GetCountryInfo(rt, &table, "G34_2C", info.DeclDate, goods.Origin);
    // The item's record number equals its goods number. The table is set back to it after the
    // country lookups, because GoodsDescriptionGTD reads the name from the current record.
    table.GoToRecord(goodsNo);
  }
  goods.IsSerbian = goods.Origin.Code == "RS" ? 1 : 0;
  goods.SerbiaState = 2;

  // Algorithm 5: the country of origin against the trading and dispatch countries.
  const bool dispatchPresent = info.InternationalCarriage || !info.DispatchCountry.Code.empty();
  // For imports the origin is compared with both countries, and a missing dispatch country counts
  // as a match. For other directions the origin is not looked at: OriginIsTrading then tells
  // whether the dispatch and trading countries agree.
  if (info.Direction == "ИМ"_w) {
    goods.OriginIsTrading = SameCountry(info.TradingCountry.Code, goods.Origin.Code) ? 1 : 0;
    goods.OriginIsDispatch = !dispatchPresent || SameCountry(info.DispatchCountry.Code, goods.Origin.Code) ? 1 : 0;
  } else {
    goods.OriginIsTrading =
        !dispatchPresent || SameCountry(info.DispatchCountry.Code, info.TradingCountry.Code) ? 1 : 0;
    goods.OriginIsDispatch = 1;
  }

  goods.Description = GoodsDescriptionGTD(rt, unit, goodsNo);
  goods.ExciseStampCount = CountExciseStampsGTD(rt, unit, goodsNo);
  goods.HasRowQuantity = 0;
  if (TDBFFile* rows = unit.Table(TGtdTable::TovG)) {
    for (int recNo : unit.GoodsRowsOf(TGtdTable::TovG, goodsNo)) {
      // A typed zero counts as a quantity here; only a box without a value does not.
      if (rows->GoToRecord(recNo) && !IsEmptyValue(FieldText(*rows, "G31_10"), TZeroIsEmpty::No)) {
        goods.HasRowQuantity = 1;
        break;
      }
    }
  }

  // The dates come before all that follows: the duty kind, the fee lookup and the VAT rate text
  // use the tariff date set here.
  SetItemDates(rt, unit, goods, work, facts);

  goods.ExportDutyKind = ExportDutyKindOf(rt, info, goods, work.TariffDate);
  // The kinds 1, 2 and 4 are separate bits, so the declaration gathers those of its items. An item
  // of kind 1 and one of kind 4 with a fee give 1 + 4 + 8 = 13, the 8 being added below.
  info.ExportDutyBits |= goods.ExportDutyKind;

  goods.HasFee2023 = 0;
  if (ConsultFee2023(rt, info, goods.ExportDutyKind)) {
    std::string value;
    TOrderPtr link;
    goods.HasFee2023 =
        GetRefValue(rt, "sbor2023.dbf", goods, work.TariffDate, "Stavka1", value, link, kTariffModeNormal) ==
                kRefAnswerYes
            ? 1
            : 0;
    // The rate belongs to the declaration: each item with a fee overwrites it, and an item without
    // one leaves it alone.
    if (goods.HasFee2023) info.Fee2023Rate = value;
  }
  if (goods.HasFee2023 && goods.ExportDutyKind > 1) info.ExportDutyBits |= 8;
  SetVatRateText(rt, work.TariffDate);
  work.BoxFlag = IsCustomsValueExpectedGTD(rt, info, goods);
  // Leaves the goods table on this item's record for the caller, wherever the steps above may have
  // moved it.
  table.GoToRecord(goodsNo);
}

}  // namespace ferian
