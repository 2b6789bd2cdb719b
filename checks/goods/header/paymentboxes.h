// The payment boxes at the end of the goods declaration: box 48 (deferrals
// of payment against the box 47 lines), box B (the amounts actually paid and
// their payment documents, with the payer) behind its gate rules, and box 54
// (the customs representative, the filler and the documents of the filler's
// authority and identity). Each is the body of its row of the driver.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ferian {

class TRuntime;
struct TGtdUnit;

// Box 48: the deferred kinds of box 47 (features "ОП", "РП", "ВУ") against
// the rows of DBRDOP48.DBF.
void CheckDeferralsGTD(TRuntime& rt, TGtdUnit& unit);

// What box B compares, gathered in one pass over each table per check: the
// box 47 sums per kind (all and payable), the box B amounts per kind and the
// kinds that have payment documents.
struct TBoxBSums {
  std::unordered_map<std::string, double> Total;    // G474 of box 47 per G471
  std::unordered_map<std::string, double> Payable;  // the same with a payable G475
  std::unordered_map<std::string, double> Paid;     // GB2 of box B per GB1
  std::unordered_set<std::string> DocKinds;         // GB1 of the payment documents
};
TBoxBSums GatherBoxBSumsGTD(TRuntime& rt, TGtdUnit& unit);

// The gate rules of box B (a components delivery's final declaration, event
// goods), then CheckBoxBGTD.
void CheckBoxBGateGTD(TRuntime& rt, TGtdUnit& unit);
// Box B against box 47, its rows and its payment documents.
void CheckBoxBGTD(TRuntime& rt, TGtdUnit& unit);
// The payer's unified personal account: ELS of Reg_TI.dbf for the
// declarant's taxpayer number; without the declarant's entry, a declaration
// whose payment documents carry neither number nor date and whose box B rows
// no payment feature.
bool IsUnifiedAccountGTD(TRuntime& rt, TGtdUnit& unit);
// The current row of DBRPLATV.DBF; unified: the payer pays through a unified
// personal account.
void CheckPaymentRowBGTD(TRuntime& rt, TGtdUnit& unit, const TBoxBSums& sums, bool unified);
// The rows of DBRSUMPP.DBF.
void CheckPaymentDocsGTD(TRuntime& rt, TGtdUnit& unit, const TBoxBSums& sums, bool unified);

// Box 54.
void CheckBox54GTD(TRuntime& rt, TGtdUnit& unit);

// The first box-44 entry with G441A = role: whether there is one, its ed_id
// (trimmed, empty when it has none) and its document code G441.
struct TLinkedEdEntry {
  bool Found = false;
  std::string EdId;
  std::string DocCode;
};
TLinkedEdEntry LinkedEdEntryGTD(TGtdUnit& unit, std::string_view role);

// The file name of the electronic document that the box-44 entry with G441A
// = role names (ed_id); empty when there is no such entry or it has no
// ed_id. An ed_id that would lead out of the run's folders is refused with a
// log line and counts as none. docCode gets the entry's G441.
std::string LinkedEdFileGTD(TRuntime& rt, TGtdUnit& unit, std::string_view role, std::string* docCode = nullptr);

}  // namespace ferian
