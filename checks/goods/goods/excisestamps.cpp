// The excise stamps of a goods item (DBRAMNUM.DBF): series, first and last
// stamp number and count of every range, and ranges of the same series that
// overlap a range of an earlier row. The item's stamp count for its goods
// record is counted where the record is filled.
#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/tables.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Sums of two stamp numbers of 64 bits, without overflow.
__extension__ typedef __int128 TStampSum;
__extension__ typedef unsigned __int128 TStampSumSize;

// A sum as its decimal text.
std::string SumText(TStampSum value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  TStampSumSize rest = negative ? static_cast<TStampSumSize>(-value) : static_cast<TStampSumSize>(value);
  std::string digits;
  while (rest != 0) {
    digits += static_cast<char>('0' + static_cast<int>(rest % 10));
    rest /= 10;
  }
  if (negative) digits += '-';
  std::reverse(digits.begin(), digits.end());
  return digits;
}

// A stamp number of a row: a filled whole number gives its value, anything else 0.
std::int64_t StampNumberOf(TDBFFile& table, std::string_view field) {
  std::int64_t value = 0;
  const std::string text = Trim(table.GetFieldText(field));
  return ReadWholeNumberGTD(text, value) ? value : 0;
}

// What the overlap search reads of a record.
struct TStampRange {
  std::string Series;
  std::string GoodsText;  // G32 as written
  double Goods = 0;       // G32 read as a number
  std::int64_t Start = 0, End = 0;
};

std::vector<TStampRange> ReadRanges(TDBFFile& table) {
  std::vector<TStampRange> ranges(static_cast<std::size_t>(table.RecordCount()));
  const int saved = table.RecNo();
  for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
    if (!table.GoToRecord(recNo)) continue;
    TStampRange& range = ranges[static_cast<std::size_t>(recNo - 1)];
    range.Series = SearchKey(table.GetFieldText("Series"));
    range.GoodsText = Trim(table.GetFieldText("G32"));
    range.Goods = TextToFloat(range.GoodsText);
    range.Start = StampNumberOf(table, "NumStart");
    range.End = StampNumberOf(table, "NumEnd");
  }
  if (saved >= 1) table.GoToRecord(saved);
  return ranges;
}

// The overlap of a record with the record found.
void SetOverlap(TStampOverlap& overlap, const std::vector<TStampRange>& ranges, int found, bool onStart) {
  overlap.Record = found;
  overlap.OnStart = onStart;
  overlap.Goods = ranges[static_cast<std::size_t>(found - 1)].GoodsText;
}

// The smallest record number of the ranges laid over each stamp number of a
// series: a tree over the series' start and end numbers (sorted), each node
// holding the smallest record of the ranges that cover its whole span; a
// number's answer is the smallest along its path to the root.
class TEarliestCover {
 public:
  explicit TEarliestCover(std::vector<std::int64_t> points) : points_(std::move(points)) {
    std::sort(points_.begin(), points_.end());
    points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
    smallest_.assign(2 * points_.size(), kNone);
  }
  void Lay(std::int64_t from, std::int64_t to, int record) {
    std::size_t low = Index(from) + points_.size(), high = Index(to) + points_.size() + 1;
    for (; low < high; low /= 2, high /= 2) {
      if (low % 2 == 1) Keep(low++, record);
      if (high % 2 == 1) Keep(--high, record);
    }
  }
  // The smallest record covering the number; kNone when none does.
  int Earliest(std::int64_t point) const {
    const std::size_t at = Index(point);
    if (at == points_.size() || points_[at] != point) return kNone;
    int earliest = kNone;
    for (std::size_t node = at + points_.size(); node >= 1; node /= 2) earliest = std::min(earliest, smallest_[node]);
    return earliest;
  }
  static constexpr int kNone = std::numeric_limits<int>::max();

