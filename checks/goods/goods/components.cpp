// The components delivery tables of a goods item: the functional blocks
// (DBRKMP.DBF) and the components of each block (DBRKMPK.DBF). Names,
// commodity codes, additional units, quantities and prices of both, each
// block's count, quantity and price against its components, and the item's
// totals for boxes 38 and 42. From the switch date on the tables are no
// longer used and every row is reported.
#include <string>
#include <unordered_map>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/holders.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/chartests.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/tables.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr double kVoid = -1;

// A box of the current row as its box value, in capitals.
std::string RowField(TDBFFile& table, std::string_view name) { return Trim(GetRowFieldValue(table, name)); }

// A sum that a missing or invalid part makes void.
void AddToSum(double& sum, double value) {
  if (sum != kVoid) sum += value;
}

class TComponentsCheck {
 public:
  TComponentsCheck(TRuntime& rt, TGtdUnit& unit, int goodsNo, std::string_view codeDate)
      : rt_(rt),
        unit_(unit),
        info_(*unit.Info),
        goodsNo_(goodsNo),
        codeDate_(codeDate),
        switchDate_(ComponentsSwitchDateGTD(rt)),
        mode_(RoundModeFromSetting(rt.GTDSetup.RoundMethod)) {
    switched_ = CompareDateTexts(info_.DeclDate, switchDate_, TDateOrder::GreaterOrEqual);
    if (TDBFFile* header = unit.Table(TGtdTable::Header))
      currency_ = Trim(GetRowFieldValue(*header, "G221", ""));
  }

  void Run(double& totalQuantity, double& totalPrice) {
    totalQuantity = 0;
    totalPrice = 0;
    GroupComponents();
    bool blocks = false;
    WalkGoodsTableGTD(rt_, unit_, TGtdTable::Kmp, goodsNo_, " Поставка компонентами - список компонентов"_w,
                      [&](TDBFFile& t, int) {
                        blocks = true;
                        Block(t, totalQuantity, totalPrice);
                        return TGoodsRowOutcome::Examined;
                      });
    if (totalQuantity == kVoid) totalQuantity = 0;
    if (totalPrice == kVoid) totalPrice = 0;
    if (info_.ComponentsDelivery && info_.DeclType != "ЗПЗ"_w && !blocks && !switched_) {
      rt_.CheckState.CurrentTable = unit_.Table(TGtdTable::Header);
      AddError(rt_, "G07", 542);
      rt_.CheckState.CurrentTable = unit_.Table(TGtdTable::Tovar);
    }
  }

 private:
  // The item's components by block number, once per item.
  void GroupComponents() {
    TDBFFile* table = unit_.Table(TGtdTable::KmpK);
    if (!table) return;
    for (int recNo : unit_.GoodsRowsOf(TGtdTable::KmpK, goodsNo_)) {
      std::int64_t block = 0;
      if (table->GoToRecord(recNo) && ReadWholeNumberGTD(table->GetFieldText("KMPFB"), block))
        components_[block].push_back(recNo);
    }
  }

  void SetBlockLabel(TDBFFile& t) {
    rt_.CheckState.GoodsLabel = "Компоненты функциональный блок №"_w + RowField(t, "KMPFB");
  }

