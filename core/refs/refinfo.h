// The lookup state of the last reference lookup. One instance lives in the
// current-check state; every lookup fills it, the error templates read its
// reference name ("%R"), and the tariff lookups add their own fields.
//
// It describes the last lookup only: code that needs its details reads them
// right after its own lookup, before any other lookup runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferian {

struct TRefInfo {
  // The reference of the last lookup: the name as passed for a DBF reference,
  // "SQL:" + its base name for one served from the declaration database.
  std::string RefName;
  bool RefMissing = false;     // the reference was not found or cannot be opened
  bool RowFound = false;       // a row matching the key was found
  bool OutOfValidity = false;  // the row taken is not valid on the date asked for
  // Operand kinds of the last tariff condition, a set of values 0..31.
  std::uint32_t OperandKinds = 0;
  std::int32_t FirstRow = 0;   // record number of the row found
  std::int32_t ChosenRow = 0;  // record number of the row whose value was taken
  std::string MsgText;         // column "MSG" of that row, empty without the column
  std::string GroupTitle;      // headings text of the tariff lookups
  bool AnswerChosen = false;   // an answer was chosen (tariff lookups)
  std::uint8_t Outcome = 0;    // outcome of the last tariff row: 0 no, 1 possibly, 2 yes
  bool ActLinked = false;      // the tariff lookup's link came from the table's act list

  bool HasOperandKind(unsigned kind) const { return kind < 32 && (OperandKinds >> kind) & 1u; }
  void AddOperandKind(unsigned kind) {
    if (kind < 32) OperandKinds |= 1u << kind;
  }

  // ResetLookupState: starts every lookup that is not answered from the
  // cache. The outcome of the last tariff row stays as it was.
  // The texts are emptied in place: their room serves the next lookup.
  void Reset(std::string_view name) {
    RefName.assign(name);
    RefMissing = false;
    RowFound = false;
    OutOfValidity = false;
    OperandKinds = 0;
    FirstRow = 0;
    ChosenRow = 0;
    MsgText.clear();
    GroupTitle.clear();
    AnswerChosen = false;
    ActLinked = false;
  }
};

}  // namespace ferian