 private:
  std::size_t Index(std::int64_t point) const {
    return static_cast<std::size_t>(std::lower_bound(points_.begin(), points_.end(), point) - points_.begin());
  }
  void Keep(std::size_t node, int record) { smallest_[node] = std::min(smallest_[node], record); }
  std::vector<std::int64_t> points_;
  std::vector<int> smallest_;
};

// The overlaps of the records of one series. A record is compared with the
// earlier records whose goods number is at most its own: the records are
// taken by goods number (record order within one), so that every range laid
// before a record's turn has a goods number at most its own, and the
// earliest of them covering its first or last number is the one the rule
// names when it comes before the record. Each record costs a logarithm of
// the series' size, where comparing with every earlier record would cost
// the square of it for the table.
void OverlapsOfSeries(const std::vector<TStampRange>& ranges, std::vector<int> records,
                      std::vector<TStampOverlap>& overlaps) {
  auto range = [&](int recNo) -> const TStampRange& { return ranges[static_cast<std::size_t>(recNo - 1)]; };
  std::vector<std::int64_t> points;
  for (int recNo : records) {
    points.push_back(range(recNo).Start);
    points.push_back(range(recNo).End);
  }
  TEarliestCover cover(std::move(points));
  std::stable_sort(records.begin(), records.end(),
                   [&](int one, int other) { return range(one).Goods < range(other).Goods; });
  for (int recNo : records) {
    const TStampRange& own = range(recNo);
    const int byStart = own.Start != 0 ? cover.Earliest(own.Start) : TEarliestCover::kNone;
    const int byEnd = own.End != 0 ? cover.Earliest(own.End) : TEarliestCover::kNone;
    TStampOverlap& overlap = overlaps[static_cast<std::size_t>(recNo - 1)];
    if (byStart < recNo && byStart <= byEnd)
      SetOverlap(overlap, ranges, byStart, true);
    else if (byEnd < recNo)
      SetOverlap(overlap, ranges, byEnd, false);
    if (own.Start != 0 && own.End != 0 && own.Start <= own.End) cover.Lay(own.Start, own.End, recNo);
  }
}

// The overlaps of the stamps table, found once per content of the table
// for all its goods items (found per goods item, the search would cost the
// square of the table). A content version is never given twice in a run
// (TDBFFile::ContentVersion), so the overlaps of one table are never taken
// for another one read at the same address.
struct TStampOverlaps {
  const TDBFFile* Table = nullptr;
  std::uint64_t Version = 0;
  std::vector<TStampOverlap> Overlaps;
};

const std::vector<TStampOverlap>& StampOverlaps(TRuntime& rt, TDBFFile& table) {
  TStampOverlaps& state = rt.State<TStampOverlaps>();
  if (state.Table != &table || state.Version != table.ContentVersion()) {
    state.Overlaps = FindStampOverlapsGTD(table);
    state.Table = &table;
    state.Version = table.ContentVersion();
  }
  return state.Overlaps;
}

class TStampsRow {
 public:
  explicit TStampsRow(TRuntime& rt) : rt_(rt) {}

  void Run(TDBFFile& t, const TStampOverlap& overlap) {
    for (int& test : whole_) test = kUntested;
    CheckRequiredBoxes(rt_, true, {"Series"}, 262, 0, nullptr);
    if (IsCurrentFieldFilledGTD(rt_, "Series") && Trim(t.GetFieldText("Series")).size() != 3)
      AddError(rt_, "Series", 115);
    if (RangeGiven())
      Range(t);
    else
      for (int box = 0; box < 3; ++box) {
        // Required and whole: an empty box is no whole number either. A box
        // tested already (a filled one) keeps its one finding.
        CheckRequiredBoxes(rt_, true, {kBoxes[box]}, 1, 0, nullptr);
        Whole(box);
      }
    if (overlap.Record != 0) {
      rt_.CheckState.ObjectText = overlap.Goods;
      AddError(rt_, overlap.OnStart ? "NumStart" : "NumEnd", 545);
    }
  }

