// The windows of a run, created in the order and mode of the start-up, and
// the run with windows from the application object to the end of the message loop.
#pragma once

#include <QTranslator>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/startup/startup.h"

namespace ferian {

class TRuntime;
class TCheckMainForm;
class TConfigForm;
class TAboutForm;
class TShowFileForm;

struct TMainWindows {
  std::unique_ptr<TCheckMainForm> checkMain;
  std::unique_ptr<TConfigForm> config;
  std::unique_ptr<TAboutForm> about;
  std::unique_ptr<TShowFileForm> showFile;
  QWidget* mainWindow = nullptr;   // the window whose closing ends the program
  const char* mainFormName = "";   // its component name for the log
  TMainWindows();
  ~TMainWindows();
  TMainWindows(TMainWindows&&) noexcept;
  TMainWindows& operator=(TMainWindows&&) noexcept;
};

// What a run with windows installs in the runtime before its windows exist:
// message boxes, progress windows with the message pump and the criteria
// window, the choice of a tariff answer row, the forms of scripts, and the
// crash notice as a message box, and Qt's Russian translation. Kept until the object goes (the crash
// notice goes with it).
class TQtScriptForms;
class TWindowInterfaces {
 public:
  explicit TWindowInterfaces(TRuntime& rt);
  ~TWindowInterfaces();
  TWindowInterfaces(const TWindowInterfaces&) = delete;
  TWindowInterfaces& operator=(const TWindowInterfaces&) = delete;

 private:
  std::unique_ptr<TQtScriptForms> scriptForms_;
  // Qt's own texts (the standard dialogs) in Russian.
  std::unique_ptr<QTranslator> qtTexts_;
};

// "/S" in a batch run: the configuration window as the main window and the
// about window; otherwise the main window and, in an interactive run, the
// configuration, about and file-viewer windows. Needs the application object.
TMainWindows CreateMainWindows(TRuntime& rt, std::function<void(TRuntime&)> runCheck);

// The run with windows: application object and title, splash (interactive),
// initialisation, windows, message loop. Returns the exit code (0).
int RunWithWindows(TRuntime& rt, int& argc, char** argv, const TInitReaders& readers,
                   std::function<void(TRuntime&)> runCheck);

}  // namespace ferian
