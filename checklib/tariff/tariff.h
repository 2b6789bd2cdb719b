// Tariff reference tables: the tables that say whether a measure (a ban, a
// licence, a certificate, a preference, a rate) applies to a commodity code.
// All of them are laid out alike: legal-act rows at the top, then code rows
// (a code range with its conditions and dates), each followed by its answer
// rows, heading rows between them and comment rows at the bottom. Beside a
// table may lie its code index (.inx) and its long texts (.mem).
//
// The search by commodity code (SearchTariffTable) walks the code rows whose
// range holds the code, last to first, and has each evaluated
// (EvaluateTariffRow, checklib/tariff/tarifflookup.h): 0 no, 1 possibly yes, 2 yes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/findings/order.h"
#include "core/startup/userio.h"

namespace ferian {

class TDBFFile;
class TRuntime;
class TTarifOrdList;
class TGtdInfo;
struct TGtdTovar;

// ---- reading rows ------------------------------------------------------------------

// A column of the current row; empty for a missing column or row.
std::string TariffField(TDBFFile& table, std::string_view name, bool upperCase);
// The row's text: Name, or Name2 in a table without Name.
std::string TariffRowName(TDBFFile& table);
// The code range of a row (filled up, extended as the search decided, as
// numbers) and the row made current: taken from the range index of the
// table when the run has built it for the table as it is, else read from the
// row. False when the row is no code row or lies outside the table.
bool TariffRowCodeRange(TRuntime& rt, TDBFFile& table, std::int32_t row, double& minCode, double& maxCode);

// ---- the current table ----------------------------------------------------------

// The tariff table being searched (owned by the reference cache); none before
// the first lookup.
TDBFFile* CurrentTariffTable(TRuntime& rt);
void SetCurrentTariffTable(TRuntime& rt, TDBFFile* table);

// Whether a ten-digit upper code of the table has its trailing zeros (down to
// the fifth digit) read as nines: Index999 on, no rate columns STAVKA1 and
// STAVKA2, and the base name not within Index999Ex.
bool ExtendsMaxCode(TRuntime& rt, const TDBFFile& table);

// A table in memo form: its name ends in "M." + extension, the .mem file lies
// beside it and it has no Name column. Its code rows ask yes/no questions.
bool IsMemoFormTable(const TDBFFile& table);

// The lower code of a row filled up to ten digits with '0' when it is a whole
// number; otherwise as read.
std::string FillMinCode(std::string_view code);
// The upper code filled up with '9'; with extend, a ten-digit numeric code
// then has its trailing zeros from the tenth digit down to the fifth read as nines.
std::string FillMaxCode(std::string_view code, bool extend);

// ---- long texts -----------------------------------------------------------------

// The text of the entry "[key]" of a .mem file: the rest of its first line and
// every following line up to the next line that begins with "[", joined
// without separators. Empty when the file or the key is missing.
std::string ReadMemText(std::string_view memPath, std::string_view key);

// ---- the code index (.inx) --------------------------------------------------------

// One loaded .inx file: 12-byte entries (lower code 40 bits, upper code 40
// bits, row 16 bits, little-endian).
struct TIndex {
  std::uint32_t Count = 0;
  std::string Path;
  std::string Entries;    // the file's bytes
  std::int64_t Age = 0;   // modification time in whole seconds
};

// The .inx file read whole; none when it cannot be read or holds no entry.
std::unique_ptr<TIndex> LoadRefIndex(std::string_view inxPath);
void FreeRefIndex(std::unique_ptr<TIndex>& index);
// The index of a table when its .inx file has the table's age (whole
// seconds); loaded once and kept for the run.
bool GetRefIndex(TRuntime& rt, std::string_view tablePath, TIndex*& index);
// The codes of entry n (from 1). The upper code is read with its trailing
// zeros as nines (at most six) when extend is on.
std::uint64_t IndexEntryMinCode(const TIndex& index, std::uint32_t n);
std::uint64_t IndexEntryMaxCode(const TIndex& index, std::uint32_t n, bool extend);
std::uint32_t IndexEntryRow(const TIndex& index, std::uint32_t n);

// A list of loaded indexes owning its items: removing an item frees its
// entries and the record; Clear removes them all.
class TIndexCollection {
 public:
  void Add(std::unique_ptr<TIndex> index) { items_.push_back(std::move(index)); }
  std::size_t Count() const { return items_.size(); }
  TIndex& Item(std::size_t i) { return *items_.at(i); }
  // Removes item i (out of range: nothing happens).
  void Delete(std::size_t i) {
    if (i < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TIndex>> items_;
};

// ---- legal acts -----------------------------------------------------------------

// Makes the legal-act list of the current table current, building it on first use.
void LoadTarifOrders(TRuntime& rt);
// The legal-act list of the current table; none before LoadTarifOrders.
const TTarifOrdList* CurrentTarifOrders(TRuntime& rt);
// Whether the declaration program's user said to ignore the mark on the date
// (IgnoreOrders: mark=from|to|answer, the answer neither "0" nor "6").
bool IsOrderIgnored(TRuntime& rt, std::string_view mark, std::string_view date);

// ---- the search -----------------------------------------------------------------

// One search: the goods item (what the rows read of it) and how to search.
// The texts are views of the caller's own (the goods item, the date, the
// column and value asked for), valid while the search runs.
struct TTariffQuery {
  const TGtdInfo* Header = nullptr;  // for the conditions; none outside a goods declaration
  const TGtdTovar* Goods = nullptr;  // for the conditions
  std::int32_t GoodsNo = 0;          // 0 or less for a bare code
  std::string_view GoodsCode;        // the commodity code
  std::string_view Description;      // the goods description
  // The two pairs of additional quantity and unit code (the ST_ACC.DBF power rule).
  double Quantity[2] = {0, 0};
  std::string_view Unit[2];
  std::string_view Date;      // the date the check asks for
  bool StopAtPossible = false;
  std::string_view ExtraField;  // a column read from every answer row (may be empty)
  std::string_view Preselect;   // the value that chooses an answer by that column
  std::uint8_t Mode = 1;        // operand kind whose condition terms hold regardless
  // The commodity code's numbers (ReadCodeNumbers) and the date's packed
  // key, read once when the query is filled (FillTariffQuery); a query
  // made otherwise has them read by the search from its texts.
  bool CodeRead = false;
  double CodeNumber = 0;
  std::uint64_t CodeLead = 0;
  // How the date's DateRangeKey was read: not yet, empty (any day), or
  // packed into DayPacked (PackDateKey); a key that does not pack is read
  // from the text.
  enum class TDay : std::uint8_t { NotRead, AnyDay, Packed };
  TDay Day = TDay::NotRead;
  std::uint64_t DayPacked = 0;
};

// The commodity code as a number (the range search) and its leading number
// (the search by .inx entries; 0 when it has none).
void ReadCodeNumbers(std::string_view code, double& number, std::uint64_t& lead);

// Searches the current table for the goods code: 0, 1 or 2. codeRows receives
// the code rows that answered, chosenRows the rows chosen for them; order
// the legal-act link of the last answer (owned by the caller), or none.
std::uint8_t SearchTariffTable(TRuntime& rt, const TTariffQuery& query, TOrderPtr& order,
                               std::vector<std::int32_t>& codeRows,
                               std::vector<std::int32_t>& chosenRows);

// The headings above a row (heading rows with MaxCode "H"), outermost first;
// valid until the next call or the table is read again.
const std::string& GetRowHeadings(TRuntime& rt, std::int32_t row);

// The declaration data of the document under check when it is a goods
// declaration (its conditions read the holders); none otherwise.
const TGtdInfo* GetDeclarationHeader(TRuntime& rt);

}  // namespace ferian
