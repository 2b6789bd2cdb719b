// Small helpers of the transit declaration's checks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

int RecordCountTD(const TDBFFile* table) { return table ? table->RecordCount() : 0; }

std::string FieldTD(TDBFFile* table, std::string_view field) {
  if (!table) return {};
  std::string value = table->GetFieldText(field);
  return value == "NOT_FOUND" ? std::string() : Trim(value);
}

namespace {

// Eight bytes of a value hold no byte of the upper half and, with upper, no
// small Latin letter. Without the upper half no byte's sums below carry into
// the next byte: adding 0x1F sets a byte's top bit from 'a' on, adding 0x05
// from the byte after 'z' on.
bool PlainWord(std::uint64_t word, bool upper) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kTops = 0x8080808080808080ull;
  if ((word & kTops) != 0) return false;
  return !upper || (((word + kOnes * (0x80 - 'a')) & ~(word + kOnes * (0x80 - 'z' - 1))) & kTops) == 0;
}

// The value is what the reader gives for it: plain ASCII and, for a read in
// capitals, no small letter. Eight bytes at a time, the last ones padded with
// zeros.
bool IsPlainValue(std::string_view value, bool upper) {
  std::size_t at = 0;
  std::uint64_t word;
  for (; at + 8 <= value.size(); at += 8) {
    std::memcpy(&word, value.data() + at, 8);
    if (!PlainWord(word, upper)) return false;
  }
  if (at == value.size()) return true;
  word = 0;
  std::memcpy(&word, value.data() + at, value.size() - at);
  return PlainWord(word, upper);
}

}  // namespace

std::string_view FieldViewTD(TDBFFile& table, const TFieldRec* field, bool upper, std::string& room) {
  if (!field) return {};
  const std::string_view record = table.CurrentRecordBytes();
  // The reader gives at most 255 characters of a value.
  if (field->Type == 'C' && field->Offset < record.size()) {
    const std::string_view value =
        TrimmedView(record.substr(field->Offset, std::min<std::size_t>(field->Length, 255)));
    if (IsPlainValue(value, upper)) return value;
  }
  room = table.GetFieldText(*field, upper);
  if (room == "NOT_FOUND") room.clear();
  return room;
}

std::string HeaderTD(TTdUnit& unit, std::string_view field) { return AnsiUpperCase(FieldTD(unit.Header, field)); }

bool FilledTD(TRuntime& rt, std::string_view field) {
  return CheckRequiredBoxes(rt, false, {std::string(field)}, 1, 0, nullptr);
}

bool InListTD(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
}

void UseHeaderTD(TRuntime& rt, TTdUnit& unit) { rt.CheckState.CurrentTable = unit.Header; }

void AddErrorTD(TRuntime& rt, std::string_view box, int code, std::string_view objectText, std::string_view text,
                TOrderPtr link, std::uint8_t level) {
  rt.CheckState.ObjectText = std::string(objectText);
  AddError(rt, box, code, text, std::move(link), level);
}

}  // namespace ferian
