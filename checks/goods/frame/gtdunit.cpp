/*
 * Binds a declaration's tables to fixed slots and serves row lookups on them. BindGtdTables comes
 * first and drops the row indexes, since these hold record numbers of the tables bound before.
 * GoodsRowsOf indexes a slot on its first request and then only slices a stored array, so later
 * changes to the table's rows are not seen. The identification-code register keeps two sets, one
 * for the whole declaration and one per goods item.
 */
#include "checks/goods/frame/gtdunit.h"

#include <algorithm>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The enum value is the index, so the order must follow TGtdTable exactly; a misplaced name would
// bind another table without any error. Slot 0 is empty because the header comes from MainTable().
constexpr std::array<const char*, kGtdTableCount> kFileNames = {
    "",             "DBRTOVAR.DBF", "DBRTOVG.DBF",  "DBRTOVS.DBF",  "DBRPK.DBF",    "DBRCONT.DBF",
    "DBRAMNUM.DBF", "DBRTERMS.DBF", "DBRDOG.DBF",   "DBRDOGA.DBF",  "DBRDOGT.DBF",  "DBRKMP.DBF",
    "DBRKMPK.DBF",  "DBRPLATR.DBF", "DBRPLATV.DBF", "DBRTRANS.DBF", "DBRTECHD.DBF", "DBRPREDD.DBF",
    "DBRAVTMB.DBF", "DBRSUMPP.DBF", "DBRDINFO.DBF", "DBRUSLT.DBF",  "DBRWOOD.DBF",  "DBRDOP48.DBF"};

}  // namespace

const char* GtdTableFileName(TGtdTable slot) { return kFileNames[static_cast<std::size_t>(slot)]; }

int TGtdUnit::RecordCount(TGtdTable slot) const {
  const TDBFFile* table = Table(slot);
  return table ? table->RecordCount() : 0;
}

namespace {

// The highest goods number the index holds: a row naming a larger one (no
// goods table reaches it) is left out rather than sizing the index by it.
constexpr int kMaxIndexedGoodsNo = 99999;

// The goods number a row of a sub-table names: G32 read as a number; 0 when
// it is no whole number from 1 to the limit.
int RowGoodsNo(TDBFFile& table, int limit) {
  const double value = TextToFloat(table.GetFieldText("G32"));
  // The negated range also turns away NaN, and it stands before the cast because converting an
  // out-of-range double to int is undefined. "3" gives 3; "2.5" and "0" give 0.
  if (!(value >= 1 && value <= limit) || value != static_cast<double>(static_cast<int>(value))) return 0;
  return static_cast<int>(value);
}

// One pass over the table: the rows counted per goods number, then placed.
void BuildGoodsRowIndex(TDBFFile& table, TGoodsRowIndex& index) {
  // Set before the G32 test, so a table without that field is not tried again and simply yields no
  // rows.
  index.Built = true;
  index.Starts.clear();
  index.Records.clear();
  if (!table.HasField("G32")) return;
  const int rows = table.RecordCount();
  // Indexed by record number, with entry 0 unused. Unreadable rows and rows without a valid goods
  // number keep 0 and are left out of the index.
  std::vector<int> goodsOfRow(static_cast<std::size_t>(rows) + 1, 0);
  int highest = 0;
  for (int recNo = 1; recNo <= rows; ++recNo) {
    if (!table.GoToRecord(recNo)) continue;
    const int goodsNo = RowGoodsNo(table, kMaxIndexedGoodsNo);
    goodsOfRow[static_cast<std::size_t>(recNo)] = goodsNo;
    highest = std::max(highest, goodsNo);
  }
  index.Starts.assign(static_cast<std::size_t>(highest) + 1, 0);
  for (int recNo = 1; recNo <= rows; ++recNo)
    if (const int goodsNo = goodsOfRow[static_cast<std::size_t>(recNo)]) ++index.Starts[static_cast<std::size_t>(goodsNo)];
  // Counts become running totals: goods numbers 1, 3, 1 in three records give {0, 2, 0, 1}, then
  // {0, 2, 2, 3}.
  for (std::size_t i = 1; i < index.Starts.size(); ++i) index.Starts[i] += index.Starts[i - 1];
  // Starts[n] now ends item n; shift to the beginnings while placing.
  index.Records.assign(static_cast<std::size_t>(index.Starts.empty() ? 0 : index.Starts.back()), 0);
  // next[n] is the place of item n's next row. In that example items 1 and 3 start at 0 and 2, so
  // Records becomes {1, 3, 2}.
  std::vector<int> next(index.Starts.size(), 0);
  for (std::size_t i = 1; i < next.size(); ++i) next[i] = index.Starts[i - 1];
  for (int recNo = 1; recNo <= rows; ++recNo)
    if (const int goodsNo = goodsOfRow[static_cast<std::size_t>(recNo)])
      index.Records[static_cast<std::size_t>(next[static_cast<std::size_t>(goodsNo)]++)] = recNo;
}

}  // namespace

