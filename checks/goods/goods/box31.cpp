// Box 31 of a goods item in the goods loop: the description text, the
// reference texts on what the description must state (and the requirements
// of mark, model, article and serial number they set for the description
// rows), the sub-table checks of the item and the vehicle rules. The loop
// opens the box's gate and steps the gauge afterwards; the steps between run
// here in their order.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/goodstexts.h"
#include "checklib/numbers/vehicles.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/goods/tables.h"
#include "checks/other/codemasks.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/refs.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The goods item and what its steps share.
struct TBox31Item {
  TRuntime& rt;
  TGtdUnit& unit;
  TGtdInfo& info;
  TGtdTovar& goods;
  TGoodsLoopState& loop;
  std::string Description;  // G31_1
  std::string Details;      // the text of GR31_dl.dbf (DL)
};

bool Import(const TBox31Item& item) { return item.info.Direction == "ИМ"_w; }

// Whether the reference lies in the reference folder: a missing one gives
// level 0 and no finding here.
bool HasReference(TRuntime& rt, std::string_view table) {
  std::string name(table);
  return FindReferenceFile(rt, name);
}

// The reference's text on the description, its answer and its link.
std::uint8_t RefText(TBox31Item& item, std::string_view table, std::string_view field, std::string& text,
                     TOrderPtr& link) {
  text.clear();
  if (!HasReference(item.rt, table)) return 0;
  return GetRefValue(item.rt, table, item.goods, item.info.DeclDate, field, text, link, kTariffModeNormal);
}

// The text upper-cased, with the first occurrence of each trade-mark phrase
// removed ("ТОРГОВАЯ МАРКА" asks for the trade mark, not the mark).
std::string WithoutTradeMarkPhrases(std::string_view text) {
  std::string upper = AnsiUpperCase(text);
  for (std::string_view phrase : {"ТОРГОВАЯ МАРКА"_w, "ТОРГ. МАРКА"_w, "ТОРГ.МАРКА"_w}) {
    const std::size_t at = upper.find(phrase);
    if (at != std::string::npos) upper.erase(at, phrase.size());
  }
  return upper;
}

// The requirement pairs a text asks for.
struct TAsked {
  bool Mark = false, Model = false, Article = false, Serial = false;
};
// The description reference asks for what its text contains; the further-
// details text only for the words it holds whole. The serial number is a
// mask either way.
enum class TAskedWords { Contained, Whole };
TAsked AskedBy(std::string_view cleaned, TAskedWords words) {
  const auto holds = [&](std::string_view word) {
    return words == TAskedWords::Whole ? ContainsWholeWord(word, cleaned) : cleaned.find(word) != std::string_view::npos;
  };
  TAsked asked;
  asked.Mark = holds("МАРКА"_w);
  asked.Model = holds("МОДЕЛЬ"_w);
  asked.Article = holds("АРТИКУЛ"_w);
  asked.Serial = MatchesMask(cleaned, "*СЕРИЙНЫ*НОМЕР*"_w);
  return asked;
}

TOrderPtr ComponentsLink() {
  return std::make_unique<TOrder>(TOrder{"11pr0206", "", "Приказ 206 от 04.02.11 (Поставка компонентов)"_w});
}

// Step 2: the description text.
void DescriptionText(TBox31Item& item) {
  TRuntime& rt = item.rt;
  const std::string& text = item.Description;
  if (text.empty()) {
    AddError(rt, "G31_1", 1);
    return;
  }
  const std::string upper = AnsiUpperCase(text);
  if (item.goods.FeatureCode == "002" && upper.find("ГУМАНИТАРНАЯ ПОМОЩЬ"_w) == std::string::npos)
    AddError(rt, "G31_1", 257, "ГУМАНИТАРНАЯ ПОМОЩЬ"_w);
  if (item.goods.FeatureCode == "003" && upper.find("ТЕХНИЧЕСКАЯ ПОМОЩЬ"_w) == std::string::npos)
    AddError(rt, "G31_1", 258, "ТЕХНИЧЕСКАЯ ПОМОЩЬ"_w);
  if (item.info.DeclType == "ЗПЗ"_w && upper.find("ПОСТАВКА ОТДЕЛЬНЫХ КОМПОНЕНТОВ ТОВАРА"_w) == std::string::npos)
    AddError(rt, "G31_1", 541, "Поставка отдельных компонентов товара с ___ по ___"_w, ComponentsLink());
  if (item.info.DeclType == "ЗКТ"_w && !MatchesMask(upper, "*КОМПОНЕНТЫ*"_w))
    AddError(rt, "G31_1", 638, "Компоненты N _____ для товара _____"_w, ComponentsLink());
  TDBFFile* goodsTable = item.unit.Table(TGtdTable::Tovar);
  TDBFFile* infoTable = item.unit.Table(TGtdTable::DInfo);
  const std::string withRows = goodsTable && infoTable
                                   ? GetGoodsGroupText(item.goods.GoodsNo, *goodsTable, *infoTable, 1, 0)
                                   : text;
  if (ContainsWholeWord("ПРОЧЕЕ"_w, withRows) || ContainsWholeWord("ПРОЧИЕ"_w, withRows))
    AddError(rt, "G31_1", 181);
}

