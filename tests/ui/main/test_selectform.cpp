// The answer selection window offscreen: OK answers the selected line (the
// first "no" answer when the window opens), Esc answers none and the lookup
// stays "possibly yes"; the details window opens on the long texts.
#include "ui/main/selectform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>

#include "checklib/declaration/holders.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/progress.h"
#include "core/startup/legalacts.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/checkform.h"

using namespace ferian;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

TAnswer Answer(const char* text, const char* maxCode, const char* order) {
  TAnswer answer;
  answer.Text = text;
  answer.MaxCode = maxCode;
  answer.Order = order;
  answer.Enabled = 1;
  return answer;
}

void PressKey(QWidget* form, int key) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Acts on the question window once it is shown (it is run modally by the
// lookup that follows): looks for it every 10 ms, however late it comes.
void WhenAQuestionIsShown(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* form = QApplication::activeModalWidget();
    if (!form) return;
    timer->stop();
    timer->deleteLater();
    act(form);
  });
  timer->start(10);
}

struct TSelectSetup {
  TSelectSetup() {
    orders.AddOrder("1001", "Act one", "L1");
    orders.AddOrderComment("Comment of the no", "N");
    answers = {Answer("Required", "*", "L1"), Answer("Not required", "-", "L2")};
    answers[1].CommentKey = "N";
    question.Caption = "Licences";
    question.Title = "Is a licence required?";
    question.GoodsLine = "Goods 1";
    question.Answers = &answers;
    question.Orders = &orders;
  }
  TRuntime rt;
  TTarifOrdList orders;
  std::vector<TAnswer> answers;
  TRefRowQuestion question;
};

TEST(SelectForm, OkAnswersTheSelectedLine) {
  TSelectSetup s;
  const int line = ExecSelectForm(s.rt, s.question, nullptr, [](QWidget* form) {
    // The "no" answer is selected first, its comment shown; no act of mark L2.
    EXPECT_EQ(form->findChild<QLabel*>("CommentLabel")->text().toStdString(), "Comment of the no");
    EXPECT_EQ(form->findChild<QLabel*>("OrdLabel")->text().toStdString(), "");
    EXPECT_FALSE(form->findChild<QToolButton*>("SpeedButton1")->isVisible());
    form->findChild<QPushButton*>("OKButton")->click();
  });
  EXPECT_EQ(line, 2);
  const int first = ExecSelectForm(s.rt, s.question, nullptr, [](QWidget* form) {
    auto* grid = form->findChild<QTableWidget*>("DrawGrid1");
    grid->selectRow(0);
    EXPECT_EQ(form->findChild<QLabel*>("OrdLabel")->text().toStdString(), "Act one");
    PressKey(form, Qt::Key_Return);
  });
  EXPECT_EQ(first, 1);
}

TEST(SelectForm, EscAnswersNone) {
  TSelectSetup s;
  EXPECT_EQ(ExecSelectForm(s.rt, s.question, nullptr, [](QWidget* form) { PressKey(form, Qt::Key_Escape); }), 0);
  // A single enabled answer: nothing to choose, no window.
  s.answers[0].Enabled = 0;
  EXPECT_EQ(ExecSelectForm(s.rt, s.question, nullptr, [](QWidget*) { FAIL() << "shown"; }), 0);
}

TEST(SelectForm, DetailsOfTheMemTexts) {
  ferian::testing::TempDir dir;
  TSelectSetup s;
  s.rt.RefDir = dir.File("ref/");
  dir.Write("ref/LICENZ.mem", "[L1;2]<p>Long text</p>\r\n");
  s.question.RefName = "LICENZ.DBF";
  s.question.OrderMark = "L1";
  s.question.Ref = "1,2";
  ExecSelectForm(s.rt, s.question, nullptr, [](QWidget* form) {
    auto* details = form->findChild<QToolButton*>("SpeedButton1");
    EXPECT_TRUE(details->isVisible());
    // The act label of an answer without an act opens the details instead.
    QTimer::singleShot(0, [] {
      QWidget* info = QApplication::activeModalWidget();
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->objectName().toStdString(), "RefInfoForm");
      EXPECT_NE(info->findChild<QTextBrowser*>("HTMLViewer1")->toPlainText().toStdString().find("Long text"),
                std::string::npos);
      info->findChild<QPushButton*>("OKButton")->click();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->findChild<QLabel*>("OrdLabel"), &release);
    form->findChild<QPushButton*>("OKButton")->click();
  });
}

