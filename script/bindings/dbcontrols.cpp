/*
 * Ties a windowed control to a field of a data set through a data source, and keeps the control's
 * own state for when there is no field. Changes come in by the link callback: the source calls
 * DataChanged, which renews the caption and tells the view. What a person enters goes out through
 * SetFieldValue, which asks for edit mode before the field takes the value. Names from a form file
 * wait until Loaded can look the components up.
 */
#include "script/bindings/dbcontrols.h"

#include <algorithm>

#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

}  // namespace

TDbControl::TDbControl(TScriptEngine& engine, const TClassInfo& cls)
    : TWinControl(engine, cls), items_(NewList(engine)), values_(NewList(engine)), hints_(NewList(engine)) {
  for (const char* hint : {"First record", "Prior record", "Next record", "Last record", "Insert record",
                           "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"})
    hints_->Add(hint);
}

// The sources hold callbacks that capture this control, so both links must be gone before it is.
TDbControl::~TDbControl() {
  SetDataSource(nullptr);
  SetListSource(nullptr);
}

void TDbControl::Link(TScriptDataSource* source) {
  if (!source) return;
  FreeNotification(*source);
  source->AddLink(this, [this]() { DataChanged(); });
}

void TDbControl::DataChanged() {
  // The edit's text is the field's text of the current record.
  const std::string& cls = Class().Name;
  if (Field() && (cls == "TDBEdit" || cls == "TDBMemo" || cls == "TDBComboBox")) SetCaption(FieldText());
  Changed();
}

void TDbControl::SetDataSource(TScriptDataSource* source) {
  if (source_ == source) return;
  if (source_) source_->RemoveLink(this);
  source_ = source;
  Link(source_);
  DataChanged();
}

void TDbControl::SetListSource(TScriptDataSource* source) {
  if (list_ == source) return;
  // One source may serve as data source and list source at once. It then holds a single link keyed
  // by this control, which the data side still needs.
  if (list_ && list_ != source_) list_->RemoveLink(this);
  list_ = source;
  Link(list_);
  Changed();
}

void TDbControl::Notification(TComponent& removed) {
  TWinControl::Notification(removed);
  if (&removed == source_) source_ = nullptr;
  if (&removed == list_) list_ = nullptr;
}

bool TDbControl::SetPublishedValue(std::string_view name, const Variant& value) {
  if (SameText(name, "DataSource")) sourceName_ = value.AsString();
  else if (SameText(name, "ListSource")) listName_ = value.AsString();
  else if (SameText(name, "DataField")) DataField = value.AsString();
  else if (SameText(name, "KeyField")) KeyField = value.AsString();
  else if (SameText(name, "ListField")) ListField = value.AsString();
  else if (SameText(name, "ReadOnly")) ReadOnly = value.AsBoolean();
  else return false;
  return true;
}

// References are resolved here because the named source may be created after this control. The
// name is cleared once found, so another call leaves the link as it is.
void TDbControl::Loaded() {
  auto find = [this](std::string& name) -> TScriptDataSource* {
    if (name.empty()) return nullptr;
    TComponent* found = Owner() ? Owner()->FindComponent(name) : nullptr;
    auto* source = dynamic_cast<TScriptDataSource*>(found);
    if (!source) throw EScriptRunError(Name() + ": " + name + " is no data source");
    name.clear();
    return source;
  };
  if (TScriptDataSource* s = find(sourceName_)) SetDataSource(s);
  if (TScriptDataSource* s = find(listName_)) SetListSource(s);
}

TScriptField* TDbControl::Field() const {
  TScriptDataSet* ds = source_ ? source_->DataSet() : nullptr;
  if (!ds || !ds->Active() || DataField.empty()) return nullptr;
  return ds->FindField(DataField);
}

