/*
 * Implements the dynamically typed value of the script engine. A type code tells which payload
 * counts: integers, booleans and scaled currency in bits_, reals and dates in real_, text and
 * arrays behind shared pointers. Copies share text and arrays, so a writer must first hold the
 * sole reference. The operators settle Null and Empty first, then choose a result kind from the
 * two type codes and read the operands through the As conversions. A conversion or operation that
 * is not possible ends in an exception.
 */
#include "script/engine/variant.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian::script {

namespace {

// Currency is held as a whole number of ten-thousandths: 1.5 is stored as 15000.
constexpr std::int64_t kCurrencyScale = 10000;

[[noreturn]] void ThrowCast(std::uint16_t from, std::uint16_t to) {
  throw EVariantTypeCast(std::string("Could not convert variant of type (") + Variant::TypeName(from) +
                         ") into type (" + Variant::TypeName(to) + ")");
}
[[noreturn]] void ThrowInvalidOp() { throw EVariantInvalidOp("Invalid variant operation"); }

bool IsInt32Kind(std::uint16_t t) {
  return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord;
}
bool IsInt64Kind(std::uint16_t t) { return t == varLongWord || t == varInt64; }
bool IsIntKind(std::uint16_t t) { return IsInt32Kind(t) || IsInt64Kind(t); }
bool IsStrKind(std::uint16_t t) { return t == varString || t == varOleStr; }

// Rounds half to even, as the platform turns a real into an integer.
std::int64_t RoundEven(double value, std::uint16_t from) {
  // The limits are 2^63 and -2^63. The upper one is excluded because it does not fit in 64 signed
  // bits, while the lower one does; casting a value outside them would be undefined.
  if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18)
    ThrowCast(from, varInt64);
  // nearbyint follows the current rounding mode, so the half-to-even result (2.5 to 2, 3.5 to 4)
  // depends on the default mode being in force.
  return static_cast<std::int64_t>(std::nearbyint(value));
}

// The numeric kinds of arithmetic in order of their rank.
enum class TNumKind { Int = 1, Int64 = 2, Real = 3, Curr = 4, Date = 5 };

// The higher rank of two operands decides the kind of a sum or product. Text ranks as Real, so "2"
// + 3 gives the Double 5.
TNumKind NumKindOf(std::uint16_t t) {
  if (IsInt32Kind(t) || t == varBoolean) return TNumKind::Int;
  if (IsInt64Kind(t)) return TNumKind::Int64;
  if (t == varCurrency) return TNumKind::Curr;
  if (t == varDate) return TNumKind::Date;
  return TNumKind::Real;  // single, double, and strings read as numbers
}

// A result outside 32 bits widens by itself: Integer 2147483647 + 1 becomes an Int64. With wide
// set, even a small result stays Int64.
Variant IntResult(std::int64_t value, bool wide) {
  if (!wide && value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
    return Variant::Int(static_cast<std::int32_t>(value));
  return Variant::Int64(value);
}

bool TryParseReal(std::string_view text, double& value) { return TryTextToFloat(text, '.', value); }

std::string DateTimeText(double value) {
  // The fraction is taken from the truncated value, so -1.25 is day -1 with a time part of 0.25.
  const double dayPart = std::trunc(value);
  const double timePart = std::fabs(value - dayPart);
  std::string text;
  // A whole number shows the date alone, 0.5 the time alone, and 2.5 both. Zero has no time part
  // and so still prints as a date.
  if (dayPart != 0 || timePart == 0) {
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%02d%c%02d%c%02d", day, kDateSeparator, month, kDateSeparator, year % 100);
    text = buf;
  }
  if (timePart != 0) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(value, hour, minute, second, msec);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d:%02d:%02d", hour, minute, second);
    if (!text.empty()) text += ' ';
    text += buf;
  }
  return text;
}

}  // namespace

// ---- construction -----------------------------------------------------------------

Variant::Variant(const Variant& other)
    : type_(other.type_), bits_(other.bits_), real_(other.real_), text_(other.text_), array_(other.array_) {}

void CheckTextSize(std::size_t bytes) {
  // A text of exactly kMaxValueBytes still passes.
  if (bytes > kMaxValueBytes) throw EOutOfMemory("Out of memory: a text of more than 64 MB");
}