// A link of the long texts clicked as a user clicks it: "Order:" and "Ord:"
// open the legal act named after the first ':' in the act viewer, as they
// are written in the page (the window toolkit writes a link's scheme in small
// letters); any other link goes to the desktop's web opener, which takes
// http and https alone.
struct TLinkClick {
  std::string href;     // as the page writes it
  std::string started;  // the program started and its arguments; empty for none
};
TLinkClick gLinkClick;
std::string gStartedFile;

// A stand-in program that notes its name and arguments in the test's file.
void NotingProgram(ferian::testing::TempDir& dir, const std::string& name) {
  const std::string path = dir.Write(name, "#!/bin/sh\nprintf '%s|%s\\n' \"" + name + "\" \"$*\" > '" + gStartedFile +
                                               ".new' && mv '" + gStartedFile + ".new' '" + gStartedFile + "'\n");
  chmod(path.c_str(), 0755);
}

void ClickTheLink(QWidget* form) {
  auto* viewer = form->findChild<QTextBrowser*>("HTMLViewer1");
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 60000));
  const QTextCursor found = viewer->document()->find("the act");
  ASSERT_FALSE(found.isNull());
  QTextCursor inside(viewer->document());
  inside.setPosition(found.selectionStart() + 2);
  const QPoint at = viewer->cursorRect(inside).center();
  ASSERT_EQ(viewer->anchorAt(at), QString::fromStdString(gLinkClick.href));
  QTest::mouseClick(viewer->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  (void)QTest::qWaitFor([] { return FileExists(gStartedFile); }, gLinkClick.started.empty() ? 500 : 20000);
  std::string started;
  ReadWholeFile(gStartedFile, started);
  EXPECT_EQ(started, gLinkClick.started);
  form->findChild<QPushButton*>("OKButton")->click();
}

TEST(RefInfoForm, ALinkClickedOpensTheActOrTheWebAddress) {
  ferian::testing::TempDir dir;
  const char* const oldPath = std::getenv("PATH");
  const std::string path = oldPath ? oldPath : "";
  setenv("PATH", (dir.Path() + ":" + path).c_str(), 1);
  const TLinkClick cases[] = {
      {"Order:1001", "Tolmar.exe|IDV1=1001\n"},
      {"Ord:R30", "Tolmar.exe|IDV1=R30\n"},
      {"Order:A:b", "Tolmar.exe|IDV1=A:b\n"},
      {"https://example.org/act.htm", "xdg-open|https://example.org/act.htm\n"},
      {"ORDER:1001", ""},  // the prefixes as they are written: no http link either
      {"file:///etc/passwd", ""},
  };
  for (const TLinkClick& c : cases) {
    SCOPED_TRACE(c.href);
    gLinkClick = c;
    gStartedFile = dir.File("started");
    std::remove(gStartedFile.c_str());
    NotingProgram(dir, "Tolmar.exe");
    NotingProgram(dir, "xdg-open");
    TRuntime rt;
    rt.TolmarPath = dir.File("Tolmar.exe");
    ExecRefInfoForm(rt, "Acts", "<HTML><BODY><P>See <A href=\"" + c.href + "\">the act</A> here.</P></BODY></HTML>",
                    nullptr, ClickTheLink);
  }
  setenv("PATH", path.c_str(), 1);
}

// Asked during a check, the question's parent is the progress window; a
// progress window out of sight comes back shown, and the question keeps the
// focus.
TEST(SelectForm, ParentIsTheProgressWindowShownAgainWithoutActivation) {
  TSelectSetup s;
  UseQtProgressWindows(s.rt);
  UseQtRefChooser(s.rt);
  TCheckFormScope progress(s.rt, true, "Document", "Mode", "Data", 10);
  QWidget* window = CheckFormWidget(progress.Form().View());
  ASSERT_NE(window, nullptr);
  window->hide();
  QWidget* parent = nullptr;
  bool progressShown = false;
  bool questionActive = false;
  QTimer::singleShot(0, [&] {
    QWidget* form = QApplication::activeModalWidget();
    ASSERT_NE(form, nullptr);
    parent = form->parentWidget();
    progressShown = window->isVisible();
    // Activation comes from the window system after the show.
    questionActive = QTest::qWaitFor([form] { return QApplication::activeWindow() == form; }, 60000);
    PressKey(form, Qt::Key_Escape);
  });
  EXPECT_EQ(s.rt.refChooser->ChooseAnswerRow(s.question), 0);
  EXPECT_EQ(parent, window);
  EXPECT_TRUE(progressShown);
  EXPECT_TRUE(questionActive);
  EXPECT_FALSE(progress.Form().Hidden());
}

