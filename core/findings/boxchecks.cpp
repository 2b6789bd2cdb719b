#include "core/findings/boxchecks.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

constexpr std::string_view kNotFound = kFieldNotFound;
constexpr int kPass = -1;

// What the item is tested on: the box's value, or the item's own text.
struct TItemValue {
  std::string_view Value;
  bool IsBox = false;
  bool NumericField = false;  // a numeric field of the table under check
};

// Reads the items of a walk: the box's value as GetFieldValueView gives it,
// formed in the room only when the stored value is not the text as read. A
// field the table lacks reads as blank (and AddError records nothing on it);
// without a current record the item is its own value.
class TItemReader {
 public:
  explicit TItemReader(TRuntime& rt) : rt_(rt) {}

  TItemValue Read(std::string_view item) {
    bool numeric = false;
    const std::string_view value = GetFieldValueView(rt_, item, room_, &numeric);
    if (value == kNotFound && NoCurrentRecord()) return {item};
    return {value, true, numeric};
  }

 private:
  bool NoCurrentRecord() const {
    const TDBFFile* table = rt_.CheckState.CurrentTable;
    return rt_.CheckState.CurrentDoc == nullptr || (table != nullptr && !table->HasCurrentRecord());
  }

  TRuntime& rt_;
  std::string room_;
};

bool IsEmptyValue(const TItemValue& item) { return IsEmptyBoxValue(item.Value, item.IsBox && item.NumericField); }

template <class Pred>
bool AnyChar(std::string_view value, Pred pred) {
  for (char c : value)
    if (pred(c)) return true;
  return false;
}

// The walk shared by the routines: test every item, record each failing box.
// fail gives kPass for a pass, else the code to record. Each finding is
// recorded with the object text the walk began with; the text is kept aside
// only once a finding is recorded (nothing before the first one changes it).
template <class Names, class Fail, class Record>
bool WalkBoxes(TRuntime& rt, bool report, const Names& boxes, bool stopUnreported, const Fail& fail,
               const Record& record) {
  std::optional<std::string> savedText;
  TItemReader reader(rt);
  bool allPassed = true;
  for (const auto& name : boxes) {
    const std::string_view box = name;
    const TItemValue item = reader.Read(box);
    const int code = fail(item);
    if (code == kPass) continue;
    allPassed = false;
    if (report && item.IsBox) {
      if (savedText)
        rt.CheckState.ObjectText = *savedText;
      else
        savedText = rt.CheckState.ObjectText;
      record(box, code);
    }
    if (!report && stopUnreported) break;
  }
  rt.CheckState.ObjectText.clear();
  return allPassed;
}

template <class Names, class Fails>
bool WalkSimple(TRuntime& rt, bool report, const Names& boxes, int code, const Fails& fails) {
  return WalkBoxes(
      rt, report, boxes, false, [&](const TItemValue& item) { return fails(item.Value) ? code : kPass; },
      [&](std::string_view box, int c) { AddError(rt, box, c); });
}

bool HasLatin(std::string_view v) { return AnyChar(v, IsLatinLetter); }
bool HasCyrillic(std::string_view v) { return AnyChar(v, IsCyrillicLetter); }
bool HasSpecial(std::string_view v) { return AnyChar(v, IsSpecialChar); }

}  // namespace

bool IsSpecialChar(char c) {
  static constexpr std::string_view kSpecial = "!#$%&()*+/:;<=>?[\\]^{|}~@";
  return kSpecial.find(c) != std::string_view::npos || static_cast<unsigned char>(c) == 185;
}

namespace {

// The body of each test, over either kind of name list.
template <class Names>
bool RequiredBoxes(TRuntime& rt, bool report, const Names& boxes, int code, std::uint8_t level, const TOrder* link) {
  return WalkBoxes(
      rt, report, boxes, false, [&](const TItemValue& item) { return IsEmptyValue(item) ? code : kPass; },
      [&](std::string_view box, int c) { AddError(rt, box, c, {}, CopyOrder(link), level); });
}

template <class Names>
bool EmptyBoxes(TRuntime& rt, bool report, const Names& boxes, int code, std::uint8_t level, const TOrder* link,
                std::string_view text) {
  return WalkBoxes(
      rt, report, boxes, false, [&](const TItemValue& item) { return IsEmptyValue(item) ? kPass : code; },
      [&](std::string_view box, int c) { AddError(rt, box, c, text, CopyOrder(link), level); });
}

template <class Names>
bool NumericBoxes(TRuntime& rt, bool report, const Names& boxes, TNumericMode mode, int code) {
  constexpr int kFractionalCode = 98;
  return WalkBoxes(
      rt, report, boxes, true,
      [&](const TItemValue& item) {
        if (IsNumericBoxValue(item.Value, mode)) return kPass;
        return mode == TNumericMode::IntegerOnly && IsNumericBoxValue(item.Value, TNumericMode::AnyNumber)
                   ? kFractionalCode
                   : code;
      },
      [&](std::string_view box, int c) { AddError(rt, box, c); });
}

}  // namespace

