// The window of the library's message dialog: icon, text (a label, or a
// scrolling memo for a long text), standard and user buttons in rows, an
// optional check box; Esc answers with the cancel button, Ctrl+C copies the
// whole dialog as text.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/startup/userio.h"

class QCheckBox;
class QPushButton;

namespace ferian {

class TAMessageForm : public QDialog {
 public:
  TAMessageForm(TMsgRequest& request, QWidget* owner);
  // The modal result of the button that closed the dialog.
  int Result() const { return result_; }
  bool Checked() const;
  // The dialog as text (what Ctrl+C copies).
  std::string CopyText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPushButton* AddButton(const std::string& caption, int result);
  void Click(int result);

  TMsgRequest& request_;
  QCheckBox* check_ = nullptr;
  std::vector<std::pair<QPushButton*, int>> buttons_;
  QPushButton* cancelButton_ = nullptr;
  int cancelResult_ = kMrNone;
  int result_ = kMrCancel;
};

}  // namespace ferian
