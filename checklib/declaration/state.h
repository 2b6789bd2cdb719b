// The run state of the declaration room: the declaration program's marks and
// the answers given during the run, the standard VAT rate of the declaration,
// the countries read, the user's definitions and Taxinfo.dat. One section of
// the check library's run state (checklib/libstate.h).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "checklib/declaration/holders.h"
#include "core/files/inifile.h"

namespace ferian {

class TRuntime;
struct TParsedCondition;

struct TDeclarationRunState {
  // The declaration program's answers to its tariff questions: one marks
  // line per goods item of the document under check (CheckGTD.$$$).
  std::vector<std::string> Marks;
  // Answers given during the run: reference ";" goods number ";" answer.
  std::vector<std::string> Answers;
  // The standard VAT rate text of the declaration date ("18%" or "20%"),
  // empty until a declaration's check sets it.
  std::string StandardVatRate;
  // Country records read during the run, by code + "|" + date.
  std::unordered_map<std::string, TCountry> Countries;
  // The user's definitions of Zrv.ini by upper-cased name (built on first use).
  bool UserDefsLoaded = false;
  std::unordered_map<std::string, std::string> UserDefs;
  // Taxinfo.dat of the declaration program's folder (payment kinds and names).
  std::unique_ptr<TIniFile> TaxInfo;
  // The conditions evaluated during the run, parsed once, by their text.
  std::unordered_map<std::string, std::shared_ptr<const TParsedCondition>> ParsedConditions;
};

// This room's section of the run state.
TDeclarationRunState& DeclarationRunState(TRuntime& rt);

}  // namespace ferian
