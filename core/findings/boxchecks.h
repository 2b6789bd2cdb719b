// One simple test over every box of a list, with a finding for each box that
// fails: filled, empty, no Latin letters, no Cyrillic letters, no special
// characters, numeric. An item that is no box of the document is tested as a
// value in its own right and gets no finding (there is no box to put it on),
// though it still counts in the result. All return true when every item passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/findings/order.h"

namespace ferian {

class TRuntime;

using TBoxList = std::vector<std::string>;

enum class TNumericMode { AnyNumber, IntegerOnly };

// Fails on an empty value, and on 0 in a numeric field of the current table.
// Each finding gets its own copy of the link; the link stays the caller's.
bool CheckRequiredBoxes(TRuntime& rt, bool report, const TBoxList& boxes, int code, std::uint8_t level,
                        const TOrder* link);
// Fails on a filled value; the text is the finding's required value.
bool CheckEmptyBoxes(TRuntime& rt, bool report, const TBoxList& boxes, int code, std::uint8_t level,
                     const TOrder* link, std::string_view text);
bool CheckNoLatin(TRuntime& rt, bool report, const TBoxList& boxes, int code);
bool CheckNoCyrillic(TRuntime& rt, bool report, const TBoxList& boxes, int code);
bool CheckNoSpecialChars(TRuntime& rt, bool report, const TBoxList& boxes, int code);
// Fails on a value that is not a number (code), and with IntegerOnly on a
// number with a fractional part (code 98). Without report it stops at the
// first failure.
bool CheckNumericBoxes(TRuntime& rt, bool report, const TBoxList& boxes, TNumericMode mode, int code);

// The special characters of CheckNoSpecialChars: ! # $ % & ( ) * + / : ; < = > ?
// [ \ ] ^ { | } ~ @ and the number sign.
bool IsSpecialChar(char c);

}  // namespace ferian
