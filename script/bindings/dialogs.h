// The common dialogs that scripts run: open and save, colour, font, printer
// set-up, print, find and replace. Each keeps what the script sets and what
// the person chose; running one is the UI layer's (IScriptFormUi), and a run
// without a display refuses it with a run error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "script/bindings/strings.h"
#include "script/engine/component.h"
#include "script/engine/controls.h"

namespace ferian::script::bindings {

class TCommonDialog : public TComponent {
 public:
  using TComponent::TComponent;
  // Runs the dialog through the UI: true when the person confirmed. It runs
  // as the class whose EXECUTE the script called when that class descends
  // from the object's: a save, print or printer set-up dialog has no CREATE
  // of its own, and its ancestor's makes an object of the ancestor's class.
  bool Execute(std::string_view asClass = {});
  // The class the dialog runs as: the object's, or the descendant it last
  // ran as.
  const TClassInfo& RunClass() const { return runClass_ ? *runClass_ : Class(); }
  // Whether it runs as the class named or a descendant.
  bool RunsAs(std::string_view className) const;
  // A printer set-up dialog asks for the printer only.
  bool PrinterSetup() const { return RunsAs("TPrinterSetupDialog"); }
  bool Ctl3D = true;  // stored only
  std::int32_t HelpContext = 0;

 private:
  const TClassInfo* runClass_ = nullptr;
};

enum TFileEditStyle : std::uint8_t { fsEdit = 0, fsComboBox = 1 };

class TOpenDialog : public TCommonDialog {
 public:
  TOpenDialog(TScriptEngine& engine, const TClassInfo& cls);
  // Save dialogs ask for a file that may not exist yet.
  bool Saving() const;
  std::string DefaultExt, FileName, Filter, InitialDir, Title;
  TFileEditStyle FileEditStyle = fsEdit;
  std::int32_t FilterIndex = 1;
  TStringList& HistoryList() const { return *history_; }
  // The chosen files (one, unless several may be chosen).
  TStringList& Files() const { return *files_; }

 private:
  std::unique_ptr<TStringList> history_, files_;
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
};

class TColorDialog : public TCommonDialog {
 public:
  TColorDialog(TScriptEngine& engine, const TClassInfo& cls);
  std::int32_t Color = 0;  // BGR, as the cl constants
  // "ColorA=808022" lines: sixteen custom colours, A to P.
  TStringList& CustomColors() const { return *custom_; }

 private:
  std::unique_ptr<TStringList> custom_;
};

enum TFontDialogDevice : std::uint8_t { fdScreen = 0, fdPrinter = 1, fdBoth = 2 };

class TFontDialog : public TCommonDialog {
 public:
  TFontDialog(TScriptEngine& engine, const TClassInfo& cls);
  TFont& Font() const { return *font_; }
  TFontDialogDevice Device = fdScreen;
  std::int32_t MinFontSize = 0, MaxFontSize = 0;

 private:
  std::unique_ptr<TFont> font_;
};

class TPrinterSetupDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
};

enum TPrintRange : std::uint8_t { prAllPages = 0, prSelection = 1, prPageNums = 2 };

class TPrintDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  bool Collate = false, PrintToFile = false;
  std::int32_t Copies = 0, FromPage = 0, MinPage = 0, MaxPage = 0, ToPage = 0;
  TPrintRange PrintRange = prAllPages;
};

// Find (and replace) dialogs stay open beside the form: Execute shows them
// and returns at once; the search runs in the script's OnFind handler.
class TFindDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  bool Replacing() const;
  std::int32_t Left = -1, Top = -1;  // -1: where the platform places it
  std::string FindText;
  // No window handle on this system.
  std::uint32_t Handle() const { return 0; }
  // Closes the dialog's window (its view hears it).
  void CloseDialog();
  bool Open() const { return open_; }
  void SetOpen(bool open) { open_ = open; }
  std::function<void(TFindDialog&)> OnCloseDialog;

 private:
  bool open_ = false;
};

class TReplaceDialog : public TFindDialog {
 public:
  using TFindDialog::TFindDialog;
  std::string ReplaceText;
};

// The message box that CREATEMESSAGEDIALOG makes: a form whose modal run
// shows the box through the runtime's message interface.
class TMessageForm : public TScriptForm {
 public:
  TMessageForm(TScriptEngine& engine, const TClassInfo& cls, TMsgRequest request);
  const TMsgRequest& Request() const { return request_; }
  // The box's answer as the modal result; without a display the batch
  // answer (the default button), as the other message routines give.
  std::int32_t ShowModal() override;

 private:
  TMsgRequest request_;
};

}  // namespace ferian::script::bindings