// Step 3: GR31_dl.dbf, import under procedure 40.
void DetailsReference(TBox31Item& item) {
  if (!Import(item) || item.info.Procedure != "40") return;
  TGtdTovar& goods = item.goods;
  goods.DetailsOrder.reset();
  goods.DetailsState = RefText(item, "GR31_dl.dbf", "NM", item.Details, goods.DetailsOrder);
  if (goods.DetailsState != 0 && IsRefMessageEnabled(item.rt, "GR31_dl.dbf"))
    AddError(item.rt, "G31_1", 255, item.Details, CopyOrder(goods.DetailsOrder));
}

// Step 4: GR31_888.dbf.
void DescriptionReference(TBox31Item& item) {
  TRuntime& rt = item.rt;
  TGtdTovar& goods = item.goods;
  if (!IsOneOfGTD(item.info.Procedure, {"40", "51", "21", "53", "23", "60", "31", "70", "77", "78"})) return;
  if (MatchCodeMasks(goods.TnvedCode, rt.GTDSetup.TSCodes22) ||
      MatchCodeMasks(goods.TnvedCode, rt.GTDSetup.SHCodes22))
    return;
  std::string text;
  TOrderPtr link;
  const std::uint8_t level = RefText(item, "GR31_888.dbf", "NM", text, link);
  if (level == 0) return;
  const bool allowed = IsRefMessageEnabled(rt, "GR31_888.dbf");
  if (allowed && text.find(" КАС"_w) != std::string::npos) {
    TDBFFile* goodsTable = item.unit.Table(TGtdTable::Tovar);
    TDBFFile* infoTable = item.unit.Table(TGtdTable::DInfo);
    const std::string own = goodsTable && infoTable
                                ? GetGoodsGroupText(goods.GoodsNo, *goodsTable, *infoTable, 0, 0)
                                : item.Description;
    if (!ContainsWholeWord("КАС"_w, own)) AddError(rt, "G31_1", level == 2 ? 642 : 644, text, CopyOrder(link));
  }
  const TAsked asked = AskedBy(WithoutTradeMarkPhrases(text), TAskedWords::Contained);
  const auto set = [&](std::uint8_t& state, TOrderPtr& order) {
    state = level;
    order = CopyOrder(link);
  };
  if (asked.Mark) set(goods.MarkState, goods.MarkOrder);
  if (asked.Model) set(goods.ModelState, goods.ModelOrder);
  if (asked.Article) set(goods.ArticleState, goods.ArticleOrder);
  if (asked.Serial) set(goods.SerialState, goods.SerialOrder);
  if (allowed) AddError(rt, "G31_1", 255, text, CopyOrder(link));
}

// Step 5: the requirements the GR31_dl.dbf text names.
void DetailsRequirements(TBox31Item& item) {
  TGtdTovar& goods = item.goods;
  if (item.Details.empty()) return;
  const TAsked asked = AskedBy(WithoutTradeMarkPhrases(item.Details), TAskedWords::Whole);
  const auto raise = [&](bool named, std::uint8_t& state, TOrderPtr& order) {
    if (!named || !(state == 0 || (state == 1 && goods.DetailsState == 2))) return;
    state = goods.DetailsState;
    order = CopyOrder(goods.DetailsOrder);
  };
  raise(asked.Mark, goods.MarkState, goods.MarkOrder);
  raise(asked.Model, goods.ModelState, goods.ModelOrder);
  raise(asked.Article, goods.ArticleState, goods.ArticleOrder);
  raise(asked.Serial, goods.SerialState, goods.SerialOrder);
}

