// The small tests the card boxes are built of: a box required, empty,
// numeric or in a reference, with or without its own findings (report), on
// the card under check.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/text/numdates.h"

namespace ferian {

enum class TReport : bool { Silent = false, Report = true };

// The box tests of a card. A field that the card table lacks counts as
// empty, without a finding of its own (a card table of an older form). The
// shared box tests of the frame are answered at once from the card's field
// text when that text gives their answer without a finding (the card table
// under check, on its record); the shared test itself runs for every other
// case and records the findings.
// The box is named by a literal or by a name formed at run time.
bool Required(TKutsCheck& check, TReport report, TFieldName box, int code = 1);
bool Empty(TKutsCheck& check, TReport report, TFieldName box, int code = 2);
bool Numeric(TKutsCheck& check, TReport report, TFieldName box, TNumericMode mode);
template <TFieldNameText TText>
bool Required(TKutsCheck& check, TReport report, const TText& box, int code = 1);
template <TFieldNameText TText>
bool Empty(TKutsCheck& check, TReport report, const TText& box, int code = 2);
template <TFieldNameText TText>
bool Numeric(TKutsCheck& check, TReport report, const TText& box, TNumericMode mode);
// The boxes' values stand together in one row of the reference, each in the
// key field at its place: the check's kept question of the reference, key
// fields and boxes (TRefBoxQuestion).
// (A template, so that a list of literals takes the overload of literals
// below.)
template <class = void>
bool InReference(TKutsCheck& check, TReport report, std::initializer_list<std::string_view> boxes,
                 std::string_view ref, std::initializer_list<std::string_view> keyFields);
// The same for boxes, a reference and key fields named by literals.
bool InReference(TKutsCheck& check, TReport report, std::initializer_list<TFieldName> boxes, TFieldName ref,
                 std::initializer_list<TFieldName> keyFields);
// The box's value is in the reference's key field.
// The same for a box, a reference and a key field named by literals.
bool InReference(TKutsCheck& check, TReport report, TFieldName box, TFieldName ref, TFieldName keyField);
template <TFieldNameText TText>
bool InReference(TKutsCheck& check, TReport report, const TText& box, std::string_view ref,
                 std::string_view keyField) {
  return InReference(check, report, {std::string_view(box)}, ref, {keyField});
}

// The tests with the box's field number (-1: the card table lacks it).
bool RequiredAt(TKutsCheck& check, TReport report, std::string_view box, int at, int code);
bool EmptyAt(TKutsCheck& check, TReport report, std::string_view box, int at, int code);
bool NumericAt(TKutsCheck& check, TReport report, std::string_view box, int at, TNumericMode mode);

template <TFieldNameText TText>
bool Required(TKutsCheck& check, TReport report, const TText& box, int code) {
  const std::string_view name(box);
  return RequiredAt(check, report, name, check.FieldNumber(name), code);
}
template <TFieldNameText TText>
bool Empty(TKutsCheck& check, TReport report, const TText& box, int code) {
  const std::string_view name(box);
  return EmptyAt(check, report, name, check.FieldNumber(name), code);
}
template <TFieldNameText TText>
bool Numeric(TKutsCheck& check, TReport report, const TText& box, TNumericMode mode) {
  const std::string_view name(box);
  return NumericAt(check, report, name, check.FieldNumber(name), mode);
}

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes);

// The text read as a finite number, as TryTextToFloatEitherSeparator reads
// it; false, the value untouched, for no number.
bool IsNumberText(std::string_view text, double& value);

// The text read as TextToFloat reads it. The boxes' numbers are mostly short
// plain decimals (a year, a mass, a power): those read in line by TextToFloat's
// own short reading, any other text by TextToFloat itself.
inline double CardNumber(std::string_view text) {
  double value = 0;
  if (text.empty() || ReadShortDecimal(text, kDecimalSeparator, ',', value)) return value;
  return TextToFloat(text);
}

// Whether the value rounded half up to the decimals (0 as it is) is the
// rounded number: the engine power tests' comparison, decided at once where
// the value lies clearly inside or outside the rounded number's half unit.
bool RoundsTo(int decimals, double value, double rounded);

}  // namespace ferian
