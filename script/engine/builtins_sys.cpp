/*
 * Implements the system and conversion routines that scripts call by name, from text handling and
 * dates to freeing objects and running macros. Two static tables pair a script name with its
 * parameter kinds and a plain function. Registration wraps the function in a closure that packs
 * the call into a TSysCall, and the function reads its arguments from there by position and
 * answers through Result or by overwriting an argument. What must outlive a single call, such as
 * the macro and form hooks, the print sinks, the nesting depth and the random seed, sits in the
 * TScriptSysState obtained from the runtime. Bad input is mostly reported by throwing, though the
 * text routines clamp or ignore positions out of range.
 */
#include "script/engine/builtins_sys.h"

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "script/engine/builtins_format.h"
#include "script/engine/engine.h"
#include "script/engine/registry.h"
#include "script/engine/runner.h"

namespace ferian::script {

namespace {

// One call of a built-in: what its wrapper was given.
struct TSysCall {
  TRuntime& Rt;
  TScriptEngine& Engine;
  // Empty when there is no object to act on, so methods test it before use: RequireSelf throws,
  // while Free just returns.
  TObjectRef Self;
  TArgs& Args;
  Variant& Result;

  // Positions count from 0 and follow the order of the table entry's Kinds. Nothing here checks
  // the index, so a routine may only ask for positions that its entry declares.
  std::string Text(int i) const { return Args[static_cast<std::size_t>(i)].AsString(); }
  std::int32_t Int(int i) const { return Args[static_cast<std::size_t>(i)].AsInteger(); }
  double Real(int i) const { return Args[static_cast<std::size_t>(i)].AsDouble(); }
  Variant& Arg(int i) { return Args[static_cast<std::size_t>(i)]; }
  // Taken from the runtime's clock rather than the system's, so the reading of two-digit years
  // follows the same time as Now and Date.
  int CurrentYear() const {
    int year = 0, month = 0, day = 0;
    DecodeDate(Rt.clock.Now(), year, month, day);
    return year;
  }
  // A date argument: a text is read with the short date format.
  double Date(int i) const {
    const Variant& v = Args[static_cast<std::size_t>(i)];
    if (v.IsString()) return StrToDateValue(v.AsString(), CurrentYear());
    return v.AsDate();
  }
  TScriptSysState& State() const { return ScriptSysState(Rt); }
};

using TSysRoutine = void (*)(TSysCall& call);

enum class TEntryKind { Proc, Func };

struct TSysEntry {
  const char* Name;
  TEntryKind Kind;
  // One kind per parameter, in argument order. It must not be empty: a routine without parameters
  // holds the single kind pkNone, which RegisterEntry looks for at the front.
  std::vector<std::uint8_t> Kinds;
  TSysRoutine Routine;
};

// Picks the narrowest type that holds a whole number: 7 becomes an Int, 3000000000 is past the
// 32-bit range and becomes an Int64, and 1E20 stays a Double. The caller must have ruled out a
// fraction, which the casts would cut off.
Variant IntegerResult(double whole) {
  if (whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max())
    return Variant::Int(static_cast<std::int32_t>(whole));
  // The upper bound is exclusive because this literal, as a double, is exactly 2 to the 63rd, one
  // more than the largest Int64, and casting it would be undefined. The lower bound is itself a
  // valid Int64.
  if (whole >= -9.2233720368547758e18 && whole < 9.2233720368547758e18)
    return Variant::Int64(static_cast<std::int64_t>(whole));
  return Variant::Double(whole);
}

[[noreturn]] void NotSupported(const char* what) { throw EScriptRunError(std::string(what) + " is not supported"); }

TObjectRef RequireSelf(const TSysCall& call) {
  if (!call.Self) throw EScriptRunError("Object is nil");
  return call.Self;
}

// Resolves the Linux link to the running executable. The error_code overload keeps a failure from
// throwing, and the result is then an empty text.
std::string ProgramPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

// Joins an open list's elements with the Variant addition.
std::string JoinOpenList(const Variant& list) {
  // An open list carries its element count in item 0 and the elements from item 1 on.
  const TVarArray& items = list.ArrayValue();
  if (items.Items.empty()) return {};
  // The count is capped by the items really present, so a list of 4 items that claims 5 elements
  // yields 3. A zero or negative count skips the loop and gives an empty text.
  const std::int64_t count = std::min<std::int64_t>(items.Items[0].AsInt64(),
                                                    static_cast<std::int64_t>(items.Items.size()) - 1);
  std::string text;
  // The text gathered so far is the left operand at every step, so even the first element is added
  // to a text and not to another number.
  for (std::int64_t i = 1; i <= count; ++i)
    text = VarBinaryOp(Variant::Str(text), TVarOp::Add, items.Items[static_cast<std::size_t>(i)]).AsString();
  return text;
}

// Works in three stages: targets that accept anything, then refusal of Null and arrays, then the
// conversion proper. The order matters, because an array or Null may still be turned into Empty,
// Null or varVariant.
Variant ConvertVariant(const Variant& v, std::int32_t typeCode) {
  if (typeCode == varEmpty) return Variant();
  if (typeCode == varNull) return Variant::Null();
  if (typeCode == varVariant) return v;
  if (v.IsNull() || v.IsArray())
    throw EVariantTypeCast(std::string("Could not convert variant of type (") + Variant::TypeName(v.Type()) +
                           ") into type (" + Variant::TypeName(static_cast<std::uint16_t>(typeCode)) + ")");
  // Narrow integer targets go through a 64-bit value first, so that an excess is reported and not
  // silently wrapped by the cast. For varByte, 255 passes and 256 or -1 throws.
  auto ranged = [&](std::int64_t low, std::int64_t high) {
    const std::int64_t value = v.AsInt64();
    if (value < low || value > high)
      throw EVariantError(std::string("Overflow while converting variant of type (") + Variant::TypeName(v.Type()) +
                          ") into type (" + Variant::TypeName(static_cast<std::uint16_t>(typeCode)) + ")");
    return value;
  };
  switch (typeCode) {
    case varSmallint: return Variant::Small(static_cast<std::int16_t>(ranged(INT16_MIN, INT16_MAX)));
    case varInteger: return Variant::Int(static_cast<std::int32_t>(ranged(INT32_MIN, INT32_MAX)));
    case varSingle: return Variant::Single(static_cast<float>(v.AsDouble()));
    case varDouble: return Variant::Double(v.AsDouble());
    // A value that is already currency is handed on as it is, since a detour through a double
    // could lose digits of a large 64-bit amount.
    case varCurrency: return v.Type() == varCurrency ? v : Variant::Currency(v.AsDouble());
    case varDate: return Variant::Date(v.AsDate());
    // Both text codes end in the same kind of text value.
    case varOleStr:
    case varString: return Variant::Str(v.AsString());
    case varBoolean: return Variant::Bool(v.AsBoolean());
    case varShortInt: return Variant::ShortInt(static_cast<std::int8_t>(ranged(INT8_MIN, INT8_MAX)));
    case varByte: return Variant::Byte(static_cast<std::uint8_t>(ranged(0, UINT8_MAX)));
    case varWord: return Variant::Word(static_cast<std::uint16_t>(ranged(0, UINT16_MAX)));
    case varLongWord: return Variant::LongWord(static_cast<std::uint32_t>(ranged(0, UINT32_MAX)));
    case varInt64: return Variant::Int64(v.AsInt64());
    default: throw EVariantError("Invalid variant type");
  }
}

// Returns a reference into the variant, so the variant must stay alive and unchanged while the
// array is in use.
const TVarArray& ArrayArgument(const Variant& v) {
  if (!v.IsArray()) throw EVariantError("Invalid argument");
  return v.ArrayValue();
}

// Arrays are handled as having one dimension, and dimensions count from 1, so 1 is the only number
// accepted.
void CheckDimension(std::int32_t dim) {
  if (dim != 1) throw EVariantError("Variant or safe array index out of bounds");
}

// ---- the system unit -------------------------------------------------------------------------

// One more run of RunMacro or RunForm inside the runs going on.
class TMacroNesting {
 public:
  // Guards against macros and forms that start each other without end. The check comes before the
  // increment: when the constructor throws, the destructor does not run, so the depth must not
  // have been touched yet.
  TMacroNesting(TScriptSysState& state, const char* routine, const std::string& fileName) : depth_(state.MacroDepth) {
    if (depth_ >= kMaxMacroNesting)
      throw EScriptRunError(std::string(routine) + "('" + fileName + "'): more than " +
                            std::to_string(kMaxMacroNesting) + " macro and form runs inside each other");
    ++depth_;
  }
  // Runs on an exception too, so a failed macro gives its level back.
  ~TMacroNesting() { --depth_; }
  // A copy would lower the shared depth a second time on destruction.
  TMacroNesting(const TMacroNesting&) = delete;
  TMacroNesting& operator=(const TMacroNesting&) = delete;