// Step 6: g31_14.dbf, goods whose mark must be given.
void MarkReference(TBox31Item& item) {
  TGtdTovar& goods = item.goods;
  if (goods.MarkState == 2) return;
  if (!HasReference(item.rt, "g31_14.dbf")) return;
  TOrderPtr link;
  const std::uint8_t r = IsGoodsInRef(item.rt, "g31_14.dbf", goods, item.info.DeclDate, link, kTariffModeNormal);
  if (r == 2 || (r == 1 && goods.MarkState == 0)) {
    goods.MarkState = r;
    goods.MarkOrder = std::move(link);
  }
}

// Step 7: GR31_exp.dbf, export and procedure 21.
void ExportReference(TBox31Item& item) {
  if (item.info.Direction != "ЭК"_w && item.info.Procedure != "21") return;
  if (!IsRefMessageEnabled(item.rt, "GR31_exp.dbf")) return;
  std::string text;
  TOrderPtr link;
  if (RefText(item, "GR31_exp.dbf", "NM", text, link) != 0) AddError(item.rt, "G31_1", 255, text, std::move(link));
}

// Step 8: GR31_fts.dbf, information and recommendation.
void AdviceReference(TBox31Item& item) {
  if (!IsRefMessageEnabled(item.rt, "GR31_fts.dbf")) return;
  std::string text;
  TOrderPtr link;
  if (RefText(item, "GR31_fts.dbf", "Inform+Recomm", text, link) == 0) return;
  const std::size_t bar = text.find('|');
  const std::string inform = Trim(text.substr(0, bar));
  const std::string recommend = bar == std::string::npos ? std::string() : Trim(text.substr(bar + 1));
  if (!inform.empty()) AddError(item.rt, "G31_1", 744, inform, CopyOrder(link));
  if (!recommend.empty()) AddError(item.rt, "G31_1", 745, recommend, CopyOrder(link));
}

// Step 9: the blocks and components of a components delivery; their totals
// go to boxes 38 and 42 of the item.
void Components(TBox31Item& item) {
  TGoodsWork& work = item.loop.Work;
  SetCheckLabel3(item.rt, "Товар №"_w + IntToStr(item.goods.GoodsNo));
  const std::string& codeDate = work.TariffDate.empty() ? item.info.DeclDate : work.TariffDate;
  CheckComponentsGTD(item.rt, item.unit, item.goods.GoodsNo, codeDate, work.ComponentsNetMass, work.ComponentsPrice);
}

// Step 10: the description rows; several distinct rows of goods whose
// GR31_dl.dbf text asks for particulars.
void DescriptionRows(TBox31Item& item) {
  TGoodsWork& work = item.loop.Work;
  const TDescriptionTotals totals = CheckGoodsDescriptionGTD(item.rt, item.unit, item.goods, item.loop.Register);
  work.RowsQuantity = totals.Quantity;
  work.RowsUnit = totals.Unit;
  work.RowsInvoiceCost = totals.InvoiceCost;
  work.AllMarksInRegister = totals.AllMarksInRegister;
  if (totals.DistinctRows > 1 && item.info.Procedure == "40" && item.goods.DetailsState != 0 &&
      !item.info.ComponentsDelivery) {
    item.rt.CheckState.CurrentTable = item.unit.Table(TGtdTable::Tovar);
    AddError(item.rt, "G31_1", 392, {}, CopyOrder(item.goods.DetailsOrder));
  }
}

// Step 11.
void AdditionalInformation(TBox31Item& item) {
  CheckAddInfoTableGTD(item.rt, item.unit, item.goods, item.loop.Register, item.goods.GoodsNo);
}

// Step 12: the country row of a temporary or periodic declaration.
void CountryRow(TBox31Item& item) {
  if (item.info.DeclType != "ВТД"_w && item.info.DeclType != "ДВД"_w) return;
  TDBFFile* header = item.unit.Table(TGtdTable::Header);
  if (!header || Trim(GetRowFieldValue(*header, "G17A", "")) != "99") return;
  TDBFFile* rows = item.unit.Table(TGtdTable::DInfo);
  if (rows) {
    const int saved = rows->RecNo();
    bool found = false;
    for (int recNo : item.unit.GoodsRowsOf(TGtdTable::DInfo, item.goods.GoodsNo)) {
      if (!rows->GoToRecord(recNo)) continue;
      if (Trim(GetRowFieldValue(*rows, "NGR")) == "31" && Trim(GetRowFieldValue(*rows, "TYP_NGR")) == "14") {
        found = true;
        break;
      }
    }
    if (saved >= 1) rows->GoToRecord(saved);
    if (found) return;
  }
  AddError(item.rt, "31", 261);
}

