// What the driver's goods-item passes do around the box checks: the
// documents that the preferences of box 36 require in box 44 (whether or not
// box 36 is checked), and the origin field of box 34 that a duty preference
// asks for.
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkstate.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The value of a preference part that grants nothing.
bool IsNoPreference(std::string_view value, int part) {
  if (part == 3) return value == "О"_w || value == "-";
  return value == "ОО"_w || value == "--";
}

}  // namespace

void AddPreferenceDocsGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  TGtdTovar* goods = unit.Info->GoodsItem(goodsNo);
  if (!goods || (info.Direction == "ЭК"_w && info.Procedure == "00")) return;
  TCheckStateKeeper keep(rt.CheckState);
  for (int part = 1; part <= 4; ++part) {
    const std::string value = GetPreferencePart(goods->PreferenceCode, part);
    if (value.empty() || IsNoPreference(value, part)) continue;
    const std::string text =
        GetRefFieldValue(rt, "Pref.dbf", {"Code", "Type"}, {LiteralKey(value), LiteralKey(IntToStr(part))}, "44_71");
    // One pass over the text: a requirement per entry of the "0701" documents.
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\\', start);
      if (end == std::string::npos) end = text.size();
      const std::string entry = Trim(std::string_view(text).substr(start, end - start));
      start = end + 1;
      if (entry.rfind("0701", 0) != 0) continue;
      TDoc44 doc;
      doc.State = 2;
      doc.Code = entry.substr(0, 5);
      doc.Text2 = Trim(entry.size() > 5 ? entry.substr(5) : std::string());
      doc.Key = part;
      doc.Order = MakeLinkGTD("11pr2613", "Приказ 2613 от 27.12.11 (Сборник нормативно-справочной информации)"_w);
      goods->Docs44.push_back(std::move(doc));
    }
  }
}

void CheckPreferenceOriginPassGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  TGtdTovar* goods = unit.Info->GoodsItem(goodsNo);
  TDBFFile* table = unit.Table(TGtdTable::Tovar);
  if (!goods || !table) return;
  TCheckStateKeeper keep(rt.CheckState);
  rt.CheckState.CurrentTable = table;
  const bool required = info.Direction == "ИМ"_w && !info.MoneyDeclaring && !IsEventDeclarationGTD(info) &&
                        (goods->PrefFindingBits & 2) == 0 &&
                        ListMatch(GetPreferencePart(goods->PreferenceCode, 2), "ГГ,НН,ЭР,ЛЛ,СБ,СВ,ВТ,ИР,ИЕ"_w,
                                  BlankCommaSemicolon());
  if (!required) {
    CheckEmptyBoxes(rt, true, {"G34_2C"}, 2, 0, nullptr, {});
    return;
  }
  if (Trim(table->GetFieldText("G34_2C")).empty())
    AddError(rt, "G34_2C", 1, goods->Origin.Code,
             MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ)"_w));
}

}  // namespace ferian
