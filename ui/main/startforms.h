// The small windows of the start-up: the splash, the about window and the
// viewer of a text file.
#pragma once

#include <QDialog>
#include <QWidget>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace ferian {

class TRuntime;

// Shown while an interactive run initialises.
class TSplashForm : public QWidget {
 public:
  explicit TSplashForm(TRuntime& rt);
  QLabel* Label1 = nullptr;
};

class TAboutForm : public QDialog {
 public:
  TAboutForm(TRuntime& rt, QWidget* parent = nullptr);
  // "Показывать окно при запуске", set from ShowAbout.
  QCheckBox* CheckBox1 = nullptr;
  QLabel* Label6 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
};

// The viewer of a text file: the caller sets the caption and FileName, then ShowFile.
class TShowFileForm : public QDialog {
 public:
  TShowFileForm(TRuntime& rt, QWidget* parent = nullptr);
  std::string FileName;
  // Loads FileName as plain text (a missing file gives the error box and an
  // empty viewer); with modal on, shows the window until it is closed.
  void ShowFile(bool modal = true);
  QPlainTextEdit* RichEdit1 = nullptr;

 private:
  TRuntime& rt_;
};

}  // namespace ferian
