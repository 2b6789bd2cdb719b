// The code ranges of a tariff table's code rows, for finding the rows whose
// range can hold a commodity code without evaluating every row of the table.
// A row's range is read exactly as the row evaluation reads it (filled up,
// extended, both codes of ten characters, compared as numbers), so the rows it
// leaves out are the rows the evaluation would reject for their code alone.
//
// The same pass keeps what the row evaluation reads of every row (its codes,
// text, mark, condition, message and validity dates), so that a lookup reads
// no row of the table as text again. The entries describe the table as it was
// read: a table read anew or written, or switched to code page 866 by a value
// read since, is read again (IsFor).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbf/dbf.h"

namespace ferian {

struct TParsedCondition;
struct TTariffAnswers;

// What the row evaluation reads of one row.
struct TTariffRow {
  std::string MinCode;    // upper case
  std::string MaxCode;    // upper case
  std::string Name;       // Name, or Name2 in a table without Name
  std::string Order;      // the mark, upper case
  std::string Condition;  // upper case
  // The condition parsed on its first evaluation (ParseCondition); it goes
  // with the row when the table is read again.
  mutable std::shared_ptr<const TParsedCondition> ParsedCondition;
  // A code row's answers as its answer rows form them (before a lookup
  // decides them), formed on first use; they go with the row likewise.
  mutable std::shared_ptr<const TTariffAnswers> Answers;
  std::string Msg;        // upper case
  bool Heading = false;    // MaxCode reads "H" (as written)
  bool Separator = false;  // MaxCode and Code are empty
  // The headings above the row (GetRowHeadings), formed on first use; they
  // go with the row when the table is read again.
  mutable std::optional<std::string> Headings;
  // The act of the row's mark in the legal-act list ActOrders (its index,
  // -1 for none, -2 not looked for yet), kept by the lookups.
  mutable const void* ActOrders = nullptr;
  mutable int ActAt = -2;
  // _date1 and _date2 as DateRangeKey gives them (empty: no bound).
  std::string ValidFromKey;
  std::string ValidToKey;
  // Whether the row is valid on the day (a DateRangeKey; empty: any day).
  bool ValidOn(std::string_view dayKey) const;
  // The same keys packed into numbers that compare as the texts do
  // (PackDateKey), when both are short enough; a missing bound packs as
  // the least and the greatest number.
  bool DatesPacked = false;
  std::uint64_t ValidFromPacked = 0;
  std::uint64_t ValidToPacked = ~std::uint64_t{0};
  // ValidOn with the day's key packed too (dayPacked: it could be).
  bool ValidOn(std::string_view dayKey, std::uint64_t packedDay, bool dayPacked) const {
    if (dayKey.empty()) return true;
    if (DatesPacked && dayPacked) return ValidFromPacked <= packedDay && packedDay <= ValidToPacked;
    return ValidOn(dayKey);
  }
};

// A text of at most eight bytes, none of them zero, as the number whose
// big-endian bytes are the text's, zeros after it: two such numbers compare
// as their texts do. False for any other text.
bool PackDateKey(std::string_view key, std::uint64_t& packed);

// The range of a code row: false when the row is no code row (its codes are
// not both ten characters long once filled up).
bool ReadRowCodeRange(TDBFFile& table, std::int32_t row, bool extend, double& minCode,
                      double& maxCode);

class TTariffRanges {
 public:
  // Reads the range and the values of every row of the table; the table's
  // current record stays as it was.
  void Build(TDBFFile& table, bool extend);
  // Whether the ranges were built from this table as it is now.
  bool IsFor(const TDBFFile& table, bool extend) const {
    return table_ == &table && version_ == VersionOf(table) && dosCodePage_ == DosCodePageOf(table) &&
           extend_ == extend;
  }
  // The values of a row (from 1) as read; null outside the table.
  const TTariffRow* Row(std::int32_t row) const {
    return row >= 1 && static_cast<std::size_t>(row) < rows_.size() ? &rows_[static_cast<std::size_t>(row)]
                                                                    : nullptr;
  }
  // The table's file name without its folder, upper case.
  const std::string& FileName() const { return fileName_; }
  // The rows (from 1) whose range holds the code, last row first.
  void FindRows(double code, std::vector<std::int32_t>& rows) const;
  // The same without a copy where the rows are listed already: a view of
  // the index's own list (valid until the index is read again), or of
  // scratch, which receives them otherwise.
  std::span<const std::int32_t> RowsHolding(double code, std::vector<std::int32_t>& scratch) const;
  // The range of a row as ReadRowCodeRange reads it, from the entries read
  // when the ranges were built: false for no code row.
  bool RowRange(std::int32_t row, double& minCode, double& maxCode) const;
  std::size_t RangeCount() const { return ranges_.size(); }
  // The rows above the row whose lower code is empty (the only rows that can
  // be headings), in table order.
  std::span<const std::int32_t> BlankMinCodeRowsAbove(std::int32_t row) const;

 private:
  struct TRange {
    double Min;
    double Max;
    std::int32_t Row;
  };
  // Up to this many rows (and the unused row 0) the rows are searched one
  // by one: no tree or stretches are built.
  static constexpr std::size_t kFewRows = 33;
  static std::uint64_t VersionOf(const TDBFFile& table) { return table.ContentVersion(); }
  static bool DosCodePageOf(const TDBFFile& table) { return table.IsDosCodePage(); }
  void ReadRows(TDBFFile& table);
  void BuildTree(std::size_t node, std::size_t lo, std::size_t hi);
  void Collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, double code,
               std::vector<std::int32_t>& rows) const;

  const TDBFFile* table_ = nullptr;
  std::uint64_t version_ = 0;
  bool dosCodePage_ = false;
  bool extend_ = false;
  std::string fileName_;
  std::vector<TTariffRow> rows_;  // by row number (from 1)
  std::vector<TRange> ranges_;   // ascending by lower code
  std::vector<double> maxTree_;  // the largest upper code under each node
  // The rows holding the codes of each stretch between the bounds, read
  // off by a binary search: every lower and upper code once, ascending, and
  // per stretch (below the first bound, the first bound, between the first
  // two, ...) its rows, last row first. Left empty when the ranges overlap
  // so much that the lists would grow far beyond the table (the tree above
  // answers then).
  void BuildStretches();
  std::vector<double> bounds_;
  // Where the bounds of each leading part of a code (its first digits of
  // ten, LeadOf) start in bounds_: the binary search looks only among the
  // few bounds of the code's own part. The parts follow the table's size:
  // as many digits as the bounds have (at most four), so a small table
  // keeps a small index.
  static constexpr std::size_t kMostLeads = 10000;
  std::size_t LeadOf(double code) const;
  std::size_t leads_ = 1;           // a power of ten, at most kMostLeads
  double leadDivisor_ = 1e10;       // 1e10 / leads_
  std::vector<std::uint32_t> boundsByLead_;  // leads_ + 1 entries
  std::vector<std::uint32_t> stretchStart_;  // into stretchRows_; one more than the stretches
  std::vector<std::int32_t> stretchRows_;
  std::vector<std::int32_t> blankMinCodeRows_;
  // Every row's range by row number (from 1); a row that is no code row has
  // none. Rows whose range holds no number are kept here, not in ranges_.
  struct TRowRange {
    double Min = 0;
    double Max = 0;
    bool IsCodeRow = false;
  };
  std::vector<TRowRange> rowRanges_;
};

}  // namespace ferian
