// What a finding placed on a field the table under check lacks stands on.
//
// A box id names a field of a table unless it is a box that no table holds
// as a field: a box named by number ("31", "44", "8", "52_1": a digit
// first), a field path ("DBRTOVAR\G33", "a/G46"), or one of the few whole
// boxes named by a word (kWholeBoxes). So whether a field is lacking is told
// by the table's structure and the id's form alone, never by what was read
// before.
//
// A finding on a field the table lacks is dropped when it judges the field's
// value (required, wrong, not in a reference, a length): the table holds
// nothing the user could fill or correct. One that judges the row the field
// stands on (rows that must not be there, rows that are missing) is about
// present data, and is recorded with its field path and value emptied.
// Those codes are the ones listed in kRowCodes, each with what it judges.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "core/text/text.h"

namespace ferian {

// The whole boxes a finding names by a word, which no table holds as a field.
inline constexpr std::array<std::string_view, 4> kWholeBoxes = {
    "B",    // box B, the payments of the declaration
    "DOC",  // a document of the list of the declaration's documents
    "G31",  // box 31 as a whole (its vehicles' rows)
    "G44",  // box 44 as a whole, as an electronic document's finding names it
};

// Whether the box id can name a field of a table: not empty, no box named
// by number, no field path and no whole box named by a word. Letters
// compare without regard to case.
inline bool IsFieldNameForm(std::string_view boxId) {
  if (boxId.empty() || (boxId[0] >= '0' && boxId[0] <= '9')) return false;
  if (boxId.find_first_of("\\/") != std::string_view::npos) return false;
  return std::none_of(kWholeBoxes.begin(), kWholeBoxes.end(),
                      [boxId](std::string_view whole) { return AnsiSameText(boxId, whole); });
}

// The catalogue codes that judge the row a finding stands on, not the
// field's value: in ascending order.
inline constexpr std::array<int, 26> kRowCodes = {
    17,   // a declaration without any goods row
    60,   // an inventory of a transit declaration without its header row
    124,  // a transport row of a box (box 29's NGR row) is not filled in
    194,  // a row not filled after a free zone or free warehouse procedure
    195,  // a row not filled in a free zone or free warehouse procedure
    263,  // excise stamp rows without the document on excise stamps
    308,  // payment rows of a goods item after the first of a list
    332,  // previous-document rows of a goods item that expects none
    355,  // an invoice row of a value declaration without an invoice in box 44
    363,  // a contract row of a value declaration without a contract in box 44
    398,  // excise stamp rows in procedure 96
    504,  // functional block rows after components are described in box 31
    505,  // component rows after components are described in box 31
    523,  // box 44 document rows of a goods item after the first of a list
    531,  // vehicle rows of a goods item that is no vehicle
    532,  // processing rows outside the processing procedures
    543,  // functional block rows outside a delivery in components
    546,  // rows a goods item needs are missing
    574,  // rows of a part of box 31 for the goods of the sports events
    587,  // delivery terms rows while the terms are the same for all goods
    651,  // timber rows of goods that are no timber
    660,  // processing rows without a processing permit
    671,  // processing rows at the completion of processing
    677,  // the supply period of a periodic declaration is missing
    753,  // transport rows of box 30 for a goods location of this kind
    777,  // marking rows of goods not subject to marking
};

static_assert(std::is_sorted(kRowCodes.begin(), kRowCodes.end()));

// Whether a finding of the code judges the row it stands on.
constexpr bool JudgesRow(int code) { return std::binary_search(kRowCodes.begin(), kRowCodes.end(), code); }

}  // namespace ferian
