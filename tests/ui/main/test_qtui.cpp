#include "ui/main/qtui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "applib/msgdlgex.h"
#include "applib/progress.h"
#include "core/run/progress.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/amessageform.h"
#include "ui/main/checkform.h"
#include "ui/main/statuspanel.h"

using namespace ferian;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

// Acts on the message dialog once it is shown.
void WhenShown(std::function<void(TAMessageForm&)> action) {
  QTimer::singleShot(0, [action] {
    auto* form = dynamic_cast<TAMessageForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    action(*form);
  });
}

QPushButton* ButtonWithText(QWidget& form, const std::string& caption) {
  for (QPushButton* b : form.findChildren<QPushButton*>())
    if (b->text() == QtText(caption)) return b;
  return nullptr;
}

TEST(QtMessages, StandardButtonsAnswerAndEscCancels) {
  TRuntime rt;
  UseQtMessages(rt);
  TMsgRequest request;
  request.type = TMsgDlgType::Error;
  request.caption = "Ошибка"_w;
  request.text = "Повторить попытку?"_w;
  request.buttons = MsgButton(TMsgDlgBtn::Retry) | MsgButton(TMsgDlgBtn::Cancel);
  WhenShown([](TAMessageForm& form) {
    EXPECT_EQ(form.windowTitle(), QtText("Ошибка"_w));
    EXPECT_EQ(form.findChildren<QPushButton*>().size(), 2);
    ButtonWithText(form, "Повтор"_w)->click();
  });
  EXPECT_EQ(rt.messages->ShowRequest(request), kMrRetry);

  WhenShown([](TAMessageForm& form) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &esc);
  });
  EXPECT_EQ(rt.messages->ShowRequest(request), kMrCancel);
}

