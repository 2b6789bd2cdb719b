// What the tariff lookups keep for the run: the current table, its legal-act
// lists and code indexes, the range indexes of the tables searched.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "checklib/tariff/rates.h"
#include "checklib/tariff/tariff.h"
#include "checklib/tariff/tariffranges.h"
#include "core/startup/legalacts.h"

namespace ferian {

class TDBFFile;
class TRuntime;

// What a search learns once about a table's companion files (they do not
// change during a run): its usable .inx index, its memo form.
struct TTariffTableFiles {
  TIndex* Index = nullptr;  // owned by Indexes
  bool MemoForm = false;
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
  // The .inx indexes loaded, by upper-cased .inx path.
  std::map<std::string, std::unique_ptr<TIndex>> Indexes;
  // The companion files of the tables searched, by upper-cased table path.
  std::map<std::string, TTariffTableFiles> TableFiles;
  // The code ranges of the tables searched without an .inx, by upper-cased path.
  std::map<std::string, TTariffRanges> Ranges;
  // Whether the search without an .inx uses the code ranges (always, except
  // when a test compares it with the plain pass over every row).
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

}  // namespace ferian
