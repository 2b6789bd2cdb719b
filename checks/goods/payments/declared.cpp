// The declared payment of box 47, the preference marks of Pref.Dbf, the
// re-import rule of the customs fee and the excise units.
#include "checks/goods/payments/declared.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "checklib/declaration/condition.h"
#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/rates.h"
#include "checklib/tariff/tariff.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/payments/rowindex.h"
#include "core/dbf/dbf.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// A field of a reference row, trimmed; empty when the table lacks it.
std::string FieldText(TDBFFile& table, std::string_view name) {
  return Trim(TariffField(table, name, false));
}

// Whether the currency and unit of a declared rate are read only beside a
// rate: so for the rate of a row itself, while lines 2 and 3 keep theirs.
enum class TDeclaredBase { BesideARate, Always };

// A rate of box 47 with its currency and unit: the rate text empty when its
// number is 0.
void ReadDeclaredPart(TRuntime& rt, TDBFFile& table, std::string_view rate, std::string_view currency,
                      std::string_view unit, TRatePart& part, TDeclaredBase base = TDeclaredBase::BesideARate) {
  part = TRatePart{};
  part.Text = PaymentRowField(table, rate);
  if (ParseNumber(rt, part.Text) == 0) part.Text.clear();
  if (part.Text.empty() && base == TDeclaredBase::BesideARate) return;
  part.Currency = PaymentRowField(table, currency);
  part.Unit = PaymentRowField(table, unit);
}

// The characters of box 36 from a position on, as far as the code reaches.
std::string PreferenceChars(const std::string& code, std::size_t from, std::size_t count) {
  return from < code.size() ? code.substr(from, count) : std::string();
}

// One row of Pref.Dbf valid on the declaration date, as FindPrefCodeGTD
// walks it: its type, code, masks (split once) and condition.
struct TPrefRow {
  int Type = 0;
  std::string Code;
  bool HasMasks = false;
  TWordList Masks;
  std::string Condition;
};

// The rows of Pref.Dbf for one table and declaration date, read once: the
// rows depend on nothing else, so every goods item and rate of the
// declaration walks the same list.
struct TPrefRowsCache {
  const TDBFFile* Table = nullptr;
  int RecordCount = -1;
  std::string Date;
  std::vector<TPrefRow> Rows;
};

// The run state of the payment routines of the goods checker.
struct TGoodsPaymentState {
  TPrefRowsCache PrefRows;
};

// The condition a row of the code stands for.
std::string PrefCondition(std::string_view code, std::string condition) {
  if (code == "ЗК"_w) return "COPY(37_1,1,4)=4078&&COPY(37_1,1,3)=6078";
  if (code == "УК"_w) return condition + "&11_1=15A_1";
  if (code == "УФ"_w) return condition + "&11_1!=15A_1";
  return condition;
}

// The rows of the table valid on the date; an empty Code is never a mark.
const std::vector<TPrefRow>& PrefRows(TRuntime& rt, TDBFFile& table, const std::string& date) {
  TPrefRowsCache& cache = rt.State<TGoodsPaymentState>().PrefRows;
  if (cache.Table == &table && cache.RecordCount == table.RecordCount() && cache.Date == date)
    return cache.Rows;
  cache = TPrefRowsCache{&table, table.RecordCount(), date, {}};
  const int saved = table.RecNo();
  for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
    if (!table.GoToRecord(recNo)) continue;
    const std::string typeText = FieldText(table, "Type");
    if (typeText.size() != 1 || typeText[0] < '1' || typeText[0] > '4') continue;
    if (!DateInRange(FieldText(table, "_date1"), FieldText(table, "_date2"), date)) continue;
    TPrefRow row;
    row.Type = typeText[0] - '0';
    row.Code = FieldText(table, "Code");
    if (row.Code.empty()) continue;
    std::string masks = FieldText(table, "37_1");
    AddPrefProcedureMasksGTD(row.Type, row.Code, masks);
    row.HasMasks = !Trim(masks).empty();
    row.Masks = TWordList(masks, BlankCommaSemicolon());
    row.Condition = PrefCondition(row.Code, FieldText(table, "Cond"));
    cache.Rows.push_back(std::move(row));
  }
  if (saved >= 1) table.GoToRecord(saved);
  return cache.Rows;
}