// Whether a new-vehicle word opens the description or follows a character
// that is no capital Cyrillic letter.
bool HasNewWord(std::string_view upper) {
  for (std::string_view word : {"НОВЫЙ"_w, "НОВОЕ"_w, "НОВЫЕ"_w}) {
    const std::size_t at = upper.find(word);
    if (at == std::string_view::npos) continue;
    if (at == 0) return true;
    const auto before = static_cast<unsigned char>(upper[at - 1]);
    return before < 0xC0;  // А..Я are 0xC0..0xDF, а..я above them
  }
  return false;
}

// Step 13: the cars and the vehicle rules.
void Vehicles(TBox31Item& item) {
  TRuntime& rt = item.rt;
  const std::string& code = item.goods.TnvedCode;
  const int cars = CheckCarsTableGTD(rt, item.unit, item.goods);
  const bool rows = item.goods.CarCount > 0;
  const bool vehicle = MatchCodeMasks(code, rt.GTDSetup.TSCodes22);
  const bool machine = MatchCodeMasks(code, rt.GTDSetup.SMCodes22);
  const bool chassis = MatchCodeMasks(code, rt.GTDSetup.SHCodes22);
  rt.CheckState.CurrentTable = item.unit.Table(TGtdTable::Tovar);
  if (!vehicle && (rt.GTDSetup.ExpAvtOnly87x || (!machine && !chassis))) {
    if (rows) AddError(rt, "G31", 531);
    return;
  }
  if (Import(item) && !rows && (vehicle || (!rt.GTDSetup.ExpAvtOnly87x && (machine || chassis)))) {
    rt.CheckState.ObjectText = "Сведения об автомобилях (табл. DbrAvtmb)"_w;
    AddError(rt, "G31", 546);
    rt.CheckState.ObjectText.clear();
  }
  if (!rows || !vehicle) return;
  if (IsNewVehicleCode(code)) {
    if (cars == 2) AddError(rt, "G33", 476);
    if (cars == 3) AddError(rt, "G33", 478);
  }
  if (IsUsedVehicleCode(code)) {
    if (cars == 1) {
      AddError(rt, "G33", 477);
    } else if (cars == 3) {
      AddError(rt, "G33", 478);
    } else if (HasNewWord(AnsiUpperCase(item.Description))) {
      AddError(rt, "G33", 479);
    }
  }
}

// Step 14: packages, containers, excise stamps and delivery terms.
void PackagesAndContainers(TBox31Item& item) { CheckPackagesBox31GTD(item.rt, item.unit, item.goods, item.loop); }

// Step 15: the quantities in the additional units the rates ask for.
void AdditionalUnits(TBox31Item& item) { CheckAdditionalUnitsBox31GTD(item.rt, item.unit, item.goods, item.loop); }

// Step 16: supply dates, actual quantity, control marks and identification
// codes, timber, traceability.
void MarkingAndDates(TBox31Item& item) { CheckMarkingBox31GTD(item.rt, item.unit, item.goods, item.loop); }

// The steps of box 31 after its gate, in their order.
using TBox31Step = void (*)(TBox31Item&);
constexpr TBox31Step kBox31Steps[] = {
    DescriptionText,        // 2
    DetailsReference,       // 3
    DescriptionReference,   // 4
    DetailsRequirements,    // 5
    MarkReference,          // 6
    ExportReference,        // 7
    AdviceReference,        // 8
    Components,             // 9
    DescriptionRows,        // 10
    AdditionalInformation,  // 11
    CountryRow,             // 12
    Vehicles,               // 13
    PackagesAndContainers,  // 14
    AdditionalUnits,        // 15
    MarkingAndDates,        // 16
};

}  // namespace

void CheckDescriptionBox31GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  if (!unit.Info) return;
  TBox31Item item{rt, unit, *unit.Info, goods, loop, Trim(GoodsFieldGTD(rt, "G31_1")), {}};
  for (TBox31Step step : kBox31Steps) {
    // A stop ends the box; the loop's stop test after it ends the goods loop.
    if (rt.CheckAborted) return;
    // Each step starts from the goods record, the goods table under check.
    BackToGoodsGTD(rt, unit, goods);
    step(item);
  }
}

void BackToGoodsGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods) {
  TDBFFile* goodsTable = unit.Table(TGtdTable::Tovar);
  rt.CheckState.CurrentTable = goodsTable;
  if (goodsTable) goodsTable->GoToRecord(goods.GoodsNo);
}

}  // namespace ferian
