// Box 31 of a goods item, parts 2 and 3 and the item's sub-tables beside
// them: the packages (G31_2, G31_2PART, G31_20 against DBRPK.DBF), the
// containers (G31_3 against DBRCONT.DBF and header box 19), the excise
// stamps (DBRAMNUM.DBF) and the delivery terms (DBRTERMS.DBF).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/goods/massrules.h"
#include "checks/goods/goods/tables.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/measures.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

struct TPackagesItem {
  TRuntime& rt;
  TGtdUnit& unit;
  TGtdInfo& info;
  TGtdTovar& goods;
  TGoodsLoopState& loop;
  bool Pipeline = false;  // transport kind "71" or "72"
  bool Event = false;     // procedure "90" with the feature "099"
};

TOrderPtr InstructionLink() {
  return MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ)"_w);
}

// Records code on box PkVid of every package row of the item.
void OnEveryPackageRow(TPackagesItem& item, int code, const TOrder* link) {
  TDBFFile* table = item.unit.Table(TGtdTable::Pk);
  if (!table) return;
  for (int recNo : item.unit.GoodsRowsOf(TGtdTable::Pk, item.goods.GoodsNo)) {
    if (!table->GoToRecord(recNo)) continue;
    item.rt.CheckState.CurrentTable = table;
    AddError(item.rt, "PkVid", code, {}, link ? std::make_unique<TOrder>(*link) : nullptr);
  }
  BackToGoodsGTD(item.rt, item.unit, item.goods);
}

// A whole-number reading of a box value, the default for anything else.
std::int64_t NumberOr(std::string_view text, std::int64_t def) {
  std::int64_t value = 0;
  return ReadWholeNumberGTD(text, value) ? value : def;
}

// The per-kilogram duty of the item: its first payment of the duty kinds
// with "/КГ" in the first or second rate text.
bool PerKilogramDuty(const TPackagesItem& item) {
  const std::string_view kinds =
      item.info.Direction == "ИМ"_w
          ? std::string_view("2010,2020,2030")
          : std::string_view("3010,3020,3030,3040,3050,3060,3070,3080,3090,3100,3110,3120,3130,3140,3150,37?0");
  for (const TStavka& rate : item.goods.Rates) {
    if (!ListMatch(rate.Kind, kinds, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed)) continue;
    return AnsiUpperCase(rate.Rate1).find("/КГ"_w) != std::string::npos ||
           AnsiUpperCase(rate.Rate2).find("/КГ"_w) != std::string::npos;
  }
  return false;
}

// The words of the list of package counts: the plain sum, the sum of the
// packaging counts ("!" words) and the number of words.
struct TCountList {
  std::vector<std::string> Words;
  std::int64_t Plain = 0;
  std::int64_t Packaging = 0;
};
TCountList ReadCounts(std::string_view counts) {
  TCountList list;
  if (Trim(counts).empty()) return list;
  std::size_t start = 0;
  while (start <= counts.size()) {
    std::size_t end = counts.find(',', start);
    if (end == std::string_view::npos) end = counts.size();
    std::string word = Trim(counts.substr(start, end - start));
    if (!word.empty() && word[0] == '!') {
      list.Packaging += NumberOr(word.substr(1), 0);
    } else {
      list.Plain += NumberOr(word, 0);
    }
    list.Words.push_back(std::move(word));
    start = end + 1;
  }
  return list;
}

std::string WithoutMark(std::string_view word) {
  return std::string(!word.empty() && word[0] == '!' ? word.substr(1) : word);
}

void PipelinePackages(TPackagesItem& item) {
  TRuntime& rt = item.rt;
  CheckEmptyBoxes(rt, true, {"G31_2", "G31_2PART"}, 510, 0, nullptr, {});
  const std::string indicator = Trim(GoodsFieldGTD(rt, "G31_20"));
  if (!indicator.empty() && indicator != "0") AddError(rt, "G31_20", 511, "0");
  OnEveryPackageRow(item, 510, nullptr);
}

