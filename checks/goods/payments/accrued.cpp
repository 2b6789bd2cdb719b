// Box 47 of one goods item ("Начисленные платежи"): the customs fee on the
// first goods item, every payment the item's rates require, then every
// payment row of the item with the user criteria after each row. The pass
// body of the driver reports a box the declaration leaves empty instead.
#include <string>
#include <string_view>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/payments/box47.h"
#include "checks/goods/payments/box47_common.h"
#include "checks/goods/payments/model.h"
#include "checks/goods/payments/rowindex.h"
#include "checks/goods/tariff/box33.h"
#include "checks/goods/tariff/box36.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/run/progress.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

using namespace box47rules;

namespace {

// The header table, the detail line and the payment label again at every
// way out of the item's check.
class TAccruedScope {
 public:
  TAccruedScope(TRuntime& rt, TGtdUnit& unit) : rt_(rt), unit_(unit) {}
  ~TAccruedScope() {
    rt_.CheckState.CurrentTable = unit_.Table(TGtdTable::Header);
    rt_.CheckState.GoodsLabel.clear();
    SetCheckLabel3(rt_, "Основные сведения"_w);
  }
  TAccruedScope(const TAccruedScope&) = delete;
  TAccruedScope& operator=(const TAccruedScope&) = delete;

 private:
  TRuntime& rt_;
  TGtdUnit& unit_;
};

// The quantity base of a rate text: 1 for an ad valorem term, the goods
// item's quantity in the unit of a specific term, the sum of the two terms
// of a composite (split at its first "+").
double QuantityBase(TRuntime& rt, const TGtdTovar& goods, const TStavka& rate, std::string_view text) {
  if (Trim(text).empty()) return 0;
  const auto term = [&](std::string_view t) -> double {
    if (t.find('%') != std::string_view::npos) return 1;
    return GetGoodsQuantityForUnit(rt, goods, t, rate.BaseSpecifics, rate.BaseLetter).Quantity;
  };
  const std::size_t plus = text.find('+');
  if (plus == std::string_view::npos) return term(text);
  return term(text.substr(0, plus)) + term(text.substr(plus + 1));
}

std::string RateFamily(std::string_view code) {
  for (std::string_view family : {payfamily::kImportDuties, payfamily::kSpecialDuties, payfamily::kAntiDumpingDuties,
                                  payfamily::kCountervailingDuties})
    if (InPaymentFamily(code, family)) return std::string(family);
  return std::string(code);
}

// Step 3: the payments the goods item's rates require.
void CheckRequiredPayments(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TPaymentRowIndex& rows) {
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  for (const TStavka& rate : goods.Rates) {
    const std::string code = Trim(rate.Kind);
    const bool charged = !code.empty() && rate.Pref.rfind('-', 0) != 0 &&
                         (ParseNumber(rt, rate.Rate1) != 0 || ParseNumber(rt, rate.Applied1) != 0);
    const bool uncertain = rate.Possibly && !Trim(rate.OtherKinds).empty();
    if (!charged && !uncertain) continue;
    const std::string shown = code.empty() ? Trim(rate.OtherKinds) : code;
    const std::string search = code.empty() ? shown : RateFamily(code);
    const int found = rows.FirstRecordOf(search);
    if (found == 0) {
      std::string nameCode = code;
      if (nameCode.empty()) {
        const std::string words = Trim(shown);
        nameCode = words.substr(0, words.find_first_of(" ,"));
      }
      std::string name = GetPaymentName(rt, nameCode);
      if (name.empty()) {
        switch (GetPaymentGroup(rt, nameCode)) {
          case kGroupDuties: name = "Таможенные пошлины"_w; break;
          case kGroupExcises: name = "Акцизы"_w; break;
          case kGroupVat: name = "Налог на добавленную стоимость"_w; break;
          default: break;
        }
      }
      const double q1 = QuantityBase(rt, goods, rate, rate.Rate1);
      const double q2 = QuantityBase(rt, goods, rate, rate.Rate2);
      const bool base = Round(rt, GetQuantityDigits(rt, q1), q1) + Round(rt, GetQuantityDigits(rt, q2), q2) != 0;
      const std::string text = name.empty() ? "Вид платежа: "_w + shown : shown + "- " + name;
      rt.CheckState.CurrentTable = table;
      AddError(rt, "47", rate.Possibly || !base ? 555 : 301, text, CopyOrder(rate.Order));
      continue;
    }
    if (!InPaymentFamily(code, payfamily::kExportDuties)) continue;
    if (!InPaymentFamily(goods.TnvedCode, "2707999100,2707999900,2710*,2902200000,2902300000,2902410000,"
                                          "2902420000,2902430000"))
      continue;
    TDBFFile* docs = unit.Table(TGtdTable::TechD);
    if (!docs || goods.Origin.Code == "BY") continue;
    const int savedDoc = docs->RecNo();
    const bool document = LocateDoc44Row(*docs, "07052", goods.GoodsNo, TDoc44Codes::Single);
    if (savedDoc >= 1) docs->GoToRecord(savedDoc);
    if (!document) continue;
    table->GoToRecord(found);
    rt.CheckState.CurrentTable = table;
    AddError(rt, box47::kCode, 732, {},
             Link("13ps0276", "Постановление Правительства N 276 от 29.03.13 (Методика расчета ставок ЭК пошлин на "_w
                              "нефтепродукты)"_w));
  }
}

}  // namespace

void CheckAccruedPaymentsGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods) {
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  if (!unit.Info || !table) return;
  const TGtdInfo& info = *unit.Info;
  TAccruedScope scope(rt, unit);
  TCheckState& state = rt.CheckState;
  state.CurrentTable = table;
  const std::string detail = "Товар №"_w + IntToStr(goods.GoodsNo) + " Начисленные платежи"_w;
  SetCheckLabel3(rt, detail);
  rt.WriteLog("Анализ таблицы "_w + ExtractFileName(table->FileName()) + "(" + detail + "), записей "_w +
              IntToStr(table->RecordCount()));
  TPaymentRowIndex rows;
  rows.Build(unit, goods.GoodsNo);

  // The customs fee, declared on the first goods item.
  if (goods.GoodsNo == 1 && !rows.HasCode(payfamily::kAmountOnly) &&
      (HasCodePrefix("10", unit.FillPayments) || HasCodePrefix("100", unit.FillPayments))) {
    if (rows.HasCode(payfamily::kCustomsFee)) {
      CheckCustomsFeeGTD(rt, unit);
    } else if (!IsFeeExemptGTD(rt, unit, nullptr) && info.FeePreference != "--") {
      state.CurrentTable = table;
      AddError(rt, "47", 300, "1010- Таможенные сборы за таможенное оформление товаров"_w);
    }
  }
  if ((!info.ListDeclaring || goods.GoodsNo == 1) && info.Procedure != "80" && info.PrevProcedure != "78")
    CheckRequiredPayments(rt, unit, goods, rows);

  // Every row of the item, with the user criteria after each.
  if (PollAbort(rt)) return;
  for (const TPaymentRowFacts& row : rows.Rows()) {
    if (!table->GoToRecord(row.RecNo)) continue;
    state.CurrentTable = table;
    CheckPaymentRowsGTD(rt, unit, goods, rows, goods.Rates);
    StepCheckProgress(rt, 1);
    if (PollAbort(rt)) break;
    table->GoToRecord(row.RecNo);
    state.CurrentTable = table;
    CheckUserErrors(rt);
  }
}

void CheckAccruedPaymentsPassGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  TGtdTovar* goods = unit.Info->GoodsItem(goodsNo);
  if (info.DeclType == "ЗКТ"_w) {
    const TOrder link{"11pr0206", "", "Приказ 206 от 04.02.11 (Поставка компонентов)"_w};
    ReportFilledBoxGTD(rt, unit, "47", 713, &link, {});
  } else if (info.Direction == "ЭК"_w && info.Procedure == "00") {
    ReportFilledBoxGTD(rt, unit, "47", 184, nullptr, {});
  } else if (info.MoneyDeclaring) {
    ReportFilledBoxGTD(rt, unit, "47", 643, nullptr, {});
  } else if (IsEventDeclarationGTD(info)) {
    // The event goods of the declaration: the box is reported under the
    // event's situation (a sub-table box carries no extra text).
    rt.CheckState.ObjectText = EventGoodsText();
    const TOrderPtr link = EventGoodsLink();
    ReportFilledBoxGTD(rt, unit, "47", 27, link.get(), {});
  } else if (goods) {
    CheckAccruedPaymentsGTD(rt, unit, *goods);
  }
}

}  // namespace ferian
