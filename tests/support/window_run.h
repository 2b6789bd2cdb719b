// A run of the program with its windows inside a window-test program: a copy
// of the kit (program folder with its Parvek folder, the sample declaration,
// the declaration program's folder), a runtime started as app/main.cpp starts
// it, what the run with windows installs (ui/main/startwindows), the
// initialisation, the windows of the start-up and the event loop of the
// test's offscreen application until the main window closes. The test gives
// the steps beforehand: each waits for its window and then acts on it (keys
// through QTest, a screenshot checked not to be blank). A step waits for a
// state (a window shown, a check ended), never for a time: the steps are
// looked at whenever a window shows, hides, is enabled or disabled, and in
// every call of the check's message pump (also of its repaint-only turns). An interactive run shows the
// splash first; its screenshot is saved and its line checked to be whole.
#pragma once

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class QLabel;
class QWidget;

namespace ferian {
class TRuntime;
}

namespace ferian::testing {

class TWindowRun {
 public:
  TWindowRun();
  ~TWindowRun();

  TempDir dir;
  std::string prog;      // the program folder, ending with '/'
  std::string docs;      // the sample declaration (a copy), ending with '/'
  std::string zorvel;    // the declaration program's folder (a copy), ending with '/'
  std::string userDir;   // the user folder (Parvek.ini, Dolmex.log), ending with '/'
  std::string protocol;  // a protocol file of the test folder

  // Writes the user's Parvek.ini before the start: the declaration program's
  // folder, the sample as the documents folder, the log on, and the lines given.
  void WriteSettings(const std::vector<std::string>& optionLines = {});

  using TAction = std::function<void(QWidget* window)>;
  // The next step: waits until a window of that object name (or class name)
  // is visible, then acts on it. A step is looked at once the action of the
  // one before it has started (it may still run: a modal window, a check).
  TWindowRun& When(const QString& window, TAction action);
  // Waits until that window is the innermost modal window (none opened over
  // it is still open) and no progress window shows, then acts on it: a
  // dialog it opened, or a writing it started, has ended.
  TWindowRun& WhenOnTop(const QString& window, TAction action);
  // Waits until no check runs, the main window is enabled again, no progress
  // window shows and no modal window is open: a check or a dialog has ended.
  TWindowRun& WhenIdle(TAction action);
  // A key sent to the window through QTest once it shows.
  TWindowRun& Key(const QString& window, int key);
  // The window grabbed once it shows, saved under the test's name and the
  // shot's in the test output, and checked not to be blank.
  TWindowRun& Screenshot(const QString& window, const std::string& shotName);

  // Starts with these parameters as the program does, creates the windows
  // and runs until the main window has closed; the steps must all have run.
  void Run(const std::vector<std::string>& params);

  // The runtime of the run (after Run: as the windows left it).
  TRuntime& Runtime();
  std::string Log() const;
  std::string Read(const std::string& path) const;
  // How often a window of that name was shown.
  int Seen(const QString& window) const;
  // The screenshots saved so far.
  const std::vector<std::string>& Screenshots() const { return shots_; }

 private:
  struct TStep;
  std::vector<TStep> steps_;
  std::vector<std::string> shots_;
  std::vector<QString> seen_;
  std::unique_ptr<TRuntime> rt_;
  bool checking_ = false;  // a check started from the main window runs
};

// Answers every message box that comes up with OK, as a person would, from
// its making until Stop or its end, and keeps the texts it answered in order.
class TBoxesAnswered {
 public:
  TBoxesAnswered();
  void Stop() { timer_.stop(); }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  QTimer timer_;
  std::vector<std::string> texts_;
};

// A key through QTest to the widget, its window made the active one first
// (shortcuts act only in the active window).
void SendKey(QWidget* widget, int key);
// The widget of that object name or class name that is visible; none when none is.
QWidget* VisibleWindow(const QString& name);
// True when every line of the label's text fits its width and the label
// lies wholly inside its window.
bool TextWhole(const QLabel* label);
// The text a label shows, as a reader of the screen gets it: a text it takes
// for markup without its tags. Empty for none.
QString ShownText(const QLabel* label);
// The labels of the widget and of everything inside it that would take a
// text holding a tag ("<Общее кол-во мест>") for markup: each as its object
// name and text. None, where every text shows as typed (a label that shows a
// picture has no text to show).
std::vector<std::string> RichTextLabels(const QWidget* widget);
// True when at least 2 % of the pixels differ from the commonest colour.
bool NotBlank(const QWidget* window);
// Chooses an item of the main window's "Проверка" menu as a person would:
// the menu is opened (which enables its items) and the item, enabled, chosen.
void ChooseCheckMenuItem(QWidget* main, const char* item);

}  // namespace ferian::testing