void EventPackages(TPackagesItem& item) {
  TRuntime& rt = item.rt;
  const TOrderPtr link = EventGoodsLink();
  rt.CheckState.ObjectText = "2- (сведения об упаковке)"_w;
  CheckEmptyBoxes(rt, true, {"G31_2", "G31_2PART"}, 574, 0, link.get(), {});
  const std::string indicator = Trim(GoodsFieldGTD(rt, "G31_20"));
  if (!indicator.empty() && indicator != "0") AddError(rt, "G31_20", 511, "0");
  OnEveryPackageRow(item, 574, link.get());
  rt.CheckState.ObjectText.clear();
}

void Packages(TPackagesItem& item) {
  TRuntime& rt = item.rt;
  if (item.Pipeline) return PipelinePackages(item);
  if (item.Event) return EventPackages(item);
  const auto onIndicator = [&](int code, std::string_view extra = {}, TOrderPtr link = nullptr) {
    AddError(rt, "G31_20", code, extra, std::move(link));
  };
  const std::string indicator = Trim(GoodsFieldGTD(rt, "G31_20"));
  const std::string count = Trim(GoodsFieldGTD(rt, "G31_2"));
  const std::string part = Trim(GoodsFieldGTD(rt, "G31_2PART"));
  if (item.unit.GoodsRowsOf(TGtdTable::Pk, item.goods.GoodsNo).empty()) {
    if (count.empty() && part.empty()) {
      if (indicator != "0") onIndicator(511, "0");
    } else {
      AddError(rt, "G31_2", 509, {}, nullptr, static_cast<std::uint8_t>(indicator == "1" ? 1 : 0));
    }
    return;
  }
  std::string countsText;
  const int bits = CheckPackagesTableGTD(rt, item.unit, item.goods, countsText);
  BackToGoodsGTD(item.rt, item.unit, item.goods);
  const TCountList counts = ReadCounts(countsText);
  const bool packed = (bits & 1) == 0;
  const TMassRules mass = MassRulesOf(rt);
  const double gross = mass.Round(6, item.goods.GrossMass);
  const double net = mass.Round(6, item.goods.NetMass);
  const double netNoPack = mass.Round(6, item.goods.NetMassNoPack);
  const bool bothMasses = gross != 0 && net != 0;
  TDBFFile* pk = item.unit.Table(TGtdTable::Pk);
  const auto packagingWeight = [&] { return SumPackagingWeight(pk, 0) > 0; };

  // 1. The indicator against the rows.
  if (!IsOneOfGTD(indicator, {"0", "1", "2"})) {
    if (!packed) {
      onIndicator(101, "1");
    } else if (bits & 2) {
      onIndicator(101, "2");
    } else if (bits & 4) {
      onIndicator(101, "0");
    } else {
      // The indicator is neither "0" nor "1" here: a counted kind asks for "1".
      onIndicator(101, (bits & 16) ? "1" : "");
    }
  }
  // 2. Packed goods whose gross mass differs from the net mass.
  if (packed && (bits & (2 | 4 | 16)) && (!(bits & 8) || packagingWeight()) && bothMasses && gross != net)
    onIndicator(132);
  // 3. Unpacked goods: gross and net mass agree unless the packages are the
  // goods' own counted units under a per-kilogram duty or a technical difference.
  if (!packed && bothMasses) {
    const bool perKilogram = PerKilogramDuty(item);
    // A reference of technical differences that cannot be found is reported
    // on box 33 by the lookup itself.
    TOrderPtr link;
    const bool technical =
        IsGoodsInRef(rt, "TECH_DIFF.DBF", item.goods, item.info.DeclDate, link, kTariffModeNormal) == 2;
    BackToGoodsGTD(item.rt, item.unit, item.goods);
    if (technical) link = MakeLinkGTD("12p14374", "Письмо 01-11/14374 от 27.03.12 (О заполнении графы 38 декларации на товары)"_w);
    const double addQty = item.goods.AddQty > 0 ? item.goods.AddQty : item.loop.Work.RowsQuantity;
    // The integer part of the quantity as it is: rows in different units
    // give -1, which no sum of counts equals.
    const auto expected = static_cast<std::int64_t>(std::trunc(addQty));
    const std::size_t allowedWords = (bits & 8) ? 2 : 1;
    const bool exempt = (perKilogram || technical) && !(bits & 32) && counts.Words.size() <= allowedWords &&
                        part.empty() && counts.Plain == expected;
    if (!exempt) {
      if (gross == net) onIndicator(133);
    } else if ((!(bits & 8) || packagingWeight()) && gross != net) {
      onIndicator(155, {}, link ? std::make_unique<TOrder>(*link) : nullptr);
    }
  }
  // 4. The net mass without packing.
  if (!(bits & 32) && net != 0 && netNoPack != 0 && net != netNoPack && (packed || gross != net))
    AddError(rt, "G38_1", 136);
  // 5. to 7. The number of packages.
  if ((bits & 1) || (bits & 16) || bits == 8) {
    if (!packed && NumberOr(indicator, -1) != 1) onIndicator(101, "1");
    if (count.empty()) {
      AddError(rt, "G31_2", 1, {}, InstructionLink(), static_cast<std::uint8_t>(part.empty() ? 0 : 3));
      return;
    }
    double countValue = 0;
    if (!TryStrToFloat(count, countValue)) {
      AddError(rt, "G31_2", 8);
      return;
    }
    if (!part.empty()) {
      double partValue = 0;
      if (!TryStrToFloat(part, partValue)) {
        AddError(rt, "G31_2PART", 8);
      } else if (partValue > countValue) {
        AddError(rt, "G31_2PART", 688, count);
      }
    }
    const auto whole = static_cast<std::int64_t>(countValue);
    if (whole <= 0 || counts.Words.empty()) return;
    bool agrees = false;
    for (const std::string& word : counts.Words) {
      const std::int64_t value = NumberOr(WithoutMark(word), 0);
      if (value != 0 && value == whole) {
        agrees = true;
        break;
      }
    }
    agrees = agrees || whole == counts.Plain || whole == counts.Packaging;
    if (!agrees) AddError(rt, "G31_2", 760, counts.Words.size() > 1 ? std::string() : WithoutMark(counts.Words[0]));
  } else if (bits & 2) {
    if (NumberOr(indicator, -1) != 2) onIndicator(101, "2");
    CheckEmptyBoxes(rt, true, {"G31_2", "G31_2PART"}, 512, 0, nullptr, {});
    if (bits & 8) onIndicator(502);
  } else if (bits & 4) {
    if (NumberOr(indicator, -1) != 0) onIndicator(101, "0");
  }
}