  // One block record of the item.
  void Block(TDBFFile& t, double& totalQuantity, double& totalPrice) {
    if (!info_.ComponentsDelivery || info_.DeclType == "ЗПЗ"_w) {
      AddError(rt_, "KMPFB", 543);
      return;
    }
    if (switched_) {
      rt_.CheckState.ObjectText = switchDate_;
      AddError(rt_, "KMPFB", 504);
      double price = 0, quantity = 0;
      int count = 0;
      CheckComponentBlockGTD(WholeNumberOfBoxGTD(rt_, "KMPFB"), price, quantity, count);
      return;
    }
    SetBlockLabel(t);
    CheckRequiredBoxes(rt_, true, {"KMPNM"}, 1, 0, nullptr);
    CodeAndUnits();
    // a. The block's components.
    double price = 0, quantity = 0;
    int count = 0;
    std::int64_t block = 0;
    if (CheckRequiredWholeNumberBoxGTD(rt_, "KMPFB", block)) {
      CheckComponentBlockGTD(block, price, quantity, count);
      SetBlockLabel(t);
    }
    // b. The number of components.
    std::int64_t stated = 0;
    if (IsCurrentFieldFilledGTD(rt_, "KMPQK") && CheckWholeNumberBoxGTD(rt_, "KMPQK", stated) && count != 0 &&
        stated != count)
      AddError(rt_, "KMPQK", 101, IntToStr(count));
    // c. The quantity in the main unit.
    if (IsCurrentFieldFilledGTD(rt_, "KMPQMAIN") &&
        CheckNumericBoxes(rt_, true, {"KMPQMAIN"}, TNumericMode::AnyNumber, 8) && quantity != 0 &&
        RoundValue(mode_, 6, quantity) != RoundValue(mode_, 6, TextToFloat(GetFieldValue(rt_, "KMPQMAIN"))))
      AddError(rt_, "KMPQMAIN", 101, FloatToText(quantity), nullptr, 2);
    // d. The price currency: the components' prices count in the invoice currency only.
    if (IsCurrentFieldFilledGTD(rt_, "KMPPRVAL")) {
      if (CheckRefValues(rt_, "Currency.Dbf", {"Vnm"}, {BoxKey("KMPPRVAL")}, {}, {})) {
        if (RowField(t, "KMPPRVAL") != currency_) {
          AddError(rt_, "KMPPRVAL", 125, currency_);
          price = 0;
        }
      } else {
        price = 0;
      }
    } else {
      price = 0;
    }
    // e. The price.
    if (IsCurrentFieldFilledGTD(rt_, "KMPPR") &&
        CheckNumericBoxes(rt_, true, {"KMPPR"}, TNumericMode::AnyNumber, 8) && price != 0 &&
        RoundValue(mode_, 6, price) != RoundValue(mode_, 2, TextToFloat(GetFieldValue(rt_, "KMPPR"))))
      AddError(rt_, "KMPPR", 101, FloatToText(price), nullptr, 2);
    // f. The item's totals.
    if (price != 0) AddToSum(totalPrice, price); else totalPrice = kVoid;
    if (quantity != 0) AddToSum(totalQuantity, quantity); else totalQuantity = kVoid;
  }

  // The commodity code of a block or component and its additional unit.
  void CodeAndUnits() {
    std::string first, second;
    if (IsCurrentFieldFilledGTD(rt_, "KMPKOD")) {
      for (std::string& unit : scratch_.TnvedUnits) unit.clear();
      CheckTnvedCode(rt_, BoxKey("KMPKOD"), codeDate_, &scratch_, 10, true, TMergeFinding::Allowed);
      first = scratch_.TnvedUnits[0];
      second = scratch_.TnvedUnits[2];
    }
    const std::string unit = Trim(GetFieldValue(rt_, "KMPADD"));
    if (!first.empty() || !second.empty()) {
      const std::string expected = !first.empty() ? first : second;
      if (!IsCurrentFieldFilledGTD(rt_, "KMPADD"))
        AddError(rt_, "KMPADD", 1, expected);
      else if (unit != first && unit != second)
        AddError(rt_, "KMPADD", 101, expected);
      AdditionalQuantity(unit);
      return;
    }
    if (!IsCurrentFieldFilledGTD(rt_, "KMPADD")) {
      if (IsCurrentFieldFilledGTD(rt_, "KMPQADD")) AddError(rt_, "KMPADD", 1);
      return;
    }
    if (CheckRefValues(rt_, "Units.dbf", {"Code"}, {BoxKey("KMPADD")}, info_.DeclDate, {})) AdditionalQuantity(unit);
  }

  // The quantity in the additional unit; pieces are whole.
  void AdditionalQuantity(const std::string& unit) {
    if (!CheckRequiredNumberBox(rt_, "KMPQADD", 1, TNumericMode::AnyNumber)) return;
    if (!IsOneOfGTD(unit, {"796", "715"})) return;
    const double value = TextToFloat(GetFieldValue(rt_, "KMPQADD"));
    const double whole = RoundHalfEven(value);
    if (value == whole) return;
    AddError(rt_, "KMPQADD", 171, whole > 0 ? FloatToText(whole) : std::string("1"));
  }