std::string TDbControl::FieldText() const {
  const TScriptField* f = Field();
  if (!f) return {};
  const TScriptDataSet& ds = f->DataSet();
  // Eof and Bof together in browse state mean an empty set, with no record to show. During an
  // insert the text is read all the same.
  if (ds.Eof() && ds.Bof() && ds.State() == dsBrowse) return {};
  if (f->DataType == ftBoolean && !f->IsNull()) return f->Value().AsBoolean() ? "True" : "False";
  return f->Text();
}

void TDbControl::SetFieldValue(const Variant& value) {
  TScriptField* f = Field();
  if (ReadOnly || !f) return;
  const std::uint8_t state = f->DataSet().State();
  if (state != dsEdit && state != dsInsert) {
    if (!source_->AutoEdit) return;
    // The source's Edit acts from browse state alone, so a table in key mode stays there and its
    // key buffer takes the value.
    source_->Edit();
  }
  f->SetValue(value);
}

void TDbControl::SetFieldText(std::string_view text) { SetFieldValue(Variant::Str(text)); }

bool TDbControl::Checked() const {
  if (Field()) return SameText(FieldText(), ValueChecked);
  return state_ == 1;
}

void TDbControl::SetChecked(bool checked) { SetState(checked ? 1 : 0); }

std::uint8_t TDbControl::State() const {
  if (const TScriptField* f = Field()) return f->IsNull() ? 2 : (Checked() ? 1 : 0);
  return state_;
}

void TDbControl::SetState(std::uint8_t state) {
  // Larger values count as grayed: 7 becomes 2.
  state = std::min<std::uint8_t>(state, 2);
  if (Field()) {
    if (state == 2) SetFieldValue(Variant::Null());
    else SetFieldText(state == 1 ? ValueChecked : ValueUnchecked);
  } else {
    state_ = state;
  }
  Changed();
}

void TDbControl::SetValue(std::string_view text) {
  if (Field()) SetFieldText(text);
  else unbound_ = std::string(text);
  Changed();
}

// Values take over from the captions once there are any. With Items "Yes", "No" and Values "Y",
// "N", a field text "N" gives 1. The first of equal entries wins, and -1 means no entry matches.
int TDbControl::ItemIndex() const {
  const std::string text = Value();
  const TStringList& list = values_->Count() > 0 ? *values_ : *items_;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Get(i) == text) return i;
  return -1;
}

void TDbControl::SetItemIndex(int index) {
  const TStringList& list = values_->Count() > 0 ? *values_ : *items_;
  if (index < 0 || index >= list.Count()) return;
  SetValue(list.Get(index));
}

void TDbControl::BtnClick(std::uint8_t button) {
  TScriptDataSet* ds = source_ ? source_->DataSet() : nullptr;
  if (!ds || !ds->Active()) return;
  switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete: {
      if (ConfirmDelete) {
        TRuntime* rt = Engine().Components.Runtime;
        // Without a runtime or its message service the answer counts as no, and the record stays.
        const bool yes = rt && rt->messages && rt->messages->Show(TMsgKind::YesNo, "Delete record?", TMsgResult::No) == TMsgResult::Yes;
        if (!yes) return;
      }
      ds->Delete();
      break;
    }
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    default: break;
  }
}

Variant TDbControl::KeyValue() const {
  if (const TScriptField* f = Field()) return f->Value();
  return key_;
}

// The key is kept even when a field takes it, so KeyValue can fall back on it once the field is
// gone.
void TDbControl::SetKeyValue(const Variant& value) {
  key_ = value;
  if (Field()) SetFieldValue(value);
  Changed();
}

std::string TDbControl::LookupText() const {
  TScriptDataSet* list = list_ ? list_->DataSet() : nullptr;
  const Variant key = KeyValue();
  if (!list || !list->Active() || KeyField.empty() || ListField.empty() || key.IsNull() || key.IsEmpty()) return {};
  const Variant found = list->Lookup(KeyField, key, ListField);
  return found.IsNull() ? std::string() : found.AsString();
}

}  // namespace ferian::script::bindings
