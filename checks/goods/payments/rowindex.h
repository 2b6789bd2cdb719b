// The box-47 rows of one goods item, read once: the code, specifics, rate
// kind and unit of every row of the item's group of DBRPLATR.DBF, in record
// order. The payment checks ask it how many rows of a code there are, how
// many come before the row under check and whether a row of a code and
// specifics lies before or after it, without walking the table per row: the
// checks of an item cost linear time in its rows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferian {

class TDBFFile;
struct TGtdUnit;

// A box of the table's current record as its box value, in capitals, trimmed;
// empty for a missing field or without a current record.
std::string PaymentRowField(TDBFFile& table, std::string_view name);
// The base of calculation (G472) of the current record so. A number field
// reads 0 when blank: a table without it reads as a blank one does, "0", so
// that a lacking base counts as given wherever a blank one does.
std::string PaymentRowBase(TDBFFile& table);

// Calls visit(table) for each of the goods item's box-47 rows in record
// order until it returns false; the current record is put back afterwards.
void ForEachGoodsPaymentRow(TGtdUnit& unit, int goodsNo, const std::function<bool(TDBFFile&)>& visit);

struct TPaymentRowFacts {
  int RecNo = 0;
  std::string Code;       // G471
  std::string Specifics;  // G475
  std::string Kind;       // G4731
  std::string Unit;       // G4733
};

class TPaymentRowIndex {
 public:
  // Reads the goods item's rows; the table's current record stays.
  void Build(TGtdUnit& unit, int goodsNo);

  const std::vector<TPaymentRowFacts>& Rows() const { return rows_; }
  // The position of a record among the rows, -1 when it is none of them.
  int PositionOf(int recNo) const;
  // Rows of the code (or of a code of a comma list with "?").
  int CountCode(std::string_view codes) const;
  bool HasCode(std::string_view codes) const { return CountCode(codes) > 0; }
  // The record of the first row of the codes, 0 when none.
  int FirstRecordOf(std::string_view codes) const;
  // Rows of the code and specifics.
  int CountCodeSpecifics(std::string_view code, std::string_view specifics) const;
  // Whether a row of the code has specifics of the list.
  bool HasCodeWithSpecificsIn(std::string_view code, std::string_view specificsList) const;
  // Rows of the same code before position pos.
  int PriorCount(int pos) const;
  // Whether a row before (after) pos has the code and specifics.
  bool PriorWith(int pos, std::string_view code, std::string_view specifics) const;
  bool NextWith(int pos, std::string_view code, std::string_view specifics) const;
  // Whether a row before pos has the code, rate kind, unit and specifics.
  bool PriorWithBase(int pos, std::string_view code, std::string_view kind, std::string_view unit,
                     std::string_view specifics) const;

 private:
  std::vector<TPaymentRowFacts> rows_;
  std::vector<int> priorSameCode_;
  std::unordered_map<std::string, int> codeCounts_;
  // Rows per code and specifics (key: code, "|", specifics).
  std::unordered_map<std::string, int> codeSpecificsCounts_;
  // The distinct specifics of each code.
  std::unordered_map<std::string, std::vector<std::string>> codeSpecifics_;
};

}  // namespace ferian
