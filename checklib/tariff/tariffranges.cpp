#include "checklib/tariff/tariffranges.h"

#include <algorithm>
#include <cmath>

#include "checklib/tariff/tariff.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/files/fileio.h"
#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian {

namespace {

constexpr std::size_t kCodeLength = 10;

// The number of a code of one to ten digits filled up to ten digits with
// the digit fill (FillMinCode, FillMaxCode); false for any other code.
bool FilledDigits(std::string_view code, std::uint64_t fill, std::uint64_t& number) {
  if (code.empty() || code.size() > kCodeLength) return false;
  std::uint64_t value = 0;
  for (const char c : code) {
    const auto digit = static_cast<unsigned char>(c - '0');
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  for (std::size_t at = code.size(); at < kCodeLength; ++at) value = value * 10 + fill;
  number = value;
  return true;
}

// The range of a row's codes (upper case, as read); false for no code row.
bool CodeRange(std::string_view minCode, std::string_view maxCode, bool extend, double& min,
               double& max) {
  // Codes of digits alone, the usual row, are read as numbers directly.
  // A code filled up is never shorter than it was, and an empty one stays so.
  if (minCode.empty() || maxCode.empty() || minCode.size() > kCodeLength || maxCode.size() > kCodeLength)
    return false;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  if (FilledDigits(minCode, 0, low) && FilledDigits(maxCode, 9, high)) {
    if (extend) {
      // Trailing zeros from the tenth digit down to the fifth read as nines.
      std::uint64_t nines = 0;
      for (int k = 0; k < 6 && high % 10 == 0; ++k, high /= 10) nines = nines * 10 + 9;
      for (std::uint64_t n = nines; n != 0; n /= 10) high *= 10;
      high += nines;
    }
    min = static_cast<double>(low);
    max = static_cast<double>(high);
    return true;
  }
  const std::string minText = FillMinCode(minCode);
  const std::string maxText = FillMaxCode(maxCode, extend);
  if (minText.size() != 10 || maxText.size() != 10) return false;
  min = TextToFloat(minText);
  max = TextToFloat(maxText);
  return true;
}

// A value of the current record as TariffField reads it (empty for a
// missing column), over the record's bytes where it can be, else in room.
std::string_view ViewOf(TDBFFile& table, const TFieldRec* field, bool upperCase, std::string& room) {
  if (!field || !table.HasCurrentRecord()) return {};
  return GetFieldView(table, *field, upperCase, room);
}

// DateRangeKey of a date as a date field reads it (DD.MM.YYYY, digits
// alone): the same digits as YYYYMMDD for a valid date, without reading the
// date as a number of days and back.
std::string DateKeyOf(std::string_view text) {
  const auto digit = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(text[at]) - '0'); };
  if (text.size() == 10 && text[2] == '.' && text[5] == '.') {
    bool digits = true;
    for (const std::size_t at : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) digits = digits && digit(at) <= 9;
    if (digits) {
      const int day = static_cast<int>(digit(0) * 10 + digit(1));
      const int month = static_cast<int>(digit(3) * 10 + digit(4));
      const int year = static_cast<int>(digit(6) * 1000 + digit(7) * 100 + digit(8) * 10 + digit(9));
      if (IsValidDate(year, month, day)) {
        std::string key(8, '0');
        key.replace(0, 4, text.substr(6, 4));
        key.replace(4, 2, text.substr(3, 2));
        key.replace(6, 2, text.substr(0, 2));
        return key;
      }
    }
  }
  return DateRangeKey(text);
}

}  // namespace

bool TTariffRow::ValidOn(std::string_view dayKey) const {
  return DateKeysInRange(ValidFromKey, ValidToKey, dayKey);
}

bool PackDateKey(std::string_view key, std::uint64_t& packed) {
  packed = 0;
  if (key.size() > 8) return false;
  for (std::size_t at = 0; at < 8; ++at) {
    const unsigned char c = at < key.size() ? static_cast<unsigned char>(key[at]) : 0;
    if (at < key.size() && c == 0) return false;
    packed = (packed << 8) | c;
  }
  return true;
}

bool ReadRowCodeRange(TDBFFile& table, std::int32_t row, bool extend, double& minCode,
                      double& maxCode) {
  if (!table.GoToRecord(row)) return false;
  return CodeRange(TariffField(table, "MinCode", true), TariffField(table, "MaxCode", true), extend,
                   minCode, maxCode);
}