// A question asked during a check stands over the progress window and leaves
// that window's title shown, as a message box of the check does: its frame
// begins below the progress window's title bar (offscreen a window's frame
// is a thin border, its "title bar" the strip above the client area).
TEST(SelectForm, QuestionLeavesTheProgressTitleShown) {
  TSelectSetup s;
  UseQtProgressWindows(s.rt);
  UseQtRefChooser(s.rt);
  TCheckFormScope progress(s.rt, true, "Document", "Mode", "Data", 10);
  QWidget* window = CheckFormWidget(progress.Form().View());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
  const QRect frame = window->frameGeometry();
  const QRect title(frame.topLeft(), QPoint(frame.right(), window->geometry().top() - 1));
  ASSERT_TRUE(title.isValid()) << "no frame above the client area";
  QRect question;
  QTimer::singleShot(0, [&] {
    QWidget* form = QApplication::activeModalWidget();
    ASSERT_NE(form, nullptr);
    question = form->frameGeometry();
    QTest::keyClick(form, Qt::Key_Escape);
  });
  EXPECT_EQ(s.rt.refChooser->ChooseAnswerRow(s.question), 0);
  ASSERT_TRUE(question.isValid());
  EXPECT_FALSE(question.intersects(title))
      << "question " << question.x() << "," << question.y() << " " << question.width() << "x" << question.height()
      << " over the title " << title.x() << "," << title.y() << " " << title.width() << "x" << title.height();
  // Just below it: the question covers the rest of the progress window as before.
  EXPECT_TRUE(question.intersects(window->geometry()));
}

// The program's main window out of sight comes up behind the question; a
// batch run hides it again afterwards, an interactive run leaves it shown.
TEST(SelectForm, MainWindowOutOfSightComesUpBehindTheQuestion) {
  for (const bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "batch" : "interactive");
    TSelectSetup s;
    s.rt.CommandLineMode = batch;
    QWidget mainWindow;
    mainWindow.setObjectName("CheckMainForm");
    static bool shownBehind = false;
    static QWidget* main = nullptr;
    shownBehind = false;
    main = &mainWindow;
    EXPECT_EQ(ExecSelectForm(s.rt, s.question, nullptr,
                             [](QWidget* form) {
                               shownBehind = main->isVisible();
                               PressKey(form, Qt::Key_Escape);
                             }),
              0);
    EXPECT_TRUE(shownBehind);
    EXPECT_EQ(mainWindow.isVisible(), !batch);
    main = nullptr;
  }
}

TEST(SelectForm, LookupWithTheWindowClosedStaysPossiblyYes) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  rt.RefDir = dir.File("ref/");
  rt.settings.RefAskId = 1;
  rt.settings.RefAskOnce = false;
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field MinCode C 10\nfield MaxCode C 10\nfield Name C 40\nfield Order C 10\n"
                               "row 8471300000 | 8471300000 | Licence? | L1\n"
                               "row - | * | Required | L1\n"
                               "row - | - | Not required | L2\n",
                               bytes, error))
      << error;
  dir.Write("ref/LICENZ.DBF", bytes);
  TCheckDoc doc;
  doc.KindCode = "GTD";
  doc.Holder = std::make_unique<TGtdInfo>();
  rt.CheckState.StartDocument(&doc);
  UseQtRefChooser(rt);
  TGtdTovar goods;
  goods.GoodsNo = 1;
  goods.TnvedCode = "8471300000";
  TOrderPtr order;
  WhenAQuestionIsShown([](QWidget* form) { PressKey(form, Qt::Key_Escape); });
  EXPECT_EQ(IsGoodsInRef(rt, "LICENZ.DBF", goods, "20.01.2026", order, 1), 1);
  WhenAQuestionIsShown([](QWidget* form) { form->findChild<QPushButton*>("OKButton")->click(); });
  EXPECT_EQ(IsGoodsInRef(rt, "LICENZ.DBF", goods, "20.01.2026", order, 1), 0);  // the "no" line
}

}  // namespace
