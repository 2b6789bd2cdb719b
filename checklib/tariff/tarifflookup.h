// The tariff measure lookups that the goods checks call: does a measure of a
// tariff table apply to a goods item (IsGoodsInRef, IsCodeInRef), and what
// does the matching row say (GetRefValue, GetAllRefValues). Outcomes: 0 no,
// 1 possibly yes, 2 yes.
//
// A code row may offer several answers (its answer rows). The row evaluation
// (EvaluateTariffRow) decides among them in a fixed order: a single answer;
// the power rule of ST_ACC.DBF; the caller's preselect value; a single enabled
// answer; the answer the declaration program recorded; the answer remembered
// during the run; the user's choice; otherwise "possibly yes".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/tariff/tariff.h"
#include "core/findings/order.h"

namespace ferian {

class TRuntime;
struct TGtdTovar;
struct TTariffState;

// The ordinary mode of the checks: no operand kind holds regardless.
inline constexpr std::uint8_t kTariffModeNormal = 1;

// Whether IsGoodsInRef's link is returned or freed.
enum class TOrderResult { Keep, Free };

// Whether a search ends at the first "possibly yes" row.
enum class TStopAtPossible { No, Yes };

// The search query of a lookup for a goods item: the declaration header, the
// item's number, code, description and its two additional quantities with
// their units (the ST_ACC.DBF power rule reads them), the date and the mode.
TTariffQuery TariffQueryOf(TRuntime& rt, const TGtdTovar& goods, std::string_view date, std::uint8_t mode,
                           TStopAtPossible stop = TStopAtPossible::No);
// The same into query, whose texts' room is reused.
void FillTariffQuery(TRuntime& rt, const TGtdTovar& goods, std::string_view date, std::uint8_t mode,
                     TStopAtPossible stop, TTariffQuery& query);

// Whether the goods item falls under the table's measure. A table that cannot
// be found or opened records error 26 on box "33" and answers 0.
std::uint8_t IsGoodsInRef(TRuntime& rt, std::string_view refName, const TGtdTovar& goods,
                          std::string_view date, TOrderPtr& order, std::uint8_t mode);

// Finds and opens the reference as the current tariff table; a missing
// table sets RefMissing of the lookup state.
bool OpenTariffTable(TRuntime& rt, std::string_view refName);

// The same for a bare commodity code, never asking the user: true when the
// outcome is not 0.
bool IsCodeInRef(TRuntime& rt, std::string_view refName, std::string_view code,
                 std::string_view date, TOrderPtr& order, TOrderResult orderResult,
                 std::uint8_t mode);

// A column of the matching rows; value holds the caller's current value (it
// chooses among answers by that column) and receives the value found.
std::uint8_t GetRefValue(TRuntime& rt, std::string_view refName, const TGtdTovar& goods,
                         std::string_view date, std::string_view fieldName, std::string& value,
                         TOrderPtr& order, std::uint8_t mode);

// Every word of the column over all matching rows and their answer rows,
// each once, joined by the separator.
std::uint8_t GetAllRefValues(TRuntime& rt, std::string_view refName, const TGtdTovar& goods,
                             std::string_view date, std::string_view fieldName,
                             std::string& values, char separator, std::uint8_t mode);

// The evaluation of code row `row` of the current table for the search:
// 0, 1 or 2; chosenRow receives the row that answers (the code row or one of
// its answer rows), order the legal-act link. occurrence counts the rows
// evaluated for this goods item in this search (from 1): the n-th row reads
// the declaration program's n-th recorded answer.
std::uint8_t EvaluateTariffRow(TRuntime& rt, std::int32_t row, const TTariffQuery& query,
                               TOrderPtr& order, std::int32_t& chosenRow, int& occurrence);

// The same with the legal-act link as the table's own act, not a copy:
// Set when the row decided the link (Act, none for none), for a search that
// copies only the link of the last row deciding it.
struct TRowAct {
  bool Set = false;
  const TOrder* Act = nullptr;
};
std::uint8_t EvaluateTariffRow(TRuntime& rt, std::int32_t row, const TTariffQuery& query, TRowAct& act,
                               std::int32_t& chosenRow, int& occurrence);
// The same with the tariff room's state at hand (checklib/tariff/tariffstate.h).
std::uint8_t EvaluateTariffRow(TRuntime& rt, TTariffState& state, std::int32_t row, const TTariffQuery& query,
                               TRowAct& act, std::int32_t& chosenRow, int& occurrence);

// The first number of an answer's number list (",2,3" gives 2); -1 when none.
int FirstAnswerNumber(const TAnswer& answer);
// Whether the number is one of the answer's numbers.
bool AnswerListsNumber(const TAnswer& answer, int number);
// Whether an enabled answer lists the number.
bool CheckAnswerNumber(const std::vector<TAnswer>& answers, int number);
// Whether an answer row starts a new answer: its MinCode and Name both begin
// with '-', or its upper code is "-" or "*".
bool IsNewAnswerRow(std::string_view minCode, std::string_view name, std::string_view maxCode);

}  // namespace ferian