void TTariffRanges::ReadRows(TDBFFile& table) {
  const int count = std::max(table.RecordCount(), 0);
  rows_.clear();
  rows_.resize(static_cast<std::size_t>(count) + 1);
  const TFieldRec* minCode = table.FindFieldRec("MinCode");
  const TFieldRec* maxCode = table.FindFieldRec("MaxCode");
  const TFieldRec* name = table.FindFieldRec(table.HasField("Name") ? "Name" : "Name2");
  const TFieldRec* order = table.FindFieldRec("Order");
  const TFieldRec* condition = table.FindFieldRec("Condition");
  const TFieldRec* msg = table.FindFieldRec("MSG");
  const TFieldRec* from = table.FindFieldRec("_date1");
  const TFieldRec* to = table.FindFieldRec("_date2");
  const TFieldRec* code = table.FindFieldRec("Code");
  std::string room;
  for (int row = 1; row <= count; ++row) {
    if (!table.GoToRecord(row)) continue;
    TTariffRow& r = rows_[static_cast<std::size_t>(row)];
    r.MinCode = ViewOf(table, minCode, true, room);
    const std::string_view maxText = ViewOf(table, maxCode, false, room);
    r.Heading = maxText == "H";
    r.MaxCode = maxText;
    AnsiUpperCaseInPlace(r.MaxCode);
    r.Name = ViewOf(table, name, false, room);
    r.Order = ViewOf(table, order, true, room);
    r.Condition = ViewOf(table, condition, true, room);
    r.Msg = ViewOf(table, msg, true, room);
    const std::string_view fromText = ViewOf(table, from, false, room);
    if (!fromText.empty()) r.ValidFromKey = DateKeyOf(fromText);
    const std::string_view toText = ViewOf(table, to, false, room);
    if (!toText.empty()) r.ValidToKey = DateKeyOf(toText);
    std::uint64_t fromPacked = 0;
    std::uint64_t toPacked = 0;
    r.DatesPacked = PackDateKey(r.ValidFromKey, fromPacked) && PackDateKey(r.ValidToKey, toPacked);
    if (r.DatesPacked) {
      r.ValidFromPacked = r.ValidFromKey.empty() ? 0 : fromPacked;
      r.ValidToPacked = r.ValidToKey.empty() ? ~std::uint64_t{0} : toPacked;
    }
    r.Separator = r.MaxCode.empty() && ViewOf(table, code, false, room).empty();
  }
}

void TTariffRanges::Build(TDBFFile& table, bool extend) {
  const int savedRow = table.RecNo();
  const bool hadRow = table.HasCurrentRecord();
  // A value in code page 866 switches the whole table while it is read; the
  // values read before the switch are then read once more.
  for (int pass = 0; pass < 2; ++pass) {
    const bool dosBefore = table.IsDosCodePage();
    ReadRows(table);
    if (table.IsDosCodePage() == dosBefore) break;
  }
  if (table.GoToRecord(savedRow) && !hadRow) table.GoToRecord(0);

  table_ = &table;
  version_ = table.ContentVersion();
  dosCodePage_ = table.IsDosCodePage();
  extend_ = extend;
  fileName_ = AnsiUpperCase(ExtractFileName(table.FileName()));
  ranges_.clear();
  ranges_.reserve(rows_.size());
  blankMinCodeRows_.clear();
  rowRanges_.assign(rows_.size(), TRowRange{});
  for (std::size_t row = 1; row < rows_.size(); ++row) {
    const TTariffRow& r = rows_[row];
    double minCode = 0;
    double maxCode = 0;
    if (CodeRange(r.MinCode, r.MaxCode, extend, minCode, maxCode)) {
      rowRanges_[row] = {minCode, maxCode, true};
      // A range that holds no number holds no code either.
      if (minCode <= maxCode) ranges_.push_back({minCode, maxCode, static_cast<std::int32_t>(row)});
    } else if (r.MinCode.empty()) {
      blankMinCodeRows_.push_back(static_cast<std::int32_t>(row));
    }
  }
  maxTree_.clear();
  bounds_.clear();
  // A small table is searched row by row: no index pays for itself there.
  if (rows_.size() <= kFewRows) return;
  std::stable_sort(ranges_.begin(), ranges_.end(),
                   [](const TRange& a, const TRange& b) { return a.Min < b.Min; });
  maxTree_.assign(ranges_.empty() ? 0 : 4 * ranges_.size(), 0);
  if (!ranges_.empty()) BuildTree(1, 0, ranges_.size());
  BuildStretches();
}

// Monotone in the code (a larger code never has a smaller lead), which is
// all the search by lead needs: the bounds below the code's lead lie below
// the code, those above it above.
std::size_t TTariffRanges::LeadOf(double code) const {
  if (!(code >= 0)) return 0;
  if (code >= 1e10) return leads_ - 1;
  return std::min(static_cast<std::size_t>(code / leadDivisor_), leads_ - 1);
}