 private:
  // Refers to the counter in the shared state, which must outlive this guard.
  int& depth_;
};

// The hook is supplied from outside and may be unset, which ends the call with an error. Its
// return value becomes the result of the script function.
void SysRunMacro(TSysCall& c) {
  TScriptSysState& state = c.State();
  if (!state.RunMacro) throw EScriptRunError("RunMacro is not available");
  const std::string fileName = c.Text(0);
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, and the
  // level would be given back before the macro starts.
  const TMacroNesting nesting(state, "RunMacro", fileName);
  c.Result = state.RunMacro(fileName);
}
// Shares the depth counter with RunMacro, so forms and macros nested in any mixture count towards
// one limit. Unlike RunMacro it yields no result.
void SysRunForm(TSysCall& c) {
  TScriptSysState& state = c.State();
  if (!state.RunForm) throw EScriptRunError("RunForm is not available");
  const std::string fileName = c.Text(0);
  const TMacroNesting nesting(state, "RunForm", fileName);
  state.RunForm(fileName);
}
// The list is joined even when no sink is set, so an element that cannot be added to a text raises
// its error either way; only the output is dropped.
void SysPrint(TSysCall& c) {
  const std::string text = JoinOpenList(c.Arg(0));
  if (auto* lines = c.State().PrintLines) lines->push_back(text);
}
void SysPrintError(TSysCall& c) {
  const std::string text = JoinOpenList(c.Arg(0));
  TScriptSysState& state = c.State();
  if (state.ErrorLines) state.ErrorLines->push_back(text);
  // Set whether or not a sink took the line, so the state still records that the script reported
  // an error.
  state.ErrorPrinted = true;
}
// Cuts the text or pads it with blanks: 'ab' set to length 4 becomes 'ab' and two blanks. A
// negative length counts as 0.
void SysSetLength(TSysCall& c) {
  std::string text = c.Text(0);
  const std::int64_t length = std::max<std::int64_t>(c.Int(1), 0);
  // Comes before the resize, so an oversized request is checked before memory is taken for it.
  CheckTextSize(static_cast<std::size_t>(length));
  text.resize(static_cast<std::size_t>(length), ' ');
  // Text() handed out a separate string, so the changed text has to be written back to reach the
  // argument. Insert, Delete and UniqueString do the same.
  c.Arg(0) = Variant::Str(text);
}
void SysLength(TSysCall& c) { c.Result = Variant::Int(static_cast<std::int32_t>(c.Text(0).size())); }
void SysInsert(TSysCall& c) {
  const std::string source = c.Text(0);
  std::string text = c.Text(1);
  // Keeps the 1-based position between the first character and one past the last. For 'abc',
  // position 0 inserts at the front and position 10 becomes 4, which appends.
  const std::int64_t index = std::clamp<std::int64_t>(c.Int(2), 1, static_cast<std::int64_t>(text.size()) + 1);
  CheckTextSize(text.size() + source.size());
  text.insert(static_cast<std::size_t>(index - 1), source);
  c.Arg(1) = Variant::Str(text);
}
void SysPos(TSysCall& c) {
  const std::string sub = c.Text(0), text = c.Text(1);
  // An empty search text counts as not found. Without this test find would report offset 0, and
  // the script would see position 1.
  const std::size_t at = sub.empty() ? std::string::npos : text.find(sub);
  c.Result = Variant::Int(at == std::string::npos ? 0 : static_cast<std::int32_t>(at) + 1);
}
// A start below 1 is moved to 1 with the count left as given, so Copy('abcdef', -2, 3) gives
// 'abc'.
void SysCopy(TSysCall& c) {
  const std::string text = c.Text(0);
  const std::int64_t index = std::max<std::int64_t>(c.Int(1), 1);
  const std::int64_t count = c.Int(2);
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  if (index > size || count <= 0) {
    c.Result = Variant::Str("");
    return;
  }
  // The count is cut to what is left from the start position: Copy('abcdef', 5, 10) takes min(10,
  // 6 - 5 + 1) = 2 characters, 'ef'. The 64-bit arithmetic keeps extreme script values from
  // overflowing.
  c.Result = Variant::Str(std::string_view(text).substr(static_cast<std::size_t>(index - 1),
                                                         static_cast<std::size_t>(std::min(count, size - index + 1))));
}
void SysDelete(TSysCall& c) {
  std::string text = c.Text(0);
  const std::int64_t index = c.Int(1), count = c.Int(2);
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  // Unlike Copy, a start below 1 is not moved to the first character; the text then stays whole. A
  // count past the end removes just the rest.
  if (index >= 1 && index <= size && count > 0)
    text.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(std::min(count, size - index + 1)));
  c.Arg(0) = Variant::Str(text);
}
void SysStr(TSysCall& c) { c.Arg(1) = Variant::Str(StrRealText(c.Real(0))); }
// Whether a script component in the component's tree (itself included) is
// running its script now: freeing it would pull the run from under itself.
bool RunsAScript(const TComponent& component) {
  // A script component may have no runner yet, hence the null test before asking whether it runs.
  if (const auto* script = dynamic_cast<const THalComp*>(&component))
    if (script->Runner() && script->Runner()->Running()) return true;
  // Descends through the owned components, so a script deep inside a form is found as well; the
  // first running one ends the search.
  for (int i = 0; i < component.ComponentCount(); ++i)
    if (RunsAScript(component.Components(i))) return true;
  return false;
}

// Tries the owners in turn: the engine's own table of script objects first, then the host
// component tree. The refusals all come before FreeComponent, so a rejected Free leaves the object
// untouched.
void SysFree(TSysCall& c) {
  // Free of nil does nothing, as on the platform.
  if (!c.Self) return;
  if (c.Engine.Objects.FreeScriptObject(c.Self.Object)) return;
  const std::string what = c.Self.Class ? c.Self.Class->Name : std::string("the object");
  // A host component goes from its owner (a form's control from its form, a
  // form from the application, its window with it); its handle then
  // resolves to nil.
  TComponent* component = ComponentOf(c.Engine, c.Self);
  if (!component) throw EScriptRunError("Free: " + what + " was not created by the script");
  TComponent* owner = component->Owner();
  // Without an owner there is nothing that could release the component, so it is treated as part
  // of the program itself.
  if (!owner) throw EScriptRunError("Free: " + what + " " + component->Name() + " belongs to the program");
  if (RunsAScript(*component))
    throw EScriptRunError("Free: " + what + " " + component->Name() + " runs the script that frees it");
  owner->FreeComponent(*component);
}
void SysCleanupInstance(TSysCall&) { NotSupported("CleanupInstance"); }
void SysClassName(TSysCall& c) {
  const TObjectRef self = RequireSelf(c);
  c.Result = Variant::Str(self.Class ? self.Class->Name : std::string());
}
void SysClassNameIs(TSysCall& c) {
  const TObjectRef self = RequireSelf(c);
  c.Result = Variant::Bool(self.Class && SameText(self.Class->Name, c.Text(0)));
}
void SysInstanceSize(TSysCall&) { NotSupported("InstanceSize"); }
void SysDispatch(TSysCall&) { NotSupported("Dispatch"); }
void SysDefaultHandler(TSysCall&) { NotSupported("DefaultHandler"); }
void SysIOResult(TSysCall& c) {
  // Reading the code clears it, as the platform's IOResult does.
  TScriptSysState& state = c.State();
  c.Result = Variant::Int(state.IOResult);
  state.IOResult = 0;
}
// The platform's 16 bytes of a value: the type code in bytes 0-1, the value
// in bytes 8-15 (integers and reals in their own width, little-endian; an
// object's handle; texts and arrays hold a reference there, which a value
// image cannot carry: those bytes stay 0).
using TValueImage = std::array<unsigned char, kVariantBytes>;

// The value part starts at byte 8 and has 8 bytes, so T must be trivially copyable and no wider
// than that. Copying bytes avoids reading or writing through a pointer of the wrong type.
template <class T>
void PutImage(TValueImage& image, T value) {
  std::memcpy(image.data() + 8, &value, sizeof(T));
}
template <class T>
T GetImage(const TValueImage& image) {
  T value;
  std::memcpy(&value, image.data() + 8, sizeof(T));
  return value;
}

// The image starts as zeros, so bytes that a narrow type does not reach are defined when Move lays
// part of one image over another. ValueOfImage is the inverse for the types listed here, and the
// two switches must agree on width and layout.
TValueImage ImageOf(const Variant& v) {
  TValueImage image{};
  const std::uint16_t type = v.Type();
  std::memcpy(image.data(), &type, sizeof(type));
  switch (type) {
    // An empty value's 32-bit payload is an object's handle; ValueOfImage turns it back with
    // Variant::Object.
    case varEmpty: PutImage(image, v.Payload32()); break;
    case varSmallint: PutImage(image, static_cast<std::int16_t>(v.RawBits())); break;
    case varInteger: PutImage(image, static_cast<std::int32_t>(v.RawBits())); break;
    case varSingle: PutImage(image, static_cast<float>(v.AsDouble())); break;
    case varDouble:
    case varDate: PutImage(image, v.AsDouble()); break;
    case varCurrency:
    case varInt64: PutImage(image, v.RawBits()); break;
    // True is stored as 16 bits all set. On the way back any nonzero pattern reads as true, so a
    // partly overwritten Boolean still has a meaning.
    case varBoolean: PutImage(image, static_cast<std::int16_t>(v.RawBits() ? -1 : 0)); break;
    case varShortInt: PutImage(image, static_cast<std::int8_t>(v.RawBits())); break;
    case varByte: PutImage(image, static_cast<std::uint8_t>(v.RawBits())); break;
    case varWord: PutImage(image, static_cast<std::uint16_t>(v.RawBits())); break;
    case varLongWord: PutImage(image, static_cast<std::uint32_t>(v.RawBits())); break;
    default: break;
  }
  return image;
}

// The value of an image; false for a type code whose value is a reference
// (text, array) or no type at all.
bool ValueOfImage(const TValueImage& image, Variant& v) {
  std::uint16_t type = 0;
  std::memcpy(&type, image.data(), sizeof(type));
  switch (type) {
    case varEmpty: v = Variant::Object(GetImage<std::uint32_t>(image)); return true;
    case varNull: v = Variant::Null(); return true;
    case varSmallint: v = Variant::Small(GetImage<std::int16_t>(image)); return true;
    case varInteger: v = Variant::Int(GetImage<std::int32_t>(image)); return true;
    case varSingle: v = Variant::Single(GetImage<float>(image)); return true;
    case varDouble: v = Variant::Double(GetImage<double>(image)); return true;
    case varDate: v = Variant::Date(GetImage<double>(image)); return true;
    case varCurrency: v = Variant::CurrencyRaw(GetImage<std::int64_t>(image)); return true;
    case varInt64: v = Variant::Int64(GetImage<std::int64_t>(image)); return true;
    case varBoolean: v = Variant::Bool(GetImage<std::int16_t>(image) != 0); return true;
    case varShortInt: v = Variant::ShortInt(GetImage<std::int8_t>(image)); return true;
    case varByte: v = Variant::Byte(GetImage<std::uint8_t>(image)); return true;
    case varWord: v = Variant::Word(GetImage<std::uint16_t>(image)); return true;
    case varLongWord: v = Variant::LongWord(GetImage<std::uint32_t>(image)); return true;
    default: return false;
  }
}

// Move(Source, Dest, Count): the first Count bytes of Source's image over
// Dest's. All 16 bytes of a text or an array make Dest that same value;
// fewer bytes of one, or a type code that the bytes leave without its
// value, end the run.
void SysMove(TSysCall& c) {
  const std::int32_t count = c.Int(2);
  // The limit protects the memcpy below, which writes into an image of exactly kVariantBytes.
  if (count < 0 || count > static_cast<std::int32_t>(kVariantBytes))
    throw EScriptRunError("Move: " + std::to_string(count) + " bytes; a value has 16");
  if (count == 0) return;
  const Variant& source = c.Arg(0);
  // A full copy bypasses the images, which is how a text or an array can be moved at all.
  if (count == static_cast<std::int32_t>(kVariantBytes)) {
    c.Arg(1) = source;
    return;
  }
  // The destination's image is the base and the source's leading bytes go over it. With a count of
  // 2 only the type code changes: True moved over the Integer 65 leaves 65 in the value bytes
  // under a Boolean type, which reads as True.
  TValueImage image = ImageOf(c.Arg(1));
  const TValueImage from = ImageOf(source);
  std::memcpy(image.data(), from.data(), static_cast<std::size_t>(count));
  Variant moved;
  // Two cases are refused: a resulting type code that has no value in an image, and more than 8
  // bytes of a source that is not plain, which would take in part of its reference. The
  // destination is assigned only after this test, so a refused Move leaves it as it was.
  if (!ValueOfImage(image, moved) || (!source.IsPlain() && count > 8))
    throw EScriptRunError("Move: " + std::to_string(count) + " bytes of a " + Variant::TypeName(source.Type()) +
                          " over a " + Variant::TypeName(c.Arg(1).Type()) + " make no value");
  c.Arg(1) = std::move(moved);
}
void SysParamCount(TSysCall& c) { c.Result = Variant::Int(static_cast<std::int32_t>(c.Rt.Params.size())); }
// Index 0 is the program's own path and the parameters count from 1. An index outside the list,
// negative ones included, gives an empty text and no error.
void SysParamStr(TSysCall& c) {
  const std::int32_t index = c.Int(0);
  if (index == 0) c.Result = Variant::Str(ProgramPath());
  else if (index > 0 && static_cast<std::size_t>(index) <= c.Rt.Params.size())
    c.Result = Variant::Str(c.Rt.Params[static_cast<std::size_t>(index) - 1]);
  else c.Result = Variant::Str("");
}
void SysRandomize(TSysCall& c) {
  const double now = c.Rt.clock.Now();
  // The seed is the time of day in milliseconds: noon has the fraction 0.5 and gives 43200000. The
  // absolute value keeps it from going negative for dates before day 0, and the largest product
  // still fits 32 bits.
  c.State().RandSeed = static_cast<std::uint32_t>(std::llround(std::fabs(now - std::trunc(now)) * 86400000.0));
}
// Answers with one character however long the argument is, and raises only a to z: 'abc' gives
// 'A', while a letter outside that range comes back unchanged.
void SysUpCase(TSysCall& c) {
  const std::string text = c.Text(0);
  if (text.empty()) {
    c.Result = Variant::Str("");
    return;
  }
  char first = text[0];
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  c.Result = Variant::Str(std::string(1, first));
}
void SysVarClear(TSysCall& c) { c.Arg(0) = Variant(); }
void SysVarCopy(TSysCall& c) { c.Arg(0) = c.Arg(1); }
void SysVarType(TSysCall& c) { c.Result = Variant::Word(c.Arg(0).Type()); }
void SysVarAsType(TSysCall& c) { c.Result = ConvertVariant(c.Arg(0), c.Int(1)); }
void SysVarIsEmpty(TSysCall& c) { c.Result = Variant::Bool(c.Arg(0).IsEmpty()); }
void SysVarIsNull(TSysCall& c) { c.Result = Variant::Bool(c.Arg(0).IsNull()); }
void SysVarToStr(TSysCall& c) { c.Result = Variant::Str(c.Text(0)); }
void SysVarFromDateTime(TSysCall& c) { c.Result = Variant::Date(c.Real(0)); }
// A text goes through the parser that also accepts a time after the date, and other values use
// their own date conversion. Surrounding blanks are trimmed first, and a text that cannot be read
// is reported as a failed cast.
void SysVarToDateTime(TSysCall& c) {
  const Variant& v = c.Arg(0);
  if (!v.IsString()) {
    c.Result = Variant::Date(v.AsDate());
    return;
  }
  double value = 0;
  if (!TryStrToDateTimeValue(Trim(v.AsString()), c.CurrentYear(), value))
    throw EVariantTypeCast(std::string("Could not convert variant of type (") + Variant::TypeName(v.Type()) +
                           ") into type (Date)");
  c.Result = Variant::Date(value);
}
// Takes a single value and wraps it in an array with bounds 0 to 0.
void SysVarArrayOf(TSysCall& c) {
  Variant array = Variant::Array(0, 0);
  array.StoreElement(0, c.Arg(0));
  c.Result = std::move(array);
}
void SysVarArrayDimCount(TSysCall& c) { c.Result = Variant::Int(c.Arg(0).IsArray() ? 1 : 0); }
void SysVarArrayLowBound(TSysCall& c) {
  const TVarArray& array = ArrayArgument(c.Arg(0));
  CheckDimension(c.Int(1));
  c.Result = Variant::Int(array.Low);
}
void SysVarArrayHighBound(TSysCall& c) {
  const TVarArray& array = ArrayArgument(c.Arg(0));
  CheckDimension(c.Int(1));
  c.Result = Variant::Int(array.High);
}
void SysNothing(TSysCall&) {}
void SysVarIsArray(TSysCall& c) { c.Result = Variant::Bool(c.Arg(0).IsArray()); }
// The argument ends up as a text value even if it held a number before.
void SysUniqueString(TSysCall& c) { c.Arg(0) = Variant::Str(c.Text(0)); }

// Built once, on the first call. A row's kinds must match the positions its routine uses: pkVar
// marks a parameter that the routine overwrites, and names starting with TOBJECT. are methods that
// find their object in Self.
const std::vector<TSysEntry>& SysEntries() {
  using enum TEntryKind;
  static const std::vector<TSysEntry> entries = {
      {"RunMacro", Func, {pkValue}, SysRunMacro},
      {"RunForm", Proc, {pkValue}, SysRunForm},
      {"Print", Proc, {pkOpenList}, SysPrint},
      {"PrintError", Proc, {pkOpenList}, SysPrintError},
      // (the constant "pi" is registered here)
      {"SetLength", Proc, {pkVar, pkValue}, SysSetLength},
      {"Length", Func, {pkValue}, SysLength},
      {"Insert", Proc, {pkValue, pkVar, pkValue}, SysInsert},
      {"Pos", Func, {pkValue, pkValue}, SysPos},
      {"Copy", Func, {pkValue, pkValue, pkValue}, SysCopy},
      {"Delete", Proc, {pkVar, pkValue, pkValue}, SysDelete},
      {"Str", Proc, {pkValue, pkVar}, SysStr},
      {"TOBJECT.FREE", Proc, {pkNone}, SysFree},
      {"TOBJECT.CLEANUPINSTANCE", Proc, {pkNone}, SysCleanupInstance},
      {"TOBJECT.CLASSNAME", Func, {pkNone}, SysClassName},
      {"TOBJECT.CLASSNAMEIS", Func, {pkValue}, SysClassNameIs},
      {"TOBJECT.INSTANCESIZE", Func, {pkNone}, SysInstanceSize},
      {"TOBJECT.DISPATCH", Proc, {pkVar}, SysDispatch},
      {"TOBJECT.DEFAULTHANDLER", Proc, {pkVar}, SysDefaultHandler},
      {"IORESULT", Func, {pkNone}, SysIOResult},
      {"MOVE", Proc, {pkValue, pkVar, pkValue}, SysMove},
      {"PARAMCOUNT", Func, {pkNone}, SysParamCount},
      {"PARAMSTR", Func, {pkValue}, SysParamStr},
      {"RANDOMIZE", Proc, {pkNone}, SysRandomize},
      {"UPCASE", Func, {pkValue}, SysUpCase},
      {"VARCLEAR", Proc, {pkVar}, SysVarClear},
      {"VARCOPY", Proc, {pkVar, pkValue}, SysVarCopy},
      {"VARTYPE", Func, {pkValue}, SysVarType},
      {"VARASTYPE", Func, {pkValue, pkValue}, SysVarAsType},
      {"VARISEMPTY", Func, {pkValue}, SysVarIsEmpty},
      {"VARISNULL", Func, {pkValue}, SysVarIsNull},
      {"VARTOSTR", Func, {pkValue}, SysVarToStr},
      {"VARFROMDATETIME", Func, {pkValue}, SysVarFromDateTime},
      {"VARTODATETIME", Func, {pkValue}, SysVarToDateTime},
      {"VARARRAYOF", Func, {pkValue}, SysVarArrayOf},
      {"VARARRAYDIMCOUNT", Func, {pkValue}, SysVarArrayDimCount},
      {"VARARRAYLOWBOUND", Func, {pkValue, pkValue}, SysVarArrayLowBound},
      {"VARARRAYHIGHBOUND", Func, {pkValue, pkValue}, SysVarArrayHighBound},
      {"VARARRAYREF", Func, {pkValue}, SysNothing},
      {"VARISARRAY", Func, {pkValue}, SysVarIsArray},
      {"UNIQUESTRING", Proc, {pkVar}, SysUniqueString},
      {"FPOWER10", Proc, {pkNone}, SysNothing},
      {"TEXTSTART", Proc, {pkNone}, SysNothing},
  };
  return entries;
}

// ---- the conversion unit -----------------------------------------------------------------------

void UtIntToHex(TSysCall& c) { c.Result = Variant::Str(IntToHexText(c.Int(0), c.Int(1))); }
void UtIntToStr(TSysCall& c) { c.Result = Variant::Str(IntToStr(c.Int(0))); }
// The unpacked arguments have to be released by FreeOpenListArgs whichever way formatting ends, so
// the failure path releases them and then rethrows the same exception.
void UtFormat(TSysCall& c) {
  std::vector<Variant> items;
  OpenListToArgs(c.Arg(1), items, 50);
  std::string text;
  try {
    // The pattern is read inside the try block too, so a first argument that fails to convert also
    // releases the items.
    text = FormatText(c.Text(0), items);
  } catch (...) {
    FreeOpenListArgs(items);
    throw;
  }
  FreeOpenListArgs(items);
  c.Result = Variant::Str(text);
}
void UtAnsiUpperCase(TSysCall& c) { c.Result = Variant::Str(AnsiUpperCase(c.Text(0))); }
void UtAnsiLowerCase(TSysCall& c) { c.Result = Variant::Str(AnsiLowerCase(c.Text(0))); }
void UtFloatToStr(TSysCall& c) { c.Result = Variant::Str(FloatToStrText(c.Real(0))); }
// Reduces a comparison to -1, 0 or 1, so scripts can compare the result with these numbers
// whatever size of difference CompareText1251 returns.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }
void UtAnsiCompareStr(TSysCall& c) { c.Result = Variant::Int(Sign(CompareText1251(c.Text(0), c.Text(1)))); }
// Raising both sides to upper case first makes 'abc' and 'ABC' compare as equal.
void UtAnsiCompareText(TSysCall& c) {
  c.Result = Variant::Int(Sign(CompareText1251(AnsiUpperCase(c.Text(0)), AnsiUpperCase(c.Text(1)))));
}
void UtTrim(TSysCall& c) { c.Result = Variant::Str(Trim(c.Text(0))); }
void UtTrimLeft(TSysCall& c) { c.Result = Variant::Str(TrimLeft(c.Text(0))); }
void UtTrimRight(TSysCall& c) { c.Result = Variant::Str(TrimRight(c.Text(0))); }
// The type of the number depends on its value and not on its spelling: '2.5' stores a Double, '12'
// and '12.0' an Int, '3E9' an Int64. A text that is no number stores 0 together with the position
// of the offending character, so '12x' gives 0 and code 3.
void UtVal(TSysCall& c) {
  double value = 0;
  const int code = ValText(c.Text(0), value);
  c.Arg(1) = value != std::trunc(value) ? Variant::Double(value) : IntegerResult(value);
  c.Arg(2) = Variant::Int(code);
}
void UtDate(TSysCall& c) { c.Result = Variant::Date(c.Rt.clock.Today()); }
void UtTime(TSysCall& c) {
  const double now = c.Rt.clock.Now();
  // Dropping the whole days leaves the fraction of the day, so 18:00 comes out as 0.75.
  c.Result = Variant::Date(now - std::trunc(now));
}
void UtNow(TSysCall& c) { c.Result = Variant::Date(c.Rt.clock.Now()); }
void UtStrToDate(TSysCall& c) { c.Result = Variant::Date(StrToDateValue(c.Text(0), c.CurrentYear())); }
// Accepts a text as well as a date, since Date() parses a text first; a text that is no date
// therefore raises the conversion error here.
void UtDateToStr(TSysCall& c) { c.Result = Variant::Str(DateToStrText(c.Date(0))); }
void UtDecodeDate(TSysCall& c) {
  int year = 0, month = 0, day = 0;
  DecodeDate(c.Date(0), year, month, day);
  c.Arg(1) = Variant::Word(static_cast<std::uint16_t>(year));
  c.Arg(2) = Variant::Word(static_cast<std::uint16_t>(month));
  c.Arg(3) = Variant::Word(static_cast<std::uint16_t>(day));
}
void UtEncodeDate(TSysCall& c) { c.Result = Variant::Date(EncodeDateValue(c.Int(0), c.Int(1), c.Int(2))); }
void UtFormatDateTime(TSysCall& c) {
  const double date = c.Date(1);
  // From here on the argument list holds the date itself, even when the call passed a text.
  c.Arg(1) = Variant::Date(date);
  c.Result = Variant::Str(FormatDateTimeText(c.Text(0), date));
}
void UtStrToInt(TSysCall& c) { c.Result = Variant::Int(StrToIntValue(c.Text(0))); }
void UtStrToFloat(TSysCall& c) { c.Result = Variant::Double(StrToFloatValue(c.Text(0))); }
void UtFormatFloat(TSysCall& c) { c.Result = Variant::Str(FormatFloatText(c.Text(0), c.Real(1))); }

// The companion table for the conversion routines, built once on first use and bound by the same
// match between kinds and argument positions.
const std::vector<TSysEntry>& SysUtEntries() {
  using enum TEntryKind;
  static const std::vector<TSysEntry> entries = {
      {"IntToHex", Func, {pkValue, pkValue}, UtIntToHex},
      {"IntToStr", Func, {pkValue}, UtIntToStr},
      {"Format", Func, {pkValue, pkOpenList}, UtFormat},
      {"AnsiUpperCase", Func, {pkValue}, UtAnsiUpperCase},
      {"AnsiLowerCase", Func, {pkValue}, UtAnsiLowerCase},
      {"FloatToStr", Func, {pkValue}, UtFloatToStr},
      {"AnsiCompareStr", Func, {pkValue, pkValue}, UtAnsiCompareStr},
      {"AnsiCompareText", Func, {pkValue, pkValue}, UtAnsiCompareText},
      {"Trim", Func, {pkValue}, UtTrim},
      {"TrimLeft", Func, {pkValue}, UtTrimLeft},
      {"TrimRight", Func, {pkValue}, UtTrimRight},
      {"Val", Proc, {pkValue, pkVar, pkVar}, UtVal},
      {"Date", Func, {pkNone}, UtDate},
      {"Time", Func, {pkNone}, UtTime},
      {"Now", Func, {pkNone}, UtNow},
      {"StrToDate", Func, {pkValue}, UtStrToDate},
      {"DateToStr", Func, {pkValue}, UtDateToStr},
      {"DecodeDate", Proc, {pkValue, pkVar, pkVar, pkVar}, UtDecodeDate},
      {"EncodeDate", Func, {pkValue, pkValue, pkValue}, UtEncodeDate},
      {"FormatDateTime", Func, {pkValue, pkValue}, UtFormatDateTime},
      {"StrToInt", Func, {pkValue}, UtStrToInt},
      {"StrToFloat", Func, {pkValue}, UtStrToFloat},
      {"FormatFloat", Func, {pkValue, pkValue}, UtFormatFloat},
  };
  return entries;
}

// The closure keeps pointers to the engine and the runtime, so both must outlive the registered
// functions. The routine pointer is copied, so nothing refers back to the table entry.
void RegisterEntry(TScriptEngine& engine, TRuntime& rt, const TSysEntry& entry) {
  TWrapper wrapper = [rt = &rt, engine = &engine, routine = entry.Routine](TObjectRef self, std::string&,
                                                                          TArgs& args, Variant& result) {
    TSysCall call{*rt, *engine, self, args, result};
    routine(call);
  };
  // This is the index of the last parameter, not their number: three parameters give 2. No
  // parameters and one parameter both give 0, and only the pkNone in Kinds tells them apart.
  const int highest = entry.Kinds.front() == pkNone ? 0 : static_cast<int>(entry.Kinds.size()) - 1;
  if (entry.Kind == TEntryKind::Proc) RegisterProc(engine.Functions, entry.Name, std::move(wrapper), entry.Kinds, highest);
  else RegisterFunc(engine.Functions, entry.Name, std::move(wrapper), entry.Kinds, highest);
}

}  // namespace

// The one way in to the shared state, for the routines here as well as for the host that sets the
// hooks and print sinks.
TScriptSysState& ScriptSysState(TRuntime& rt) { return rt.State<TScriptSysState>(); }

void RegisterSysUnit(TScriptEngine& engine, TRuntime& rt) {
  for (const TSysEntry& entry : SysEntries()) {
    RegisterEntry(engine, rt, entry);
    // Ties the constant to its place in the registration order, directly after PrintError. The
    // name is compared exactly, so renaming or removing that row would leave scripts without pi.
    if (std::string_view(entry.Name) == "PrintError") engine.Constants.RegisterConst("pi", Variant::Double(3.1415926535897932385));
  }
}

void RegisterSysUtUnit(TScriptEngine& engine, TRuntime& rt) {
  for (const TSysEntry& entry : SysUtEntries()) RegisterEntry(engine, rt, entry);
}

// Registers the system unit before the conversion unit; the engine and the runtime must stay alive
// as long as scripts can call the routines.
void RegisterLanguageBuiltins(TScriptEngine& engine, TRuntime& rt) {
  RegisterSysUnit(engine, rt);
  RegisterSysUtUnit(engine, rt);
}

}  // namespace ferian::script
