/*
 * Holds a script's lines as a vector of text and object-handle pairs, with each failure raised as
 * EScriptRunError. Changes made through the methods end in Changed, which calls OnChange at once
 * or stays silent while an update is open. Operations made of several steps hold a TUpdating
 * guard; guards nest by count, so just the outermost one tells. AddObject is the way in for added
 * lines, and in a sorted list it asks Find for the place, so the loaders and AddStrings follow the
 * list's sorting and duplicate rules too.
 */
#include "script/bindings/strings.h"

#include <algorithm>
#include <exception>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {
[[noreturn]] void ListError(const std::string& text) { throw EScriptRunError(text); }

// One change told for a whole operation; one that fails half-way ends the
// update without telling (the error goes on).
struct TUpdating {
  explicit TUpdating(TStringList& list) : List(list) { List.BeginUpdate(); }
  // EndUpdate may call OnChange, which can throw, so the destructor must not be noexcept as it
  // would be by default. A higher exception count than at construction means this scope is being
  // left by an error. Comparing the counts, not testing for zero, still tells when the guard
  // itself was made during unwinding (1 <= 1).
  ~TUpdating() noexcept(false) { List.EndUpdate(std::uncaught_exceptions() <= Exceptions); }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;
  TStringList& List;
  const int Exceptions = std::uncaught_exceptions();
};
}  // namespace

// The engine and the class entry are not copied, so both must outlive the list; the destructor
// still calls into the engine.
TStringList::TStringList(TScriptEngine& engine, const TClassInfo& cls) : engine_(engine), class_(&cls) {}

TStringList::~TStringList() { engine_.Objects.Forget(this); }

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) ListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].Text;
}

void TStringList::Put(int index, std::string text) {
  if (sorted_) ListError("Operation not allowed on sorted string list");
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)].Text = std::move(text);
  Changed();
}

std::uint32_t TStringList::Object(int index) const {
  CheckIndex(index);
  return items_[static_cast<std::size_t>(index)].Object;
}

void TStringList::PutObject(int index, std::uint32_t handle) {
  CheckIndex(index);
  items_[static_cast<std::size_t>(index)].Object = handle;
  Changed();
}

// Checks neither range nor order: callers pass an index from 0 to Count() and, for a sorted list,
// the place Find gave.
void TStringList::InsertItem(int index, std::string text, std::uint32_t handle) {
  items_.insert(items_.begin() + index, TItem{std::move(text), handle});
  Changed();
}

// An unsorted list appends and does not look at duplicates. In a sorted one Find turns index into
// the line found or the place to insert. With dupIgnore an equal line stays as it is, its old
// handle included, and its index is returned; with dupAccept the new line goes in front of its
// equals.
int TStringList::AddObject(std::string text, std::uint32_t handle) {
  int index = Count();
  if (sorted_ && Find(text, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) ListError("String list does not allow duplicates");
  }
  InsertItem(index, std::move(text), handle);
  return index;
}

void TStringList::Insert(int index, std::string text) {
  if (sorted_) ListError("Operation not allowed on sorted string list");
  // Count() itself is allowed here, unlike in CheckIndex, and appends.
  if (index < 0 || index > Count()) ListError("List index out of bounds (" + std::to_string(index) + ")");
  InsertItem(index, std::move(text), 0);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
  Changed();
}

void TStringList::Move(int from, int to) {
  if (from == to) return;
  // As the platform: the line goes and is inserted again with its object.
  const std::string text = Get(from);
  // Text and handle are taken before Delete, which destroys the item; Get returns a reference into
  // it, hence the copy of the text.
  const std::uint32_t handle = Object(from);
  const TUpdating updating(*this);
  Delete(from);
  if (sorted_) ListError("Operation not allowed on sorted string list");
  // The target counts in the list without the line. Moving 0 to 2 in A, B, C leaves B, C with
  // Count() 2, so 2 is still valid and gives B, C, A.
  if (to < 0 || to > Count()) ListError("List index out of bounds (" + std::to_string(to) + ")");
  InsertItem(to, text, handle);
}

void TStringList::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TStringList::AddStrings(const TStringList& other) {
  // A copy first: the list may be added to itself.
  const std::vector<TItem> lines = other.items_;
  const TUpdating updating(*this);
  for (const TItem& item : lines) AddObject(item.Text, item.Object);
}

// Takes lines and handles but not the sorting or duplicate settings, so a sorted target that
// ignores duplicates may end up with fewer lines than the source. The test for itself must come
// before Clear, which would empty the source as well.
void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  const TUpdating updating(*this);
  Clear();
  AddStrings(other);
}

// Compares the texts exactly, case included, and leaves the handles out, unlike the searches,
// which go through AnsiCompareText.
bool TStringList::Equals(const TStringList& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

// Needs items_ to be in AnsiCompareText order. When nothing matches, low ends at the first greater
// line, or at Count(), which is where the text belongs.
bool TStringList::Find(std::string_view text, int& index) const {
  bool found = false;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = AnsiCompareText(items_[static_cast<std::size_t>(middle)].Text, text);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        // Setting low above high ends the loop at this hit. With dupAccept the search goes on to
        // the left instead: for b in b, b, b it hits 1, then 0, and gives 0, where the other
        // settings stop at 1.
        if (duplicates_ != dupAccept) low = middle;
      }
    }
  }
  index = low;
  return found;
}

int TStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    int index = -1;
    return Find(text, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (AnsiCompareText(items_[static_cast<std::size_t>(i)].Text, text) == 0) return i;
  return -1;
}

