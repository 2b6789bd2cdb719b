// Box 47 of a goods declaration: the payments accrued for each goods item.
// The pass of the driver hands each goods item to CheckAccruedPaymentsGTD,
// which checks the customs fee on the first item (the fee scale,
// CheckCustomsFeeGTD), looks for every payment the item's rates require and
// checks each of the item's payment rows (CheckPaymentRowsGTD, which hands a
// row the rates expect to CheckPaymentLineGTD, and an amount-only row to
// CheckAmountOnlyRowGTD).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
struct TGtdUnit;
struct TGtdTovar;
struct TStavka;
class TPaymentRowIndex;

// The pass body of box 47 for goods item goodsNo: a box the declaration must
// leave empty (components, export under procedure "00", money declaring,
// event goods) is reported; otherwise CheckAccruedPaymentsGTD.
void CheckAccruedPaymentsPassGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo);

// CheckAccruedPaymentsGTD: the box-47 check of one goods item ("Начисленные
// платежи"). The current table is the box-47 table while it runs and the
// header table again afterwards.
void CheckAccruedPaymentsGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods);

// CheckPaymentRowsGTD: the current box-47 row of the goods item against the
// item's rates (rows: the item's rows, read once).
void CheckPaymentRowsGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TPaymentRowIndex& rows,
                         std::vector<TStavka>& rates);
// CheckAmountOnlyRowGTD: the current row as a row that carries an amount only.
void CheckAmountOnlyRowGTD(TRuntime& rt, TGtdUnit& unit, std::string_view code);
// CheckPaymentLineGTD: the calculation fields of the current row of a
// payment the rate expects, in rows mode 1 (one row) or 2 (a conditional
// and a paid row).
void CheckPaymentLineGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, const TPaymentRowIndex& rows,
                         const TStavka& rate, int group, int rowsMode);

// One entry of the customs fee scale that the declaration owes.
struct TStSborNew {
  double Base = 0;   // total value, number of goods items or vessels; 0 fixed; -1 value unknown
  double Rate = 0;   // the scale's amount (or the fixed fee)
  double Fee = 0;    // the fee due
  std::string Title; // what the fee is for
  int Kind = 0;      // 0 by value, 1 per goods item or vessel, 2 fixed
  bool Fixed = false;  // no calculation fields needed
};

// SumGoodsValuesForFeeGTD: the number and total value of the goods items
// the mode selects (low three bits: by export-duty kind; bit 8: only items
// without the 2023 fee).
void SumGoodsValuesForFeeGTD(TRuntime& rt, TGtdUnit& unit, int& count, double& sum, int mode);
// BuildCustomsFeeScaleGTD: the fee entries the declaration owes.
std::vector<TStSborNew> BuildCustomsFeeScaleGTD(TRuntime& rt, TGtdUnit& unit);
// CheckCustomsFeeGTD: the fee rows ("1010") of goods item 1 against the scale.
void CheckCustomsFeeGTD(TRuntime& rt, TGtdUnit& unit);

}  // namespace ferian
