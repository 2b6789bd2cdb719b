// A sorted list of name/value pairs: each item carries a second text, its
// value. Pairs are added only through AddDuo; the string-list operations that
// would add an item without a value, or touch the object slots, are refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian::applib {

// What AddDuo does with a name a sorted list already holds.
enum class TDuplicates { Ignore, Error, Accept };

class TDualStringList {
 public:
  TDualStringList() = default;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates = TDuplicates::Ignore;

  int Count() const { return static_cast<int>(items_.size()); }
  // The name of an item; the list-index error outside 0 .. Count() - 1.
  const std::string& Strings(int index) const;
  // Index of the name (without regard to case); -1 when none.
  int IndexOf(std::string_view name) const;

  // Inserts the pair (a sorted list at the name's place); returns its index.
  // A name already held: Ignore returns its index, Error raises, Accept adds.
  int AddDuo(std::string_view name, std::string_view value);
  // The value of an item (empty when none); the list-index error outside the list.
  std::string GetDuoValue(int index) const;
  void Delete(int index);
  void Clear() { items_.clear(); }
  // AddDuo of every pair of the other list.
  void AddStrings(const TDualStringList& other);

  // "<name>=<value>" or "<name>" alone, each line ended by CR LF.
  std::string GetTextStr() const;
  // Clears the list and adds a pair per line (CR, LF or CR LF); the first "="
  // separates name and value.
  void SetTextStr(std::string_view text);

  // The object slots hold the values: there is no object to give.
  const void* GetObject(int) const { return nullptr; }
  // Refused: items come only with their values.
  [[noreturn]] int Add(std::string_view name);
  [[noreturn]] int AddObject(std::string_view name, const void* object);
  [[noreturn]] void Insert(int index, std::string_view name);
  [[noreturn]] void InsertObject(int index, std::string_view name, const void* object);
  [[noreturn]] void AddStrings(const std::vector<std::string>& other);
  [[noreturn]] void PutObject(int index, const void* object);

 private:
  struct Item {
    std::string name;
    std::string value;
  };
  // Sorted lists: the first position whose name is not before the name; found
  // tells whether that item has the name.
  int Find(std::string_view name, bool& found) const;
  void CheckIndex(int index) const;

  std::vector<Item> items_;
  bool sorted_ = true;
};

}  // namespace ferian::applib