Variant& Variant::AssignSlow(const Variant& other) {
  if (this == &other) return *this;
  // The source may be an element of the array this value holds, and replacing that array could
  // free it; the local copy keeps its payload alive.
  Variant copy(other);
  *this = std::move(copy);
  return *this;
}

const std::string& Variant::Text() const {
  // Gives the returned reference something lasting to refer to when no text is attached.
  static const std::string empty;
  return text_ ? *text_ : empty;
}

bool Variant::AppendInPlace(const Variant& tail) {
  // Appending in place is allowed only to the sole owner, as other variants sharing the text would
  // change with it. False means nothing was touched and the caller must build the sum another way.
  if (type_ != varString || !text_ || text_.use_count() != 1 || !IsStrKind(tail.type_)) return false;
  CheckTextSize(text_->size() + tail.Text().size());
  text_->append(tail.Text());
  return true;
}

Variant::~Variant() = default;

Variant Variant::Null() {
  Variant v;
  v.type_ = varNull;
  return v;
}

// The assignment to bits_ extends the value to 64 bits according to its own signedness: ShortInt
// -1 stays -1 and Byte 255 stays 255. That lets AsInt64 return bits_ for all integer kinds.
// CurrencyRaw expects a number that is already scaled.
#define FERIAN_INT_MAKER(Name, Ctype, Code) \
  Variant Variant::Name(Ctype value) {      \
    Variant v;                              \
    v.type_ = Code;                         \
    v.bits_ = value;                        \
    return v;                               \
  }
FERIAN_INT_MAKER(Small, std::int16_t, varSmallint)
FERIAN_INT_MAKER(Int, std::int32_t, varInteger)
FERIAN_INT_MAKER(Int64, std::int64_t, varInt64)
FERIAN_INT_MAKER(ShortInt, std::int8_t, varShortInt)
FERIAN_INT_MAKER(Byte, std::uint8_t, varByte)
FERIAN_INT_MAKER(Word, std::uint16_t, varWord)
FERIAN_INT_MAKER(LongWord, std::uint32_t, varLongWord)
FERIAN_INT_MAKER(CurrencyRaw, std::int64_t, varCurrency)
#undef FERIAN_INT_MAKER

Variant Variant::Single(float value) {
  Variant v;
  v.type_ = varSingle;
  v.real_ = value;
  return v;
}
Variant Variant::Double(double value) {
  Variant v;
  v.type_ = varDouble;
  v.real_ = value;
  return v;
}
Variant Variant::Currency(double value) {
  // The bound is in whole units, so that the product with 10000 still fits in 64 bits. NaN and
  // infinities are refused as well.
  if (!std::isfinite(value) || std::fabs(value) > 922337203685477.0) ThrowCast(varDouble, varCurrency);
  // Digits past the fourth decimal are rounded off: 1.23456 becomes 12346 ten-thousandths.
  return CurrencyRaw(static_cast<std::int64_t>(std::nearbyint(value * kCurrencyScale)));
}
Variant Variant::Date(double days) {
  Variant v;
  v.type_ = varDate;
  v.real_ = days;
  return v;
}
Variant Variant::Bool(bool value) {
  Variant v;
  v.type_ = varBoolean;
  // True is stored as all bits set, so it counts as -1 in arithmetic (True + 1 is 0) and works as
  // a full mask in bitwise operations.
  v.bits_ = value ? -1 : 0;
  return v;
}
Variant Variant::Str(std::string_view text) {
  Variant v;
  v.type_ = varString;
  v.text_ = std::make_shared<std::string>(text);
  return v;
}
Variant Variant::Array(int low, int high) {
  Variant v;
  v.type_ = varArray | varVariant;
  v.array_ = std::make_shared<TVarArray>();
  v.array_->Low = low;
  v.array_->High = high;
  // A high bound below the low one gives an array without items, which is not an error.
  if (high >= low) {
    // The subtraction is done in 64 bits, since the distance between two ints may not fit in an
    // int. Bounds 1 and 3 give 3 items.
    const std::size_t count = static_cast<std::size_t>(static_cast<std::int64_t>(high) - low + 1);
    if (count > kMaxValueBytes / kVariantBytes) throw EOutOfMemory("Out of memory: an array of more than 64 MB");
    v.array_->Items.resize(count);
    v.array_->Elements = count;
  }
  return v;
}
Variant Variant::Object(std::uint32_t handle) {
  Variant v;
  // No type code is set here: the handle travels in the bits of an otherwise default-constructed
  // value.
  v.bits_ = handle;
  return v;
}