// A dialog asked for at a place of the screen shows its top left corner
// there; a negative coordinate leaves it centred that way.
TEST(QtMessages, TheDialogShowsWhereItIsAskedFor) {
  TRuntime rt;
  UseQtMessages(rt);
  struct TCase {
    int left, top;
    bool centredX, centredY;
  };
  const TCase cases[] = {{120, 80, false, false}, {-1, 40, true, false}, {30, -1, false, true}, {-1, -1, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    TMsgRequest request;
    request.text = "Текст"_w;
    request.position.Left = c.left;
    request.position.Top = c.top;
    QPoint shown;
    QRect screen;
    QSize size;
    WhenShown([&](TAMessageForm& form) {
      shown = form.pos();
      size = form.size();
      screen = QApplication::primaryScreen()->availableGeometry();
      form.reject();
    });
    rt.messages->ShowRequest(request);
    const QPoint centred = screen.center() - QPoint(size.width() / 2, size.height() / 2);
    EXPECT_EQ(shown.x(), c.centredX ? centred.x() : c.left);
    EXPECT_EQ(shown.y(), c.centredY ? centred.y() : c.top);
  }
}

// A script's message over the progress window leaves the window's title
// shown and stays on the screen: one too tall for the room below the title
// scrolls its text in a memo there; one that fits is shown as it is.
TEST(QtMessages, AMessageOverTheProgressWindowStaysBelowItsTitle) {
  TRuntime rt;
  UseQtMessages(rt);
  UseQtProgressWindows(rt);
  TCheckFormScope progress(rt, true, "Проверка документа"_w, "", "", 10);
  QWidget* window = CheckFormWidget(progress.Form().View());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  const QRect screen = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  const QRect title(frame.topLeft(), QPoint(frame.right(), window->geometry().top() - 1));
  ASSERT_TRUE(title.isValid()) << "no frame above the client area";
  // The room a box's frame has below the title, down to the screen's bottom.
  const int room = screen.bottom() + 1 - window->geometry().top();
  const auto sentences = [](int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "Проверьте графу 31 товара номер "_w + std::to_string(i) + ". "_w;
    return text;
  };
  // The fewest sentences whose message, laid out alone, is a label that
  // makes the box's frame higher than that room.
  int tall = 1;
  for (;; ++tall) {
    TMsgRequest probe;
    probe.type = TMsgDlgType::Custom;
    probe.text = sentences(tall);
    const TAMessageForm form(probe, nullptr);
    ASSERT_FALSE(form.Layout().memo) << "no label is taller than the room below the title: " << room;
    if (form.height() + title.height() > room) break;
  }
  struct Case {
    const char* name;
    std::string text;
    bool memo;
  };
  const Case cases[] = {
      {"a short message", sentences(2), false},
      {"a message too tall for the room", sentences(tall), true},
      {"a very long message", sentences(400), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMsgRequest request;
    request.type = TMsgDlgType::Custom;
    request.text = c.text;
    request.buttons = MsgButton(TMsgDlgBtn::Ok);
    QRect box;
    bool memo = false;
    QString shown;
    WhenShown([&](TAMessageForm& form) {
      box = form.frameGeometry();
      memo = form.MessageMemo() != nullptr;
      shown = memo ? form.MessageMemo()->toPlainText() : form.MessageLabel()->text();
      ButtonWithText(form, "OK")->click();
    });
    rt.messages->ShowRequest(request);
    ASSERT_TRUE(box.isValid());
    EXPECT_FALSE(box.intersects(title)) << "box " << box.x() << "," << box.y() << " " << box.width() << "x"
                                        << box.height() << " over the title " << title.y() << ".." << title.bottom();
    EXPECT_TRUE(screen.contains(box)) << "box " << box.x() << "," << box.y() << " " << box.width() << "x"
                                      << box.height() << " on the screen " << screen.width() << "x" << screen.height();
    EXPECT_EQ(memo, c.memo);
    // The whole text, to scroll through where it is a memo.
    EXPECT_EQ(shown.simplified(), QtText(c.text).simplified());
  }
}

TEST(QtMessages, UserButtonRowsCheckBoxAndCopy) {
  TRuntime rt;
  UseQtMessages(rt);
  applib::TMsgDlgEx dialog;
  dialog.message = "Текст"_w;
  dialog.buttons = MsgButton(TMsgDlgBtn::Ok);
  dialog.userButtons = "#Раз|Два#!Три"_w;
  dialog.showCheckBox = true;
  int clicks = 0;
  dialog.onButton = [&clicks](int) { return ++clicks > 1; };  // the first click keeps the dialog open
  std::string copied;
  WhenShown([&copied](TAMessageForm& form) {
    QPushButton* ok = ButtonWithText(form, "OK");
    QPushButton* one = ButtonWithText(form, "Раз"_w);
    QPushButton* three = ButtonWithText(form, "Три"_w);
    ASSERT_TRUE(ok && one && three);
    EXPECT_LT(ok->geometry().bottom(), one->geometry().top());   // the user buttons begin below
    EXPECT_LT(one->geometry().bottom(), three->geometry().top());  // "#" starts another row
    form.findChild<QCheckBox*>()->setChecked(true);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(&form, &copy);
    copied = FromQtText(QApplication::clipboard()->text());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &esc);  // kept open by the callback
    EXPECT_TRUE(form.isVisible());
    QApplication::sendEvent(&form, &esc);  // "!Три" answers Esc
  });
  EXPECT_EQ(applib::MessageDlgEx(rt, dialog), -2);  // no settings file, box ticked: negated
  EXPECT_NE(copied.find("OK   " + std::string("Раз   Два   Три   "_w)), std::string::npos);
  EXPECT_NE(copied.find("[V] " + std::string("Не задавать больше этот вопрос"_w)), std::string::npos);
}

// A box with a short text is wide enough for its whole title in the title
// bar, whichever box shows it: the message boxes of every kind and the
// message dialog.
TEST(QtMessages, ShortBoxesAreAsWideAsTheirTitles) {
  TRuntime rt;
  UseQtMessages(rt);
  const auto closeWhenShown = [](std::string& title, int& width, int& needed) {
    QTimer::singleShot(0, [&title, &width, &needed] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      title = FromQtText(box->windowTitle());
      width = box->width();
      needed = TitleBarWidth(*box, box->windowTitle());
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &esc);
      if (box->isVisible()) box->close();
    });
  };
  for (const TMsgKind kind : {TMsgKind::Plain, TMsgKind::Information, TMsgKind::Warning, TMsgKind::Error,
                              TMsgKind::YesNo, TMsgKind::YesNoCancel}) {
    std::string title;
    int width = 0, needed = 0;
    closeWhenShown(title, width, needed);
    rt.messages->Show(kind, "Да?"_w, TMsgResult::No);
    SCOPED_TRACE(Win1251ToUtf8(title));
    EXPECT_EQ(title, MessageCaption(kind));
    EXPECT_GE(width, needed);
  }
  for (const TMsgDlgType type : {TMsgDlgType::Confirmation, TMsgDlgType::Custom, TMsgDlgType::Information}) {
    TMsgRequest request;
    request.type = type;
    request.text = "Да?"_w;
    request.buttons = MsgButton(TMsgDlgBtn::Ok);
    std::string title;
    int width = 0, needed = 0;
    closeWhenShown(title, width, needed);
    rt.messages->ShowRequest(request);
    SCOPED_TRACE(Win1251ToUtf8(title));
    EXPECT_EQ(title, MsgDlgCaption(type));
    EXPECT_GE(width, needed);
  }
}

TEST(QtStatusPanel, PaintsItsBar) {
  TRuntime rt;
  QWidget host;
  TStatusPanel panel(2, &host);
  panel.resize(200, 20);
  applib::PanelProgress(rt, panel, 200, 50, "");
  EXPECT_EQ(panel.Text(), "25%");
  EXPECT_EQ(panel.DoneWidth(), 50);
  QImage image(panel.size(), QImage::Format_RGB32);
  panel.render(&image);
  EXPECT_EQ(QColor(image.pixel(10, 2)), QColor(0, 0, 0x80));
  EXPECT_NE(QColor(image.pixel(150, 2)), QColor(0, 0, 0x80));
  applib::PanelProgress(rt, panel, 0, 0, "done");
  EXPECT_EQ(panel.DoneWidth(), 0);
}

}  // namespace
