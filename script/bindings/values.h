// How the bindings turn a script's values into the arguments of the class
// library's members and their results back into values. Every argument
// and result is a Variant; each member fixes the type it converts to.
#pragma once

#include <cstdint>
#include <string>

#include "script/engine/registry.h"
#include "script/engine/variant.h"

namespace ferian::script::bindings {

// ---- arguments -------------------------------------------------------------------------------

inline std::int32_t IntArg(const Variant& v) { return v.AsInteger(); }
// An enumeration: the member uses the low byte of the integer.
inline std::uint8_t OrdArg(const Variant& v) { return static_cast<std::uint8_t>(v.AsInteger() & 0xFF); }
inline bool BoolArg(const Variant& v) { return v.AsBoolean(); }
inline std::string TextArg(const Variant& v) { return v.AsString(); }
// The first character of the text (NUL for an empty text).
inline char CharArg(const Variant& v) {
  const std::string text = v.AsString();
  return text.empty() ? '\0' : text[0];
}

// ---- results -----------------------------------------------------------------------------------

inline Variant IntResult(std::int32_t v) { return Variant::Int(v); }
// Cursor shapes, drag cursors, tab orders.
inline Variant SmallResult(std::int16_t v) { return Variant::Small(v); }
// The ordinal of an enumeration value.
inline Variant OrdResult(std::uint8_t v) { return Variant::Byte(v); }
inline Variant Word16Result(std::uint16_t v) { return Variant::Word(v); }
inline Variant Word32Result(std::uint32_t v) { return Variant::LongWord(v); }
inline Variant BoolResult(bool v) { return Variant::Bool(v); }
inline Variant TextResult(const std::string& v) { return Variant::Str(v); }
inline Variant CharResult(char c) { return Variant::Str(std::string(1, c)); }
inline Variant CurrencyResult(double v) { return Variant::Currency(v); }
inline Variant DateResult(double days) { return Variant::Date(days); }

}  // namespace ferian::script::bindings
