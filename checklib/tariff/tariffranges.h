// The code ranges of a tariff table's code rows, for finding the rows whose
// range can hold a commodity code without evaluating every row of the table.
// A row's range is read exactly as the row evaluation reads it (filled up,
// extended, both codes of ten characters, compared as numbers), so the rows it
// leaves out are the rows the evaluation would reject for their code alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ferian {

class TDBFFile;

// The range of a code row: false when the row is no code row (its codes are
// not both ten characters long once filled up).
bool ReadRowCodeRange(TDBFFile& table, std::int32_t row, bool extend, double& minCode,
                      double& maxCode);

class TTariffRanges {
 public:
  // Reads the range of every row of the table.
  void Build(TDBFFile& table, bool extend);
  // Whether the ranges were built from this table as it is now.
  bool IsFor(const TDBFFile& table, bool extend) const {
    return table_ == &table && rowCount_ == RecordCountOf(table) && extend_ == extend;
  }
  // The rows (from 1) whose range holds the code, last row first.
  void FindRows(double code, std::vector<std::int32_t>& rows) const;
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
  static int RecordCountOf(const TDBFFile& table);
  void BuildTree(std::size_t node, std::size_t lo, std::size_t hi);
  void Collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t limit, double code,
               std::vector<std::int32_t>& rows) const;

  const TDBFFile* table_ = nullptr;
  int rowCount_ = -1;
  bool extend_ = false;
  std::vector<TRange> ranges_;   // ascending by lower code
  std::vector<double> maxTree_;  // the largest upper code under each node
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
