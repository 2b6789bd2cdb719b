// Small helpers of the transit declaration's checks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

// A null table counts as empty, so loops and comparisons need no test of their own.
int RecordCountTD(const TDBFFile* table) { return table ? table->RecordCount() : 0; }

std::string FieldTD(TDBFFile* table, std::string_view field) {
  return table ? Trim(GetRowFieldValue(*table, field)) : std::string();
}

// Gives the text as typed, where FieldTD gives the box value. A null table or no current record
// yields an empty text.
std::string TypedFieldTD(TDBFFile* table, std::string_view field) {
  return table && table->HasCurrentRecord() ? Trim(table->GetFieldText(field)) : std::string();
}

// The view may point into room, so the caller must keep room alive and unchanged while using it.
std::string_view FieldViewTD(TDBFFile& table, const TFieldRec* field, bool upper, std::string& room) {
  if (!field || !table.HasCurrentRecord()) return {};
  return GetFieldView(table, *field, upper, room);
}

std::string HeaderTD(TTdUnit& unit, std::string_view field) { return FieldTD(unit.Header, field); }

// Tests the current table, not necessarily the header; call UseHeaderTD first when a header field
// is meant.
bool FilledTD(TRuntime& rt, std::string_view field) {
  return CheckRequiredBoxes(rt, false, {field}, 1, 0, nullptr);
}

// List items may be masks: 02011 matches "020*".
bool InListTD(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
}

void UseHeaderTD(TRuntime& rt, TTdUnit& unit) { rt.CheckState.CurrentTable = unit.Header; }

void AddErrorTD(TRuntime& rt, std::string_view box, int code, std::string_view objectText, std::string_view text,
                TOrderPtr link, std::uint8_t level) {
  // Overwritten even with an empty text, so that no object text of an earlier finding carries
  // over.
  rt.CheckState.ObjectText = std::string(objectText);
  AddError(rt, box, code, text, std::move(link), level);
}

}  // namespace ferian