const char* Variant::TypeName(std::uint16_t type) {
  // The array flag is combined with an element type, so it has to be tested before the switch,
  // which matches whole codes.
  if (type & varArray) return "Array";
  switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    default: return "Unknown";
  }
}

// ---- conversions ---------------------------------------------------------------------

std::int64_t Variant::AsInt64() const {
  // A Boolean yields -1 or 0 here. Null and arrays reach the default branch below and throw.
  if (IsIntKind(type_) || type_ == varBoolean) return bits_;
  switch (type_) {
    case varEmpty: return 0;
    case varSingle:
    case varDouble:
    case varDate: return RoundEven(real_, type_);
    // Currency is brought back to units before rounding: 25000 is 2.5 and gives 2.
    case varCurrency: return RoundEven(static_cast<double>(bits_) / kCurrencyScale, type_);
    case varString:
    case varOleStr: {
      long long value = 0;
      if (TryStrToInt(Trim(Text()), value)) return value;
      ThrowCast(type_, varInt64);
    }
    default: ThrowCast(type_, varInt64);
  }
}

std::int32_t Variant::AsInteger() const {
  // Goes through the 64-bit conversion first, so rounding and text parsing are the same for both
  // widths and only the range check is added.
  const std::int64_t value = AsInt64();
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    ThrowCast(type_, varInteger);
  return static_cast<std::int32_t>(value);
}

double Variant::AsDouble() const {
  if (IsIntKind(type_) || type_ == varBoolean) return static_cast<double>(bits_);
  switch (type_) {
    case varEmpty: return 0;
    case varSingle:
    case varDouble:
    case varDate: return real_;
    case varCurrency: return static_cast<double>(bits_) / kCurrencyScale;
    case varString:
    case varOleStr: {
      double value = 0;
      if (TryParseReal(Text(), value)) return value;
      ThrowCast(type_, varDouble);
    }
    default: ThrowCast(type_, varDouble);
  }
}

double Variant::AsDate() const {
  if (IsStrKind(type_)) {
    TDateTime date = 0;
    // Text is tried as a date first and only then as a plain number, which is taken as a count of
    // days.
    if (TryDateTextToDate(Trim(Text()), date)) return date;
    double value = 0;
    if (TryParseReal(Text(), value)) return value;
    ThrowCast(type_, varDate);
  }
  // AsDouble would refuse these too, but its message would name Double as the target instead of
  // Date.
  if (type_ == varNull || IsArray()) ThrowCast(type_, varDate);
  return AsDouble();
}

bool Variant::AsBoolean() const {
  if (IsStrKind(type_)) {
    // The two words are matched without regard to case. Other text must read as a number, and any
    // value but zero is true.
    if (SameText(Trim(Text()), "True")) return true;
    if (SameText(Trim(Text()), "False")) return false;
    double value = 0;
    if (TryParseReal(Text(), value)) return value != 0;
    ThrowCast(type_, varBoolean);
  }
  if (type_ == varNull || IsArray()) ThrowCast(type_, varBoolean);
  // For Currency the scaled integer is tested directly; scaling does not change whether a value is
  // zero.
  if (type_ == varCurrency || IsIntKind(type_) || type_ == varBoolean) return bits_ != 0;
  return AsDouble() != 0;
}

std::string Variant::AsString() const {
  if (IsIntKind(type_)) return IntToStr(bits_);
  switch (type_) {
    case varEmpty:
    // Null turns into empty text here, although the numeric conversions refuse it.
    case varNull: return {};
    case varBoolean: return bits_ ? "True" : "False";
    case varSingle:
    case varDouble: return VarFloatText(real_);
    case varCurrency: return VarFloatText(static_cast<double>(bits_) / kCurrencyScale);
    case varDate: return DateTimeText(real_);
    case varString:
    case varOleStr: return Text();
    default: ThrowCast(type_, varString);
  }
}

