/*
 * Keeps names in sorted order and stores what one compilation produces. A name is upper-cased on
 * entry; a look-up first settles the names appended since the last one, then runs a binary search
 * over the whole vector. The compilation tables use such a list for identifiers, qualified by the
 * current scope prefix, while labels, constants and instructions are plain vectors. Labels and
 * constants are numbered by position, so a number stays good as those tables grow.
 */
#include "script/engine/tables.h"

#include <algorithm>

#include "core/text/text.h"
#include "script/engine/registry.h"

namespace ferian::script {

std::string CompileErrorText(int line, std::string_view message) {
  return "Syntax error in  (" + IntToStr(line) + "): \r\n" + std::string(message) + ".";
}

// ---- sorted name lists --------------------------------------------------------------------

template <class TItem>
std::size_t TSortedNameList<TItem>::LowerBound(std::string_view upperName) const {
  // The search holds only on a fully sorted vector, so callers settle first. Its comparison must
  // remain the one SettleAppended sorts by.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), upperName,
                                   [](const auto& entry, std::string_view name) {
                                     return AnsiCompareText(entry.first, name) < 0;
                                   });
  return static_cast<std::size_t>(it - entries_.begin());
}

template <class TItem>
std::pair<int, bool> TSortedNameList<TItem>::Add(std::string_view name, std::unique_ptr<TItem> item) {
  // Without this, the insertion could land among unsorted names, and setting sorted_ to the full
  // size below would declare that tail sorted.
  Settle();
  std::string upper = AnsiUpperCase(name);
  const std::size_t at = LowerBound(upper);
  // A present name keeps its item; the one passed in is destroyed on return.
  if (at < entries_.size() && AnsiCompareText(entries_[at].first, upper) == 0) return {static_cast<int>(at), false};
  entries_.emplace(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(upper), std::move(item));
  sorted_ = entries_.size();
  return {static_cast<int>(at), true};
}

template <class TItem>
void TSortedNameList<TItem>::Append(std::string_view name, std::unique_ptr<TItem> item) {
  entries_.emplace_back(AnsiUpperCase(name), std::move(item));
}

template <class TItem>
void TSortedNameList<TItem>::SettleAppended() const {
  const auto less = [](const auto& a, const auto& b) { return AnsiCompareText(a.first, b.first) < 0; };
  // The range before middle is already in order, so only the tail is sorted before the two are
  // merged.
  const auto middle = entries_.begin() + static_cast<std::ptrdiff_t>(sorted_);
  // Stable throughout: of equal names the one added first comes first (the
  // sorted part before the appended names, those in the order appended).
  std::stable_sort(middle, entries_.end(), less);
  std::inplace_merge(entries_.begin(), middle, entries_.end(), less);
  // With A and C settled and then b and a appended, the merge gives A, A, B, C; the later A goes
  // and three entries remain.
  const auto last = std::unique(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return AnsiCompareText(a.first, b.first) == 0;
  });
  entries_.erase(last, entries_.end());
  sorted_ = entries_.size();
}

template <class TItem>
int TSortedNameList<TItem>::IndexOf(std::string_view name) const {
  Settle();
  const std::string upper = AnsiUpperCase(name);
  const std::size_t at = LowerBound(upper);
  if (at < entries_.size() && AnsiCompareText(entries_[at].first, upper) == 0) return static_cast<int>(at);
  return -1;
}

// The member bodies are in this source file, so a list of another item type needs its own
// instantiation here.
template class TSortedNameList<TIdentListItem>;
template class TSortedNameList<TObjItem>;
template class TSortedNameList<TFunListItem>;
template class TSortedNameList<TResConstListItem>;

// ---- the tables of one compilation --------------------------------------------------------

TIdentListItem& TCompilerTables::DefineIdent(std::string_view name, std::int32_t value) {
  auto item = std::make_unique<TIdentListItem>();
  item->Value = value;
  // If the name is already defined, the new item and its value are dropped. The reference returned
  // outlasts later insertions, which move the owning pointers and not the items.
  const auto [at, added] = idents_.Add(scopePrefix_ + std::string(name), std::move(item));
  return idents_.At(at);
}

TIdentListItem* TCompilerTables::FindScopedIdent(std::string_view name) const {
  std::string qualified;
  return FindScopedIdent(name, qualified);
}

TIdentListItem* TCompilerTables::FindScopedIdent(std::string_view name, std::string& qualifiedName) const {
  // With prefix "A.B." and name "X" the tries are "A.B.X", "A.X" and "X". After a miss
  // qualifiedName is left holding the bare name.
  std::string prefix = scopePrefix_;
  for (;;) {
    qualifiedName = prefix + std::string(name);
    if (TIdentListItem* found = idents_.Find(qualifiedName)) return found;
    if (prefix.empty()) return nullptr;
    // Drop the last component: "A.B." becomes "A.", "A." becomes "".
    prefix.pop_back();
    const std::size_t dot = prefix.rfind('.');
    prefix = dot == std::string::npos ? std::string() : prefix.substr(0, dot + 1);
  }
}

std::int32_t TCompilerTables::NewLabel() {
  labels_.emplace_back();
  return static_cast<std::int32_t>(labels_.size() - 1);
}

// at() throws std::out_of_range for a number that NewLabel has not given out.
void TCompilerTables::MarkLabelUsed(std::int32_t label) { labels_.at(static_cast<std::size_t>(label)).Used = true; }

void TCompilerTables::PlaceLabel(std::int32_t label, std::int32_t instruction) {
  TIDLabelItem& item = labels_.at(static_cast<std::size_t>(label));
  item.Target = instruction;
  item.Placed = true;
}

bool TCompilerTables::LinkCheck() const {
  return std::all_of(labels_.begin(), labels_.end(), [](const TIDLabelItem& l) { return l.Used == l.Placed; });
}

std::int32_t TCompilerTables::AddConstant(Variant value) {
  constants_.push_back(std::move(value));
  return static_cast<std::int32_t>(constants_.size() - 1);
}

void TCompilerTables::EmitInstruction(std::int32_t opcode, std::int32_t a, std::int32_t b) {
  program_.push_back(TProgItem{opcode, a, b});
}

const TObjItem* TCompilerTables::FindObject(std::string_view name) const {
  return objects_ ? objects_->Find(name) : nullptr;
}

}  // namespace ferian::script