std::span<const int> TGtdUnit::GoodsRowsOf(TGtdTable slot, int goodsNo) {
  TDBFFile* table = Table(slot);
  if (!table || goodsNo < 1) return {};
  TGoodsRowIndex& index = GoodsRows[static_cast<std::size_t>(slot)];
  if (!index.Built) {
    // Building walks the whole table, so the caller's position is put back afterwards.
    const int saved = table->RecNo();
    BuildGoodsRowIndex(*table, index);
    if (saved >= 1) table->GoToRecord(saved);
  }
  if (static_cast<std::size_t>(goodsNo) >= index.Starts.size()) return {};
  const int begin = index.Starts[static_cast<std::size_t>(goodsNo) - 1];
  const int end = index.Starts[static_cast<std::size_t>(goodsNo)];
  // An item without rows has equal bounds and gets an empty span. The span points into this unit's
  // index and does not survive a new BindGtdTables.
  return std::span<const int>(index.Records).subspan(static_cast<std::size_t>(begin),
                                                     static_cast<std::size_t>(end - begin));
}

const TLinkedDtsIndex& TGtdUnit::LinkedDtsIndex() {
  // Built from Doc as it stands now, so Doc must be set before the first call.
  if (!LinkedDts) LinkedDts = std::make_unique<TLinkedDtsIndex>(Doc);
  return *LinkedDts;
}

void TGtdUnit::SetFillBoxes(std::string boxes) {
  FillBoxes = std::move(boxes);
  FillBoxList = TWordList(FillBoxes, BlankCommaSemicolon());
}

void TGtdUnit::SetChosenRegime(const TRegim* regim) {
  ChosenRegime = regim;
  CheckedBoxes = TWordList(regim ? regim->Boxes : std::string(), BlankCommaSemicolon());
}

void BindGtdTables(TGtdUnit& unit, const TDBFBase* tables) {
  unit.Tables.fill(nullptr);
  unit.GoodsRows = {};
  if (!tables) return;
  unit.Tables[0] = tables->MainTable();
  for (std::size_t slot = 1; slot < kGtdTableCount; ++slot)
    unit.Tables[slot] = tables->FindTable(kFileNames[slot]);
}

std::string TIdentCodeRegister::PerGoodsKey(std::string_view code, int goodsNo) {
  std::string key(code);
  // Without the separator, code "12" in item 3 and code "1" in item 23 would share the key "123".
  key += '\t';
  key += IntToStr(goodsNo);
  return key;
}

bool TIdentCodeRegister::Holds(std::string_view code, bool level4, int goodsNo) const {
  if (level4) return PerGoods.contains(PerGoodsKey(code, goodsNo));
  return Codes.contains(std::string(code));
}

void TIdentCodeRegister::Add(std::string_view code, bool level4, int goodsNo) {
  // A level-4 code enters both sets, so a later plain use of it is found. A plain code enters only
  // this one and does not block a level-4 use.
  Codes.emplace(code);
  if (level4) PerGoods.insert(PerGoodsKey(code, goodsNo));
}

void TIdentCodeRegister::Clear() {
  Codes.clear();
  PerGoods.clear();
}

void TIdentCodeRegister::Release() {
  // clear() may keep the bucket array; the swap hands it to a temporary that is destroyed at once.
  std::unordered_set<std::string>().swap(Codes);
  std::unordered_set<std::string>().swap(PerGoods);
}

}  // namespace ferian