void Containers(TPackagesItem& item) {
  TRuntime& rt = item.rt;
  const int goodsNo = item.goods.GoodsNo;
  // The item's rows, found once per declaration: the count of its group.
  const auto containers = static_cast<std::int64_t>(item.unit.GoodsRowsOf(TGtdTable::Cont, goodsNo).size());
  const bool byContainer = Trim(HeaderFieldGTD(item.unit, "G19")) == "1";
  if (item.Pipeline) {
    if (containers > 0) AddError(rt, "G31_3", 695);
    return;
  }
  if (item.Event) {
    if (containers > 0) {
      rt.CheckState.ObjectText = "3- (контейнеры)"_w;
      AddError(rt, "G31_3", 574, {}, EventGoodsLink());
      rt.CheckState.ObjectText.clear();
    }
    return;
  }
  if (item.info.Direction == "ЭК"_w && item.info.Procedure == "10" && item.goods.ExportDutyKind < 2) {
    if (containers > 0) {
      rt.CheckState.ObjectText = "контейнер"_w;
      AddError(rt, "G31_3", 146, {}, InstructionLink());
      rt.CheckState.ObjectText.clear();
    }
    return;
  }
  const std::string stated = Trim(GoodsFieldGTD(rt, "G31_3"));
  if (containers > 0) {
    if (!byContainer) {
      if (!stated.empty()) AddError(rt, "G31_3", 339);
      return;
    }
    std::int64_t value = 0;
    if (stated.empty()) {
      AddError(rt, "G31_3", 1);
    } else if (CheckWholeNumberBoxGTD(rt, "G31_3", value) && value != containers) {
      AddError(rt, "G31_3", 341, IntToStr(containers));
    }
    CheckContainersTableGTD(rt, item.unit, goodsNo);
    BackToGoodsGTD(item.rt, item.unit, item.goods);
    return;
  }
  if (byContainer && (!item.info.ListDeclaring || goodsNo == 1 || rt.GTDSetup.ExpG313ToLst))
    AddError(rt, "G31_3", 150);
}

