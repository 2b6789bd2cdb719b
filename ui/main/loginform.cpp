/*
 * Asks for a user name and password in a small modal dialog and hands the typed texts back only
 * when the user accepts. The interface method passes its request's fields to the free function,
 * which builds the form, fills it, runs it and copies the texts out. The form filters its two
 * fields' events, so Enter leads from the name to the password and then to OK.
 */
#include "ui/main/loginform.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>

#include "core/text/w1251.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

// The password shows as "*" per character, as the database programs of the
// office show it, whatever mask the style of the desktop draws.
class TStarPasswordStyle : public QProxyStyle {
 public:
  // Only the password character is answered here; other hints go to the proxied style, so the
  // field otherwise keeps its look.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QtText("Вход"_w));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setFixedSize(249, 131);
  auto* layout = new QGridLayout(this);
  auto* image = PlainLabel(this);
  image->setPixmap(style()->standardIcon(QStyle::SP_DialogYesButton).pixmap(32, 32));
  auto* label1 = PlainLabel(QtText("Имя пользователя"_w), this);
  auto* label2 = PlainLabel(QtText("Пароль"_w), this);
  edUserName = new QLineEdit(this);
  edUserName->setObjectName("edUserName");
  edPassword = new QLineEdit(this);
  edPassword->setObjectName("edPassword");
  edPassword->setEchoMode(QLineEdit::Password);
  // The field's own style, over the application's, for the mask only; it
  // goes with the field.
  auto* passwordStyle = new TStarPasswordStyle;
  passwordStyle->setParent(edPassword);
  edPassword->setStyle(passwordStyle);
  label1->setBuddy(edUserName);
  label2->setBuddy(edPassword);
  btnOK = new QPushButton(QtText("ОК"_w), this);
  btnOK->setObjectName("btnOK");
  btnCancel = new QPushButton(QtText("Отмена"_w), this);
  btnCancel->setObjectName("btnCancel");
  // Push buttons in a dialog are auto-default, so Enter could press one of them; with that off,
  // eventFilter decides what Enter does in the two fields.
  btnOK->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  layout->addWidget(image, 0, 0, 2, 1);
  layout->addWidget(label1, 0, 1);
  layout->addWidget(edUserName, 0, 2);
  layout->addWidget(label2, 1, 1);
  layout->addWidget(edPassword, 1, 2);
  layout->addWidget(btnOK, 2, 1);
  layout->addWidget(btnCancel, 2, 2);
  setTabOrder(edUserName, edPassword);
  setTabOrder(edPassword, btnOK);
  setTabOrder(btnOK, btnCancel);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  edUserName->installEventFilter(this);
  edPassword->installEventFilter(this);
}

void TfrmLogin::edUserNameChange() { btnOK->setEnabled(!edUserName->text().isEmpty()); }

// Runs before the field sees the event. Returning true consumes Enter, even when OK is disabled,
// so the dialog's own default-button handling does not get it.
bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter in the user name moves on to the password; in the password it presses OK.
    if (enter && watched == edUserName) {
      edPassword->setFocus();
      return true;
    }
    if (enter && watched == edPassword) {
      if (btnOK->isEnabled()) btnOK->click();
      return true;
    }
  }
  // OK is the default button while the password field has the focus.
  if (watched == edPassword && event->type() == QEvent::FocusIn) btnOK->setDefault(true);
  if (watched == edPassword && event->type() == QEvent::FocusOut) btnOK->setDefault(false);
  return QDialog::eventFilter(watched, event);
}

bool ShowLoginDialog(std::string& userName, std::string& password, bool keepOkEnabled, const std::string& caption) {
  TfrmLogin form;
  form.setWindowTitle(QtText(caption));
  if (!keepOkEnabled) QObject::connect(form.edUserName, &QLineEdit::textChanged, &form, &TfrmLogin::edUserNameChange);
  form.edUserName->setText(QtText(userName));
  form.edPassword->setText(QtText(password));
  // Putting an empty name into an empty field sends no textChanged, so with userName "" OK would
  // stay enabled without this direct call.
  if (!keepOkEnabled) form.edUserNameChange();
  form.edUserName->setFocus();
  // Cancel, Escape and closing the window all end here and leave both of the caller's strings as
  // they were.
  if (form.exec() != QDialog::Accepted) return false;
  userName = FromQtText(form.edUserName->text());
  password = FromQtText(form.edPassword->text());
  return true;
}

bool TQtLoginUi::ShowLoginDialog(TLoginRequest& request) {
  // The qualified name reaches the free function; unqualified, the member of the same name would
  // hide it.
  return ferian::ShowLoginDialog(request.UserName, request.Password, request.KeepOkEnabled, request.Caption);
}

}  // namespace ferian