void TTariffRanges::BuildStretches() {
  bounds_.clear();
  boundsByLead_.clear();
  stretchStart_.clear();
  stretchRows_.clear();
  if (ranges_.empty()) return;
  for (const TRange& range : ranges_) {
    bounds_.push_back(range.Min);
    bounds_.push_back(range.Max);
  }
  std::sort(bounds_.begin(), bounds_.end());
  bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
  // Stretch 2i+1 is bound i itself, stretch 2i the codes between bound i-1
  // and bound i; a range covers the stretches from its lower bound's to its
  // upper bound's.
  const auto stretchOf = [&](double bound) {
    return 2 * static_cast<std::size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), bound) - bounds_.begin()) + 1;
  };
  const std::size_t stretches = 2 * bounds_.size() + 1;
  std::vector<std::uint32_t> counts(stretches + 1, 0);
  std::size_t total = 0;
  for (const TRange& range : ranges_) total += stretchOf(range.Max) - stretchOf(range.Min) + 1;
  if (total > 16 * ranges_.size() + (std::size_t{1} << 20)) {
    bounds_.clear();
    return;
  }
  leads_ = 1;
  leadDivisor_ = 1e10;
  while (leads_ < kMostLeads && leads_ < bounds_.size()) {
    leads_ *= 10;
    leadDivisor_ /= 10;
  }
  boundsByLead_.assign(leads_ + 1, static_cast<std::uint32_t>(bounds_.size()));
  for (std::size_t at = bounds_.size(); at-- > 0;) boundsByLead_[LeadOf(bounds_[at])] = static_cast<std::uint32_t>(at);
  for (std::size_t lead = leads_; lead-- > 0;) boundsByLead_[lead] = std::min(boundsByLead_[lead], boundsByLead_[lead + 1]);
  std::vector<const TRange*> byRow;
  byRow.reserve(ranges_.size());
  for (const TRange& range : ranges_) byRow.push_back(&range);
  std::sort(byRow.begin(), byRow.end(), [](const TRange* a, const TRange* b) { return a->Row > b->Row; });
  for (const TRange* range : byRow)
    for (std::size_t at = stretchOf(range->Min), last = stretchOf(range->Max); at <= last; ++at) ++counts[at + 1];
  for (std::size_t at = 1; at <= stretches; ++at) counts[at] += counts[at - 1];
  stretchStart_ = counts;
  stretchRows_.resize(total);
  for (const TRange* range : byRow)
    for (std::size_t at = stretchOf(range->Min), last = stretchOf(range->Max); at <= last; ++at)
      stretchRows_[counts[at]++] = range->Row;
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
  const std::span<const std::int32_t> found = RowsHolding(code, rows);
  if (found.data() != rows.data()) rows.assign(found.begin(), found.end());
}

std::span<const std::int32_t> TTariffRanges::RowsHolding(double code, std::vector<std::int32_t>& rows) const {
  rows.clear();
  if (ranges_.empty()) return rows;
  if (!bounds_.empty() && !std::isnan(code)) {
    const std::size_t lead = LeadOf(code);
    const auto at = std::lower_bound(bounds_.begin() + boundsByLead_[lead], bounds_.begin() + boundsByLead_[lead + 1], code);
    const std::size_t index = static_cast<std::size_t>(at - bounds_.begin());
    const std::size_t stretch = 2 * index + (at != bounds_.end() && *at == code ? 1 : 0);
    return std::span<const std::int32_t>(stretchRows_).subspan(stretchStart_[stretch],
                                                                stretchStart_[stretch + 1] - stretchStart_[stretch]);
  }
  if (rows_.size() <= kFewRows) {
    // As the index answers: the ranges that hold a number and do not lie
    // wholly above or below the code (every one for no number).
    for (std::size_t row = rows_.size(); row-- > 1;) {
      const TRowRange& range = rowRanges_[row];
      if (range.IsCodeRow && range.Min <= range.Max && !(code < range.Min) && !(range.Max < code))
        rows.push_back(static_cast<std::int32_t>(row));
    }
    return rows;
  }
  // Ranges from the first whose lower code is above the code cannot hold it.
  const auto limit = static_cast<std::size_t>(
      std::upper_bound(ranges_.begin(), ranges_.end(), code,
                       [](double value, const TRange& range) { return value < range.Min; }) -
      ranges_.begin());
  Collect(1, 0, ranges_.size(), limit, code, rows);
  std::sort(rows.begin(), rows.end(), std::greater<>());
  return rows;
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