std::size_t Variant::TextLength() const {
  // Measures stored text directly, sparing the copy that AsString would make.
  if (IsStrKind(type_)) return Text().size();
  return AsString().size();
}

std::int64_t Variant::CurrencyValue() const {
  if (type_ == varCurrency) return bits_;
  // Other types pass through Currency, with its range check and rounding to four decimals: the
  // Double 1.5 gives 15000.
  return Currency(AsDouble()).bits_;
}

const TVarArray& Variant::ArrayValue() const {
  if (!array_) ThrowInvalidOp();
  return *array_;
}
TVarArray& Variant::ArrayValue() {
  if (!array_) ThrowInvalidOp();
  // Writable access separates a shared array first, so that the other holders keep their contents.
  // The copy is one level deep: nested arrays stay shared until they are written to in turn.
  if (array_.use_count() > 1) array_ = std::make_shared<TVarArray>(*array_);
  return *array_;
}

void Variant::StoreElement(int index, const Variant& value) {
  // A copy first: the value may be this very array, which then goes in as
  // it was before the store (never as a loop of the array into itself).
  const Variant item(value);
  const TVarArray* inner = item.IsArray() ? &item.ArrayValue() : nullptr;
  // A plain value counts as depth 1, and an array as one more than its own depth.
  const int depth = inner ? inner->Depth + 1 : 1;
  if (depth > kMaxArrayDepth) throw EVariantError("Arrays nested too deeply");
  // If the value was this very array, item still shares it, so this call makes a fresh copy to
  // write into and inner keeps pointing at the old one.
  TVarArray& items = ArrayValue();
  if (index < items.Low || index > items.High) throw EVariantError("Variant or safe array index out of bounds");
  // The index is relative to the low bound: with Low 1, index 3 is items position 2.
  Variant& slot = items.Items[static_cast<std::size_t>(static_cast<std::int64_t>(index) - items.Low)];
  // as_const picks the read-only accessor; the other one would copy a shared inner array merely to
  // read its count.
  const std::size_t before = slot.IsArray() ? std::as_const(slot).ArrayValue().Elements : 0;
  // Elements includes those of nested arrays, so the old content of the slot is taken off and the
  // new added. With a total of 14, replacing a nested array of 4 by one of 6 gives 16.
  const std::size_t elements = items.Elements - before + (inner ? inner->Elements : 0);
  // The total is checked before the slot is written, so a refused store leaves the elements as
  // they were.
  if (elements > kMaxValueBytes / kVariantBytes) throw EOutOfMemory("Out of memory: an array of more than 64 MB");
  slot = item;
  items.Elements = elements;
  // Depth is raised here but not lowered, so after a nested array is overwritten it can exceed the
  // nesting still present.
  if (depth > items.Depth) items.Depth = depth;
}

std::string VarFloatText(double value) {
  // Negative zero also compares equal to 0 and so prints without a sign.
  if (value == 0) return "0";
  // The platform writes an exponent without leading zeros: 1E-5, 1.5E20.
  std::string text = GeneralFloatText(value);
  const std::size_t e = text.find('E');
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    // The first character after E is taken as the sign and removed, so the incoming text must
    // carry one. A plus is dropped and a minus put back: 1.5E+20 becomes 1.5E20, and 1E-05 becomes
    // 1E-5. At least one digit is kept.
    const char sign = exponent[0];
    exponent.erase(0, 1);
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    text = mantissa + "E" + (sign == '-' ? "-" : "") + exponent;
  }
  return text;
}

// ---- 1251 order ---------------------------------------------------------------------

