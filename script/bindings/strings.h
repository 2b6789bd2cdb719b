// The string list that scripts use (TStrings and TStringList of the class
// library): lines with an object each, kept in order or sorted without
// regard to case, with duplicates ignored, accepted or refused, "name=value"
// lines, and the list as one text or as comma text. A list the script made
// is the script's; a list a control shows is the control's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/registry.h"

namespace ferian::script {
class TScriptEngine;
}

namespace ferian::script::bindings {

enum TDuplicates : std::uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TStringList {
 public:
  // A list of the class (TStringList, or the list class of a control's
  // lines); it forgets its handle in the engine's object table when it goes.
  TStringList(TScriptEngine& engine, const TClassInfo& cls);
  virtual ~TStringList();
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  const TClassInfo& Class() const { return *class_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Index errors are run errors "List index out of bounds (%d)".
  const std::string& Get(int index) const;
  void Put(int index, std::string text);
  std::uint32_t Object(int index) const;  // the object's handle (0: none)
  void PutObject(int index, std::uint32_t handle);

  int Add(std::string text) { return AddObject(std::move(text), 0); }
  int AddObject(std::string text, std::uint32_t handle);
  void Insert(int index, std::string text);
  void Delete(int index);
  void Exchange(int a, int b);
  void Move(int from, int to);
  void Clear();
  void AddStrings(const TStringList& other);
  void Assign(const TStringList& other);
  bool Equals(const TStringList& other) const;

  // Binary search without regard to case: whether the text is there, and
  // where it is or would go (the first of equal lines unless duplicates
  // are accepted).
  bool Find(std::string_view text, int& index) const;
  int IndexOf(std::string_view text) const;
  int IndexOfName(std::string_view name) const;
  int IndexOfObject(std::uint32_t handle) const;
  void Sort();

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }

  // The part of a "name=value" line before the first '=' (empty without one).
  std::string Name(int index) const;
  // The value of the first line of the name; setting an empty value deletes
  // the line, another value replaces it or adds "name=value".
  std::string Value(std::string_view name) const;
  void SetValue(std::string_view name, std::string_view value);

  // Every line followed by CR LF; set, the lines end at CR, LF or CR LF.
  std::string Text() const;
  void SetText(std::string_view text);
  // The lines separated by commas, quoted with '"' when they hold a space,
  // a control character, a quote or a comma.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  void BeginUpdate() { ++updating_; }
  // The last EndUpdate tells of the changes made since the first BeginUpdate
  // (unless told not to).
  void EndUpdate(bool tell = true) {
    if (updating_ > 0 && --updating_ == 0 && tell) Changed();
  }
  int UpdateCount() const { return updating_; }

  // What the list's holder (a control showing the lines) hears after each
  // change, or once after an update.
  std::function<void(TStringList&)> OnChange;

 private:
  struct TItem {
    std::string Text;
    std::uint32_t Object = 0;
  };
  void CheckIndex(int index) const;
  void Changed() {
    if (updating_ == 0 && OnChange) OnChange(*this);
  }
  void InsertItem(int index, std::string text, std::uint32_t handle);

  TScriptEngine& engine_;
  const TClassInfo* class_;
  std::vector<TItem> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  int updating_ = 0;
};

// The class of the name in the engine's class table, entered there when the
// table lacks it.
const TClassInfo& ClassNamed(TScriptEngine& engine, const char* name);
// A new string list of scripts, as the controls, dialogs and data objects
// hold for their lines and items.
std::unique_ptr<TStringList> NewList(TScriptEngine& engine);

}  // namespace ferian::script::bindings
