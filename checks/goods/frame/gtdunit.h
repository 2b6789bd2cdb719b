// The state of one goods declaration's check: the declaration's tables bound
// to their slots, the procedure chosen, the boxes and payments it fills, the
// two conditional-duty flags, the count of transport documents and the
// registers of the goods loop. The entry creates one object per declaration
// and hands it to every step; nothing of it outlives the entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "checklib/goods/pricelimits.h"
#include "core/text/listmatch.h"

namespace ferian {

class TCheckDoc;
class TDBFBase;
class TDBFFile;
class TGtdInfo;
class TRuntime;
struct TDocInfo;
struct TRegim;

// The identification codes seen in the declaration: a code of any level, and
// a code of level "4" together with its goods item (such a code may repeat
// across goods items but not within one). A plain code is held once it was
// seen at any level; a level-4 code once it was seen in the same goods item.
struct TIdentCodeRegister {
  std::unordered_set<std::string> Codes;
  std::unordered_set<std::string> PerGoods;  // code + TAB + goods number

  static std::string PerGoodsKey(std::string_view code, int goodsNo);
  bool Holds(std::string_view code, bool level4, int goodsNo) const;
  void Add(std::string_view code, bool level4, int goodsNo);
  void Clear();     // empty, keeping the space
  void Release();   // empty, the space given back
};

// The table slots of a declaration: the header and its 23 sub-tables.
enum class TGtdTable : std::uint8_t {
  Header,
  Tovar,   // DBRTOVAR.DBF  goods items, one record per item
  TovG,    // DBRTOVG.DBF   description rows of box 31
  TovS,    // DBRTOVS.DBF   goods groups of an item
  Pk,      // DBRPK.DBF     packages
  Cont,    // DBRCONT.DBF   containers
  AmNum,   // DBRAMNUM.DBF  excise stamps
  Terms,   // DBRTERMS.DBF  delivery terms
  Dog,     // DBRDOG.DBF
  DogA,    // DBRDOGA.DBF
  DogT,    // DBRDOGT.DBF
  Kmp,     // DBRKMP.DBF    components delivery: functional blocks
  KmpK,    // DBRKMPK.DBF   components delivery: components
  PlatR,   // DBRPLATR.DBF  box 47 rows (G32 = goods number)
  PlatV,   // DBRPLATV.DBF  box B rows
  Trans,   // DBRTRANS.DBF  transport rows of boxes 18, 21, 25, 26, 29, 30 (NGR = box)
  TechD,   // DBRTECHD.DBF  box 44 rows (G32 = goods number)
  PredD,   // DBRPREDD.DBF  box 40 rows (G32 = goods number)
  AvtMb,   // DBRAVTMB.DBF  cars
  SumPP,   // DBRSUMPP.DBF  payment documents
  DInfo,   // DBRDINFO.DBF  additional information rows of box 31
  Uslt,    // DBRUSLT.DBF   processing of goods
  Wood,    // DBRWOOD.DBF   timber marking
  Dop48,   // DBRDOP48.DBF  box 48 rows
  Count
};

inline constexpr std::size_t kGtdTableCount = static_cast<std::size_t>(TGtdTable::Count);

// The file name of a sub-table slot; empty for the header.
const char* GtdTableFileName(TGtdTable slot);

struct TGtdUnit;

// The rows of each goods item in one goods sub-table (rows with the goods
// number in G32), found in one pass over the table per declaration: the
// record numbers of item n, in record order, are Records[Starts[n - 1] ..
// Starts[n] - 1]. Each item's walk then reads its own rows only.
struct TGoodsRowIndex {
  bool Built = false;
  std::vector<int> Starts;
  std::vector<int> Records;
};

// The amount of a contract already used by earlier declarations (the
// database layer): contract number, contract date, declarant's taxpayer
// number, deal sign set, contract currency, declaration date.
using TContractTurnover = std::function<double(TRuntime&, const std::string&, const std::string&,
                                               const std::string&, bool, const std::string&, const std::string&)>;

struct TGtdUnit {
  // The declaration under check and its data holder (owned by the context).
  TCheckDoc* Doc = nullptr;
  TGtdInfo* Info = nullptr;
  const TDocInfo* Kind = nullptr;
  std::array<TDBFFile*, kGtdTableCount> Tables{};

  // The procedure chosen for the declaration (a record of the kind) and the
  // user's selection of boxes for it, split once.
  const TRegim* ChosenRegime = nullptr;
  TWordList CheckedBoxes;

  // What the procedure fills and charges (Document.ini, Zrv.ini).
  std::string FillBoxes;
  TWordList FillBoxList;
  std::string FillPayments;
  bool VatOnConditionalDuties = false;
  bool ExciseOnConditionalDuties = false;

  // Distinct transport documents of box 44 (1 unless PrefNS44 is on).
  int TransportDocCount = 1;

  // The run-wide registers of the identification-code and timber-marking
  // checks: empty when the goods loop starts, released after it.
  TIdentCodeRegister IdentCodeRegister;
  std::unordered_set<std::string> TimberLabelRegister;

  // The export fee code remembered by the box 36 check.
  std::string ExportFeeCode;
  // Import: some goods item's box 36 begins with "ОО" (set by the box-36
  // pass before its first item).
  bool PrefOOSeen = false;

  // Box 44 of the goods item under check: the contract text of its
  // situation rules ("number ОТ date"; empty without a contract), which the
  // number checks of its entries read, and its linked value declaration
  // (none when it has none).
  std::string Box44ContractText;
  TCheckDoc* Box44LinkedDts = nullptr;
  // The linked value declarations and their goods rows by goods number that
  // boxes 43 and 45 and the situation rules of box 44 read: indexed once per
  // check, on first use (LinkedDtsIndex).
  std::unique_ptr<TLinkedDtsIndex> LinkedDts;
  // The border check of the transit declarations of box 44: a foreign office
  // or a border checkpoint was met, and the transit declarations examined.
  bool TransitBorderOffice = false;
  int TransitDocsExamined = 1;

  // None while the database layer does not serve it: nothing counts as used.
  TContractTurnover SumContractTurnover;

  // The goods rows of the sub-tables, built on first use.
  std::array<TGoodsRowIndex, kGtdTableCount> GoodsRows;

  // A slot's table; none when the declaration has no such table.
  TDBFFile* Table(TGtdTable slot) const { return Tables[static_cast<std::size_t>(slot)]; }
  // Records of a slot's table; 0 for a table the declaration does not have.
  int RecordCount(TGtdTable slot) const;

  // The records of goods item goodsNo (from 1) in a sub-table: the records
  // whose G32 reads as that number, in record order; with the table's group
  // index only those of the item's group. Empty for a table the declaration
  // lacks or one without G32.
  std::span<const int> GoodsRowsOf(TGtdTable slot, int goodsNo);

  // The index of the linked value declarations, built on first use.
  const TLinkedDtsIndex& LinkedDtsIndex();

  // Sets FillBoxes and its split list together.
  void SetFillBoxes(std::string boxes);
  // Sets the chosen procedure and splits its selection.
  void SetChosenRegime(const TRegim* regim);
};

// Binds the header slot to the set's main table and every sub-table slot to
// the set's table of that file name (none when the set lacks it).
void BindGtdTables(TGtdUnit& unit, const TDBFBase* tables);

}  // namespace ferian