namespace {

// Weight of a byte for the alphabetical pass: Cyrillic letters in alphabet
// order with Ё right after Е, case folded; other bytes by code.
struct TOrderTables {
  int primary[256];
  int caseRank[256];
  TOrderTables() {
    for (int c = 0; c < 256; ++c) {
      // Steps of 4 leave free weights between neighbours, which the Cyrillic part below makes use
      // of.
      primary[c] = c * 4;
      caseRank[c] = 0;
    }
    // Both cases of a Latin letter share the weight of the capital: A and a are 260. Signs coded
    // between Z and a, such as the underscore at 380, therefore sort after all Latin letters.
    for (int c = 'a'; c <= 'z'; ++c) {
      primary[c] = primary[c - 32];
      caseRank[c - 32] = 1;
    }
    // А..Я = 0xC0..0xDF, а..я = 0xE0..0xFF; Ё = 0xA8, ё = 0xB8.
    const int base = 256 * 4;
    // The base of 1024 lies above the largest plain byte weight, 255 * 4 = 1020, so Cyrillic
    // letters sort after all other bytes.
    for (int i = 0; i < 32; ++i) {
      const int weight = base + (i <= 5 ? i * 4 : i * 4 + 4);  // room for Ё after Е (index 5)
      primary[0xC0 + i] = weight;
      primary[0xE0 + i] = weight;
      caseRank[0xC0 + i] = 1;
    }
    // The weight 1046 falls between Е at 1044 and Ж at 1052.
    primary[0xA8] = base + 5 * 4 + 2;
    primary[0xB8] = base + 5 * 4 + 2;
    caseRank[0xA8] = 1;
  }
};

const TOrderTables& OrderTables() {
  // Built once, on the first call, and shared by all later comparisons.
  static const TOrderTables tables;
  return tables;
}

}  // namespace

