// Basic customs constants (payment kinds, base currencies, country groups,
// the member states of the customs union with their currencies) and the
// reference list with the SQL connections used for references. Only the data,
// the start-up and the clean-up are here; the database layer fills the lists.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "applib/duallist.h"
#include "core/text/text.h"

namespace ferian {
class TRuntime;
}

namespace ferian::applib {

// ---- constants ---------------------------------------------------------------------

enum class TTaxKind {
  taxUnknown, taxSbor, taxSbor2, taxImport, taxExport, taxExcImp, taxExcExp, taxNDS,
  taxAddImport, taxDeposit, taxFine, taxJoinedPmnt, taxSugar, taxAntidemp, taxKompens, taxESP
};
inline constexpr int kTaxKinds = 16;

struct TBaseCurrency {
  const char* name;
  const char* digits;
  const char* letters;
};
// RURCode, USDCode, EURCode.
const std::vector<TBaseCurrency>& BaseCurrencies();
// "Неразв", "Развив", "РНБ", "СНГ", "ТС", "EU", "ЕЭК", "Оффшор", "Недруж".
const std::vector<std::string>& CountryGroups();

struct TMemberState {
  std::string country;
  std::string currencyLetters;
  std::string currencyDigits;
  std::string shortName;
  std::string forms;  // one|few|many
  std::string minorUnit;
};
// "00" first, then RU, BY, KZ, AM, KG, TJ, LNR, DNR.
const std::vector<TMemberState>& MemberStates();

// The five dual lists of the constants and their date (01.01.2026), made at start-up.
struct TCustomsLists {
  TDualStringList lists[5];
  double date = 0;
};
TCustomsLists& CustomsLists(TRuntime& rt);

// ---- the reference list ---------------------------------------------------------------

struct TRefItem {
  std::string name;      // the table's file name without folder and extension
  bool fromSql = false;  // served from the SQL database
};
class TRefList {
 public:
  // Raises when the list already holds the name (without regard to case).
  void Add(TRefItem item);
  int Count() const { return static_cast<int>(items_.size()); }
  // Position of the item of that bare name (without regard to case); -1 when none.
  int Find(std::string_view bareName) const;
  const TRefItem& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<TRefItem> items_;
  std::map<std::string, int> index_;  // upper-cased name -> position
};

// The program's reference list (none here); with raiseIfMissing a missing
// list raises "VornRef: Не инициализирован список справочников".
TRefList* GetRefList(TRuntime& rt, bool raiseIfMissing);
void SetRefList(TRuntime& rt, std::unique_ptr<TRefList> list);
bool FindRefIndex(const TRefList& list, std::string_view fileName, int& index);
const TRefItem& GetRefItem(const TRefList& list, int index);
// The SQL-reference switch and the comma list of references served from SQL.
void SetSqlReferences(TRuntime& rt, bool on, std::string_view names);
// Whether a reference file is served from SQL: never while the switch is off.
bool IsSqlReference(TRuntime& rt, std::string_view fileName);

// Connection descriptions by upper-cased name; removing an entry frees the
// description and the connection it owns.
template <class TInfo>
using TConnections = std::map<std::string, std::unique_ptr<TInfo>>;

template <class TInfo>
void FreeConnection(TConnections<TInfo>& connections, std::string_view name) {
  connections.erase(AnsiUpperCase(name));
}
template <class TInfo>
void FreeAllConnections(TConnections<TInfo>& connections) {
  while (!connections.empty()) connections.erase(connections.begin());
}

}  // namespace ferian::applib
