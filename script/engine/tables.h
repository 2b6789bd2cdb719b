// The tables of the script engine: sorted name lists, and the tables one
// compilation keeps (identifiers, labels, constants, instructions) with the
// object table through which a script reaches host objects by name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/engine/variant.h"

namespace ferian::script {

// The exception of every compile error, and of the program reader and the
// virtual machine.
class ECompilerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Syntax error in  (<line>): \r\n<message>."
std::string CompileErrorText(int line, std::string_view message);

// A sorted list of upper-cased names without regard to case (the 1251 order
// of AnsiCompareText), each with an owned item. The position of a name is
// its place in that order; adding a name that is present keeps the first.
//
// Registration of many names (the class library of every engine) appends
// them unsorted; the next look-up sorts the appended names in (stably, so
// that of equal names the first added stays) and drops the later ones: the
// same list as adding them one by one, without moving the entries per name.
template <class TItem>
class TSortedNameList {
 public:
  // The position of the new (or present) name, and whether it was added.
  std::pair<int, bool> Add(std::string_view name, std::unique_ptr<TItem> item);
  // Adds the name as Add does, its position settled by the next look-up.
  void Append(std::string_view name, std::unique_ptr<TItem> item);
  // The position of the name; -1 when absent.
  int IndexOf(std::string_view name) const;
  TItem* Find(std::string_view name) const {
    const int at = IndexOf(name);
    return at < 0 ? nullptr : entries_[static_cast<std::size_t>(at)].second.get();
  }
  int Count() const {
    Settle();
    return static_cast<int>(entries_.size());
  }
  const std::string& NameAt(int index) const {
    Settle();
    return entries_.at(static_cast<std::size_t>(index)).first;
  }
  TItem& At(int index) const {
    Settle();
    return *entries_.at(static_cast<std::size_t>(index)).second;
  }
  void Clear() {
    entries_.clear();
    sorted_ = 0;
  }

 private:
  // Sorts the appended names in (nothing when none is waiting).
  void Settle() const {
    if (sorted_ != entries_.size()) SettleAppended();
  }
  void SettleAppended() const;
  std::size_t LowerBound(std::string_view upperName) const;
  // Sorted up to sorted_; the names appended after it wait for Settle.
  mutable std::vector<std::pair<std::string, std::unique_ptr<TItem>>> entries_;
  mutable std::size_t sorted_ = 0;
};

// ---- identifiers ----------------------------------------------------------------------

inline constexpr int kMaxRoutineParams = 100;

struct TIdentListItem {
  std::int32_t Value = 0;         // variable slot, or the label of a routine
  std::string TypeName;           // the type written after ':' (a function: its result)
  std::int32_t RoutineFlag = 0;   // 1 for procedures and functions
  std::int32_t ParamCount = 0;
  std::array<std::uint8_t, kMaxRoutineParams> ParamFlags{};  // 1 for a var parameter
  std::vector<std::string> ParamNames;
};

using TIdentList = TSortedNameList<TIdentListItem>;

// ---- labels, constants, instructions ----------------------------------------------------

struct TIDLabelItem {
  bool Used = false;
  bool Placed = false;
  std::int32_t Target = 0;
};

struct TProgItem {
  std::int32_t Opcode = 0;
  std::int32_t A = 0;
  std::int32_t B = 0;
};

// ---- the object table -------------------------------------------------------------------

// A host object that a script may reach by name: its class (upper-cased)
// and its handle in the engine's object table.
struct TObjItem {
  std::string ClassName;
  std::uint32_t Handle = 0;
};
using TObjCollect = TSortedNameList<TObjItem>;

// ---- the tables of one compilation ------------------------------------------------------

class TCompilerTables {
 public:
  explicit TCompilerTables(const TObjCollect* objects = nullptr) : objects_(objects) {}

  // Adds scope prefix + name, upper-cased, with the value; the entry (the
  // present one when the name is already defined).
  TIdentListItem& DefineIdent(std::string_view name, std::int32_t value);
  // The name under the full scope prefix, then under the prefix shortened by
  // its last component, down to the bare name; none when no form is defined.
  TIdentListItem* FindScopedIdent(std::string_view name) const;
  // The same, also giving the qualified name under which it was found.
  TIdentListItem* FindScopedIdent(std::string_view name, std::string& qualifiedName) const;
  const std::string& ScopePrefix() const { return scopePrefix_; }
  void SetScopePrefix(std::string prefix) { scopePrefix_ = std::move(prefix); }
  std::int32_t NextSlot = 0;

  // Labels: the number is the position in the list.
  std::int32_t NewLabel();
  void MarkLabelUsed(std::int32_t label);
  void PlaceLabel(std::int32_t label, std::int32_t instruction);
  // Every label is either used and placed, or neither.
  bool LinkCheck() const;
  const std::vector<TIDLabelItem>& Labels() const { return labels_; }
  // Label names of the whole compilation (not scoped): name -> label number.
  TIdentList LabelNames;

  // Every literal is a new entry; equal constants are not merged.
  std::int32_t AddConstant(Variant value);
  const std::vector<Variant>& Constants() const { return constants_; }

  void EmitInstruction(std::int32_t opcode, std::int32_t a, std::int32_t b);
  const std::vector<TProgItem>& Instructions() const { return program_; }

  // The host object of the name (class and handle); none when unknown.
  const TObjItem* FindObject(std::string_view name) const;
  void SetObjects(const TObjCollect* objects) { objects_ = objects; }

  const TIdentList& Idents() const { return idents_; }

 private:
  TIdentList idents_;
  std::string scopePrefix_;
  std::vector<TIDLabelItem> labels_;
  std::vector<Variant> constants_;
  std::vector<TProgItem> program_;
  const TObjCollect* objects_;
};

}  // namespace ferian::script