 private:
  static constexpr const char* kBoxes[3] = {"NumStart", "NumEnd", "KOLVOAM"};
  enum : int { kStart, kEnd, kCount, kUntested = -1 };

  // The whole-number test of a box with its findings, made once per row:
  // the rules below ask for a box more than once.
  bool Whole(int box) {
    if (whole_[box] == kUntested) whole_[box] = CheckWholeNumberBoxGTD(rt_, kBoxes[box]) ? 1 : 0;
    return whole_[box] == 1;
  }

  // Whether the row gives its range by two of start, end and count.
  bool RangeGiven() {
    const bool start = IsCurrentFieldFilledGTD(rt_, "NumStart");
    const bool end = IsCurrentFieldFilledGTD(rt_, "NumEnd");
    const bool count = IsCurrentFieldFilledGTD(rt_, "KOLVOAM");
    if (start && end && Whole(kStart) && Whole(kEnd)) return true;
    if (start && count && Whole(kStart) && Whole(kCount)) return true;
    if (count && end) return Whole(kCount) && Whole(kEnd);
    return false;
  }

  void Range(TDBFFile& t) {
    // Stamp numbers have eight digits at most (shorter ones are padded with zeros).
    for (const char* box : {"NumStart", "NumEnd"})
      if (Trim(t.GetFieldText(box)).size() > 8) AddError(rt_, box, 115);
    const TStampSum s = WholeNumberOfBoxGTD(rt_, "NumStart");
    const TStampSum e = WholeNumberOfBoxGTD(rt_, "NumEnd");
    const TStampSum k = WholeNumberOfBoxGTD(rt_, "KOLVOAM");
    if (s != 0 && e != 0) {
      if (e < s) {
        AddError(rt_, "NumEnd", 372, SumText(k != 0 ? s + k - 1 : s + 1));
        return;
      }
      const TStampSum m = e - s + 1;
      if (k == 0)
        AddError(rt_, "KOLVOAM", 1, SumText(m));
      else if (k != m)
        AddError(rt_, "KOLVOAM", 101, SumText(m));
    } else if (s != 0 && e == 0 && k != 0) {
      AddError(rt_, "NumEnd", 1, SumText(s + k - 1));
    } else if (e < k) {
      AddError(rt_, "NumStart", 1);
    } else {
      AddError(rt_, "NumStart", 1, SumText(e - k + 1));
    }
  }

  TRuntime& rt_;
  int whole_[3] = {kUntested, kUntested, kUntested};
};

}  // namespace

std::vector<TStampOverlap> FindStampOverlapsGTD(TDBFFile& stamps) {
  const std::vector<TStampRange> ranges = ReadRanges(stamps);
  std::vector<TStampOverlap> overlaps(ranges.size());
  std::unordered_map<std::string, std::vector<int>> series;
  for (std::size_t i = 0; i < ranges.size(); ++i) series[ranges[i].Series].push_back(static_cast<int>(i) + 1);
  for (auto& [name, records] : series) OverlapsOfSeries(ranges, std::move(records), overlaps);
  return overlaps;
}

void CheckExciseStampsGTD(TRuntime& rt, TGtdUnit& unit, int state, int goodsNo) {
  bool seen = false;
  if (TDBFFile* table = unit.Table(TGtdTable::AmNum)) {
    const std::vector<TStampOverlap>& overlaps = StampOverlaps(rt, *table);
    TStampsRow row(rt);
    WalkGoodsTableGTD(rt, unit, TGtdTable::AmNum, goodsNo, " Информация об акцизных марках"_w,
                      [&](TDBFFile& t, int recNo) {
                        static const TStampOverlap none;
                        const auto at = static_cast<std::size_t>(recNo - 1);
                        row.Run(t, at < overlaps.size() ? overlaps[at] : none);
                        seen = true;
                        return TGoodsRowOutcome::Examined;
                      });
  }
  if (seen) return;
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
  AddError(rt, "G31_1", state == 2 ? 262 : 397);
}

}  // namespace ferian
