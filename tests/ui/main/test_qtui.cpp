#include "ui/main/qtui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/ui/qt_environment.h"

using namespace ferian;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

// Presses the button with the text on the message box once it is shown, and
// remembers the box's caption and button texts.
struct TBoxPresser {
  QString press;
  QString title;
  QStringList buttons;
  void Arm() {
    QTimer::singleShot(0, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      for (QAbstractButton* b : box->buttons()) {
        buttons << b->text();
        if (b->text() == press) b->click();
      }
    });
  }
};

TEST(QtMessages, RequestWithStandardButtons) {
  TRuntime rt;
  UseQtMessages(rt);
  TMsgRequest request;
  request.type = TMsgDlgType::Error;
  request.caption = "Ошибка"_w;
  request.text = "Повторить попытку?"_w;
  request.buttons = MsgButton(TMsgDlgBtn::Retry) | MsgButton(TMsgDlgBtn::Cancel);
  TBoxPresser presser{QtText("Повтор"_w), {}, {}};
  presser.Arm();
  EXPECT_EQ(rt.messages->ShowRequest(request), kMrRetry);
  EXPECT_EQ(presser.title, QtText("Ошибка"_w));
  EXPECT_EQ(presser.buttons.size(), 2);

  request.type = TMsgDlgType::Confirmation;
  request.caption.clear();
  request.buttons = MsgButton(TMsgDlgBtn::Yes) | MsgButton(TMsgDlgBtn::No) | MsgButton(TMsgDlgBtn::NoToAll);
  TBoxPresser second{QtText("Нет для всех"_w), {}, {}};
  second.Arm();
  EXPECT_EQ(rt.messages->ShowRequest(request), kMrNoToAll);
  EXPECT_EQ(second.title, QtText("Подтверждение"_w));
  EXPECT_EQ(second.buttons.size(), 3);
}

}  // namespace
