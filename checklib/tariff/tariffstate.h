// What the tariff lookups keep for the run: the current table, its legal-act
// lists and code indexes, the range indexes of the tables searched.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "checklib/tariff/rates.h"
#include "checklib/tariff/tariff.h"
#include "checklib/tariff/tariffranges.h"
#include "core/files/fileio.h"
#include "core/startup/userio.h"
#include "core/startup/legalacts.h"

namespace ferian {

class TDBFFile;
class TRuntime;
class TGtdInfo;

// What a search learns once about a table's companion files (they do not
// change during a run): its usable .inx index, its memo form.
struct TTariffTableFiles {
  TIndex* Index = nullptr;  // owned by Indexes
  // The index failed during a search and was dropped: the next search of the
  // table looks for it again.
  bool IndexDropped = false;
  bool MemoForm = false;
  // ExtendsMaxCode of the table, for the settings it was decided with.
  const TDBFFile* ExtendsTable = nullptr;
  bool ExtendsFor999 = false;
  std::string ExtendsFor999Ex;
  bool Extends = false;
};

struct TTariffState {
  // The table being searched; the reference cache owns it.
  TDBFFile* CurrentTable = nullptr;
  // ExtendsMaxCode and the memo form of the current table, decided at the
  // start of every search.
  bool ExtendsMaxCode = false;
  bool MemoForm = false;
  // The legal-act lists by upper-cased table path, and the current one.
  std::map<std::string, std::unique_ptr<TTarifOrdList>> OrderLists;
  TTarifOrdList* CurrentOrders = nullptr;
  // The table and path the current list belongs to, and the table's
  // ContentVersion when the path was compared last (while it holds, the
  // table was not read anew, so its path is the same).
  const TDBFFile* OrdersTable = nullptr;
  std::string OrdersPath;
  std::uint64_t OrdersVersion = 0;
  // The .inx indexes loaded, by upper-cased .inx path.
  std::map<std::string, std::unique_ptr<TIndex>> Indexes;
  // The companion files of the tables searched, by upper-cased table path.
  std::map<std::string, TTariffTableFiles> TableFiles;
  // Those of the table searched last, with its table and path.
  TTariffTableFiles* LastFiles = nullptr;
  const TDBFFile* LastFilesTable = nullptr;
  std::string LastFilesPath;
  std::uint64_t LastFilesVersion = 0;  // as OrdersVersion
  // The code ranges and row values of the tables searched, by upper-cased
  // path, and those of the current table.
  std::map<std::string, TTariffRanges> Ranges;
  TTariffRanges* CurrentRanges = nullptr;
  // The date of the last search and its DateRangeKey; the commodity code
  // of the last row evaluated and its number.
  std::string KeyedDate;
  std::string DayKey;
  // The day's key packed (PackDateKey), when it could be.
  std::uint64_t PackedDayKey = 0;
  bool DayKeyPacked = false;
  std::string NumberedCode;
  double CodeNumber = 0;
  // Its leading number (the search by .inx entries), read with it.
  std::uint64_t CodeLead = 0;
  // The document and its kind for which the declaration header was decided.
  const void* HeaderDoc = nullptr;
  std::string HeaderKind;
  bool HeaderKindFits = false;
  // The declaration data found for the document's holder (none: it is no
  // goods declaration's).
  const void* HeaderHolder = nullptr;
  const std::type_info* HeaderHolderType = nullptr;
  const TGtdInfo* HeaderInfo = nullptr;
  // The title of the reference looked up last, shown while it is searched.
  std::string TitledRef;
  std::string RefTitle;
  // Room for the decisions on a code row's answers.
  std::vector<std::uint8_t> AnswerHolds;
  // The headings of a row outside the table's rows (GetRowHeadings).
  std::string HeadingsText;
  // Room for a lookup's query texts and rows, kept between the lookups
  // (a lookup nested in another makes its own: TLookupRoom).
  TTariffQuery KeptQuery;
  std::vector<std::int32_t> KeptCodeRows;
  std::vector<std::int32_t> KeptChosenRows;
  bool KeptRoomBusy = false;
  // Whether the search without an .inx uses the code ranges (always without
  // the run log, except when a test compares it with the plain pass over
  // every row; with the log every row is evaluated and logged).
  bool UseRanges = true;
};

// The tariff room's section of the check library's run state
// (checklib/libstate.h): the tables searched and the declared payment of the
// goods item whose rate is looked up.
struct TTariffRunState {
  TTariffState Tariff;
  TSelectStavka DeclaredStavka;
};

// This room's section of the run state.
TTariffRunState& TariffRunState(TRuntime& rt);

// The steps of a lookup with this room's state at hand (the run state is
// asked for it once per lookup): LoadTarifOrders, SearchTariffTable,
// GetRowHeadings and GetDeclarationHeader of checklib/tariff/tariff.h.
// LoadTarifOrders past its first test: the list made current or read.
void ReadTarifOrders(TTariffState& state);
inline void LoadTarifOrders(TTariffState& state) {
  // (The list of the current table while the table was not read anew is
  // current already; ReadTarifOrders decides the rest.)
  const TDBFFile* table = state.CurrentTable;
  if (state.CurrentOrders && table && state.OrdersTable == table) {
    const std::uint64_t version = table->ContentVersion();
    if (version != 0 && state.OrdersVersion == version) return;
  }
  ReadTarifOrders(state);
}
std::uint8_t SearchTariffTable(TRuntime& rt, TTariffState& state, const TTariffQuery& query, TOrderPtr& order,
                               std::vector<std::int32_t>& codeRows, std::vector<std::int32_t>& chosenRows);
// The same with the link as the table's own act, not a copy (none for none):
// valid while the run keeps the table's legal-act list, for a caller that
// only reads it or drops it.
std::uint8_t SearchTariffTable(TRuntime& rt, TTariffState& state, const TTariffQuery& query, const TOrder*& act,
                               std::vector<std::int32_t>& codeRows, std::vector<std::int32_t>& chosenRows);
const std::string& GetRowHeadings(TTariffState& state, std::int32_t row);
const TGtdInfo* GetDeclarationHeader(TRuntime& rt, TTariffState& state);

// The commodity code as a number, converted once while the code stays the same.
double CodeNumberOf(TRuntime& rt, std::string_view code);
double CodeNumberOf(TTariffState& state, std::string_view code);
// The query's commodity code as a number and its leading number: those read
// with the query, else CodeNumberOf's.
inline double QueryCodeNumber(TTariffState& state, const TTariffQuery& query) {
  return query.CodeRead ? query.CodeNumber : CodeNumberOf(state, query.GoodsCode);
}
inline std::uint64_t QueryCodeLead(TTariffState& state, const TTariffQuery& query) {
  if (query.CodeRead) return query.CodeLead;
  CodeNumberOf(state, query.GoodsCode);
  return state.CodeLead;
}

// The code ranges and row values of the table, read on first use and read
// again when they no longer describe the table (TTariffRanges::IsFor).
TTariffRanges& TariffRowsOf(TRuntime& rt, TDBFFile& table);
// The same from the room's state: those of the current table without a call
// (a lookup asks for them at every step).
TTariffRanges& ReadTariffRows(TTariffState& state, TDBFFile& table);
inline TTariffRanges& TariffRowsOf(TTariffState& state, TDBFFile& table) {
  TTariffRanges* ranges = state.CurrentRanges;
  return ranges && ranges->IsFor(table, state.ExtendsMaxCode) ? *ranges : ReadTariffRows(state, table);
}

}  // namespace ferian
