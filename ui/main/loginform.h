// The database login window: user name and password for a database whose
// description asks for them.
#pragma once

#include <QDialog>

#include "core/startup/userio.h"

class QLineEdit;
class QPushButton;

namespace ferian {

class TfrmLogin : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLogin(QWidget* parent = nullptr);

  QLineEdit* edUserName = nullptr;
  QLineEdit* edPassword = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  // OK is enabled exactly when the user name is not empty.
  void edUserNameChange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// True when the user pressed OK; then the two texts hold what was typed.
bool ShowLoginDialog(std::string& userName, std::string& password, bool keepOkEnabled, const std::string& caption);

// The windowed implementation of the login interface.
class TQtLoginUi : public ILoginUi {
 public:
  bool ShowLoginDialog(TLoginRequest& request) override;
};

}  // namespace ferian
