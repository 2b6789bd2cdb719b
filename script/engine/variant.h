// The value of every script slot, constant, argument and result: a tagged
// value with the type codes of OLE Automation (and 256 for the 8-bit string
// of Windows-1251 text), as the compiled programs and the host routines
// exchange them.
//
// The operators follow the coercions written down in
// tests/data/script/variant_ops.tsv: integers widen to the larger integer
// kind, reals to double, currency and dates keep their kind, strings take
// part in arithmetic as numbers (and concatenate with '+' between two
// strings), Null makes every arithmetic result Null (Null or x is x), Empty
// acts as the zero of the other operand. A failed operation throws EVariantError with the
// platform's text and leaves its operands untouched.
#pragma once

#include <cstdint>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferian::script {

enum TVarType : std::uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varBoolean = 11,
  varVariant = 12,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varString = 256,
  varArray = 0x2000,
};

// The errors of a Variant operation, with the platform's texts.
class EVariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EVariantTypeCast : public EVariantError {
 public:
  using EVariantError::EVariantError;
};
class EVariantInvalidOp : public EVariantError {
 public:
  using EVariantError::EVariantError;
};
class EDivByZero : public EVariantError {
 public:
  using EVariantError::EVariantError;
};
// A value that would grow beyond what one value may hold.
class EOutOfMemory : public EVariantError {
 public:
  using EVariantError::EVariantError;
};

// What one value may hold, however a script grows it (concatenation,
// SetLength, Insert, Format, element stores): a text of at most this many
// bytes, an array whose elements, those of the arrays inside it counted,
// take at most this many bytes at 16 bytes an element (the platform's
// Variant). Beyond it the run ends with EOutOfMemory.
inline constexpr std::size_t kMaxValueBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kVariantBytes = 16;
// Levels of arrays inside arrays.
inline constexpr int kMaxArrayDepth = 32;
// EOutOfMemory for a text of more than kMaxValueBytes bytes.
void CheckTextSize(std::size_t bytes);

class Variant;

// A Variant array: bounds and elements (each a Variant).
struct TVarArray {
  int Low = 0;
  int High = -1;
  std::vector<Variant> Items;
  // Levels of arrays inside arrays (1: no array among the items), as far as
  // the element stores keep it.
  int Depth = 1;
  // The elements of this array and of every array inside it.
  std::size_t Elements = 0;
};

class Variant {
 public:
  Variant() = default;
  Variant(const Variant& other);
  // Plain values (numbers, Booleans, handles) copy without touching the
  // heap; strings share their text; arrays share their elements until one
  // of the copies changes (so a copy costs nothing and never recurses).
  [[gnu::always_inline]] Variant& operator=(const Variant& other) {
    if (!HasHeap(type_) && !HasHeap(other.type_)) {
      type_ = other.type_;
      bits_ = other.bits_;
      real_ = other.real_;
      return *this;
    }
    return AssignSlow(other);
  }
  Variant(Variant&&) noexcept = default;
  Variant& operator=(Variant&&) noexcept = default;
  ~Variant();

  // Makers of each kind.
  static Variant Null();
  static Variant Small(std::int16_t v);
  static Variant Int(std::int32_t v);
  static Variant Int64(std::int64_t v);
  static Variant ShortInt(std::int8_t v);
  static Variant Byte(std::uint8_t v);
  static Variant Word(std::uint16_t v);
  static Variant LongWord(std::uint32_t v);
  static Variant Single(float v);
  static Variant Double(double v);
  // Currency from ten-thousandths.
  static Variant CurrencyRaw(std::int64_t tenThousandths);
  // Currency from a real, rounded to four decimals (half to even).
  static Variant Currency(double v);
  static Variant Date(double days);
  static Variant Bool(bool v);
  static Variant Str(std::string_view text);
  // A Variant array with bounds low..high, elements Empty.
  static Variant Array(int low, int high);
  // An object reference: type code Empty, the 32-bit handle in the payload.
  static Variant Object(std::uint32_t handle);

  std::uint16_t Type() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsArray() const { return (type_ & varArray) != 0; }
  bool IsString() const { return type_ == varString || type_ == varOleStr; }
  // The 32-bit payload whatever the type code (how object references travel).
  std::uint32_t Payload32() const { return static_cast<std::uint32_t>(bits_); }

  // Conversions; a value that cannot be converted throws EVariantTypeCast.
  std::int64_t AsInt64() const;   // reals round half to even
  std::int32_t AsInteger() const;
  double AsDouble() const;
  bool AsBoolean() const;
  std::string AsString() const;   // Windows-1251 text; Null and Empty give ""
  // The length of the text AsString gives, without a copy of a string's
  // text (what a string holds is measured in place; the other kinds give
  // the length of their short text). Throws as AsString does.
  std::size_t TextLength() const;
  double AsDate() const;
  std::int64_t CurrencyValue() const;  // ten-thousandths (currency only)

