// Price limits and linked customs value declarations: the test of a goods
// item's declared value against the average contract prices of the price
// file (per kilogram of net mass and per supplementary unit), the choice of
// the linked value declaration (DS1/DS3, DS2/DS4) that serves a goods item,
// the customs value taken from it, and the column buffer of a table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ferian {

class TCheckDoc;
class TDBFFile;
class TRuntime;

// Whether a price record of the direction type ("1" or "E" export, any other
// import) serves the declaration's direction ("ИМ" or "ЭК").
bool PriceRecordMatchesDirection(char directionType, std::string_view direction);

// Tests the value of value box 1 (in roubles, turned into US dollars by the
// rate; used when above 0.01 with a rate above 0.01), else of value box 2 (in
// US dollars), per kilogram of net mass and per supplementary unit against
// each price record of the commodity code for the direction and origin
// country: codes 750 (kilogram) and 751 (unit) on the box whose value was
// tested. A code that is no whole number has no price records.
void CheckPriceLimits(TRuntime& rt, std::string_view direction, std::string_view tnvedCode,
                      std::string_view originDigitalCode, std::string_view valueBox1, std::string_view valueBox2,
                      double netMass, double quantity, double usdRate);

// Whether the goods declaration of the context needs the data of a customs
// value declaration (true without a context).
bool DtsDataRequired(TRuntime& rt, const TCheckDoc* doc);

// Which of the two groups of value declarations is tried first.
inline constexpr int kDtsOrderFirst = 1;   // DS1/DS3, then DS2/DS4
inline constexpr int kDtsOrderSecond = 2;  // DS2/DS4, then DS1/DS3; a later one of a kind first

// The linked value declaration that serves the goods item (0: any), in the
// order given; none when no linked one qualifies. The goods table of the one
// found stands on the record of the goods item.
TCheckDoc* FindLinkedDts(const TCheckDoc* doc, int goodsNo, int order);
// The linked value declarations of a declaration with the first goods row
// of each goods number, read once: FindLinkedDts's answers and the item's
// row without a search of the goods table per goods item. Valid while the
// declaration's linked contexts and their tables stay as they were.
class TLinkedDtsIndex {
 public:
  explicit TLinkedDtsIndex(const TCheckDoc* doc);
  // The one FindLinkedDts(doc, goodsNo, order) finds.
  TCheckDoc* Find(int goodsNo, int order) const;
  // The goods table of the linked context on the item's first row; none when
  // the context has no such row.
  TDBFFile* GoodsRow(const TCheckDoc* linked, int goodsNo) const;

 private:
  struct TEntry {
    bool HasMain = false;
    TDBFFile* Goods = nullptr;
    std::unordered_map<std::string, int> Rows;  // G32 text -> first record
  };
  const TEntry* EntryOf(const TCheckDoc* linked) const;
  static int RowOf(const TEntry& entry, int goodsNo);

  const TCheckDoc* doc_ = nullptr;
  std::unordered_map<const TCheckDoc*, TEntry> entries_;
};

// Whether the linked context is the one FindLinkedDts finds (true without a context).
bool IsFoundLinkedDts1(const TCheckDoc* doc, const TCheckDoc* linked);
bool IsFoundLinkedDts2(const TCheckDoc* doc, const TCheckDoc* linked);

// The customs value of goods item n of the goods declaration; when that is
// below 0.01, the value of the linked value declaration's goods record
// (rounded to 2 decimals by the declaration program's rounding method); 0
// when there is none.
double GetGoodsCustomsValue(TRuntime& rt, TCheckDoc* doc, int goodsNo, int order);

// A zero-filled buffer for every value of a column of the table: (field
// width + 1) x record count + 2 bytes. Allocating an existing buffer and
// freeing a missing one do nothing.
using TColumnBuffer = std::unique_ptr<std::string>;
void AllocColumnBuffer(TColumnBuffer& buffer, const TDBFFile& table, std::string_view field);
void FreeColumnBuffer(TColumnBuffer& buffer);

}  // namespace ferian
