// Box 31 of a goods item: the description and the reference texts on what it
// must hold, and the per-goods sub-tables of the item (previous documents,
// description rows, additional information, cars). Every sub-table routine
// walks the item's rows inside one frame (WalkGoodsTableGTD).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "checks/goods/frame/gtdunit.h"

namespace ferian {

class TRuntime;
class TDBFFile;
struct TGtdTovar;
struct TGoodsLoopState;
struct TRoisMarks;
struct TOrder;

// What the frame does after a row of the goods item.
enum class TGoodsRowOutcome : std::uint8_t {
  Examined,  // the row's rules ran: user criteria, progress step, stop test
  Counted,   // progress step and stop test, no user criteria
  Passed,    // nothing (a row the routine leaves alone)
};

// How the per-goods table frame opens and closes.
struct TGoodsTableFrame {
  bool ClearGoodsLabel = true;  // the goods label emptied at every way out
  bool Announced = false;       // the caller logged the table (AnnounceGoodsTableGTD) before
};

// The per-goods table frame: the table made current, the detail line
// "Товар №N" + title, the log line (unless the caller announced the table),
// then every row of goods item goodsNo in record order handed to row (the
// row's record current). At every way out the goods table is current again,
// the detail line "Товар №N" and, with ClearGoodsLabel, the goods label
// empty. False when the user stopped the walk; true at once for a table the
// declaration lacks.
using TGoodsRowRules = std::function<TGoodsRowOutcome(TDBFFile& table, int recNo)>;
bool WalkGoodsTableGTD(TRuntime& rt, TGtdUnit& unit, TGtdTable slot, int goodsNo, std::string_view title,
                       const TGoodsRowRules& row, const TGoodsTableFrame& frame = {});

// The opening of a table's check for goods item goodsNo before its rows are
// walked: the table made current, the detail line "Товар №N" + title and the
// log line "Анализ таблицы " + the table's path + "(" + the detail line +
// "), записей " + the record count. Nothing for a table the declaration lacks.
void AnnounceGoodsTableGTD(TRuntime& rt, TGtdUnit& unit, TGtdTable slot, int goodsNo, std::string_view title);

// The previous documents of box 40 of goods item goodsNo; kind the previous
// document's kind expected by box 40: "01", "10", "11", "20" or empty.
void CheckPrevDocsTableGTD(TRuntime& rt, TGtdUnit& unit, std::string_view kind, int goodsNo);

// What the description rows of a goods item give back.
struct TDescriptionTotals {
  int DistinctRows = 0;        // distinct non-blank rows (quantity left out of the comparison)
  double Quantity = 0;         // KOLVO summed; -1 when the rows' units differ
  std::string Unit;            // the common CODE_EDI; "---" when the rows differ
  double InvoiceCost = 0;      // INVOICCOST summed
  bool AllMarksInRegister = false;
};
// The description rows (DBRTOVG.DBF) of the goods item; registerList the
// intellectual-property register or none.
TDescriptionTotals CheckGoodsDescriptionGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods,
                                            const TRoisMarks* registerList);

// The additional information rows (DBRDINFO.DBF) of the goods item.
void CheckAddInfoTableGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TRoisMarks* registerList,
                          int goodsNo);

// The cars (DBRAVTMB.DBF) of the goods item: bit 1 a new vehicle, bit 2 a used
// one, 0 without rows; sets the item's CarCount.
int CheckCarsTableGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods);

// Box 31 of the goods loop: the description, the reference texts and the
// sub-table checks of the item, in their order.
void CheckDescriptionBox31GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);

// Parts 2 and 3 of box 31 against the item's packages and containers, then
// its excise stamps and delivery terms (a step of box 31 after the cars).
void CheckPackagesBox31GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);

// The control marks (DBRTOVS.DBF, rows of group "0") of the goods item: the
// number of marks (a range counts its length), 0 when a number or range was
// invalid. link: the marking requirement's, copied to the findings of
// empty marks (may be none).
std::int64_t CheckControlMarksGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const TOrder* link);

// Whether goods item goodsNo has control marks (DBRTOVS.DBF rows of group
// "0"), or additional-information rows (DBRDINFO.DBF, NGR "31") of the kind.
bool HasControlMarkRowsGTD(TGtdUnit& unit, int goodsNo);
bool HasIdentCodeRowsGTD(TGtdUnit& unit, int goodsNo, std::string_view kind);

// What the identification codes of a goods item give back.
struct TIdentCodeCounts {
  std::int64_t Aggregated = 0;  // level "A"
  std::int64_t Packages = 0;    // levels "1" and "2"
  std::int64_t Individual = 0;  // levels "0", "3" and "4"
  bool Checked = true;          // CheckDTI at entry; false when the user stopped the codes
};
// The identification codes (DBRDINFO.DBF rows of kind "13", one per NumRec)
// of the goods item, against the declaration's register of codes; masks and
// patterns those of the marking requirement ("," and "|" lists).
TIdentCodeCounts CheckIdentCodesGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, std::string_view masks,
                                    std::string_view patterns);

// The timber rows (DBRWOOD.DBF) of the goods item: lots, labels against the
// declaration's register of labels, the lot quantity against the labels.
// group: the label group of the timber (empty: the goods need no labels).
void CheckTimberMarkingGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, std::string_view group);

// A box of a sub-table's current row as its box value (in capitals),
// trimmed; empty for a field the table lacks.
std::string RowFieldGTD(TDBFFile& table, std::string_view name);
// The same as typed, for a text shown or kept as stored; empty for a field
// the table lacks.
std::string TypedRowFieldGTD(TDBFFile& table, std::string_view name);
// After a table walk that a stop ended: a stop of the identification codes
// alone lets the check go on, and the progress window's cancel button is
// enabled again unless the whole check stops.
void ResumeAfterIdentCodesStopGTD(TRuntime& rt);

// Makes the goods table the table under check, on the item's record: where
// every part of box 31 starts and where each leaves it.
void BackToGoodsGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods);

// The nearest whole number (halves to even) of a count of pieces or pairs,
// "1" when it is not above 0 (the required value of code 171).
std::string WholeCountTextGTD(double value);

// Box 31, parts 8 and 9: the quantities in the additional units the item's
// rates ask for (a step of box 31 after the packages).
void CheckAdditionalUnitsBox31GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);

// Box 31's last rules: supply dates, actual quantity, control marks and
// identification codes, timber, traceability (the step after the units).
void CheckMarkingBox31GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);

// The search of a goods text in the intellectual-property register, with the
// indexes the run builds once per register. -1 when nothing is found.
//   FindRoisEntryGTD: name equal to the text or matching it as a mask, a
//     keyword equal to it (separators ",", "/", ";"), or a keyword equal to
//     its first word (separators blank, ",", ";"); the entry named exactly
//     so wins over the first hit.
int FindRoisEntryGTD(TRuntime& rt, const TRoisMarks& marks, std::string_view text);
// The walk over the entries in register order that FindRoisEntryGTD answers
// for (kept for the comparison of the two).
int FindRoisEntryByWalkGTD(const TRoisMarks& marks, std::string_view text);

}  // namespace ferian