bool IsBlankCondition(const std::string& condition) {
  return condition.empty() || condition == "NOT_FOUND";
}

}  // namespace

void LoadDeclaredPaymentGTD(TRuntime& rt, TGtdUnit& unit, std::string_view codes, const TGtdTovar& goods,
                            TFollowingPaymentRow following) {
  TSelectStavka& declared = DeclaredStavka(rt);
  declared = TSelectStavka{};
  declared.Pref = GetPreferencePart(goods.PreferenceCode, GetPaymentGroup(rt, codes));
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  if (!table || codes.empty()) return;
  const std::span<const int> rows = unit.GoodsRowsOf(TGtdTable::PlatR, goods.GoodsNo);
  const int saved = table->RecNo();
  std::size_t first = rows.size();
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (!table->GoToRecord(rows[at])) continue;
    if (!InPaymentFamily(PaymentRowField(*table, box47::kCode), codes)) continue;
    first = at;
    break;
  }
  if (first < rows.size()) {
    declared.Kind = PaymentRowField(*table, box47::kCode);
    ReadDeclaredPart(rt, *table, box47::kRate, box47::kRateCurrency, box47::kRateUnit, declared.Rate1[0]);
    ReadDeclaredPart(rt, *table, box47::kRate2, box47::kRateCurrency2, box47::kRateUnit2, declared.Rate2[0],
                     TDeclaredBase::Always);
    ReadDeclaredPart(rt, *table, box47::kRate3, box47::kRateCurrency3, box47::kRateUnit3, declared.Rate2[1],
                     TDeclaredBase::Always);
    // The following row of the payment: its code is the codes text itself,
    // or matches it as one mask (a list of codes finds none); or, where the
    // caller asks, any code of the list.
    static const TCharSet kWhole("");
    for (std::size_t at = first + 1; at < rows.size(); ++at) {
      if (!table->GoToRecord(rows[at])) continue;
      const std::string code = PaymentRowField(*table, box47::kCode);
      if (following == TFollowingPaymentRow::AnyListedCode
              ? !InPaymentFamily(code, codes)
              : !ListMatch(code, codes, kWhole, TMatchItems::Any, TMatchMasks::Allowed))
        continue;
      ReadDeclaredPart(rt, *table, box47::kRate, box47::kRateCurrency, box47::kRateUnit, declared.Rate1[1]);
      break;
    }
    // The excise and the VAT of a declared code take their characters of
    // box 36 as they stand: none where box 36 is too short for them.
    switch (GetPaymentGroup(rt, declared.Kind) - 1) {
      case 2:
        declared.Pref = PreferenceChars(goods.PreferenceCode, 4, 1);
        break;
      case 3:
        declared.Pref = PreferenceChars(goods.PreferenceCode, 5, 2);
        break;
      default:
        break;
    }
  }
  if (saved >= 1) table->GoToRecord(saved);
}

void LoadDeclaredExciseGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods) {
  // The excise is every code 4??0 but those of other payments of the 4000s:
  // the family list, also for the row that follows the first.
  LoadDeclaredPaymentGTD(rt, unit, payfamily::kExcises, goods, TFollowingPaymentRow::AnyListedCode);
}

void AddPrefProcedureMasksGTD(int /*group*/, std::string_view code, std::string& masks) {
  if (code == "НС"_w) {
    masks.clear();
  } else if (code == "ВА"_w) {
    masks = "23?????, ??23???, 53?????, ??53???";
  } else if (code == "ОВ"_w) {
    masks = "3100???";
  } else if (code == "ЗК"_w) {
    masks += ",6078???";
  } else if (ListMatch(code, "ЛК,ЛС,ЛМ,ЛП,ЛД"_w, BlankCommaSemicolon(), TMatchItems::Any,
                       TMatchMasks::Exact)) {
    masks += ",6010129";
  }
}