void ExciseStamps(TPackagesItem& item) {
  TRuntime& rt = item.rt;
  const bool procedure96 = item.info.Procedure == "96";
  TDoc44* document = nullptr;
  if (!procedure96) {
    document = FindDoc44(item.goods.Docs44, "01261", kDoc44AnyState, 0);
    if (!document) document = FindDoc44(item.goods.Docs44, "01271", kDoc44AnyState, 0);
  }
  if (document && document->Code == "01261") {
    CheckExciseStampsGTD(rt, item.unit, document->State, item.goods.GoodsNo);
    BackToGoodsGTD(item.rt, item.unit, item.goods);
    return;
  }
  TDBFFile* table = item.unit.Table(TGtdTable::AmNum);
  if (!table) return;
  for (int recNo : item.unit.GoodsRowsOf(TGtdTable::AmNum, item.goods.GoodsNo)) {
    if (!table->GoToRecord(recNo)) continue;
    rt.CheckState.CurrentTable = table;
    // The finding judges the row: it stands on the row's series, on the row
    // alone in a table without it.
    AddError(rt, "SERIES", procedure96 ? 398 : 263);
  }
  BackToGoodsGTD(item.rt, item.unit, item.goods);
}

void DeliveryTerms(TPackagesItem& item) {
  TRuntime& rt = item.rt;
  const bool rows = !item.unit.GoodsRowsOf(TGtdTable::Terms, item.goods.GoodsNo).empty();
  if (item.Event) {
    if (rows) {
      rt.CheckState.ObjectText = "5- (условяи поставки)"_w;
      AddError(rt, "31", 574, {}, EventGoodsLink());
      rt.CheckState.ObjectText.clear();
    }
    return;
  }
  if (rows) {
    CheckDeliveryTermsTableGTD(rt, item.unit, item.loop.Facts, item.goods.GoodsNo);
    BackToGoodsGTD(item.rt, item.unit, item.goods);
  } else if (Trim(item.info.DeliveryTerms) == "РАЗНЫЕ"_w) {
    AddError(rt, "31", 588, "5- XXX-Пункт назначения"_w);
  }
}

}  // namespace

void CheckPackagesBox31GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  if (!unit.Info) return;
  TPackagesItem item{rt, unit, *unit.Info, goods, loop};
  item.Pipeline = IsOneOfGTD(Trim(loop.Facts.TransportKind), {"71", "72"});
  item.Event = IsEventGoodsGTD(item.info, goods);
  using TStep = void (*)(TPackagesItem&);
  constexpr TStep kSteps[] = {Packages, Containers, ExciseStamps, DeliveryTerms};
  for (TStep step : kSteps) {
    if (rt.CheckAborted) return;
    BackToGoodsGTD(item.rt, item.unit, item.goods);
    step(item);
  }
  BackToGoodsGTD(item.rt, item.unit, item.goods);
}

}  // namespace ferian