int CompareText1251(std::string_view a, std::string_view b) {
  const TOrderTables& t = OrderTables();
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The cast matters because char may be signed, and a Cyrillic byte would then give a negative
    // index.
    const int wa = t.primary[static_cast<unsigned char>(a[i])];
    const int wb = t.primary[static_cast<unsigned char>(b[i])];
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  // Length is decided before case: "AB" comes before "abc". Past this point both texts have n
  // bytes, so the second pass covers them fully.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Same letters: the first difference of case decides, lower case first.
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = t.caseRank[static_cast<unsigned char>(a[i])];
    const int cb = t.caseRank[static_cast<unsigned char>(b[i])];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// ---- operators ------------------------------------------------------------------------

class TVariantOps {
 public:
  // Empty takes the zero of the other operand's kind ("" beside a string).
  static Variant ZeroLike(const Variant& other) {
    if (IsStrKind(other.type_)) return Variant::Str("");
    return Variant::Int(0);
  }

  static Variant Arithmetic(const Variant& a, TVarOp op, const Variant& b) {
    const std::uint16_t ta = a.type_, tb = b.type_;
    if (a.IsArray() || b.IsArray()) ThrowInvalidOp();
    // Null or x is x; every other operation with Null is Null.
    if (op == TVarOp::Or && (ta == varNull) != (tb == varNull)) return ta == varNull ? b : a;
    if (ta == varNull || tb == varNull) return Variant::Null();
    if (ta == varEmpty && tb == varEmpty) return Variant();
    // The recursion goes one step at most for each Empty operand, as ZeroLike returns either a
    // string or an Integer.
    if (ta == varEmpty) return Arithmetic(ZeroLike(b), op, b);
    if (tb == varEmpty) return Arithmetic(a, op, ZeroLike(a));
    // Only two strings are joined: "2" + "3" is "23", while "2" + 3 goes on to arithmetic and
    // gives 5.
    if (op == TVarOp::Add && IsStrKind(ta) && IsStrKind(tb)) {
      CheckTextSize(a.Text().size() + b.Text().size());
      Variant sum;
      sum.type_ = varString;
      sum.text_ = std::make_shared<std::string>();
      sum.text_->reserve(a.Text().size() + b.Text().size());
      sum.text_->append(a.Text()).append(b.Text());
      return sum;
    }

    switch (op) {
      case TVarOp::Add:
      case TVarOp::Subtract:
      case TVarOp::Multiply: return AddSubMul(a, op, b);
      case TVarOp::Divide: return Divide(a, b);
      case TVarOp::IntDivide:
      case TVarOp::Modulus:
      case TVarOp::Shl:
      case TVarOp::Shr: return IntegerOp(a, op, b);
      case TVarOp::And:
      case TVarOp::Or:
      case TVarOp::Xor: return LogicalOp(a, op, b);
    }
    ThrowInvalidOp();
  }

  static Variant AddSubMul(const Variant& a, TVarOp op, const Variant& b) {
    const TNumKind ka = NumKindOf(a.type_), kb = NumKindOf(b.type_);
    const TNumKind kind = std::max(ka, kb);
    if (kind == TNumKind::Int || kind == TNumKind::Int64) {
      const std::int64_t x = a.AsInt64(), y = b.AsInt64();
      std::int64_t r = 0;
      bool overflow = false;
      if (op == TVarOp::Add) overflow = __builtin_add_overflow(x, y, &r);
      else if (op == TVarOp::Subtract) overflow = __builtin_sub_overflow(x, y, &r);
      else overflow = __builtin_mul_overflow(x, y, &r);
      // r holds a wrapped value after an overflow, so the result is computed anew from the
      // operands as a Double.
      if (overflow) return Variant::Double(Apply(static_cast<double>(x), op, static_cast<double>(y)));
      return IntResult(r, kind == TNumKind::Int64);
    }
    const double r = Apply(a.AsDouble(), op, b.AsDouble());
    if (kind == TNumKind::Date) {
      // date + x and date - x stay dates; date - date and products are days.
      const bool bothDates = ka == TNumKind::Date && kb == TNumKind::Date;
      // A number minus a date also takes this branch and becomes a Date. Only date minus date is
      // excluded: 5 - 3 gives the Double 2.
      if (op == TVarOp::Add || (op == TVarOp::Subtract && !bothDates)) return Variant::Date(r);
      return Variant::Double(r);
    }
    // The result is rounded back to four decimals and checked against the Currency range.
    if (kind == TNumKind::Curr) return Variant::Currency(r);
    return Variant::Double(r);
  }

  static double Apply(double x, TVarOp op, double y) {
    if (op == TVarOp::Add) return x + y;
    if (op == TVarOp::Subtract) return x - y;
    return x * y;
  }

  static Variant Divide(const Variant& a, const Variant& b) {
    const double x = a.AsDouble(), y = b.AsDouble();
    if (y == 0) throw EDivByZero("Floating point division by zero");
    // The left operand decides: Currency divided by an Integer stays Currency, but an Integer
    // divided by Currency is a Double. Two integers also give a Double, so 7 / 2 is 3.5.
    if (a.type_ == varCurrency && b.type_ != varDate) return Variant::Currency(x / y);
    return Variant::Double(x / y);
  }

  static Variant IntegerOp(const Variant& a, TVarOp op, const Variant& b) {
    // Real operands are rounded to even before the operation, so 7.5 div 2 is 8 div 2, which is 4.
    const std::int64_t x = a.AsInt64(), y = b.AsInt64();
    const bool wide = IsInt64Kind(a.type_) || IsInt64Kind(b.type_);
    switch (op) {
      case TVarOp::IntDivide:
      case TVarOp::Modulus:
        if (y == 0) throw EDivByZero("Division by zero");
        // This quotient, 2^63, does not fit in 64 bits, and the C++ division would be undefined.
        // The dividend is returned for the quotient and 0 for the remainder.
        if (x == std::numeric_limits<std::int64_t>::min() && y == -1) return IntResult(op == TVarOp::Modulus ? 0 : x, true);
        // C++ division truncates toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
        return IntResult(op == TVarOp::IntDivide ? x / y : x % y, wide);
      case TVarOp::Shl:
      case TVarOp::Shr: {
        // Shifts count modulo the width, as the processor does.
        const unsigned width = wide || IsInt64Kind(a.type_) ? 64 : 32;
        // In 32 bits a shift by 33 moves the value by 1.
        const unsigned count = static_cast<unsigned>(y) & (width - 1);
        if (width == 64) {
          const std::uint64_t u = static_cast<std::uint64_t>(x);
          return Variant::Int64(static_cast<std::int64_t>(op == TVarOp::Shl ? u << count : u >> count));
        }
        // Shifting as unsigned fills with zeros from the left: Integer -1 shr 1 is 2147483647. The
        // cast keeps only the low 32 bits of the operand.
        const std::uint32_t u = static_cast<std::uint32_t>(x);
        return Variant::Int(static_cast<std::int32_t>(op == TVarOp::Shl ? u << count : u >> count));
      }
      default: ThrowInvalidOp();
    }
  }

  static Variant LogicalOp(const Variant& a, TVarOp op, const Variant& b) {
    // Two Booleans give a Boolean. A Boolean beside another type is combined bit by bit, so True
    // and 6 is 6.
    if (a.type_ == varBoolean && b.type_ == varBoolean) {
      const bool x = a.bits_ != 0, y = b.bits_ != 0;
      if (op == TVarOp::And) return Variant::Bool(x && y);
      if (op == TVarOp::Or) return Variant::Bool(x || y);
      return Variant::Bool(x != y);
    }
    const std::int64_t x = a.AsInt64(), y = b.AsInt64();
    const bool wide = IsInt64Kind(a.type_) || IsInt64Kind(b.type_);
    std::int64_t r = op == TVarOp::And ? (x & y) : op == TVarOp::Or ? (x | y) : (x ^ y);
    return IntResult(r, wide);
  }

  // A narrow type moves to a wider one where the negated value would not fit: ShortInt -128
  // becomes Smallint 128, and Integer -2147483648 becomes an Int64.
  static Variant Negate(const Variant& v) {
    switch (v.type_) {
      case varNull: return Variant::Null();
      case varEmpty: return Variant::Small(0);
      case varShortInt:
        return v.bits_ == -128 ? Variant::Small(128) : Variant::ShortInt(static_cast<std::int8_t>(-v.bits_));
      case varSmallint:
        return v.bits_ == -32768 ? Variant::Int(32768) : Variant::Small(static_cast<std::int16_t>(-v.bits_));
      case varByte: return Variant::Small(static_cast<std::int16_t>(-v.bits_));
      case varWord:
      // Negating a Word reaches -65535, too far for a Smallint. True, stored as -1, becomes the
      // Integer 1.
      case varBoolean: return Variant::Int(static_cast<std::int32_t>(-v.bits_));
      case varInteger: return IntResult(-v.bits_, false);
      case varLongWord: return Variant::Int64(-v.bits_);
      case varInt64:
        // 2^63 has no 64-bit signed form, so this one value turns into a Double.
        if (v.bits_ == std::numeric_limits<std::int64_t>::min()) return Variant::Double(-static_cast<double>(v.bits_));
        return Variant::Int64(-v.bits_);
      case varSingle: return Variant::Single(static_cast<float>(-v.real_));
      case varDouble: return Variant::Double(-v.real_);
      case varDate: return Variant::Date(-v.real_);
      case varCurrency: return Variant::CurrencyRaw(-v.bits_);
      case varString:
      case varOleStr: return Variant::Double(-v.AsDouble());
      default: ThrowInvalidOp();
    }
  }

  // The integer kinds keep their type, because the inverted bits are cut back to its width: not
  // Byte 5 is 250.
  static Variant Not(const Variant& v) {
    switch (v.type_) {
      case varNull: return Variant::Null();
      case varEmpty: return Variant::Int(-1);
      case varBoolean: return Variant::Bool(v.bits_ == 0);
      case varShortInt: return Variant::ShortInt(static_cast<std::int8_t>(~v.bits_));
      case varSmallint: return Variant::Small(static_cast<std::int16_t>(~v.bits_));
      case varByte: return Variant::Byte(static_cast<std::uint8_t>(~v.bits_));
      case varWord: return Variant::Word(static_cast<std::uint16_t>(~v.bits_));
      case varInteger: return Variant::Int(static_cast<std::int32_t>(~v.bits_));
      case varLongWord: return Variant::LongWord(static_cast<std::uint32_t>(~v.bits_));
      case varInt64: return Variant::Int64(~v.bits_);
      default:
        if (v.IsArray()) ThrowInvalidOp();
        // Other types are rounded to an integer first: not 2.5 inverts 2 and gives -3.
        return IntResult(~v.AsInt64(), false);
    }
  }

  static int Sign(double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); }

  static TVarRelation Compare(const Variant& a, const Variant& b) {
    const std::uint16_t ta = a.type_, tb = b.type_;
    if (a.IsArray() || b.IsArray()) ThrowInvalidOp();
    // Null has no place in the order here: beside any other non-array value the answer is
    // NotEqual, neither Less nor Greater.
    if (ta == varNull || tb == varNull) return ta == tb ? TVarRelation::Equal : TVarRelation::NotEqual;
    if (ta == varEmpty && tb == varEmpty) return TVarRelation::Equal;
    if (ta == varEmpty) return Compare(ZeroLike(b), b);
    if (tb == varEmpty) return Compare(a, ZeroLike(a));
    int sign = 0;
    // Two strings compare as text, so "10" is less than "9". A string beside a number is read as a
    // number, so "10" is greater than 9.
    if (IsStrKind(ta) && IsStrKind(tb)) {
      sign = CompareText1251(a.Text(), b.Text());
    } else if ((IsIntKind(ta) || ta == varBoolean || ta == varCurrency) &&
               (IsIntKind(tb) || tb == varBoolean || tb == varCurrency) && ta != varCurrency && tb != varCurrency) {
      // Comparing the 64-bit integers is exact, where doubles would merge neighbours beyond 2^53.
      // Currency is kept out because its bits are scaled: 2 is held as 20000.
      sign = a.bits_ < b.bits_ ? -1 : (a.bits_ > b.bits_ ? 1 : 0);
    } else if (ta == varCurrency && tb == varCurrency) {
      // Both sides carry the same scale, so the raw integers order correctly without a division.
      sign = a.bits_ < b.bits_ ? -1 : (a.bits_ > b.bits_ ? 1 : 0);
    } else {
      sign = Sign(a.AsDouble(), b.AsDouble());
    }
    return sign < 0 ? TVarRelation::Less : (sign > 0 ? TVarRelation::Greater : TVarRelation::Equal);
  }
};

