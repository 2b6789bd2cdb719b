/*
 * Keeps name/value pairs in one vector, so a name and its value move together when items are
 * sorted, inserted or deleted. Pairs enter through AddDuo, also from AddStrings and SetTextStr, so
 * the Duplicates rule holds for them as well. While sorted_ is on, lookups use a binary search
 * that relies on the order of NameBefore. The inherited-style adding calls throw instead of
 * storing an item without a value.
 */
#include "applib/duallist.h"

#include <algorithm>

#include "applib/system.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian::applib {

namespace {

// Both the sort and the binary search use this order; changing it for one alone would make Find
// miss names.
bool NameBefore(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) < 0; }

}  // namespace

void TDualStringList::SetSorted(bool sorted) {
  sorted_ = sorted;
  // Names added twice while the list was unsorted stay, in their former order. Switching sorting
  // off leaves the items where they are.
  if (sorted_)
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return NameBefore(a.name, b.name); });
}

void TDualStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EAppLibError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TDualStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].name;
}

int TDualStringList::Find(std::string_view name, bool& found) const {
  // The position is useful without a match too, as the place to insert: in "A", "C" the name "B"
  // gives 1 with found false.
  const auto it = std::lower_bound(items_.begin(), items_.end(), name,
                                   [](const Item& item, std::string_view key) { return NameBefore(item.name, key); });
  found = it != items_.end() && AnsiSameText(it->name, name);
  return static_cast<int>(it - items_.begin());
}

int TDualStringList::IndexOf(std::string_view name) const {
  if (sorted_) {
    bool found = false;
    const int at = Find(name, found);
    return found ? at : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(items_[static_cast<std::size_t>(i)].name, name)) return i;
  return -1;
}

int TDualStringList::AddDuo(std::string_view name, std::string_view value) {
  // An unsorted list appends without looking for duplicates, whatever Duplicates says.
  int at = Count();
  if (sorted_) {
    bool found = false;
    at = Find(name, found);
    // The old value stays: adding "a" with "1" and then "A" with "2" returns 0 both times and
    // keeps "1".
    if (found && Duplicates == TDuplicates::Ignore) return at;
    if (found && Duplicates == TDuplicates::Error) throw EAppLibError("String list does not allow duplicates");
  }
  // With Accept, the position is that of the first equal name, so the newest pair stands before
  // the older ones.
  items_.insert(items_.begin() + at, Item{std::string(name), std::string(value)});
  return at;
}

std::string TDualStringList::GetDuoValue(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].value;
}

void TDualStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

void TDualStringList::AddStrings(const TDualStringList& other) {
  for (const Item& item : other.items_) AddDuo(item.name, item.value);
}

std::string TDualStringList::GetTextStr() const {
  std::string text;
  for (const Item& item : items_) {
    text += item.name;
    // Leaving out the "=" loses nothing, since SetTextStr reads a line without one as a name with
    // an empty value.
    if (!item.value.empty()) text += "=" + item.value;
    text += "\r\n";
  }
  return text;
}

void TDualStringList::SetTextStr(std::string_view text) {
  // Sorting and Duplicates survive the clearing and govern the lines read below.
  Clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // For "a=1=2" the name is "a" and the value "1=2". An empty line becomes a pair of two empty
    // texts.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      AddDuo(line, "");
    else
      AddDuo(line.substr(0, eq), line.substr(eq + 1));
    pos = end;
    // At most one CR and then one LF are skipped, so CR LF is one line end while LF LF encloses an
    // empty line.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
}

namespace {

// Being [[noreturn]], it lets Add and AddObject end without returning their int.
[[noreturn]] void RefuseAdding(const char* message) { throw EAppLibError(message); }

const char* DirectAddRefused() {
  return "TDualStringList: непосредственное добавление запрещено. Используйте AddDuo()"_w;
}

}  // namespace

int TDualStringList::Add(std::string_view) { RefuseAdding(DirectAddRefused()); }
int TDualStringList::AddObject(std::string_view, const void*) { RefuseAdding(DirectAddRefused()); }
void TDualStringList::Insert(int, std::string_view) { RefuseAdding(DirectAddRefused()); }
void TDualStringList::InsertObject(int, std::string_view, const void*) { RefuseAdding(DirectAddRefused()); }
void TDualStringList::AddStrings(const std::vector<std::string>&) {
  RefuseAdding("TDualStringList: непосредственное добавление запрешено. Используйте AddDuo()"_w);
}
void TDualStringList::PutObject(int, const void*) {
  RefuseAdding("TDualStringList: работать напрямую с Object[] запрещено"_w);
}

}  // namespace ferian::applib
