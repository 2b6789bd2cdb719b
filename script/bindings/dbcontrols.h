// The data-aware controls: windowed controls tied to a field of a data set
// through a data source. Each shows its field of the current record and
// hears when the data set moves or changes; what a person types goes to the
// field (the data set put into edit mode when its source allows). The
// navigator moves and edits the data set; the lookup controls show the list
// field of the record of their list source whose key field holds the key.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "script/engine/controls.h"
#include "script/engine/variant.h"

namespace ferian::script::bindings {

class TStringList;
class TScriptDataSource;
class TScriptField;

// The navigator's buttons (the nb constants).
enum TNavigateBtn : std::uint8_t {
  nbFirst = 0, nbPrior = 1, nbNext = 2, nbLast = 3, nbInsert = 4, nbDelete = 5, nbEdit = 6, nbPost = 7,
  nbCancel = 8, nbRefresh = 9,
};

class TDbControl : public TWinControl {
 public:
  TDbControl(TScriptEngine& engine, const TClassInfo& cls);
  ~TDbControl() override;

  TScriptDataSource* DataSource() const { return source_; }
  void SetDataSource(TScriptDataSource* source);
  std::string DataField;
  bool ReadOnly = false;
  // The field shown: of the source's open data set, by DataField; none otherwise.
  TScriptField* Field() const;
  // The field's text of the current record ("" without one).
  std::string FieldText() const;
  // What a person typed or chose: the data set goes into edit mode (when
  // the source allows) and the field takes it. Read-only: nothing.
  void SetFieldText(std::string_view text);
  void SetFieldValue(const Variant& value);

  // Lists of combo boxes and list boxes (items), radio groups (captions and
  // values) and the navigator (hints).
  TStringList& Items() const { return *items_; }
  TStringList& Values() const { return *values_; }
  TStringList& Hints() const { return *hints_; }

  // Edits: the character shown for each typed one ('\0': the text itself).
  char PasswordChar = '\0';
  // Check boxes: the field texts that mean checked and unchecked.
  std::string ValueChecked = "True", ValueUnchecked = "False";
  bool Checked() const;
  void SetChecked(bool checked);
  // The state as the cb constants name it: unchecked 0, checked 1, grayed 2
  // (a larger value is grayed). Bound to a field, an empty field is grayed,
  // and setting grayed clears the field; unbound, the box keeps the state.
  std::uint8_t State() const;
  void SetState(std::uint8_t state);

  // The value a radio group or a combo box shows: the field's text, or
  // without a field what the script set last, as the platform's control
  // keeps it.
  std::string Value() const { return Field() ? FieldText() : unbound_; }
  void SetValue(std::string_view text);
  // Radio groups: the value as the index of its button.
  int ItemIndex() const;
  void SetItemIndex(int index);

  // The navigator: a press of a button; Delete asks first when ConfirmDelete.
  bool ConfirmDelete = true;
  void BtnClick(std::uint8_t button);

  // Lookup controls.
  TScriptDataSource* ListSource() const { return list_; }
  void SetListSource(TScriptDataSource* source);
  std::string KeyField, ListField;
  // The key: the data field's value when there is one, else the key set last.
  Variant KeyValue() const;
  void SetKeyValue(const Variant& value);
  // The list field's text of the list record whose key field holds the key.
  std::string LookupText() const;

  // Properties a control keeps only for the script (sizes, styles, ...).
  std::map<std::string, Variant> Kept;

  void Notification(TComponent& removed) override;
  // The data set moved or changed: the control shows its field again.
  void DataChanged();
  bool SetPublishedValue(std::string_view name, const Variant& value) override;
  void Loaded() override;

 private:
  void Link(TScriptDataSource* source);
  TScriptDataSource* source_ = nullptr;
  TScriptDataSource* list_ = nullptr;
  std::unique_ptr<TStringList> items_, values_, hints_;
  Variant key_;
  std::uint8_t state_ = 0;  // of a check box without a field
  std::string unbound_;     // the value of a control without a field
  std::string sourceName_, listName_;  // of a form file, until it is loaded
};

}  // namespace ferian::script::bindings
