// The goods loop of the goods declaration: for every record of the goods
// table the goods item's record (TGtdTovar) is built and appended to the
// declaration's goods list, and the item's boxes are checked in their fixed
// order, each behind the box gate, with a progress step and a stop test
// between them. The later per-goods passes of the driver and the payment
// checks read the list the loop leaves behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "checklib/goods/pricelimits.h"
#include "core/findings/order.h"

namespace ferian {

class TRuntime;
class TDBFFile;
struct TGtdUnit;
struct TGtdTovar;
class TGtdInfo;
struct TGtdCheckList;
struct TRoisMarks;

// The work values of one goods item, reset when the item starts and shared
// by the boxes of that item.
struct TGoodsWork {
  double ComponentsNetMass = 0;  // net masses of the item's components; -1 when one lacks it
  double ComponentsPrice = 0;    // their prices; -1 likewise
  double RowsQuantity = 0;       // quantity of the description rows; -1 when their units differ
  std::string RowsUnit;          // their common unit code; "---" when they differ
  double RowsInvoiceCost = 0;    // their invoice costs
  bool AllMarksInRegister = false;
  bool BoxFlag = false;          // a flag one box leaves for the next (customs value expected, ...)
  std::string ScratchText;
  TOrderPtr ScratchLink;
  std::string TariffDate;        // the date on which the tariff references are consulted

  // The measures of box 33 that later boxes of the item read.
  std::uint8_t MarkingState = 0;        // MARK_ID.dbf: 0 none, 1 possibly, 2 yes
  std::uint8_t ExportMarkingState = 0;  // MRK_EXPR.dbf, or a MARK_ID.dbf row of sign "1"
  std::string MarkingGroup = "13";      // the first two characters of the marking group
  std::string MarkingMasks;             // masks of the identification codes, ","-joined
  std::string MarkingPatterns;          // their regular expressions, "|"-joined
  TOrderPtr MarkingLink;
  std::uint8_t TraceState = 0;          // PROSLEZH.DBF
  std::uint8_t ExportTraceState = 0;    // PROSL_EXPR.DBF
  TOrderPtr TraceLink;
  std::uint8_t UtilFeeState = 0;        // Sb_utilm.dbf
  TOrderPtr UtilFeeLink;
  std::string TimberGroup;              // DREVESINA.DBF: the first two characters of GR31

  // Box 45: the customs value the item's other values give, and the method
  // of the linked value declaration's row of the item (0 without one).
  double Box45Expected = 0;
  int DtsMethod = 0;

  // Frees the links the item's boxes kept.
  void ReleaseLinks() {
    ScratchLink.reset();
    MarkingLink.reset();
    TraceLink.reset();
    UtilFeeLink.reset();
  }
};

// What the boxes of every item ask of the declaration as a whole, taken once
// when the loop starts.
struct TGoodsDeclFacts {
  std::string TransportKind;   // VIDTRANS of the first row of box 25, else of box 26
  std::string TransportKinds;  // the kinds of boxes 25 and 26 together
  bool Transport71 = false;    // the transport table has a row with VIDTRANS "71"
  bool Transport72 = false;    // ... with "72"
  bool TransportMdp = false;   // a row of box 25 or 26 with VIDTRANS "30", "31" or "32"
  std::string Box29Office;     // G29 of the row of box 29; empty when none, "00000000" or not 8 long
  bool KaliningradZone = false;  // the declaration's offices lie in the Kaliningrad zone
};

// The loop's own state across the items.
struct TGoodsLoopState {
  std::vector<std::string> Lists[2];  // working lists of the box checks
  TOrderPtr Links[2];                 // link slots of the box checks, none at every item's start
  std::int32_t Box42State = 0;        // box 42 ORs 1, 2 or 4 into it per item
  TGoodsWork Work;
  TGoodsDeclFacts Facts;
  const TRoisMarks* Register = nullptr;
  // CustomsOfficeMasks of the office lists of Place_ex.dbf, by list text.
  std::unordered_map<std::string, std::string> OfficeMasks;
  // The office code of the price references, formed once per declaration.
  bool PriceOfficeSet = false;
  std::string PriceOffice;
};

// Whether the item is to have a customs value (box 45), decided before its
// gate: the flag TGoodsWork::BoxFlag of the item.
bool IsCustomsValueExpectedGTD(const TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods);

// The goods loop. register: the intellectual-property register entries the
// driver loaded, or none.
void CheckGoodsGTD(TRuntime& rt, TGtdUnit& unit, const TRoisMarks* registerList,
                   const TGtdCheckList& checks);

// Fills the goods item of the goods table's current record (goods number
// set): plain fields, description, country of origin and its two flags,
// box-40 date, item rate, tariff date, export-duty kind and the 2023 fee.
void FillGoodsItemGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsWork& work,
                      const TGoodsDeclFacts& facts);
// The description text of goods item goodsNo (G31_1 of the current goods record).
std::string GoodsDescriptionGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo);
// The number of excise stamps of goods item goodsNo (DBRAMNUM.DBF).
std::int32_t CountExciseStampsGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo);
// The declaration-wide facts of the loop.
TGoodsDeclFacts GoodsDeclFactsGTD(TGtdUnit& unit);

}  // namespace ferian
