// The application library's number and boolean texts and its small variant
// type: the tolerant readers the database layer uses on values typed by
// people or stored by other programs, and the rounding to text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/text/numdates.h"

namespace ferian::applib {

// ---- variants ---------------------------------------------------------------------

// A decimal value: mantissa x 10^-scale.
struct TDecimal {
  std::int64_t mantissa = 0;
  int scale = 0;
  bool operator==(const TDecimal&) const = default;
};

// The values a database column or a setting hands over: unassigned, null,
// boolean, 64-bit integer, float, decimal or text.
class TVariant {
 public:
  struct Unassigned {
    bool operator==(const Unassigned&) const = default;
  };
  struct Null {
    bool operator==(const Null&) const = default;
  };
  TVariant() = default;
  TVariant(Null) : value_(Null{}) {}
  TVariant(bool v) : value_(v) {}
  TVariant(int v) : value_(static_cast<std::int64_t>(v)) {}
  TVariant(std::int64_t v) : value_(v) {}
  TVariant(double v) : value_(v) {}
  TVariant(TDecimal v) : value_(v) {}
  TVariant(std::string v) : value_(std::move(v)) {}
  TVariant(const char* v) : value_(std::string(v)) {}

  bool IsUnassigned() const { return std::holds_alternative<Unassigned>(value_); }
  bool IsNull() const { return std::holds_alternative<Null>(value_); }
  bool IsString() const { return std::holds_alternative<std::string>(value_); }
  bool IsInt64() const { return std::holds_alternative<std::int64_t>(value_); }
  bool IsDecimal() const { return std::holds_alternative<TDecimal>(value_); }

  // The value as text (empty for unassigned and null; booleans as "True"/"False").
  std::string AsText() const;
  // The value as a float (0 for unassigned, null and unreadable text).
  double AsFloat() const;
  std::int64_t AsInt64() const { return std::get<std::int64_t>(value_); }
  const TDecimal& AsDecimal() const { return std::get<TDecimal>(value_); }

  bool operator==(const TVariant& other) const { return value_ == other.value_; }

 private:
  std::variant<Unassigned, Null, bool, std::int64_t, double, TDecimal, std::string> value_;
};

// The default when the value is unassigned or null; otherwise with allowEmpty
// the value; without it the default when its text is empty, the value when it
// is a text, the default when it equals 0, else the value.
TVariant VarOrDefault(const TVariant& value, const TVariant& def, bool allowEmpty);
// Unassigned, null and 64-bit integers are copied; any other value becomes a
// 64-bit integer rounded half to even (a decimal by its own digits).
TVariant VarRoundToInt64(const TVariant& value);

// ---- numbers and booleans ------------------------------------------------------------

// The decimal separator of the run (our number texts use a point).
inline constexpr char kSystemDecimalSeparator = kDecimalSeparator;

// The whole text is a number written with a point (leading blanks allowed).
bool IsNumber(std::string_view text);
// The tolerant reader: the last "." or "," is the decimal separator, earlier
// ones are thousands separators; everything but digits, signs, exponent
// letters and the separator is dropped. False (value 0) when nothing is left
// or the rest is no number.
bool TryTextToFloat(std::string_view text, double& value);
// TryTextToFloat rounded half to even; false when it is out of range.
bool TryTextToInt(std::string_view text, std::int64_t& value);
// A number is true when not 0; otherwise the words True/Yes/On/Истина/Да/Вкл
// and False/No/Off/Ложь/Нет/Выкл in any case; false for anything else.
bool TryTextToBool(std::string_view text, bool& value);
// The first character is "-", "1", "T", "Y" or "Д" (either case).
bool TextMeansYes(std::string_view text);
inline std::string BoolToDigit(bool value) { return value ? "1" : "0"; }
// Digits and the last separator only (a minus sign is dropped too); the
// default when nothing readable is left.
double StrToFloatLoose(std::string_view text, double def);

// The value rounded to the decimals in the mode (1 half up, 2 noise only, 3 up,
// 4 whole up when the hundredths are not 00, other modes cut off), as text;
// with stripZeros the trailing zeros of the fraction go. Empty for NaN and infinities.
std::string RoundToStr(int decimals, int mode, bool stripZeros, double value);

}  // namespace ferian::applib
