// The box-47 rows of one goods item, read once.
#include "checks/goods/payments/rowindex.h"

#include <algorithm>

#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/payments/model.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian {

// Turns the box-47 rows of one goods item into facts and counters in memory, so that later
// questions about codes need no table access. Build walks the rows through ForEachGoodsPaymentRow,
// reads the boxes with PaymentRowField and fills the containers in one pass; the const queries
// then answer from them. Positions count from 0 in rows_ and priorSameCode_ alike. Build must run
// before the queries, and again when the item or its rows change.
std::string PaymentRowField(TDBFFile& table, std::string_view name) {
  return Trim(GetRowFieldValue(table, name));
}

std::string PaymentRowBase(TDBFFile& table) {
  std::string base = PaymentRowField(table, box47::kBase);
  if (base.empty() && !table.HasField(box47::kBase)) base = "0";
  return base;
}

void ForEachGoodsPaymentRow(TGtdUnit& unit, int goodsNo, const std::function<bool(TDBFFile&)>& visit) {
  TDBFFile* table = unit.Table(TGtdTable::PlatR);
  if (!table) return;
  // The walk moves the table's current record, so its number is kept here; a number below 1 is not
  // gone back to.
  const int saved = table->RecNo();
  for (const int recNo : unit.GoodsRowsOf(TGtdTable::PlatR, goodsNo)) {
    if (!table->GoToRecord(recNo)) continue;
    if (!visit(*table)) break;
  }
  if (saved >= 1) table->GoToRecord(saved);
}

void TPaymentRowIndex::Build(TGtdUnit& unit, int goodsNo) {
  rows_.clear();
  priorSameCode_.clear();
  codeCounts_.clear();
  codeSpecificsCounts_.clear();
  codeSpecifics_.clear();
  ForEachGoodsPaymentRow(unit, goodsNo, [&](TDBFFile& table) {
    TPaymentRowFacts row;
    row.RecNo = table.RecNo();
    row.Code = PaymentRowField(table, box47::kCode);
    row.Specifics = PaymentRowField(table, box47::kSpecifics);
    row.Kind = PaymentRowField(table, box47::kRateKind);
    row.Unit = PaymentRowField(table, box47::kRateUnit);
    // The counter is read before it grows: codes 2010, 5010, 2010 store 0, 0 and 1.
    priorSameCode_.push_back(codeCounts_[row.Code]++);
    // Only the first row of a code and specifics pair adds to the distinct list. This has to come
    // before the move below, after which row's strings can't be relied on.
    if (codeSpecificsCounts_[row.Code + "|" + row.Specifics]++ == 0) codeSpecifics_[row.Code].push_back(row.Specifics);
    rows_.push_back(std::move(row));
    return true;
  });
}

int TPaymentRowIndex::PositionOf(int recNo) const {
  // The binary search needs rows_ in ascending record numbers, so it depends on GoodsRowsOf
  // yielding them in that order.
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), recNo,
                                   [](const TPaymentRowFacts& row, int n) { return row.RecNo < n; });
  return it != rows_.end() && it->RecNo == recNo ? static_cast<int>(it - rows_.begin()) : -1;
}

int TPaymentRowIndex::CountCode(std::string_view codes) const {
  if (codes.empty()) return 0;
  // A single code is one hash lookup. A comma or "?" leads to a match against the distinct codes
  // instead, so a code that fits two masks is still counted once.
  const bool list = codes.find_first_of(",?") != std::string_view::npos;
  if (!list) {
    const auto it = codeCounts_.find(std::string(codes));
    return it == codeCounts_.end() ? 0 : it->second;
  }
  int count = 0;
  for (const auto& [code, n] : codeCounts_)
    if (InPaymentFamily(code, codes)) count += n;
  return count;
}

int TPaymentRowIndex::FirstRecordOf(std::string_view codes) const {
  if (!HasCode(codes)) return 0;
  for (const TPaymentRowFacts& row : rows_)
    if (InPaymentFamily(row.Code, codes)) return row.RecNo;
  return 0;
}

int TPaymentRowIndex::CountCodeSpecifics(std::string_view code, std::string_view specifics) const {
  const auto it = codeSpecificsCounts_.find(std::string(code) + "|" + std::string(specifics));
  return it == codeSpecificsCounts_.end() ? 0 : it->second;
}

bool TPaymentRowIndex::HasCodeWithSpecificsIn(std::string_view code, std::string_view specificsList) const {
  const auto it = codeSpecifics_.find(std::string(code));
  if (it == codeSpecifics_.end()) return false;
  for (const std::string& specifics : it->second)
    if (!specifics.empty() && InPaymentFamily(specifics, specificsList)) return true;
  return false;
}

int TPaymentRowIndex::PriorCount(int pos) const {
  // A position outside the rows, such as the -1 of PositionOf, counts as having no earlier row.
  return pos >= 0 && pos < static_cast<int>(priorSameCode_.size()) ? priorSameCode_[pos] : 0;
}

bool TPaymentRowIndex::PriorWith(int pos, std::string_view code, std::string_view specifics) const {
  // Position -1 gives an empty walk and so false; one past the end looks at all rows.
  for (int i = std::min(pos, static_cast<int>(rows_.size())) - 1; i >= 0; --i)
    if (rows_[i].Code == code && rows_[i].Specifics == specifics) return true;
  return false;
}

bool TPaymentRowIndex::NextWith(int pos, std::string_view code, std::string_view specifics) const {
  // With position -1 the search starts at row 0 and covers the whole item.
  for (int i = std::max(pos + 1, 0); i < static_cast<int>(rows_.size()); ++i)
    if (rows_[i].Code == code && rows_[i].Specifics == specifics) return true;
  return false;
}

bool TPaymentRowIndex::PriorWithBase(int pos, std::string_view code, std::string_view kind, std::string_view unit,
                                     std::string_view specifics) const {
  for (int i = std::min(pos, static_cast<int>(rows_.size())) - 1; i >= 0; --i) {
    const TPaymentRowFacts& row = rows_[i];
    if (row.Code == code && row.Kind == kind && row.Unit == unit && row.Specifics == specifics) return true;
  }
  return false;
}

}  // namespace ferian
