// The per-goods tables of a goods item that box 31 checks besides its
// description: packages (DBRPK.DBF), containers (DBRCONT.DBF), excise stamps
// (DBRAMNUM.DBF), the functional blocks and components of a components
// delivery (DBRKMP.DBF, DBRKMPK.DBF) and the delivery terms of the item
// (DBRTERMS.DBF). Each walks the item's rows inside the per-goods table frame
// and leaves the goods table current, the detail line "Товар №N".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
class TDBFFile;
struct TGtdUnit;
struct TGtdTovar;
struct TGoodsDeclFacts;

// The package rows of the goods item. The result is a bit set over the rows:
//   1  a row of sign "0" whose kind is neither an equipped place nor one of
//      NA, NE, NG, NF, LG (the goods are not packed)
//   2  an equipped place while G31_20 is not "1"
//   4  a row of the remaining kinds without a package count
//   8  a row of sign "3" (packaging material with its weight)
//   16 an equipped place while G31_20 is "1", or a remaining kind with a count
//   32 individual packaging; also an export item without export duty
// counts receives the package counts of the rows, ","-joined, each count of
// a sign "3" row preceded by "!"; rows of individual packaging left out.
int CheckPackagesTableGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, std::string& counts);

// The container rows of goods item goodsNo.
void CheckContainersTableGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo);

// The excise stamp rows of goods item goodsNo; state the state of the item's
// box-44 document for excise stamps (2: the document is required).
void CheckExciseStampsGTD(TRuntime& rt, TGtdUnit& unit, int state, int goodsNo);

// The first earlier record of the stamps table that a record's range
// overlaps: same series, a goods number at most the record's, the record's
// first (OnStart) or else last stamp number inside the earlier range.
struct TStampOverlap {
  int Record = 0;     // 0 for none
  bool OnStart = false;
  std::string Goods;  // G32 of the earlier record
};
// Per record of the table (record n at n - 1).
std::vector<TStampOverlap> FindStampOverlapsGTD(TDBFFile& stamps);

// The functional blocks of goods item goodsNo in a components delivery and,
// block by block, their components; codeDate the date of the commodity-code
// checks. The item's total quantity in the main unit and total price come
// back, 0 when one of their parts was missing or invalid.
void CheckComponentsGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo, std::string_view codeDate,
                        double& totalQuantity, double& totalPrice);

// The delivery terms rows of goods item goodsNo; facts give the kind of
// transport of the declaration.
void CheckDeliveryTermsTableGTD(TRuntime& rt, TGtdUnit& unit, const TGoodsDeclFacts& facts, int goodsNo);

// ---- shared by the tables -------------------------------------------------------------

// A text read as a whole number: true with its value for a whole decimal
// number (optional sign, blanks around it) that fits 64 bits; false for
// anything else (fractions, letters, 20 digits).
bool ReadWholeNumberGTD(std::string_view text, std::int64_t& value);
// A box of the current row read the same way, 0 when it is no whole number.
std::int64_t WholeNumberOfBoxGTD(TRuntime& rt, std::string_view box);
// The whole-number test of a box with its findings: code 8 for no number (or
// one beyond 64 bits), 98 for a fraction. True with the value otherwise.
bool CheckWholeNumberBoxGTD(TRuntime& rt, std::string_view box, std::int64_t& value);
bool CheckWholeNumberBoxGTD(TRuntime& rt, std::string_view box);
// A box that must hold a whole number: the required test (code 1) and the
// whole-number test, both with their findings (an empty box gets 1 and 8).
bool CheckRequiredWholeNumberBoxGTD(TRuntime& rt, std::string_view box, std::int64_t& value);
bool CheckRequiredWholeNumberBoxGTD(TRuntime& rt, std::string_view box);

// The date from which the components of a components delivery are declared
// in the description rows, no longer in the components tables (KMP2TovGDate).
std::string ComponentsSwitchDateGTD(const TRuntime& rt);

}  // namespace ferian
