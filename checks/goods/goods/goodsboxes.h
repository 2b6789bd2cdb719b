// The box checks of one goods item in the goods loop: box 3 (sheet number),
// box 32 (goods number, postal mark), box 34 (country of origin), box 35
// (gross mass), box 37 (procedure code) and box 38 (net masses). Each runs
// behind the box gate the loop opens; the fields are those of the goods
// record, the goods table being the table under check.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/findings/order.h"

namespace ferian {

class TRuntime;
class TGtdInfo;
struct TGtdUnit;
struct TGtdTovar;
struct TGoodsLoopState;

void CheckSheetNumberBox3GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckGoodsNumberBox32GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckOriginBox34GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckGrossMassBox35GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckProcedureBox37GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckNetMassBox38GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
// Box 39 (quota), box 40 (previous documents, handing the item's rows to
// their table check), box 41 (quantity in the additional unit), box 43
// (valuation method, against the linked value declaration).
void CheckQuotaBox39GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckPrevDocsBox40GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckAddUnitBox41GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckMethodBox43GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
// The kind of previous document box 40 expects for the previous procedure:
// "01", "10", "11", "20" or empty.
std::string PrevDocKindGTD(const TGtdInfo& info, std::string_view prevProcedure);
// Box 42 (invoice price, its currency and rate), box 45 (customs value and
// the price limit of Price2.dbf), box 46 (statistical value), then the
// users' minimum prices and the average contract prices (block "PRICES").
void CheckInvoiceBox42GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckCustomsValueBox45GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckStatValueBox46GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckPriceReferencesGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
// The trade-mark letter G332 (block "332") and the register entries and
// numbers of box 31 (block "31ROIS").
void CheckMarkLetterBox332GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
void CheckRegisterNumbersGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);
// The processing rows of the item (DBRUSLT.DBF, block "PROCESSING").
void CheckProcessingInfoGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);

// ---- shared by the goods boxes ------------------------------------------------

// Goods for the FIFA/UEFA events: procedure "90" with the feature "099".
bool IsEventGoodsGTD(const TGtdInfo& info, const TGtdTovar& goods);
// The object text and the link of the rules on event goods.
std::string EventGoodsText();
TOrderPtr EventGoodsLink();
// The link to the instruction on filling in the declaration, section X2.
TOrderPtr InstructionX2Link();
// For event goods the box must be empty (code 14, object text and link).
void CheckEventGoodsEmptyGTD(TRuntime& rt, std::string_view box);

// A box of the goods record (the table under check) as its box value, in
// capitals; empty when the table lacks it.
std::string GoodsFieldGTD(TRuntime& rt, std::string_view field);
bool HasGoodsFieldGTD(TRuntime& rt, std::string_view field);
// The value is one of the list's.
bool IsOneOfGTD(std::string_view value, std::initializer_list<std::string_view> list);

// The mass exception of boxes 35 and 38: goods carried by pipeline (72) or
// power line, electric energy, natural gas carried by pipeline (71).
bool IsMassExceptionGTD(const TGtdTovar& goods, const TGoodsLoopState& loop);

}  // namespace ferian
