// What the goods loops of the value declarations share (the method-1 loop and
// the loop of the other methods): the goods record and the main declaration's
// goods item of the record under check, the exchange rates of the run, and
// the boxes every goods item has (goods code and additional code, gross
// mass). Internal to the value-declaration checker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "checklib/declaration/holders.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"

namespace ferian {

// How a step of a goods walk ended.
enum class TDtsStep { Go, EndWalk, Return };

class TDtsGoodsLoop : public TDtsSection {
 protected:
  explicit TDtsGoodsLoop(TDtsUnit& unit) : TDtsSection(unit) {}

  // The log line of the goods table; false when it has no record.
  int StartGoodsTable();
  // DateParamText, UsdRateText and EurRateText of the run: the main
  // declaration's in a linked check, else the rate tables' on the rate date
  // (109 or 140 on TAMST_KURS); dateOfFallback: the rate date of Currency.Dbf
  // goes with its dollar rate.
  void SetRates(bool dateOfFallback);
  // The dollar rate of the goods item's own date (a temporary declaration
  // whose goods items carry dates of their own).
  void SetItemRate(const TGtdTovar& item, bool roundRate);
  // The goods record filled from the current goods record (number given).
  void FillRecord(int goodsNo);
  // A box's gate, its rules, then the gauge and the stop poll; false when
  // the user stopped the check.
  bool Gate(const char* box, const std::function<void()>& rules);
  // Box KTOV: the goods code and the additional code; wineLists: the wine
  // codes take their lists of additional codes instead of the validity test.
  void KtovBox(bool wineLists);
  // Box BRUTTO: the gross mass against the main goods item's.
  void BruttoBox();
  // The seen goods numbers missing from the main declaration (57 on G073).
  void MissingItem(int number, bool wanted);

  void UseGoods();
  std::string G(std::string_view field) const;
  // A box the table has, filled with a whole number.
  bool WholeNumber(const std::string& field);
  std::string ValutaRate(const char* code, const std::string& date);

  int recNo_ = 0;
  int goodsNo_ = 0;
  const TGtdTovar* mainGoods_ = nullptr;
  TGtdTovar record_;
  std::unordered_set<int> seen_;

 private:
  void AdditionalCode(const std::string& declared, bool wineLists);
  // Whether TNVED14.DBF is there: -1 not yet looked for.
  int additionalCodesFound_ = -1;
  void ValidityOfRow(std::int32_t row, TOrderPtr link);
};

// The boxes of a goods item valued by method 2 to 6 (the method the item
// is checked by: a basis method replaces method 6) in DTS-2 (form4 false) or
// DTS-4, the goods record current; false when the user stopped the check.
bool CheckDtsMethodBoxes(TDtsUnit& unit, int recNo, int goodsNo, const TGtdTovar* mainGoods, const TGtdTovar& goods,
                         int method, bool form4);

// The number a text holds; 0 for a text that is no number.
double DtsNumberOfText(const std::string& text);

}  // namespace ferian