bool IsNumericBoxValue(std::string_view value, TNumericMode mode) {
  // Up to 15 digits with at most one separator read as a number whatever
  // the separator; a whole number holds none.
  if (value.size() <= 16) {
    const TPlainDecimal scan = ScanPlainDecimal(value);
    if (scan.Plain && scan.Digits <= 15) return mode != TNumericMode::IntegerOnly || !scan.Separator;
  }
  // The number test of the character tests: "." or "," as the decimal
  // separator; a whole number holds neither, so "12.00" is fractional.
  const std::string_view trimmed = TrimmedView(value);
  double number = 0;
  if (trimmed == "." || trimmed == "," || !TryTextToFloatEitherSeparator(trimmed, number)) return false;
  return mode != TNumericMode::IntegerOnly || trimmed.find_first_of(".,") == std::string_view::npos;
}

bool IsEmptyBoxValue(std::string_view value, bool numericField) {
  // A number field's digits with at most one decimal separator (a number as
  // the table holds it) always read: as 0 exactly when no digit is 1 to 9.
  // The usual value has no blank to trim: scanned as it is first.
  if (numericField && value.size() <= 64) {
    const TPlainDecimal scan = ScanPlainDecimal(value);
    if (scan.Plain) return !scan.NonZero;
  }
  const std::string_view trimmed = TrimmedView(value);
  if (trimmed.empty()) return true;
  if (!numericField) return false;
  if (trimmed.size() != value.size() && trimmed.size() <= 64) {
    const TPlainDecimal scan = ScanPlainDecimal(trimmed);
    if (scan.Plain) return !scan.NonZero;
  }
  double number = 0;
  return TryStrToFloat(trimmed, number) && number == 0;
}

bool CheckRequiredBoxes(TRuntime& rt, bool report, const TBoxList& boxes, int code, std::uint8_t level,
                        const TOrder* link) {
  return RequiredBoxes(rt, report, boxes, code, level, link);
}
bool CheckRequiredBoxes(TRuntime& rt, bool report, TBoxNames boxes, int code, std::uint8_t level,
                        const TOrder* link) {
  return RequiredBoxes(rt, report, boxes, code, level, link);
}

bool CheckEmptyBoxes(TRuntime& rt, bool report, const TBoxList& boxes, int code, std::uint8_t level,
                     const TOrder* link, std::string_view text) {
  return EmptyBoxes(rt, report, boxes, code, level, link, text);
}
bool CheckEmptyBoxes(TRuntime& rt, bool report, TBoxNames boxes, int code, std::uint8_t level, const TOrder* link,
                     std::string_view text) {
  return EmptyBoxes(rt, report, boxes, code, level, link, text);
}

bool CheckNoLatin(TRuntime& rt, bool report, const TBoxList& boxes, int code) {
  return WalkSimple(rt, report, boxes, code, HasLatin);
}
bool CheckNoLatin(TRuntime& rt, bool report, TBoxNames boxes, int code) {
  return WalkSimple(rt, report, boxes, code, HasLatin);
}

bool CheckNoCyrillic(TRuntime& rt, bool report, const TBoxList& boxes, int code) {
  return WalkSimple(rt, report, boxes, code, HasCyrillic);
}
bool CheckNoCyrillic(TRuntime& rt, bool report, TBoxNames boxes, int code) {
  return WalkSimple(rt, report, boxes, code, HasCyrillic);
}

bool CheckNoSpecialChars(TRuntime& rt, bool report, const TBoxList& boxes, int code) {
  return WalkSimple(rt, report, boxes, code, HasSpecial);
}
bool CheckNoSpecialChars(TRuntime& rt, bool report, TBoxNames boxes, int code) {
  return WalkSimple(rt, report, boxes, code, HasSpecial);
}

bool CheckNumericBoxes(TRuntime& rt, bool report, const TBoxList& boxes, TNumericMode mode, int code) {
  return NumericBoxes(rt, report, boxes, mode, code);
}
bool CheckNumericBoxes(TRuntime& rt, bool report, TBoxNames boxes, TNumericMode mode, int code) {
  return NumericBoxes(rt, report, boxes, mode, code);
}

bool CheckRequiredNumberBox(TRuntime& rt, std::string_view box, int requiredCode, TNumericMode mode) {
  const bool filled = CheckRequiredBoxes(rt, true, {box}, requiredCode, 0, nullptr);
  const bool number = CheckNumericBoxes(rt, true, {box}, mode, 8);
  return filled && number;
}

}  // namespace ferian