  // The components of one block: their sums of price and quantity and their count.
  void CheckComponentBlockGTD(std::int64_t block, double& price, double& quantity, int& count) {
    price = 0;
    quantity = 0;
    count = 0;
    TDBFFile* table = unit_.Table(TGtdTable::KmpK);
    TDBFFile* blocks = unit_.Table(TGtdTable::Kmp);
    if (!table) return;
    TCheckState& state = rt_.CheckState;
    state.CurrentTable = table;
    rt_.WriteLog("Анализ таблицы "_w + ExtractFileName(table->FileName()) + ", записей "_w +
                 IntToStr(table->RecordCount()));
    const auto rows = components_.find(block);
    if (rows != components_.end()) {
      for (int recNo : rows->second) {
        if (!table->GoToRecord(recNo)) continue;
        state.CurrentTable = table;
        Component(*table, block, price, quantity);
        ++count;
        state.CurrentTable = table;
        table->GoToRecord(recNo);
        if (!WalkUserCriteriaRecord(rt_)) break;
      }
    }
    state.GoodsLabel.clear();
    if (price == kVoid) price = 0;
    if (quantity == kVoid) quantity = 0;
    state.CurrentTable = blocks;
  }

  void Component(TDBFFile& t, std::int64_t block, double& price, double& quantity) {
    if (switched_) {
      rt_.CheckState.ObjectText = switchDate_;
      AddError(rt_, "KMPK", 505);
      return;
    }
    rt_.CheckState.GoodsLabel =
        "Компонент №"_w + RowField(t, "KMPK") + " (Функ.блок №"_w + IntToStr(block) + ")";
    CheckRequiredWholeNumberBoxGTD(rt_, "KMPK");
    CheckRequiredBoxes(rt_, true, {"KMPNM"}, 1, 0, nullptr);
    CodeAndUnits();
    // The quantity in the main unit, required unless an additional unit gives it.
    const bool additional = IsCurrentFieldFilledGTD(rt_, "KMPADD") || IsCurrentFieldFilledGTD(rt_, "KMPQADD");
    if (CheckRequiredBoxes(rt_, !additional, {"KMPQMAIN"}, 1, 0, nullptr) &&
        CheckNumericBoxes(rt_, true, {"KMPQMAIN"}, TNumericMode::AnyNumber, 8))
      AddToSum(quantity, TextToFloat(GetFieldValue(rt_, "KMPQMAIN")));
    else
      quantity = kVoid;
    // The price, in the invoice currency.
    if (!IsCurrentFieldFilledGTD(rt_, "KMPPR")) {
      CheckEmptyBoxes(rt_, true, {"KMPPRVAL"}, 2, 0, nullptr, {});
      price = kVoid;
      return;
    }
    if (!CheckNumericBoxes(rt_, true, {"KMPPR"}, TNumericMode::AnyNumber, 8)) {
      price = kVoid;
      return;
    }
    AddToSum(price, TextToFloat(GetFieldValue(rt_, "KMPPR")));
    if (!CheckRequiredBoxes(rt_, true, {"KMPPRVAL"}, 1, 0, nullptr) ||
        !CheckRefValues(rt_, "Currency.Dbf", {"Vnm"}, {BoxKey("KMPPRVAL")}, {}, {})) {
      price = kVoid;
    } else if (RowField(t, "KMPPRVAL") != currency_) {
      AddError(rt_, "KMPPRVAL", 125, currency_);
      price = kVoid;
    }
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  int goodsNo_;
  std::string codeDate_;
  std::string switchDate_;
  TRoundMode mode_;
  bool switched_ = false;
  std::string currency_;  // G221 of the header
  TGtdTovar scratch_;     // receives the units of the commodity codes
  std::unordered_map<std::int64_t, std::vector<int>> components_;
};

}  // namespace

void CheckComponentsGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo, std::string_view codeDate,
                        double& totalQuantity, double& totalPrice) {
  totalQuantity = 0;
  totalPrice = 0;
  if (!unit.Info) return;
  TComponentsCheck(rt, unit, goodsNo, codeDate).Run(totalQuantity, totalPrice);
}

}  // namespace ferian
