// The database login window, offscreen: the OK button's state, Enter in each
// field, Cancel and Escape leaving the texts.
#include "ui/main/loginform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "tests/ui/qt_environment.h"

namespace ferian {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Runs the action on the login window once it is shown modally.
void WhenShown(std::function<void(TfrmLogin&)> action) {
  QTimer::singleShot(0, [action] {
    auto* form = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    action(*form);
  });
}

TEST(LoginWindow, OkDisabledUntilAUserNameIsTyped) {
  std::string user, password;
  WhenShown([](TfrmLogin& form) {
    EXPECT_FALSE(form.btnOK->isEnabled());
    form.edUserName->setText("u");
    EXPECT_TRUE(form.btnOK->isEnabled());
    form.edPassword->setText("pw");
    form.btnOK->click();
  });
  EXPECT_TRUE(ShowLoginDialog(user, password, false, "Caption"));
  EXPECT_EQ(user, "u");
  EXPECT_EQ(password, "pw");
}

TEST(LoginWindow, KeepOkEnabledLeavesOkOnWithAnEmptyName) {
  std::string user, password;
  WhenShown([](TfrmLogin& form) {
    EXPECT_TRUE(form.btnOK->isEnabled());
    form.btnOK->click();
  });
  EXPECT_TRUE(ShowLoginDialog(user, password, true, "Caption"));
}

TEST(LoginWindow, EnterMovesFromTheNameToThePasswordThenPressesOk) {
  std::string user = "broker", password;
  WhenShown([](TfrmLogin& form) {
    form.edUserName->setFocus();
    PressKey(form.edUserName, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());  // the first Enter only moves on
    form.edPassword->setText("secret");
    PressKey(form.edPassword, Qt::Key_Return);
  });
  EXPECT_TRUE(ShowLoginDialog(user, password, false, "Caption"));
  EXPECT_EQ(password, "secret");
}

// The password shows one "*" per character typed, whatever the desktop's
// style masks with; the name shows as typed, and OK gives the password typed.
TEST(LoginWindow, PasswordShowsAsStars) {
  std::string user = "broker", password = "old";
  WhenShown([](TfrmLogin& form) {
    EXPECT_EQ(form.edPassword->displayText(), "***");
    form.edPassword->clear();
    form.edPassword->setFocus();
    for (const int key : {Qt::Key_S, Qt::Key_E, Qt::Key_C, Qt::Key_R, Qt::Key_E, Qt::Key_T}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key).toLower()));
      QApplication::sendEvent(form.edPassword, &press);
    }
    EXPECT_EQ(form.edPassword->displayText(), "******");
    EXPECT_EQ(form.edUserName->displayText(), "broker");
    EXPECT_EQ(form.edUserName->style(), QApplication::style());
    form.btnOK->click();
  });
  EXPECT_TRUE(ShowLoginDialog(user, password, false, "Caption"));
  EXPECT_EQ(password, "secret");
}

TEST(LoginWindow, CancelAndEscapeLeaveTheTexts) {
  std::string user = "broker", password = "old";
  WhenShown([](TfrmLogin& form) {
    form.edPassword->setText("new");
    form.btnCancel->click();
  });
  EXPECT_FALSE(ShowLoginDialog(user, password, false, "Caption"));
  WhenShown([](TfrmLogin& form) {
    form.edPassword->setText("new");
    PressKey(&form, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowLoginDialog(user, password, false, "Caption"));
  EXPECT_EQ(user, "broker");
  EXPECT_EQ(password, "old");
}

}  // namespace
}  // namespace ferian