  // Array access (EVariantInvalidOp on a non-array). The changeable form
  // first takes a copy of elements shared with another value (one level:
  // the arrays inside stay shared).
  const TVarArray& ArrayValue() const;
  TVarArray& ArrayValue();
  // Element index of this array := value, with the limits of depth
  // ("Arrays nested too deeply") and size (EOutOfMemory); an index outside
  // the bounds is the platform's error. The array may be stored into itself.
  void StoreElement(int index, const Variant& value);

  // The name of the type as the error texts give it ("Integer", "String", ...).
  static const char* TypeName(std::uint16_t type);

  // For the virtual machine's fast paths: the raw integer payload (integer
  // kinds, Booleans as 0/-1) and in-place stores of plain values.
  std::int64_t RawBits() const { return bits_; }
  [[gnu::always_inline]] void SetInt(std::int32_t value) {
    ReleaseHeap();
    type_ = varInteger;
    bits_ = value;
  }
  // An integer result as the operators make it: Integer when it fits 32
  // bits and neither operand was 64-bit, else Int64.
  [[gnu::always_inline]] void SetIntResult(std::int64_t value, bool wide) {
    ReleaseHeap();
    type_ = !wide && value >= INT32_MIN && value <= INT32_MAX ? varInteger : varInt64;
    bits_ = value;
  }
  [[gnu::always_inline]] void SetBool(bool value) {
    ReleaseHeap();
    type_ = varBoolean;
    bits_ = value ? -1 : 0;
  }
  // Numbers, Booleans, handles, Empty and Null: values without heap parts.
  bool IsPlain() const { return !HasHeap(type_); }
  // A plain value over a plain one: the bits alone (both IsPlain).
  [[gnu::always_inline]] void CopyPlain(const Variant& other) {
    type_ = other.type_;
    bits_ = other.bits_;
    real_ = other.real_;
  }
  // An integer kind and its value over a plain value (IsPlain).
  [[gnu::always_inline]] void SetPlainInteger(std::uint16_t type, std::int64_t value) {
    type_ = type;
    bits_ = value;
  }
  // Appends to a string whose text no other value shares; false (nothing
  // done) otherwise.
  bool AppendInPlace(const Variant& tail);

 private:
  [[gnu::noinline]] Variant& AssignSlow(const Variant& other);
  // Only strings and arrays hold heap parts (text_ only with varString,
  // array_ only with the array flag): every other value is plain.
  static constexpr bool HasHeap(std::uint16_t type) { return type >= varString; }
  [[gnu::always_inline]] void ReleaseHeap() {
    if (HasHeap(type_)) {
      text_.reset();
      array_.reset();
    }
  }
  const std::string& Text() const;

  std::uint16_t type_ = varEmpty;
  // Integers, booleans (0/-1), currency (ten-thousandths) and handles.
  std::int64_t bits_ = 0;
  double real_ = 0;  // single, double, date
  // The text of a string, shared between copies (never changed while shared).
  std::shared_ptr<std::string> text_;
  std::shared_ptr<TVarArray> array_;

  friend class TVariantOps;
};

// Binary operators.
enum class TVarOp { Add, Subtract, Multiply, Divide, IntDivide, Modulus, Shl, Shr, And, Or, Xor };
// The result of an ordering comparison.
enum class TVarRelation { Less, Equal, Greater, NotEqual };

Variant VarBinaryOp(const Variant& left, TVarOp op, const Variant& right);
Variant VarNegate(const Variant& value);
Variant VarNot(const Variant& value);
// The platform's comparison: numbers numerically, strings in the 1251 order
// (case counting), a string against a number as a number; Null equals only
// Null and is "not equal" to anything else (neither less nor greater).
TVarRelation VarCompare(const Variant& left, const Variant& right);
// The ordering of the operators < <= > >=: as VarCompare, but Null orders
// before every other value.
TVarRelation VarOrderCompare(const Variant& left, const Variant& right);
// The machine's strict equality: same type code and equal value.
bool VarStrictEqual(const Variant& left, const Variant& right);

// The same value in every respect a program can see: type code and bits
// (reals bit for bit, texts byte for byte, arrays with their bounds, depth
// and elements). Tests and the fuzz targets compare machine states with it.
bool VarIdentical(const Variant& left, const Variant& right);

// The comparison of two 8-bit strings in the 1251 order: letters
// alphabetically (Ё after Е), a lower-case letter before its capital.
int CompareText1251(std::string_view a, std::string_view b);

// A real as FloatToStr writes it: at most 15 significant digits, '.'.
std::string VarFloatText(double value);

}  // namespace ferian::script