// Lines without '=' are passed over, so a caller that gets an index can rely on the sign being
// there. The search is linear even when the list is sorted.
int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = items_[static_cast<std::size_t>(i)].Text;
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && AnsiCompareText(std::string_view(line).substr(0, eq), name) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(std::uint32_t handle) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<std::size_t>(i)].Object == handle) return i;
  return -1;
}

void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const TItem& a, const TItem& b) { return AnsiCompareText(a.Text, b.Text) < 0; });
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Sorting comes before the flag, since Find relies on the order once sorted_ is set. Turning the
  // flag off leaves the lines where they are.
  if (sorted) Sort();
  sorted_ = sorted;
}

std::string TStringList::Name(int index) const {
  const std::string& line = Get(index);
  const std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::Value(std::string_view name) const {
  const int index = IndexOfName(name);
  if (index < 0) return {};
  const std::string& line = Get(index);
  // IndexOfName has made sure of the '='. Only the first one splits, so "a=b=c" has the name a and
  // the value "b=c".
  return line.substr(line.find('=') + 1);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int index = IndexOfName(name);
  if (!value.empty()) {
    if (index < 0) index = Add(std::string());
    std::string line(name);
    line += '=';
    line += value;
    if (sorted_) {
      // A sorted list takes the line again at its place.
      const std::uint32_t handle = Object(index);
      Delete(index);
      AddObject(std::move(line), handle);
    } else {
      Put(index, std::move(line));
    }
  } else if (index >= 0) {
    Delete(index);
  }
}

std::string TStringList::Text() const {
  std::string text;
  for (const TItem& item : items_) {
    text += item.Text;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  const TUpdating updating(*this);
  Clear();
  std::size_t p = 0;
  // The text ends at its first NUL, as the platform's texts do.
  const std::size_t end = std::min(text.size(), text.find('\0'));
  while (p < end) {
    const std::size_t start = p;
    while (p < end && text[p] != '\n' && text[p] != '\r') ++p;
    // A break ends a line and does not start another: "a\r\n" gives one line, "a\r\n\r\nb" gives
    // a, an empty line and b.
    Add(std::string(text.substr(start, p - start)));
    if (p < end && text[p] == '\r') ++p;
    if (p < end && text[p] == '\n') ++p;
  }
}

std::string TStringList::CommaText() const {
  // A single empty line needs the quotes, because an empty result would read back as a list
  // without lines.
  if (Count() == 1 && items_[0].Text.empty()) return "\"\"";
  std::string result;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::string& line = items_[i].Text;
    if (i > 0) result += ',';
    const bool quote = std::any_of(line.begin(), line.end(), [](char c) {
      // The cast keeps bytes from 0x80 up from being negative where char is signed, which would
      // count them as blanks.
      return (static_cast<unsigned char>(c) <= ' ') || c == '"' || c == ',';
    });
    if (!quote) {
      result += line;
      continue;
    }
    result += '"';
    for (char c : line) {
      if (c == '"') result += '"';
      result += c;
    }
    result += '"';
  }
  return result;
}

// Blanks separate as commas do, so "a b,c" gives three lines, and two commas in a row give an
// empty line between them. Each round starts on a character that is not blank, so it takes a
// line's text or the comma after it and the loop moves on.
void TStringList::SetCommaText(std::string_view text) {
  const TUpdating updating(*this);
  Clear();
  const std::size_t end = std::min(text.size(), text.find('\0'));
  auto blank = [&](std::size_t at) { return at < end && static_cast<unsigned char>(text[at]) <= ' '; };
  std::size_t p = 0;
  while (blank(p)) ++p;
  while (p < end) {
    std::string line;
    if (text[p] == '"') {
      ++p;
      // A doubled quote stands for one and a single quote closes the line; without a closing quote
      // the rest of the text belongs to it.
      while (p < end) {
        if (text[p] == '"') {
          if (p + 1 < end && text[p + 1] == '"') {
            line += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        line += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < end && static_cast<unsigned char>(text[p]) > ' ' && text[p] != ',') ++p;
      line.assign(text.substr(start, p - start));
    }
    Add(std::move(line));
    while (blank(p)) ++p;
    if (p < end && text[p] == ',') {
      do ++p;
      while (blank(p));
      // A comma at the end leaves an empty line after it.
      if (p >= end) Add(std::string());
    }
  }
}

void TStringList::LoadFromFile(const std::string& fileName) {
  std::string bytes;
  // Raised before SetText, so a file that cannot be read leaves the lines as they were.
  if (!ReadWholeFile(fileName, bytes)) ListError("Cannot open file " + fileName);
  SetText(bytes);
}

void TStringList::SaveToFile(const std::string& fileName) const {
  if (!WriteFileAtomic(fileName, Text())) ListError("Cannot create file " + fileName);
}

const TClassInfo& ClassNamed(TScriptEngine& engine, const char* name) {
  const TClassInfo* cls = engine.Classes.Find(name);
  return cls ? *cls : engine.Classes.Register(name);
}

std::unique_ptr<TStringList> NewList(TScriptEngine& engine) {
  const TClassInfo* cls = engine.Classes.Find("TStringList");
  // The parent named here is the class that AssignListArg checks its argument against.
  return std::make_unique<TStringList>(engine, cls ? *cls : engine.Classes.Register("TStringList", "TStrings"));
}

}  // namespace ferian::script::bindings
