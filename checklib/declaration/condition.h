// The condition evaluator. Small conditions written in data files decide
// which customs procedure a document follows, whether a row of a tariff
// reference applies to a goods item and whether a preference applies; all of
// them go through EvaluateCondition.
//
// A condition is made of alternatives separated by "&&" or "|" (both mean
// "or"), each a chain of terms joined by "&" ("and"), each term a comparison
// of a named operand with a value: 1_1=ИМ&1_2=40,51 holds for an import
// declaration whose procedure is 40 or 51. There are no brackets and no
// quoting. Operands name boxes by their printed number ("33_1" the commodity
// code), derived values ("TODAY", "MYCOUNTRY"), the user's definitions
// ("%NAME"), substrings (COPY(33_1,1,4)) and reference lookups
// (REF(file,key,operand,result)).
//
// Operands are read from the goods-declaration check's holders (object mode:
// TGtdInfo and a goods item) or, for every other document kind, from the
// header and goods tables (table mode).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/text/w1251.h"

namespace ferian {

class TRuntime;
class TDBFFile;
class TGtdInfo;
struct TGtdTovar;

// Operand kinds reported in the used-kinds set (bit k for kind k).
enum TConditionKind : std::uint8_t {
  kCondKindNone = 1,        // a literal, or a term without a kind
  kCondKindNoValue = 2,     // no operator, or no value for the left operand
  kCondKindUserDef = 3,     // %NAME, %USERDEFS_NAME
  kCondKindDirection = 4,   // 1_1
  kCondKindProcedure = 5,   // 1_2
  kCondKindForm = 6,        // 1_31
  kCondKindDeclType = 7,    // 1_3
  kCondKindBox37 = 8,       // 37_1
  kCondKindBox8 = 9,        // 8_6
  kCondKindBox2 = 10,       // 2_6
  kCondKindBox9 = 11,       // COPY(9_4,1,2)
  kCondKindBox14 = 12,      // COPY(14_4,1,2)
  kCondKindTnved = 13,      // 33_1
  kCondKindOrigin = 14,     // 34_1, COUNTRY
  kCondKindDestination = 15,  // 17A_1
  kCondKindDispatch = 16,   // 15A_1
  kCondKindTrading = 17,    // 11_1
  kCondKindMyCountry = 18,  // MYCOUNTRY
  kCondKindDate = 19,       // @MMDD, TODAY
};

inline constexpr std::uint32_t CondKindBit(std::uint8_t kind) { return std::uint32_t{1} << kind; }

// How an evaluation treats a missing condition and the terms of one kind.
struct TConditionOptions {
  // The result when there is no condition (empty or "NOT_FOUND").
  bool DefaultResult = false;
  // 0: every term holds without evaluation; otherwise a term whose operand
  // kind equals the mode holds even when its comparison fails (1: none).
  std::uint8_t Mode = 1;
};

// Object mode: the declaration's holder and one of its goods items (either
// may be absent). usedKinds receives every operand kind (2 to 19) met.
bool EvaluateCondition(TRuntime& rt, std::string_view condition, const TGtdInfo* info,
                       const TGtdTovar* goods, std::uint32_t& usedKinds,
                       const TConditionOptions& options);

// Table mode: the document's header table and goods table (either may be
// absent; a call with two null pointers names their types); fields are read
// from their current records.
bool EvaluateCondition(TRuntime& rt, std::string_view condition, TDBFFile* header, TDBFFile* goods,
                       std::uint32_t& usedKinds, const TConditionOptions& options);

// A condition read once into its alternatives and terms, each operand
// recognised: evaluating it again reads no text. The same condition text
// always reads the same (ParseCondition is a pure function of the text).
struct TParsedCondition;
std::shared_ptr<const TParsedCondition> ParseCondition(std::string_view condition);

// Object mode over a parsed condition: the same answer, kinds and lookups as
// the text it was parsed from.
bool EvaluateCondition(TRuntime& rt, const TParsedCondition& condition, const TGtdInfo* info,
                       const TGtdTovar* goods, std::uint32_t& usedKinds,
                       const TConditionOptions& options);

// The value an unrecognised operand gives, and the marker of a country-type
// comparison.
inline constexpr const char* kValueNotSet = "значение не задано"_w;
inline constexpr const char* kCountryTypeMarker = "|ТИП СТРАНЫ"_w;

}  // namespace ferian