void FindPrefCodeGTD(TRuntime& rt, const TGtdInfo& info, std::string& mark, int group,
                     const TGtdTovar& goods) {
  std::string path = "Pref.Dbf";
  TDBFFile* table = nullptr;
  if ((mark.empty() || mark[0] != '-') && FindReferenceFile(rt, path) && OpenReference(rt, path, table) &&
      table) {
    const std::string* withoutMasks = nullptr;
    const bool electricity = goods.ProcedureCode.size() >= 7 && goods.ProcedureCode.substr(4, 3) == "001" &&
                             StartsStr("2716", goods.TnvedCode);
    const std::string* found = nullptr;
    for (const TPrefRow& row : PrefRows(rt, *table, info.DeclDate)) {
      if (row.Type != group) continue;
      if (row.HasMasks && !row.Masks.HasMatch(goods.ProcedureCode)) continue;
      if (electricity && row.Code == "БГ"_w) continue;
      if (IsBlankCondition(row.Condition)) continue;
      std::uint32_t used = 0;
      if (!EvaluateCondition(rt, row.Condition, &info, &goods, used, TConditionOptions{false, 1})) continue;
      if (row.HasMasks) {
        found = &row.Code;
        break;
      }
      if (!withoutMasks) withoutMasks = &row.Code;
    }
    if (!found) found = withoutMasks;
    if (found) mark = *found;
  }
  if (group == kGroupExcises) {
    if (mark.size() != 1) mark = "О"_w;
  } else if (group == kGroupFees || group == kGroupDuties || group == kGroupVat) {
    if (mark.size() != 2) mark = "ОО"_w;
  }
}

bool IsReimportFeeOnlyGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods) {
  if (goods.ProcedureCode != "6021044" && goods.ProcedureCode != "6023044") return false;
  const int rule = rt.GTDSetup.RemSborOnly;
  if (rule == 1) return true;
  return rule == 0 && unit.Info && (unit.Info->DealNature == "018" || unit.Info->DealNature == "028");
}

void SetReimportPrefGTD(TRuntime& rt, TGtdUnit& unit, std::string& mark, int group, const TGtdTovar& goods) {
  if (!IsReimportFeeOnlyGTD(rt, unit, goods)) return;
  mark = group == kGroupExcises ? "-" : "--";
}

namespace {

// A rate text rewritten for another unit: the value, without an
// exponent (whose sign would read as a composite rate), its fraction kept
// (523 roubles a litre are 0.523 a millilitre, not 1), then the rate's own
// currency and the unit. A text naming no currency before its "/" is in
// roubles.
std::string RewrittenRate(const std::string& text, double value, std::string_view unit) {
  std::string currency;
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    std::string_view head = std::string_view(text).substr(0, slash);
    std::size_t at = head.find_first_of("0123456789");
    if (at != std::string_view::npos) {
      at = head.find_first_not_of("0123456789.,", at);
      head = at == std::string_view::npos ? std::string_view() : head.substr(at);
    }
    currency = Trim(head);
  }
  if (currency.empty()) currency = "РУБ"_w;
  return FormatRounded(11, TRoundMode::HalfUp, TTrailingZeros::Strip, value) + currency +
         "/" + std::string(unit);
}

}  // namespace

// The units are searched in the rate as written.
void SetExciseUnitGTD(TRuntime& rt, TStavka& rate) {
  const std::string& text = rate.Rate1;
  if (text.find("ШТ"_w) != std::string::npos) {
    rate.Kind = "4270";
    rate.BaseSpecifics = "Ш"_w;
    return;
  }
  rate.Kind = "4280";
  if (text.find("МЛ"_w) != std::string::npos) {
    rate.BaseSpecifics = "Ж"_w;
    if (!rt.GTDSetup.ml2404) {
      rate.BaseSpecifics = "Л"_w;
      rate.Rate1 = RewrittenRate(rate.Rate1, ParseNumber(rt, rate.Rate1) * 1000, "Л"_w);
    }
  } else if (text.find("Л"_w) != std::string::npos) {
    rate.BaseSpecifics = "Л"_w;
    if (rt.GTDSetup.ml2404) {
      rate.BaseSpecifics = "Ж"_w;
      rate.Rate1 = RewrittenRate(rate.Rate1, ParseNumber(rt, rate.Rate1) / 1000, "МЛ"_w);
    }
  }
}

}  // namespace ferian
