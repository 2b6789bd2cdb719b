#include "ui/main/checkform.h"
#include "ui/main/askchkmode.h"

#include <QCheckBox>
#include <QDialog>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <deque>

#include "core/startup/runtime.h"
#include "tests/ui/qt_environment.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

void App() {}

class TScriptedMessages : public IMessageUi {
 public:
  std::deque<TMsgResult> answers;
  std::vector<std::string> asked;
  TMsgResult Show(TMsgKind, std::string_view text, TMsgResult def) override {
    asked.emplace_back(text);
    if (answers.empty()) return def;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

struct Fixture {
  TRuntime rt;
  TScriptedMessages* msgs;
  Fixture() {
    App();
    auto m = std::make_unique<TScriptedMessages>();
    msgs = m.get();
    rt.messages = std::move(m);
    UseQtProgressWindows(rt);
  }
  QWidget* Window() { return CheckFormWidget(rt.CheckProgressForm->View()); }
  QPushButton* Cancel() {
    for (auto* b : Window()->findChildren<QPushButton*>()) return b;
    return nullptr;
  }
  void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
};

}  // namespace

TEST(CheckFormWindow, CancelAsksBeforeSettingTheStopFlag) {
  Fixture fx;
  ShowCheckForm(fx.rt, true, "Проверка документа"_w, "", "", 10);
  ASSERT_NE(fx.Window(), nullptr);
  EXPECT_TRUE(fx.Window()->isVisible());
  ASSERT_NE(fx.Cancel(), nullptr);
  EXPECT_EQ(fx.Cancel()->text(), QString::fromUtf8(u8"Отмена"));

  fx.msgs->answers = {TMsgResult::No};
  fx.Cancel()->click();
  ASSERT_EQ(fx.msgs->asked.size(), 1u);
  EXPECT_EQ(fx.msgs->asked[0], "Прервать проверку?"_w);
  EXPECT_FALSE(fx.rt.CheckAborted);
  EXPECT_TRUE(fx.Cancel()->isEnabled());

  fx.msgs->answers = {TMsgResult::Yes};
  fx.Cancel()->click();
  EXPECT_TRUE(fx.rt.CheckAborted);
  EXPECT_FALSE(fx.Cancel()->isEnabled());
  EXPECT_TRUE(fx.Window()->isVisible());
  FreeCheckForm(fx.rt);
}

TEST(CheckFormWindow, CannotBeClosed) {
  Fixture fx;
  ShowCheckForm(fx.rt, false, "", "", "", 1);
  EXPECT_FALSE(fx.Window()->close());
  EXPECT_TRUE(fx.Window()->isVisible());
  EXPECT_TRUE(fx.msgs->asked.empty());  // Cancel hidden: nothing asked
  EXPECT_FALSE(fx.Cancel()->isVisible());

  SetCheckCancelable(fx.rt, true);
  fx.msgs->answers = {TMsgResult::No};
  EXPECT_FALSE(fx.Window()->close());  // a close request is a Cancel
  EXPECT_EQ(fx.msgs->asked.size(), 1u);
  EXPECT_TRUE(fx.Window()->isVisible());
  EXPECT_FALSE(fx.rt.CheckAborted);
  FreeCheckForm(fx.rt);
}

TEST(CheckFormWindow, EscapeEnterSpaceActAsCancel) {
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
    Fixture fx;
    ShowCheckForm(fx.rt, true, "", "", "", 3);
    StepCheckProgress(fx.rt, 1);  // Cancel becomes the active control
    fx.msgs->answers = {TMsgResult::Yes};
    fx.Key(fx.Cancel(), key);
    EXPECT_EQ(fx.msgs->asked.size(), 1u) << key;
    EXPECT_TRUE(fx.rt.CheckAborted) << key;
    FreeCheckForm(fx.rt);
  }
  // Keys on the window itself while Cancel is hidden: nothing.
  Fixture fx;
  ShowCheckForm(fx.rt, false, "", "", "", 3);
  fx.Key(fx.Window(), Qt::Key_Escape);
  EXPECT_TRUE(fx.msgs->asked.empty());
  EXPECT_TRUE(fx.Window()->isVisible());
  FreeCheckForm(fx.rt);
}

TEST(AskChkModeWindow, ConfirmedChoiceAndCancel) {
  Fixture fx;
  TCheckModeChoice choice;
  choice.Linked.Checked = false;
  const bool ok = ExecAskChkModeForm(fx.rt, choice, nullptr, [](QWidget* form) {
    form->findChild<QCheckBox*>("CheckBox4")->click();
    form->findChild<QCheckBox*>("CheckBox2")->click();
    form->findChild<QPushButton*>("OkButton")->click();
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(choice.Logical.Checked);
  EXPECT_TRUE(choice.Linked.Checked);
  EXPECT_FALSE(choice.User.Checked);
  TCheckModeChoice other;
  EXPECT_FALSE(ExecAskChkModeForm(fx.rt, other, nullptr,
                                  [](QWidget* form) { form->findChild<QPushButton*>("CancelButton")->click(); }));
}

TEST(AskChkModeWindow, EnterActsAsOkOnlyWhileOkIsEnabled) {
  Fixture fx;
  TCheckModeChoice choice;
  choice.User = {false, false};
  static bool stayedOpen = false;
  static bool okEnabled = true;
  static QString title;
  stayedOpen = false;
  const bool ok = ExecAskChkModeForm(fx.rt, choice, nullptr, [](QWidget* form) {
    title = form->windowTitle();
    // Nothing left to check: no logical control, no electronic documents.
    form->findChild<QCheckBox*>("CheckBox3")->click();
    form->findChild<QCheckBox*>("CheckBox1")->click();
    okEnabled = form->findChild<QPushButton*>("OkButton")->isEnabled();
    QTest::keyClick(form->findChild<QCheckBox*>("CheckBox2"), Qt::Key_Return);
    stayedOpen = form->isVisible();
    QTest::keyClick(form, Qt::Key_Escape);
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(okEnabled);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(title, QString::fromStdString(Win1251ToUtf8("Выберите критерии проверки документа"_w)));
}
