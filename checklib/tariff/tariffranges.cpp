#include "checklib/tariff/tariffranges.h"

#include <algorithm>

#include "checklib/tariff/tariff.h"
#include "core/dbf/dbf.h"
#include "core/text/numdates.h"

namespace ferian {

bool ReadRowCodeRange(TDBFFile& table, std::int32_t row, bool extend, double& minCode,
                      double& maxCode) {
  if (!table.GoToRecord(row)) return false;
  const std::string minText = FillMinCode(TariffField(table, "MinCode", true));
  const std::string maxText = FillMaxCode(TariffField(table, "MaxCode", true), extend);
  if (minText.size() != 10 || maxText.size() != 10) return false;
  minCode = TextToFloat(minText);
  maxCode = TextToFloat(maxText);
  return true;
}

int TTariffRanges::RecordCountOf(const TDBFFile& table) { return table.RecordCount(); }

void TTariffRanges::Build(TDBFFile& table, bool extend) {
  table_ = &table;
  rowCount_ = table.RecordCount();
  extend_ = extend;
  ranges_.clear();
  blankMinCodeRows_.clear();
  rowRanges_.assign(static_cast<std::size_t>(std::max(rowCount_, 0)) + 1, TRowRange{});
  for (std::int32_t row = 1; row <= rowCount_; ++row) {
    double minCode = 0;
    double maxCode = 0;
    if (ReadRowCodeRange(table, row, extend, minCode, maxCode)) {
      rowRanges_[static_cast<std::size_t>(row)] = {minCode, maxCode, true};
      // A range that holds no number holds no code either.
      if (minCode <= maxCode) ranges_.push_back({minCode, maxCode, row});
    } else if (table.GoToRecord(row) && TariffField(table, "MinCode", false).empty()) {
      blankMinCodeRows_.push_back(row);
    }
  }
  std::stable_sort(ranges_.begin(), ranges_.end(),
                   [](const TRange& a, const TRange& b) { return a.Min < b.Min; });
  maxTree_.assign(ranges_.empty() ? 0 : 4 * ranges_.size(), 0);
  if (!ranges_.empty()) BuildTree(1, 0, ranges_.size());
}

void TTariffRanges::BuildTree(std::size_t node, std::size_t lo, std::size_t hi) {
  if (hi - lo == 1) {
    maxTree_[node] = ranges_[lo].Max;
    return;
  }
  const std::size_t mid = (lo + hi) / 2;
  BuildTree(2 * node, lo, mid);
  BuildTree(2 * node + 1, mid, hi);
  maxTree_[node] = std::max(maxTree_[2 * node], maxTree_[2 * node + 1]);
}

void TTariffRanges::Collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit,
                            double code, std::vector<std::int32_t>& rows) const {
  if (lo >= limit || maxTree_[node] < code) return;
  if (hi - lo == 1) {
    rows.push_back(ranges_[lo].Row);
    return;
  }
  const std::size_t mid = (lo + hi) / 2;
  Collect(2 * node, lo, mid, limit, code, rows);
  Collect(2 * node + 1, mid, hi, limit, code, rows);
}

void TTariffRanges::FindRows(double code, std::vector<std::int32_t>& rows) const {
  rows.clear();
  if (ranges_.empty()) return;
  // Ranges from the first whose lower code is above the code cannot hold it.
  const auto limit = static_cast<std::size_t>(
      std::upper_bound(ranges_.begin(), ranges_.end(), code,
                       [](double value, const TRange& range) { return value < range.Min; }) -
      ranges_.begin());
  Collect(1, 0, ranges_.size(), limit, code, rows);
  std::sort(rows.begin(), rows.end(), std::greater<>());
}

bool TTariffRanges::RowRange(std::int32_t row, double& minCode, double& maxCode) const {
  if (row < 1 || static_cast<std::size_t>(row) >= rowRanges_.size()) return false;
  const TRowRange& range = rowRanges_[static_cast<std::size_t>(row)];
  if (!range.IsCodeRow) return false;
  minCode = range.Min;
  maxCode = range.Max;
  return true;
}

std::span<const std::int32_t> TTariffRanges::BlankMinCodeRowsAbove(std::int32_t row) const {
  const auto end = std::lower_bound(blankMinCodeRows_.begin(), blankMinCodeRows_.end(), row);
  return {blankMinCodeRows_.data(), static_cast<std::size_t>(end - blankMinCodeRows_.begin())};
}

}  // namespace ferian
