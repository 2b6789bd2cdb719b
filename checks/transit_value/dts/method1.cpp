// The goods loop of a value declaration valued by method 1: the currency
// sums of the position rows, the exchange rates, then for every goods record
// the main declaration's goods item it describes, its numbering, goods code,
// gross mass and method boxes, the value sections and the user criteria; it
// closes with the goods items of the main declaration that have no line.
// Form 0 serves DTS-1 and DTS-2, form 1 DTS-3 and DTS-4.
#include <cmath>
#include <functional>
#include <string>
#include <unordered_set>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/transit_value/dts/dts.h"
#include "checks/transit_value/dts/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact);
}

// One object serves one run. The walk leaves its place on the sheet in place_ and the goods
// numbers it has met in seen_, and the closing step compares the records with the main
// declaration's goods items.
class TMethod1Goods : public TDtsGoodsLoop {
 public:
  TMethod1Goods(TDtsUnit& unit, std::uint8_t variant, bool form1)
      : TDtsGoodsLoop(unit), variant_(variant), form1_(form1) {}

  // A table without records gets finding 17 and still goes on to Closing, where the goods items of
  // the main declaration are looked at. EndWalk reaches Closing too; a walk that ends with Return
  // skips it, so no item is called missing after such a stop.
  void Run() {
    const int count = StartGoodsTable();
    if (count == 0) {
      st_.BoxLabel = "NTOV";
      AddError(rt_, "NTOV", 17);
    } else {
      if (!form1_) FillCurrencySums();
      SetRates(form1_);
      if (Walk(count) == TDtsStep::Return) {
        st_.GoodsNo = 0;
        return;
      }
    }
    Closing(count);
    st_.GoodsNo = 0;
  }

 private:
  // ---- before the walk ------------------------------------------------------------

  void FillCurrencySums() {
    // The sums live in the unit and outlast this object. They are cleared before the table is
    // looked for, because the loop below adds to them and a second run would otherwise count the
    // rows twice.
    u_.CurrencySums.clear();
    u_.CurrencySumPositions.clear();
    TDBFFile* rows = u_.Currency;
    if (!rows) return;
    const TFieldRec* position = rows->FindFieldToRead("NPOZ");
    const TFieldRec* currency = rows->FindFieldToRead("VALKOD");
    const TFieldRec* amount = rows->FindFieldToRead("VALSUM");
    std::string room;
    for (int recNo = 1; recNo <= rows->RecordCount(); ++recNo) {
      if (!rows->GoToRecord(recNo)) continue;
      // Named by the box values of the position and the currency, as the
      // rows look their sums up.
      const std::string pos = Trim(GetRowFieldValueView(*rows, position, room, ""));
      // The key has no goods number, so rows of different goods items add up: two rows of position
      // 11 in USD with 100 and 50 give 150 under "11|USD".
      const std::string name = pos + "|" + Trim(GetRowFieldValueView(*rows, currency, room, ""));
      // This drops rows with half a key: position 11 without a currency gives "11|" (3
      // characters), and USD without a position gives "|USD" (4). Position 5 in USD gives "5|USD"
      // (5) and is kept.
      if (name.size() <= 4) continue;
      u_.CurrencySums[name] += amount ? DtsNumberOfText(rows->GetFieldText(*amount)) : 0;
      u_.CurrencySumPositions.insert(pos);
    }
  }

  // ---- the walk --------------------------------------------------------------------

  TDtsStep Walk(int count) {
    TDBFFile& goods = *u_.Goods;
    place_ = 1;
    for (int t = 1; t <= count; ++t) {
      if (!goods.GoToRecord(t)) continue;
      recNo_ = t;
      UseGoods();
      goodsNo_ = t;
      // Form 0 numbers the goods by record. Form 1 takes a whole number from G32 when there is
      // one, so record 3 with G32 = 7 is goods item 7. The bound of 1e9 keeps the rounded value
      // within an int.
      if (form1_ && Filled("G32") && CheckNumericBoxes(rt_, false, {"G32"}, TNumericMode::IntegerOnly, 8)) {
        const double number = DtsNumberOfText(G("G32"));
        if (std::fabs(number) < 1e9) goodsNo_ = static_cast<int>(std::lround(number));
      }
      st_.BoxLabel.clear();
      SetCheckLabel3(rt_, "Составляющие там.стоимости Товар №"_w + IntToStr(goodsNo_));
      rt_.WriteLog("");
      rt_.WriteLog("--- Товар №"_w + IntToStr(goodsNo_) + " ---");
      st_.GoodsNo = goodsNo_;
      // Noted before the main declaration is searched, so a number that has no goods item there
      // still counts as seen.
      seen_.insert(goodsNo_);
      mainGoods_ = FindMainGoods(t);
      UseGoods();
      ClearGoodsRecord(record_);
      FillRecord(goodsNo_);
      // The stop result depends on the box: a stop at NTOV or KTOV, or after the user criteria,
      // ends the walk but still runs Closing, while a stop from BRUTTO to NMET leaves Run without
      // it.
      if (!Gate("NTOV", [&] { NtovBox(t); })) return TDtsStep::EndWalk;
      if (!Gate("KTOV", [&] { KtovBox(true); })) return TDtsStep::EndWalk;
      if (!Gate("BRUTTO", [&] { BruttoBox(); })) return TDtsStep::Return;
      // NETTO has no rules here; the gate is still called for its gauge step and stop poll.
      if (!Gate("NETTO", [] {})) return TDtsStep::Return;
      if (!Gate("NMET", [&] { NmetBox(); })) return TDtsStep::Return;
      if (form1_)
        CheckDtsValueSections34(u_, goodsNo_, mainGoods_, record_, variant_);
      else
        CheckDtsValueSections12(u_, goodsNo_, mainGoods_, record_, variant_);
      UseGoods();
      CheckUserErrors(rt_);
      if (PollAbort(rt_)) return TDtsStep::EndWalk;
    }
    return TDtsStep::Go;
  }

