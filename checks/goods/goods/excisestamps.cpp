// The excise stamps of a goods item (DBRAMNUM.DBF): series, first and last
// stamp number and count of every range, and ranges of the same series that
// overlap a range of an earlier row. The item's stamp count for its goods
// record is counted where the record is filled.
#include <algorithm>
#include <numeric>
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
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A sum of whole numbers of 64 bits as its decimal text (no overflow).
std::string SumText(__int128 value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  unsigned __int128 rest = negative ? static_cast<unsigned __int128>(-value) : static_cast<unsigned __int128>(value);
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
    range.Series = Trim(table.GetFieldText("Series"));
    range.GoodsText = Trim(table.GetFieldText("G32"));
    range.Goods = TextToFloat(range.GoodsText);
    range.Start = StampNumberOf(table, "NumStart");
    range.End = StampNumberOf(table, "NumEnd");
  }
  if (saved >= 1) table.GoToRecord(saved);
  return ranges;
}

bool Contains(const TStampRange& earlier, std::int64_t number) {
  return number != 0 && earlier.Start != 0 && earlier.End != 0 && earlier.Start <= number && number <= earlier.End;
}

// The overlap of a record with the record found (none when found is 0).
void SetOverlap(TStampOverlap& overlap, const std::vector<TStampRange>& ranges, int found, bool onStart) {
  overlap.Record = found;
  overlap.OnStart = onStart;
  overlap.Goods = ranges[static_cast<std::size_t>(found - 1)].GoodsText;
}

// The earliest record of the ranges covering each point, painted in record
// order: a point keeps the first range that covers it; the next unpainted
// point is found through skip links.
class TFirstCover {
 public:
  explicit TFirstCover(std::vector<std::int64_t> points) : points_(std::move(points)) {
    std::sort(points_.begin(), points_.end());
    points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
    painter_.assign(points_.size(), 0);
    next_.resize(points_.size() + 1);
    std::iota(next_.begin(), next_.end(), std::size_t{0});
  }
  void Paint(std::int64_t from, std::int64_t to, int record) {
    std::size_t i = Index(from);
    const std::size_t end = static_cast<std::size_t>(std::upper_bound(points_.begin(), points_.end(), to) - points_.begin());
    for (i = Unpainted(i); i < end; i = Unpainted(i + 1)) {
      painter_[i] = record;
      next_[i] = i + 1;
    }
  }
  int FirstCover(std::int64_t point) const { return painter_[Index(point)]; }

 private:
  std::size_t Index(std::int64_t point) const {
    return static_cast<std::size_t>(std::lower_bound(points_.begin(), points_.end(), point) - points_.begin());
  }
  std::size_t Unpainted(std::size_t i) {
    std::size_t root = i;
    while (next_[root] != root) root = next_[root];
    while (next_[i] != root) {
      const std::size_t up = next_[i];
      next_[i] = root;
      i = up;
    }
    return root;
  }
  std::vector<std::int64_t> points_;
  std::vector<int> painter_;
  std::vector<std::size_t> next_;
};

// The overlaps of the records of one series (in record order) whose goods
// numbers never fall: every earlier record of the series is one of a goods
// item with a number at most the record's.
void OverlapsOfOrderedSeries(const std::vector<TStampRange>& ranges, const std::vector<int>& records,
                             std::vector<TStampOverlap>& overlaps) {
  std::vector<std::int64_t> points;
  points.reserve(records.size() * 2);
  for (int recNo : records) {
    const TStampRange& range = ranges[static_cast<std::size_t>(recNo - 1)];
    points.push_back(range.Start);
    points.push_back(range.End);
  }
  TFirstCover cover(std::move(points));
  for (int recNo : records) {
    const TStampRange& range = ranges[static_cast<std::size_t>(recNo - 1)];
    const int byStart = range.Start != 0 ? cover.FirstCover(range.Start) : 0;
    const int byEnd = range.End != 0 ? cover.FirstCover(range.End) : 0;
    if (byStart != 0 && (byEnd == 0 || byStart <= byEnd))
      SetOverlap(overlaps[static_cast<std::size_t>(recNo - 1)], ranges, byStart, true);
    else if (byEnd != 0)
      SetOverlap(overlaps[static_cast<std::size_t>(recNo - 1)], ranges, byEnd, false);
    if (range.Start != 0 && range.End != 0 && range.Start <= range.End) cover.Paint(range.Start, range.End, recNo);
  }
}

// The same by comparing each record with the earlier ones of its series.
void OverlapsByWalk(const std::vector<TStampRange>& ranges, const std::vector<int>& records,
                    std::vector<TStampOverlap>& overlaps) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TStampRange& range = ranges[static_cast<std::size_t>(records[i] - 1)];
    for (std::size_t j = 0; j < i; ++j) {
      const TStampRange& earlier = ranges[static_cast<std::size_t>(records[j] - 1)];
      if (earlier.Goods > range.Goods) continue;
      const bool onStart = Contains(earlier, range.Start);
      if (onStart || Contains(earlier, range.End)) {
        SetOverlap(overlaps[static_cast<std::size_t>(records[i] - 1)], ranges, records[j], onStart);
        break;
      }
    }
  }
}

std::unordered_map<std::string, std::vector<int>> RecordsBySeries(const std::vector<TStampRange>& ranges) {
  std::unordered_map<std::string, std::vector<int>> series;
  for (std::size_t i = 0; i < ranges.size(); ++i) series[ranges[i].Series].push_back(static_cast<int>(i) + 1);
  return series;
}

// The overlaps of the stamps table, found once per table read.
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
      for (int box = 0; box < 3; ++box)
        if (CheckRequiredBoxes(rt_, true, {kBoxes[box]}, 1, 0, nullptr)) Whole(box);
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
    const __int128 s = WholeNumberOfBoxGTD(rt_, "NumStart");
    const __int128 e = WholeNumberOfBoxGTD(rt_, "NumEnd");
    const __int128 k = WholeNumberOfBoxGTD(rt_, "KOLVOAM");
    if (s != 0 && e != 0) {
      if (e < s) {
        AddError(rt_, "NumEnd", 372, SumText(k != 0 ? s + k - 1 : s + 1));
        return;
      }
      const __int128 m = e - s + 1;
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
  for (const auto& [series, records] : RecordsBySeries(ranges)) {
    bool ordered = true;
    for (std::size_t i = 1; i < records.size() && ordered; ++i)
      ordered = ranges[static_cast<std::size_t>(records[i - 1] - 1)].Goods <=
                ranges[static_cast<std::size_t>(records[i] - 1)].Goods;
    if (ordered)
      OverlapsOfOrderedSeries(ranges, records, overlaps);
    else
      OverlapsByWalk(ranges, records, overlaps);
  }
  return overlaps;
}

std::vector<TStampOverlap> FindStampOverlapsByWalkGTD(TDBFFile& stamps) {
  const std::vector<TStampRange> ranges = ReadRanges(stamps);
  std::vector<TStampOverlap> overlaps(ranges.size());
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    for (std::size_t j = 0; j < r; ++j) {
      const TStampRange& earlier = ranges[j];
      if (earlier.Goods > ranges[r].Goods || earlier.Series != ranges[r].Series) continue;
      const bool onStart = Contains(earlier, ranges[r].Start);
      if (onStart || Contains(earlier, ranges[r].End)) {
        SetOverlap(overlaps[r], ranges, static_cast<int>(j) + 1, onStart);
        break;
      }
    }
  }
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
