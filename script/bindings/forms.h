// The application and screen objects that scripts reach, and data modules.
// The application owns the forms that scripts make (RunForm, CREATE); its
// main form and the screen's forms are those forms only, never a window of
// the program itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/bindings/strings.h"
#include "script/engine/component.h"
#include "script/engine/controls.h"

namespace ferian::script::bindings {

class TApplication : public TComponent {
 public:
  using TComponent::TComponent;
  std::string HelpFile, Hint, Title;
  std::int32_t HintColor = static_cast<std::int32_t>(0x80000018);  // clInfoBk
  std::int32_t HintPause = 500, HintShortPause = 50, HintHidePause = 2500;
  bool ShowHint = true, ShowMainForm = true, UpdateFormatSettings = true;
  // The first form the application owns (none before one is made).
  TScriptForm* MainForm() const;
  // Whether one of its forms is the active window.
  bool Active() const;
  // The path of the running program.
  static std::string ExeName();
};

// A container of non-visual components.
class TDataModule : public TComponent {
 public:
  using TComponent::TComponent;
};

class TScreen : public TComponent {
 public:
  TScreen(TScriptEngine& engine, const TClassInfo& cls);
  std::int16_t Cursor = 0;  // crDefault
  // The application's forms, in the order they were made.
  int FormCount() const;
  TScriptForm& Forms(int index) const;  // an index out of range: a run error
  int DataModuleCount() const;
  TScriptForm* ActiveForm() const;
  TWinControl* ActiveControl() const;
  std::int32_t Width() const;
  std::int32_t Height() const;
  std::int32_t PixelsPerInch() const { return 96; }
  // The font families of the display, sorted (filled on each read).
  TStringList& Fonts();

 private:
  std::unique_ptr<TStringList> fonts_;
};

// The application object of the engine (made of class TApplication).
TApplication& ApplicationOf(TScriptEngine& engine);
// The screen object of the engine (made on first use).
TScreen& ScreenOf(TScriptEngine& engine);

}  // namespace ferian::script::bindings
