// What the steps of the box-33 section share: consulting one tariff table
// (its enabled test, the lookup with questions allowed, the answer and the
// row's link, a finding that owns the link or the link freed), the lookup
// details read right after a lookup, and the steps themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/findings/order.h"

namespace ferian {

class TRuntime;
class TGtdInfo;
class TDBFFile;
struct TGtdUnit;
struct TGtdTovar;
struct TDoc44;
struct TGoodsLoopState;

// Whether a table is consulted only while Ref.Chk leaves its messages on.
enum class TRefGate : std::uint8_t { Always, WhenEnabled };

// The answer of one consulted table: 0 no, 1 possibly, 2 yes; the row's link
// (owned here until handed to a finding or a requirement); whether a row
// covers the code at the date whatever its condition (LookupFound).
struct TMeasureAnswer {
  std::uint8_t State = 0;
  TOrderPtr Link;
  bool Listed = false;
  bool Consulted = false;  // false when the table is switched off
};

// The per-item context of the steps.
struct TBox33Item {
  TRuntime& rt;
  TGtdUnit& unit;
  TGtdInfo& info;
  TGtdTovar& goods;
  TGoodsLoopState& loop;
  std::string DeclDate;  // the date of the trade measures
  bool Import() const;
  const std::string& Procedure() const;
};

// IsGoodsInRef with the declaration date and questions allowed; a table
// switched off in Ref.Chk is not read (answer 0, nothing consulted).
TMeasureAnswer ConsultTable(TBox33Item& item, std::string_view table, TRefGate gate = TRefGate::WhenEnabled);
// GetRefValue of a column likewise; value receives the column's value.
TMeasureAnswer ConsultTableValue(TBox33Item& item, std::string_view table, std::string_view column,
                                 std::string& value, TRefGate gate = TRefGate::WhenEnabled);
// A non-zero answer records the code on "G33" with the row's link (the
// finding owns it); a zero answer frees the link. True when recorded.
bool RecordMeasure(TRuntime& rt, TMeasureAnswer& answer, int code, std::uint8_t level = 0);
// Consults the table and records the code on a non-zero answer.
bool CheckMeasureTable(TBox33Item& item, std::string_view table, int code);

// The name text of the row the last tariff lookup matched (LookupRowText),
// empty when none; read right after the lookup.
std::string LookupRowText(TRuntime& rt);
// A box of the declaration's header record as its box value, in capitals;
// empty when missing.
std::string HeaderFieldGTD(TGtdUnit& unit, std::string_view field);
// Whether box 44 of the goods item holds a document of the codes.
bool HasDoc44GTD(TBox33Item& item, std::string_view codes, bool exact);
// MarkIfDoc44Present on the declaration's box-44 table (no table: nothing).
void MarkDoc44GTD(TBox33Item& item, std::uint8_t& state, std::string_view codes, std::uint8_t value);

// Whether the item's marking information is declared in the sub-tables of
// box 31: a row of the additional information of the group, or for group
// "10" a goods group "0".
bool HasMarkingInfo(TBox33Item& item, const std::string& group);

// The steps of the section, in their order.
bool CheckOpeningRulesBox33(TBox33Item& item);     // code, opening rules, bans; false on a stop
bool CheckMarkingBox33(TBox33Item& item);          // each step: false when the user stopped
bool CheckImportControlsBox33(TBox33Item& item);
bool CheckExportControlsBox33(TBox33Item& item);
bool CheckRequirementsBox33(TBox33Item& item);

}  // namespace ferian
