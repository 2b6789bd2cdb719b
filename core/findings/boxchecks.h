// One simple test over every box of a list, with a finding for each box that
// fails: filled, empty, no Latin letters, no Cyrillic letters, no special
// characters, numeric. A field the table under check lacks is tested as
// present and blank, silent or reporting alike (so it is never filled), and
// gets no finding (AddError records none on it). Without a current record an
// item is tested as a value in its own right and gets no finding. All return
// true when every item passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/findings/order.h"

namespace ferian {

class TRuntime;

// Names kept as texts (a list formed at run time).
using TBoxList = std::vector<std::string>;
// Names kept as views: a constant array of the caller's. A list written at
// the call, {"G31_2", "G31_2PART"}, takes the initializer_list forms below,
// so that the call copies no name.
using TBoxNames = std::span<const std::string_view>;

enum class TNumericMode { AnyNumber, IntegerOnly };

// A plain decimal as the tables hold numbers: digits and at most one "." or
// ",", nothing else (no blank, so trimming leaves it as it is). Such a text
// always reads as a number, 0 exactly when no digit is 1 to 9.
struct TPlainDecimal {
  bool Plain = false;        // digits and at most one separator, a digit among them
  bool Separator = false;    // a separator among them
  bool NonZero = false;      // a digit 1 to 9 among them
  std::size_t Digits = 0;    // the digits' count
};

inline TPlainDecimal ScanPlainDecimal(std::string_view text) {
  TPlainDecimal scan;
  const char* p = text.data();
  const char* const end = p + text.size();
  unsigned nonZero = 0;
  // The digits up to a separator, then the digits after it.
  const auto digits = [&]() {
    for (; p != end; ++p) {
      const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
      if (digit >= 10) return;
      nonZero |= digit;
    }
  };
  digits();
  if (p != end) {
    if (*p != '.' && *p != ',') return scan;
    ++p;
    scan.Separator = true;
    digits();
    if (p != end) return scan;
  }
  scan.Digits = text.size() - (scan.Separator ? 1 : 0);
  scan.Plain = scan.Digits != 0;
  scan.NonZero = nonZero != 0;
  return scan;
}

// The empty-value rule of CheckRequiredBoxes and CheckEmptyBoxes: a blank
// value, or in a numeric field of the table under check one that reads as
// the number 0 (a value that reads as no number is filled).
bool IsEmptyBoxValue(std::string_view value, bool numericField);

// The number rule of CheckNumericBoxes: a number with "." or "," as the
// decimal separator; with IntegerOnly, one holding neither.
bool IsNumericBoxValue(std::string_view value, TNumericMode mode);

// Each test comes in three forms with one body: names as texts, as views, and
// as written at the call.

// Fails on an empty value, and on 0 in a numeric field of the current table.
// Each finding gets its own copy of the link; the link stays the caller's.
bool CheckRequiredBoxes(TRuntime& rt, bool report, const TBoxList& boxes, int code, std::uint8_t level,
                        const TOrder* link);
bool CheckRequiredBoxes(TRuntime& rt, bool report, TBoxNames boxes, int code, std::uint8_t level,
                        const TOrder* link);
inline bool CheckRequiredBoxes(TRuntime& rt, bool report, std::initializer_list<std::string_view> boxes, int code,
                               std::uint8_t level, const TOrder* link) {
  return CheckRequiredBoxes(rt, report, TBoxNames(boxes.begin(), boxes.size()), code, level, link);
}
// Fails on a filled value; the text is the finding's required value.
bool CheckEmptyBoxes(TRuntime& rt, bool report, const TBoxList& boxes, int code, std::uint8_t level,
                     const TOrder* link, std::string_view text);
bool CheckEmptyBoxes(TRuntime& rt, bool report, TBoxNames boxes, int code, std::uint8_t level, const TOrder* link,
                     std::string_view text);
inline bool CheckEmptyBoxes(TRuntime& rt, bool report, std::initializer_list<std::string_view> boxes, int code,
                            std::uint8_t level, const TOrder* link, std::string_view text) {
  return CheckEmptyBoxes(rt, report, TBoxNames(boxes.begin(), boxes.size()), code, level, link, text);
}
bool CheckNoLatin(TRuntime& rt, bool report, const TBoxList& boxes, int code);
bool CheckNoLatin(TRuntime& rt, bool report, TBoxNames boxes, int code);
inline bool CheckNoLatin(TRuntime& rt, bool report, std::initializer_list<std::string_view> boxes, int code) {
  return CheckNoLatin(rt, report, TBoxNames(boxes.begin(), boxes.size()), code);
}
bool CheckNoCyrillic(TRuntime& rt, bool report, const TBoxList& boxes, int code);
bool CheckNoCyrillic(TRuntime& rt, bool report, TBoxNames boxes, int code);
inline bool CheckNoCyrillic(TRuntime& rt, bool report, std::initializer_list<std::string_view> boxes, int code) {
  return CheckNoCyrillic(rt, report, TBoxNames(boxes.begin(), boxes.size()), code);
}
bool CheckNoSpecialChars(TRuntime& rt, bool report, const TBoxList& boxes, int code);
bool CheckNoSpecialChars(TRuntime& rt, bool report, TBoxNames boxes, int code);
inline bool CheckNoSpecialChars(TRuntime& rt, bool report, std::initializer_list<std::string_view> boxes,
                                int code) {
  return CheckNoSpecialChars(rt, report, TBoxNames(boxes.begin(), boxes.size()), code);
}
// Fails on a value that is not a number (code), and with IntegerOnly on a
// number with a fractional part (code 98). Without report it stops at the
// first failure.
bool CheckNumericBoxes(TRuntime& rt, bool report, const TBoxList& boxes, TNumericMode mode, int code);
bool CheckNumericBoxes(TRuntime& rt, bool report, TBoxNames boxes, TNumericMode mode, int code);
inline bool CheckNumericBoxes(TRuntime& rt, bool report, std::initializer_list<std::string_view> boxes,
                              TNumericMode mode, int code) {
  return CheckNumericBoxes(rt, report, TBoxNames(boxes.begin(), boxes.size()), mode, code);
}

// A box that must be filled with a number: the required test (code) and the
// number test (code 8, 98 for a fraction where a whole number is asked),
// both with their findings, so that an empty box, which is no number either,
// gets both. True when both hold. A box the document lacks fails both and gets
// neither finding.
bool CheckRequiredNumberBox(TRuntime& rt, std::string_view box, int requiredCode, TNumericMode mode);

// The special characters of CheckNoSpecialChars: ! # $ % & ( ) * + / : ; < = > ?
// [ \ ] ^ { | } ~ @ and the number sign.
bool IsSpecialChar(char c);

}  // namespace ferian
