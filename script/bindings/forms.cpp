/*
 * Answers a script's questions about the application and the screen from live state rather than
 * from stored copies. Form lists are built from the application's components at each call, and
 * window, size and font questions go to the UI layer, with null, zero or empty results when it is
 * absent. The application object must already exist as a TApplication, while the screen object is
 * made on first request and kept by the engine.
 */
#include "script/bindings/forms.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

// The forms the application owns that are not on their way out.
std::vector<TScriptForm*> ApplicationForms(TScriptEngine& engine) {
  // Built anew at each call in component order. Forms already released are left out though the
  // application still owns them, so an index can mean another form after a release.
  std::vector<TScriptForm*> forms;
  TComponent& app = ScriptApplication(engine);
  for (int i = 0; i < app.ComponentCount(); ++i)
    if (auto* form = dynamic_cast<TScriptForm*>(&app.Components(i)); form && !form->Released()) forms.push_back(form);
  return forms;
}

}  // namespace

TScriptForm* TApplication::MainForm() const {
  const std::vector<TScriptForm*> forms = ApplicationForms(Engine());
  // If the first form is released, the next one becomes the main form.
  return forms.empty() ? nullptr : forms.front();
}

bool TApplication::Active() const {
  IScriptFormUi* ui = ScriptFormUi();
  return ui && ui->ActiveForm() != nullptr;
}

std::string TApplication::ExeName() {
  std::error_code error;
  // The link names the running program on Linux. With the error argument a failed read does not
  // throw, and the result is an empty path.
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

TScreen::TScreen(TScriptEngine& engine, const TClassInfo& cls)
    : TComponent(engine, cls), fonts_(NewList(engine)) {}

int TScreen::FormCount() const { return static_cast<int>(ApplicationForms(Engine()).size()); }

TScriptForm& TScreen::Forms(int index) const {
  const std::vector<TScriptForm*> forms = ApplicationForms(Engine());
  // Both bounds are tested on the signed value, before the cast below could turn a negative index
  // into a huge one.
  if (index < 0 || index >= static_cast<int>(forms.size()))
    throw EScriptRunError("List index out of bounds (" + std::to_string(index) + ")");
  return *forms[static_cast<std::size_t>(index)];
}

int TScreen::DataModuleCount() const {
  TComponent& app = ScriptApplication(Engine());
  int count = 0;
  for (int i = 0; i < app.ComponentCount(); ++i) count += dynamic_cast<TDataModule*>(&app.Components(i)) ? 1 : 0;
  return count;
}

TScriptForm* TScreen::ActiveForm() const {
  IScriptFormUi* ui = ScriptFormUi();
  return ui ? ui->ActiveForm() : nullptr;
}

TWinControl* TScreen::ActiveControl() const {
  TScriptForm* form = ActiveForm();
  return form ? form->ActiveControl() : nullptr;
}

std::int32_t TScreen::Width() const {
  IScriptFormUi* ui = ScriptFormUi();
  // Without a display the UI is not asked for a size, and the answer is 0.
  return ui && ui->HasDisplay() ? ui->ScreenWidth() : 0;
}

std::int32_t TScreen::Height() const {
  IScriptFormUi* ui = ScriptFormUi();
  return ui && ui->HasDisplay() ? ui->ScreenHeight() : 0;
}

TStringList& TScreen::Fonts() {
  // The same list object is refilled at each call, so a reference kept from an earlier call shows
  // the new contents. Without a UI it comes back empty.
  fonts_->Clear();
  if (IScriptFormUi* ui = ScriptFormUi())
    for (std::string& family : ui->FontFamilies()) fonts_->Add(std::move(family));
  fonts_->Sort();
  return *fonts_;
}

TApplication& ApplicationOf(TScriptEngine& engine) {
  // The engine's application object may be of another component class; that gives a run error
  // instead of a bad cast.
  auto* app = dynamic_cast<TApplication*>(&ScriptApplication(engine));
  if (!app) throw EScriptRunError("The application object is no TApplication");
  return *app;
}

TScreen& ScreenOf(TScriptEngine& engine) {
  // A reference to the engine's own slot, so the screen made below is stored there and later calls
  // return the same object.
  std::unique_ptr<TComponent>& screen = engine.Components.Screen;
  if (!screen) {
    screen = std::make_unique<TScreen>(engine, ClassNamed(engine, "TScreen"));
    screen->SetName("Screen");
  }
  // The cast is unchecked: the slot must hold nothing but a TScreen.
  return static_cast<TScreen&>(*screen);
}

}  // namespace ferian::script::bindings