Variant VarBinaryOp(const Variant& left, TVarOp op, const Variant& right) {
  return TVariantOps::Arithmetic(left, op, right);
}
Variant VarNegate(const Variant& value) { return TVariantOps::Negate(value); }
Variant VarNot(const Variant& value) { return TVariantOps::Not(value); }
TVarRelation VarCompare(const Variant& left, const Variant& right) { return TVariantOps::Compare(left, right); }

TVarRelation VarOrderCompare(const Variant& left, const Variant& right) {
  const bool leftNull = left.IsNull(), rightNull = right.IsNull();
  // Sorting needs a full order, so a lone Null goes before everything else. Two Nulls go on to
  // VarCompare and are equal.
  if (leftNull != rightNull) return leftNull ? TVarRelation::Less : TVarRelation::Greater;
  return VarCompare(left, right);
}

bool VarStrictEqual(const Variant& left, const Variant& right) {
  // No conversion is made across types: Integer 1 and Double 1 are not strictly equal.
  if (left.Type() != right.Type()) return false;
  // VarCompare calls any two Empty values equal, so the payload has to be compared here to tell
  // object handles apart.
  if (left.IsEmpty()) return left.Payload32() == right.Payload32();
  // A comparison that fails with an EVariantError counts as unequal instead of passing the error
  // to the caller.
  try {
    return VarCompare(left, right) == TVarRelation::Equal;
  } catch (const EVariantError&) {
    return false;
  }
}

bool VarIdentical(const Variant& left, const Variant& right) {
  if (left.Type() != right.Type()) return false;
  if (left.IsArray()) {
    const TVarArray& a = left.ArrayValue();
    const TVarArray& b = right.ArrayValue();
    // Bounds and item count must agree before the elements are paired by position; the loop then
    // relies on equal sizes.
    if (a.Low != b.Low || a.High != b.High || a.Depth != b.Depth || a.Items.size() != b.Items.size()) return false;
    for (std::size_t i = 0; i < a.Items.size(); ++i)
      if (!VarIdentical(a.Items[i], b.Items[i])) return false;
    return true;
  }
  switch (left.Type()) {
    case varSingle:
    case varDouble:
    // Comparing the bit patterns tells 0 from -0 and lets a NaN match itself, which the == of
    // doubles does not do.
    case varDate: return std::bit_cast<std::uint64_t>(left.AsDouble()) == std::bit_cast<std::uint64_t>(right.AsDouble());
    case varString:
    // Text is matched byte for byte, without the weights of the 1251 order.
    case varOleStr: return left.AsString() == right.AsString();
    default: return left.RawBits() == right.RawBits();
  }
}

}  // namespace ferian::script