  // The main declaration's goods item of the record: the first of a list
  // declaration, else the one whose number G32 gives (the record number when
  // G32 is below 1). A "ВДТ" declaration with dates per goods item gives the
  // dollar rate of the item's date.
  const TGtdTovar* FindMainGoods(int t) {
    TGtdInfo* main = u_.MainInfo;
    if (!IsLinkedDocCheck(rt_) || !main) return nullptr;
    int number = 1;
    if (!main->ListDeclaring) {
      const double g32 = DtsNumberOfText(G("G32"));
      // An empty or unreadable G32 counts as 0 and falls back to the record number, as does a
      // value too large for the conversion to int.
      number = g32 < 1 || g32 > 1e9 ? t : static_cast<int>(std::lround(g32));
    }
    const TGtdTovar* item = main->GoodsItem(number);
    if (!item) {
      st_.ObjectText = "ДТ"_w;
      AddError(rt_, "G32", 57);
      st_.ObjectText.clear();
      return nullptr;
    }
    if (main->DeclType == "ВДТ"_w && main->PrevDocDatesDiffer) SetItemRate(*item, false);
    return item;
  }

  // ---- the gates ----------------------------------------------------------------------

  void NtovBox(int t) {
    // Under a list declaration each record describes the single item 1, so G32 must be 1;
    // otherwise it must equal the number the goods record was filled with.
    if (WholeNumber("G32")) {
      const double number = DtsNumberOfText(G("G32"));
      const bool list = IsLinkedDocCheck(rt_) && u_.MainInfo && u_.MainInfo->ListDeclaring;
      if (list) {
        if (number != 1) AddError(rt_, "G32", 211, IntToStr(record_.GoodsNo));
      } else if (number != record_.GoodsNo) {
        AddError(rt_, "G32", 211, IntToStr(record_.GoodsNo));
      }
    }
    // The same setting decides in Closing which items are wanted: with it on, only items of kind 2
    // belong in form 1, so a record pointing to another kind is reported.
    if (form1_ && mainGoods_ && mainGoods_->ExportDutyKind != 2 && rt_.GTDSetup.DS1.Pr500ex)
      AddError(rt_, "G32", 158);
    if (WholeNumber("CH")) {
      // Sheets hold three goods and start at number 2: records 1 to 3 belong on sheet 2, and
      // record 4 gives 3 / 3 + 2 = 3.
      const long long sheet = (t - 1) / 3 + 2;
      if (DtsNumberOfText(G("CH")) != static_cast<double>(sheet)) AddError(rt_, "CH", 13, IntToStr(sheet));
    }
    if (WholeNumber("CH1") && DtsNumberOfText(G("CH1")) != static_cast<double>(place_))
      AddError(rt_, "CH1", 101, IntToStr(place_));
    // The place runs 1, 2, 3, 1 and so on, and moves on even when CH1 is empty or wrong, so one
    // bad box does not shift the places expected later.
    place_ = place_ % 3 + 1;
  }

  // Variant 0 wants NMET 6 together with NMET6 = 1. Variant 1 wants NMET 1, with 0 also accepted
  // in form 0, and an empty NMET6.
  void NmetBox() {
    const std::string method = G("NMET");
    if (Required("NMET")) {
      if (variant_ == 0 && method != "6") AddError(rt_, "Nmet", 101, "6");
      if (variant_ == 1 && (form1_ ? method != "1" : !InList(method, "0,1"))) AddError(rt_, "Nmet", 101, "1");
    }
    if (variant_ == 1) {
      st_.ObjectText = MethodTextDts(rt_);
      MustBeEmpty("Nmet6", 14);
      st_.ObjectText.clear();
    } else if (G("NMET6") != "1") {
      AddError(rt_, "Nmet6", 101, "1");
    }
  }

  // ---- after the walk ----------------------------------------------------------------

  void Closing(int count) {
    UseHeader();
    SetCheckLabel3(rt_, "Общие сведения"_w);
    const bool equalsPrice = DtsCostEqualsPriceRow(u_);
    UseHeader();
    TGtdInfo* main = IsLinkedDocCheck(rt_) ? u_.MainInfo : nullptr;
    if (!form1_) {
      if (equalsPrice) AddError(rt_, "G073", 389);
      if (!main) return;
      const int items = main->ListDeclaring ? 1 : static_cast<int>(main->Goods.size());
      for (int number = 1; number <= items; ++number) MissingItem(number, true);
      return;
    }
    const int total = main ? (main->ListDeclaring ? 1 : static_cast<int>(main->Goods.size())) : count;
    // Only a declaration of at most one record is held against the item count: 1 record against 5
    // items is reported, 2 records against 5 are not. The items are then looked at one by one
    // below.
    if (main && count <= 1 && total != count && !equalsPrice) AddError(rt_, "G073", 377);
    if (equalsPrice || !main) return;
    for (int number = 1; number <= static_cast<int>(main->Goods.size()); ++number) {
      const TGtdTovar* item = main->GoodsItem(number);
      MissingItem(number, (item && item->ExportDutyKind == 2) || !rt_.GTDSetup.DS1.Pr500ex);
    }
  }

  std::uint8_t variant_;
  bool form1_;
  int place_ = 1;
};

}  // namespace

void CheckDtsMethod1Goods12(TDtsUnit& unit, std::uint8_t variant) { TMethod1Goods(unit, variant, false).Run(); }

void CheckDtsMethod1Goods34(TDtsUnit& unit, std::uint8_t variant) { TMethod1Goods(unit, variant, true).Run(); }

}  // namespace ferian
