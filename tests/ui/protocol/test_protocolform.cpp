// The protocol window, offscreen, over the check of the kit's sample
// declaration: the tree and its details, the raw box, the menu, saving,
// printing, the browser copy, view mode, and a batch run with "/R".
#include "ui/protocol/protocolform.h"
#include "ui/protocol/protocolimages.h"

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <cstdlib>
#include <functional>
#include <regex>
#include <set>

#include "checks/goods/register.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/run/checkdriver.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/run/protocol_writers.h"
#include "core/run/resultevent.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/files/inifile.h"
#include "core/zorvel/errcatalog.h"
#include "tests/support/answering_messages.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_run.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/qtui.h"
#include "ui/main/startwindows.h"
#include "ui/protocol/docviewer.h"
#include "ui/protocol/protocolprint.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

// Message boxes noted instead of shown, with the window that would own
// each (when the owners are given).
class TNotedMessages : public IMessageUi {
 public:
  struct TNote {
    TMsgKind kind;
    std::string text;
    const void* owner = nullptr;
  };
  explicit TNotedMessages(std::vector<TNote>& notes, const TMsgOwners* owners = nullptr)
      : notes_(notes), owners_(owners) {}
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult answer) override {
    notes_.push_back({kind, std::string(text), owners_ ? owners_->current : nullptr});
    return answer;
  }

 private:
  std::vector<TNote>& notes_;
  const TMsgOwners* owners_;
};

// The sample declaration checked by the goods checker, as the main window's
// check leaves it for the protocol window.
struct CheckedSample {
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  std::vector<TNotedMessages::TNote> notes;
  // With the user criteria given (the lines of UsrErrInf.Chk), the check runs them too.
  explicit CheckedSample(const std::string& userCriteria = {}) {
    if (!userCriteria.empty()) user.Write("UsrErrInf.Chk", userCriteria);
    ferian::testing::OpenSampleDeclaration(rt, user, doc);
    if (!userCriteria.empty()) ReadUserErrors(rt, {"GTD"});
    rt.TempDir = user.File("work/");
    ForceDirectories(rt.TempDir);
    RegisterGoodsDeclarationChecks(rt);
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    RunDocumentCheck(rt, *doc);
    rt.CheckProgressForm.reset();
    rt.messages = std::make_unique<TNotedMessages>(notes);
  }
};

std::string Text(const QString& s) { return FromQtText(s); }

// Screenshots for a person to look at, when FERIAN_SCREENSHOTS names a folder.
void Screenshot(QWidget& w, const char* name) {
  QApplication::processEvents();
  if (const char* folder = std::getenv("FERIAN_SCREENSHOTS"))
    w.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

int PdfPageCount(const std::string& bytes) {
  const std::regex page("/Type\\s*/Page[^s]");
  return static_cast<int>(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

// The URLs the desktop was asked to open, with the files' bytes then.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
  std::vector<std::string> bytes;
 public slots:
  void open(const QUrl& url) {
    urls.push_back(url);
    std::string b;
    ReadWholeFile(FromQtText(url.toLocalFile()), b);
    bytes.push_back(b);
  }
};

}  // namespace

TEST(ProtocolForm, DownMovesAndTheDetailsFollow) {
  CheckedSample s;
  ASSERT_GT(s.doc->Errors.DocErrorCount(), 2);
  s.rt.settings.GroupId = 0;
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.resize(1000, 700);
  form.show();
  EXPECT_EQ(Text(form.windowTitle()), "Протокол проверки документа \""_w + s.doc->Kind->FullName + "\"");
  EXPECT_EQ(Text(form.Label6->text()),
            "Всего ошибок и замечаний по документу: "_w + IntToStr(s.doc->Errors.DocErrorCount()));
  // The kit's form makes the electronic view show beside the tree; a checked
  // context's corrections are written back into the folder's tables.
  EXPECT_TRUE(form.View2->isChecked());
  EXPECT_TRUE(form.View2->isEnabled());
  EXPECT_TRUE(form.View3->isEnabled());
  EXPECT_TRUE(form.SaveArmToolButton->isEnabled());
  EXPECT_TRUE(form.SaveToolButton->isEnabled());
  Screenshot(form, "protocol_window");
  TProtocolView& view = form.View();
  ASSERT_EQ(view.ShownErrorIndex, 0);
  EXPECT_EQ(Text(form.Label3->text()), view.Details(0).Label3);
  for (int step = 1; step <= 2; ++step) {
    QTest::keyClick(form.ErrorTreeView, Qt::Key_Down);
    EXPECT_EQ(form.PosOf(form.ErrorTreeView->currentIndex()), (TTreePos{step, -1}));
    ASSERT_EQ(view.ShownErrorIndex, step);
    const TFindingDetails d = view.Details(step);
    EXPECT_EQ(Text(form.Label7->text()), d.Label7);
    EXPECT_EQ(Text(form.Label3->text()), d.Label3);
    EXPECT_EQ(Text(form.Memo2->toPlainText()), d.Memo2);
    EXPECT_EQ(Text(form.Memo1->toPlainText()), d.Memo1);
  }
}

TEST(ProtocolForm, ShiftClickShowsTheThirteenRawLines) {
  CheckedSample s;
  s.rt.settings.GroupId = 0;
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.resize(1000, 700);
  form.show();
  const QModelIndex second = form.IndexOf({1, -1});
  const QPoint at = form.ErrorTreeView->visualRect(second).center();
  // The window's opening may note the messages of the kit's document description.
  s.notes.clear();
  QTest::mouseClick(form.ErrorTreeView->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(s.notes.empty());
  QTest::mouseClick(form.ErrorTreeView->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_EQ(s.notes[0].kind, TMsgKind::Plain);
  EXPECT_EQ(s.notes[0].text, FindingRawLines(*form.View().ShownErrors[1]));
  EXPECT_EQ(std::count(s.notes[0].text.begin(), s.notes[0].text.end(), '\n'), 12);
}

// A click on a group head shows the head's first finding: the group left
// open above it closes after the click, and neither a finding that slides
// under the pointer nor a range up to it is chosen, also when the mouse moves
// with its button down or the click is a double click.
TEST(ProtocolForm, AClickOnAGroupHeadUnderAnOpenGroupShowsTheHeadsFirstFinding) {
  enum class TGesture { Click, Drag, DoubleClick, ShiftClick };
  struct Case {
    const char* open;     // the group opened first (its head's box)
    const char* clicked;  // the group whose head is clicked next, just below it
    TGesture gesture;
  };
  // Box 31's sixteen findings slide box 33's head far up; box 44's two bring
  // box 45's second finding under the pointer.
  CheckedSample s;
  s.rt.settings.GroupId = 1;
  for (const Case c : {Case{"31", "33", TGesture::Click}, Case{"44", "45", TGesture::Click},
                       Case{"44", "45", TGesture::Drag}, Case{"44", "45", TGesture::DoubleClick},
                       Case{"31", "33", TGesture::ShiftClick}}) {
    SCOPED_TRACE(std::string(c.clicked) + " " + std::to_string(static_cast<int>(c.gesture)));
    TProtocolForm form(s.rt, s.doc.get(), nullptr);
    form.resize(1000, 1400);
    form.show();
    TProtocolView& view = form.View();
    auto head = [&](const char* box) {
      const std::string tail = std::string("Графа "_w) + box;
      for (int top = 0; top < static_cast<int>(view.Tree.size()); ++top) {
        const std::string& text = view.Tree[static_cast<std::size_t>(top)].Text;
        if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) return top;
      }
      return -1;
    };
    const int open = head(c.open);
    const int clicked = head(c.clicked);
    ASSERT_GE(open, 0);
    ASSERT_EQ(clicked, open + 1);
    ASSERT_GE(view.Tree[static_cast<std::size_t>(clicked)].Children.size(), 2u);

    QTreeView& tree = *form.ErrorTreeView;
    QWidget& viewport = *tree.viewport();
    QTest::mouseClick(&viewport, Qt::LeftButton, Qt::NoModifier, tree.visualRect(form.IndexOf({open, -1})).center());
    ASSERT_EQ(form.PosOf(tree.currentIndex()), (TTreePos{open, 0}));
    ASSERT_TRUE(tree.isExpanded(form.IndexOf({open, -1})));

    tree.scrollTo(form.IndexOf({clicked, -1}));
    const QPoint at = tree.visualRect(form.IndexOf({clicked, -1})).center();
    s.notes.clear();
    switch (c.gesture) {
      case TGesture::Click: QTest::mouseClick(&viewport, Qt::LeftButton, Qt::NoModifier, at); break;
      case TGesture::ShiftClick: QTest::mouseClick(&viewport, Qt::LeftButton, Qt::ShiftModifier, at); break;
      case TGesture::Drag:
        QTest::mousePress(&viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(&viewport, at + QPoint(0, 3));
        QTest::mouseRelease(&viewport, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, 3));
        break;
      case TGesture::DoubleClick:
        // Through the window, as the window system delivers it: press,
        // release, press, double click, release.
        QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, viewport.mapTo(&form, at));
        break;
    }
    // The group left open above closes once the click is over.
    const TTreePos first{clicked, 0};
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tree.isExpanded(form.IndexOf({open, -1})); }, 30000));
    EXPECT_TRUE(tree.isExpanded(form.IndexOf({clicked, -1})));
    EXPECT_EQ(form.PosOf(tree.currentIndex()), first);
    const QModelIndexList selected = tree.selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(form.PosOf(selected[0]), first);
    const int finding = view.Item(first)->Index;
    EXPECT_EQ(view.ShownErrorIndex, finding);
    EXPECT_EQ(Text(form.Label3->text()), view.Details(finding).Label3);
    EXPECT_EQ(Text(form.Label7->text()), view.Details(finding).Label7);
    // The chosen finding is in sight.
    EXPECT_TRUE(viewport.rect().contains(tree.visualRect(form.IndexOf(first)).center()));
    // Shift+click shows the raw lines of the head's first finding, as on a head that stays in place.
    if (c.gesture == TGesture::ShiftClick) {
      ASSERT_EQ(s.notes.size(), 1u);
      EXPECT_EQ(s.notes[0].text, FindingRawLines(*view.ShownErrors[static_cast<std::size_t>(finding)]));
    } else {
      EXPECT_TRUE(s.notes.empty());
    }
  }
}

// What the user presses in the tree is what is chosen, highlighted and
// shown, for every kind of row (a group head stands for its first finding):
// no group closes or opens under the pointer while the mouse works, the group
// left behind closes after it, a double click leaves a closed head open, and
// Down goes on from the chosen finding.
TEST(ProtocolForm, ThePressedRowIsChosenHighlightedAndShownAndDownGoesOnFromIt) {
  enum class TGesture { Click, DoubleClick };
  struct Case {
    const char* row;
    const char* open;  // the box whose group is open before the click; none when null
    const char* box;   // the clicked row: this box's head ...
    int offset;        // ... this many top items further on ...
    int child;         // ... or this child of it
    bool head;         // the clicked row is a group head
  };
  // By box, the sample's tree: findings around the two of box 6, the
  // sixteen of box 31 and the seven of 33 next to each other, then 44 and 45.
  const Case cases[] = {
      {"finding below an open group", "6", "6", 1, -1, false},
      {"finding above an open group", "6", "6", -1, -1, false},
      {"finding in the open group", "31", "31", 0, 5, false},
      {"head below an open group", "44", "45", 0, -1, true},
      {"head above an open group", "33", "31", 0, -1, true},
      {"head with no group open", nullptr, "6", 0, -1, true},
  };
  CheckedSample s;
  s.rt.settings.GroupId = 1;
  for (const Case& c : cases) {
    for (const TGesture gesture : {TGesture::Click, TGesture::DoubleClick}) {
      SCOPED_TRACE(std::string(c.row) + (gesture == TGesture::Click ? ", click" : ", double click"));
      TProtocolForm form(s.rt, s.doc.get(), nullptr);
      form.resize(1000, 1400);
      form.show();
      TProtocolView& view = form.View();
      const int tops = static_cast<int>(view.Tree.size());
      auto head = [&](const char* box) {
        const std::string tail = std::string("Графа "_w) + box;
        for (int top = 0; top < tops; ++top) {
          const std::string& text = view.Tree[static_cast<std::size_t>(top)].Text;
          if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0) return top;
        }
        return -1;
      };
      QTreeView& tree = *form.ErrorTreeView;
      QWidget& viewport = *tree.viewport();
      auto openTops = [&] {
        std::vector<int> open;
        for (int top = 0; top < tops; ++top)
          if (tree.isExpanded(form.IndexOf({top, -1}))) open.push_back(top);
        return open;
      };
      auto selected = [&] {
        std::vector<TTreePos> rows;
        for (const QModelIndex& index : tree.selectionModel()->selectedIndexes()) rows.push_back(form.PosOf(index));
        return rows;
      };

      // The group opened first, as the keyboard or the viewer open it; the
      // window opens on a finding that stands alone.
      ASSERT_TRUE(view.Tree.front().Children.empty());
      ASSERT_TRUE(openTops().empty());
      const int open = c.open ? head(c.open) : -1;
      if (c.open) {
        ASSERT_GE(open, 0);
        tree.setCurrentIndex(form.IndexOf({open, -1}));
        ASSERT_EQ(openTops(), std::vector<int>{open});
      }
      ASSERT_GE(head(c.box), 0);
      const TTreePos clicked{head(c.box) + c.offset, c.child};
      const TErrorTreeItem* item = view.Item(clicked);
      ASSERT_NE(item, nullptr);
      ASSERT_EQ(!item->Children.empty(), c.head);
      // The chosen finding, and the one Down goes on to.
      const TTreePos chosen = c.head ? TTreePos{clicked.Top, 0} : clicked;
      const TErrorTreeItem& chosenTop = view.Tree[static_cast<std::size_t>(chosen.Top)];
      TTreePos next{chosen.Top, chosen.Child + 1};
      if (chosen.Child < 0 || next.Child >= static_cast<int>(chosenTop.Children.size())) {
        ASSERT_LT(chosen.Top + 1, tops);
        next = {chosen.Top + 1, view.Tree[static_cast<std::size_t>(chosen.Top + 1)].Children.empty() ? -1 : 0};
      }

      const QModelIndex clickedIndex = form.IndexOf(clicked);
      tree.scrollTo(clickedIndex);
      const QPoint at = tree.visualRect(clickedIndex).center();
      QTest::mousePress(&viewport, Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseRelease(&viewport, Qt::LeftButton, Qt::NoModifier, at);
      if (gesture == TGesture::DoubleClick) {
        // The window system's second click: a press, the double click, the release.
        QTest::mousePress(&viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(&viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&viewport, Qt::LeftButton, Qt::NoModifier, at);
      }
      const int finding = view.Item(chosen)->Index;
      auto expectChosen = [&](TTreePos pos, int index) {
        EXPECT_EQ(form.PosOf(tree.currentIndex()), pos);
        EXPECT_EQ(selected(), std::vector<TTreePos>{pos});
        EXPECT_EQ(view.ShownErrorIndex, index);
        EXPECT_EQ(Text(form.Label3->text()), view.Details(index).Label3);
        EXPECT_EQ(Text(form.Label7->text()), view.Details(index).Label7);
        if (pos.Child >= 0) {
          EXPECT_TRUE(tree.isExpanded(form.IndexOf({pos.Top, -1})));
        }
      };
      // While the mouse works nothing has moved: the clicked row is under
      // the pointer, and its finding is chosen.
      EXPECT_EQ(tree.indexAt(at), clickedIndex);
      expectChosen(chosen, finding);

      // Then the group left behind closes, and the chosen finding is in sight.
      const std::vector<int> keptOpen = chosen.Child >= 0 ? std::vector<int>{chosen.Top} : std::vector<int>{};
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return openTops() == keptOpen && viewport.rect().contains(tree.visualRect(form.IndexOf(chosen)).center()); },
          30000));
      expectChosen(chosen, finding);

      QTest::keyClick(&tree, Qt::Key_Down);
      expectChosen(next, view.Item(next)->Index);
      EXPECT_EQ(openTops(), next.Child >= 0 ? std::vector<int>{next.Top} : std::vector<int>{});
    }
  }
}

// The expand sign of the group that holds the chosen finding closes the
// group and chooses nothing: its head takes the highlight, the finding stays
// shown, and Down goes on below the closed group.
TEST(ProtocolForm, ClosingTheGroupOfTheChosenFindingHighlightsItsHead) {
  CheckedSample s;
  s.rt.settings.GroupId = 1;
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.resize(1000, 1400);
  form.show();
  TProtocolView& view = form.View();
  QTreeView& tree = *form.ErrorTreeView;
  int group = -1;
  for (int top = 0; top + 1 < static_cast<int>(view.Tree.size()) && group < 0; ++top)
    if (view.Tree[static_cast<std::size_t>(top)].Children.size() >= 3) group = top;
  ASSERT_GE(group, 0);
  const QModelIndex headIndex = form.IndexOf({group, -1});
  const QModelIndex second = form.IndexOf({group, 1});
  tree.setCurrentIndex(headIndex);
  tree.setCurrentIndex(second);
  const int finding = view.Item({group, 1})->Index;
  ASSERT_EQ(view.ShownErrorIndex, finding);
  const QRect row = tree.visualRect(headIndex);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() - tree.indentation() / 2, row.center().y()));
  EXPECT_FALSE(tree.isExpanded(headIndex));
  EXPECT_EQ(form.PosOf(tree.currentIndex()), (TTreePos{group, -1}));
  const QModelIndexList selected = tree.selectionModel()->selectedIndexes();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(form.PosOf(selected[0]), (TTreePos{group, -1}));
  EXPECT_EQ(view.ShownErrorIndex, finding);
  EXPECT_EQ(Text(form.Label3->text()), view.Details(finding).Label3);

  QTest::keyClick(&tree, Qt::Key_Down);
  const TTreePos next{group + 1, view.Tree[static_cast<std::size_t>(group + 1)].Children.empty() ? -1 : 0};
  EXPECT_EQ(form.PosOf(tree.currentIndex()), next);
  EXPECT_EQ(view.ShownErrorIndex, view.Item(next)->Index);
}

// A user criterion's message holds what Qt would take for markup: the
// detail line, the legal-act link and the raw box of Shift+click show it as
// typed, with nothing dropped and nothing drawn bold.
TEST(ProtocolForm, ACriterionsMessageShowsAsTyped) {
  struct Case {
    std::string criterion;  // the message of the criterion
    std::string message;    // the finding's message
    std::string title;      // its legal-act link's title
  };
  const std::vector<Case> cases = {
      {"Графа 6 <b>не совпадает</b> с <Общее кол-во мест> по товарам"_w,
       "Графа 6 <b>не совпадает</b> с <Общее кол-во мест> по товарам"_w, ""},
      // The link is cut out of the message; without a text before it the
      // message is its title.
      {"<A HERF=P12>Приказ <b>12</b> <ФТС></A>"_w, "Приказ <b>12</b> <ФТС>"_w, "Приказ <b>12</b> <ФТС>"_w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Win1251ToUtf8(c.criterion));
    CheckedSample s("[UserErr.GTD]\r\nDBR.G071#0=" + c.criterion + "|1|-1|DBR.G071 <> X\r\n");
    s.rt.settings.GroupId = 0;
    TProtocolForm form(s.rt, s.doc.get(), nullptr);
    form.resize(1000, 700);
    form.show();
    TProtocolView& view = form.View();
    int index = -1;
    for (std::size_t i = 0; i < view.ShownErrors.size(); ++i)
      if (view.ShownErrors[i]->Message == c.message) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << "no finding of the criterion";
    const QModelIndex item = form.IndexOf(view.FindErrorItem(index));
    form.ErrorTreeView->scrollTo(item);
    form.ErrorTreeView->setCurrentIndex(item);
    ASSERT_EQ(view.ShownErrorIndex, index);
    // As the labels show them: a label that took them for markup would
    // show "Графа 6 не совпадает с  по товарам".
    EXPECT_EQ(Text(ferian::testing::ShownText(form.Label3)), view.Details(index).Label3);
    EXPECT_NE(Text(ferian::testing::ShownText(form.Label3)).find("Сообщение: "_w + c.message), std::string::npos);
    EXPECT_EQ(Text(ferian::testing::ShownText(form.OrderLabel)), c.title);
    EXPECT_EQ(Text(form.ErrorTreeView->model()->data(item).toString()), c.message);
    EXPECT_EQ(ferian::testing::RichTextLabels(&form), std::vector<std::string>{});

    // The raw lines of Shift+click in a message box of the windows.
    UseQtMessages(s.rt);
    QString boxText;
    Qt::TextFormat boxFormat = Qt::AutoText;
    std::vector<std::string> boxRichLabels{"none"};
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      boxText = ferian::testing::ShownText(box->findChild<QLabel*>("qt_msgbox_label"));
      boxFormat = box->textFormat();
      boxRichLabels = ferian::testing::RichTextLabels(box);
      box->accept();
    });
    QTest::mouseClick(form.ErrorTreeView->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      form.ErrorTreeView->visualRect(item).center());
    EXPECT_EQ(Text(boxText), FindingRawLines(*view.ShownErrors[static_cast<std::size_t>(index)]));
    EXPECT_NE(Text(boxText).find("ErrStr    - " + c.message), std::string::npos);
    EXPECT_EQ(boxFormat, Qt::PlainText);
    EXPECT_EQ(boxRichLabels, std::vector<std::string>{});
  }
}

TEST(ProtocolForm, AMenuChangeReSortsAndShowsTheFirstFinding) {
  CheckedSample s;
  s.rt.settings.GroupId = 0;
  s.rt.settings.SortId = 0;
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.show();
  form.PopupMenu1Popup();
  EXPECT_TRUE(form.N3->isChecked());
  EXPECT_TRUE(form.N7->isChecked());
  QTest::keyClick(form.ErrorTreeView, Qt::Key_Down);
  form.N8->trigger();
  EXPECT_EQ(s.rt.settings.SortId, 1);
  TProtocolView& view = form.View();
  std::vector<const TDocError*> expected;
  s.doc->Errors.CopySortedDocErrors(expected, TSortOptions{true, 1});
  EXPECT_EQ(view.ShownErrors, expected);
  EXPECT_EQ(view.ShownErrorIndex, 0);
  EXPECT_EQ(Text(form.Label3->text()), view.Details(0).Label3);
  form.N4->trigger();
  EXPECT_EQ(s.rt.settings.GroupId, 1);
  ASSERT_FALSE(view.Tree.empty());
  const TTreePos focus = view.Tree[0].Children.empty() ? TTreePos{0, -1} : TTreePos{0, 0};
  EXPECT_EQ(form.PosOf(form.ErrorTreeView->currentIndex()), focus);
  EXPECT_EQ(form.ErrorTreeView->model()->rowCount(QModelIndex()), static_cast<int>(view.Tree.size()));
}

TEST(ProtocolForm, SaveWritesWhatTheProtocolWriterWrites) {
  CheckedSample s;
  s.rt.ErrFileName = s.user.File("prot.txt");
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.show();
  struct Case {
    int filter;
    TProtocolFileForm form;
    const char* typed;
    const char* written;
  };
  const Case cases[] = {{2, TProtocolFileForm::Html, "saved", "saved.htm"},
                        {1, TProtocolFileForm::Text, "upper.TXT", "upper.txt"},
                        {3, TProtocolFileForm::Rtf, "saved", "saved.rtf"}};
  for (const Case& c : cases) {
    const std::string typed = s.user.File(c.typed);
    QTimer::singleShot(0, &form, [&] {
      ASSERT_NE(form.SaveDialog1, nullptr);
      EXPECT_EQ(form.SaveDialog1->windowTitle(), QtText("Сохранить как"_w));
      const QStringList filters = form.SaveDialog1->nameFilters();
      form.SaveDialog1->selectNameFilter(filters[c.filter - 1]);
      emit form.SaveDialog1->filterSelected(filters[c.filter - 1]);
      form.SaveDialog1->selectFile(QtText(typed));
      static_cast<QDialog*>(form.SaveDialog1)->accept();
    });
    form.SaveToolButton->click();
    const std::string landed = s.user.File("landed");
    ASSERT_TRUE(SaveProtocolFile(s.rt, ProtocolTree(*s.doc), landed, c.form, ProtocolOptionsFor(s.rt)));
    std::string mine, theirs;
    EXPECT_TRUE(ReadWholeFile(s.user.File(c.written), mine)) << c.written;
    ReadWholeFile(landed, theirs);
    EXPECT_FALSE(mine.empty());
    EXPECT_EQ(mine, theirs) << c.written;
  }
  EXPECT_EQ(s.rt.ErrFileName, s.user.File("prot.txt"));
}

TEST(ProtocolForm, ThePageLayoutHoldsEveryMessageAndPrintsThatManyPages) {
  CheckedSample s;
  // Enough findings for several pages.
  for (int i = 0; i < 150; ++i)
    s.doc->Errors.AddDocError("DBRTOVAR.DBF", "G31_1", i + 1, "31", i + 1, 65535, "Описание товара "_w + IntToStr(i),
                              2, "", "", "", nullptr, "");
  const std::string html = WriteProtocolCopy(s.rt, *s.doc, TProtocolCopy::Print);
  ASSERT_FALSE(html.empty());
  std::unique_ptr<QTextDocument> document = LoadProtocolDocument(html);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = s.user.File("protocol.pdf");
  printer.setOutputFileName(QtText(pdf));
  const int pages = PrintProtocolPages(*document, printer);
  EXPECT_GE(pages, 2);
  // Every column on the page, and no blank cell printed as its markup.
  EXPECT_LE(document->idealWidth(), document->pageSize().width());
  EXPECT_EQ(document->toPlainText().indexOf("&nbsp"), -1);
  const std::string text = Text(document->toPlainText());
  EXPECT_NE(text.find("Проверка документа "_w + s.doc->Kind->ShortName), std::string::npos);
  for (const auto& e : s.doc->Errors.DocErrors()) EXPECT_NE(text.find(e->Message), std::string::npos) << e->Message;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(pdf, bytes));
  EXPECT_EQ(PdfPageCount(bytes), pages);
}

TEST(ProtocolForm, BrowserAndWordProcessorGetAFileUrlOfAFreshCopy) {
  CheckedSample s;
  TUrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "open");
  std::vector<std::string> files;
  {
    TProtocolForm form(s.rt, s.doc.get(), nullptr);
    form.show();
    form.ExpToolButton->click();
    form.WordToolButton->click();
    files = form.TemporaryFiles;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(ExtractFileExt(files[0]), ".htm");
    EXPECT_EQ(ExtractFileExt(files[1]), ".rtf");
    ASSERT_EQ(catcher.urls.size(), 2u);
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(ExtractFilePath(files[i]), s.rt.TempDir);
      EXPECT_EQ(catcher.urls[i], QUrl::fromLocalFile(QtText(files[i])));
      const std::string& message = s.doc->Errors.DocError(0).Message;
      EXPECT_NE(catcher.bytes[i].find(i == 0 ? HtmlEscape(message) : RtfEscape(message)), std::string::npos);
    }
  }
  QDesktopServices::unsetUrlHandler("file");
  for (const std::string& f : files) EXPECT_FALSE(FileExists(f)) << f;
}

TEST(ProtocolForm, ViewModeShowsNoFindingsAndTheElectronicView) {
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  ferian::testing::OpenSampleDeclaration(rt, user, doc);
  const TDocInfo* gtd = rt.DocsList.FindDocKind("GTD");
  TProtocolForm form(rt, nullptr, gtd);
  form.show();
  EXPECT_EQ(Text(form.windowTitle()), "Просмотр документа \""_w + gtd->FullName + "\"");
  for (QToolButton* b : {form.View1, form.View2, form.SaveToolButton, form.PrintToolButton, form.ExpToolButton,
                         form.WordToolButton})
    EXPECT_FALSE(b->isEnabled());
  // The electronic view alone, its corrections savable into the folder.
  EXPECT_TRUE(form.View3->isEnabled());
  EXPECT_TRUE(form.View3->isChecked());
  EXPECT_TRUE(form.SaveArmToolButton->isEnabled());
  EXPECT_TRUE(form.DocViever->isVisible());
  // Without a tree the keys go to the document.
  EXPECT_EQ(form.focusWidget(), static_cast<QWidget*>(form.DocViever));
  EXPECT_TRUE(form.Label6->text().isEmpty());
  EXPECT_FALSE(form.ComboBox1->isEnabled());
  EXPECT_EQ(Text(form.ComboBox1->currentText()), gtd->FullName);
}

TEST(ProtocolForm, StructureErrorsMouseFocusAndTheOwnerOfMessageBoxes) {
  CheckedSample s;
  s.doc->Errors.AddHdrError("/docs/DBR.DBF", "G33", "Лишнее поле"_w);
  const void* before = s.rt.msgOwners.current;
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.resize(1000, 700);
  form.show();
  EXPECT_EQ(s.rt.msgOwners.current, &form);
  Screenshot(form, "protocol_structure");
  EXPECT_TRUE(form.StructErrorPanel->isVisible());
  ASSERT_EQ(form.StructListBox->count(), 1);
  EXPECT_EQ(Text(form.StructListBox->item(0)->text()), "Файл: DBR.DBF, Поле: G33 - Лишнее поле"_w);
  // The structure errors take at most a quarter of the height left by the
  // tool bar, the detail pane and the bottom line, never less than 75 pixels.
  const int quarter = (form.height() - form.CloseButton->height() - form.ShwErrorPanel->height() -
                       form.SaveToolButton->height()) / 4;
  EXPECT_EQ(form.Splitter1->sizes().front(), std::max(quarter, 75));
  form.Splitter1->setSizes({500, 100});
  form.Splitter1Moved();
  EXPECT_EQ(form.Splitter1->sizes().front(), std::max(quarter, 75));
  // The list under the mouse takes the focus.
  for (QWidget* list : {static_cast<QWidget*>(form.StructListBox), static_cast<QWidget*>(form.ErrorTreeView)}) {
    QWidget* viewport = static_cast<QAbstractScrollArea*>(list)->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(form.focusWidget(), list);
  }
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(s.rt.msgOwners.current, before);
}

// The level signs of the protocol's tree in the colours the configuration
// window names: level 1 red, level 3 green (its check box "Показывать
// предупреждения (зеленые)").
TEST(ProtocolForm, LevelSignsInTheColoursTheConfigurationNames) {
  const std::vector<QIcon> images = ProtocolImages();
  ASSERT_GE(images.size(), 11u);
  // The colour of the sign's ring, just inside its edge (clear of the letter).
  const auto ring = [&](std::size_t index) { return images[index].pixmap(16, 16).toImage().pixelColor(3, 8); };
  const QColor error = ring(8);
  EXPECT_GT(error.red(), error.green() + 80);
  EXPECT_GT(error.red(), error.blue() + 80);
  const QColor remark = ring(10);
  EXPECT_GT(remark.green(), remark.red() + 60);
  EXPECT_GT(remark.green(), remark.blue() + 60);
}

TEST(ProtocolForm, TheLinkLabelOpensTheFindingsLegalAct) {
  CheckedSample s;
  s.rt.TolmarPath = s.user.File("tolmar");
  // The one finding, shown first. An address the desktop must not get is
  // refused by the opening of acts, which shows that the click reached it.
  s.doc->Errors.ClearDocErrors();
  s.doc->Errors.AddDocError("DBR.DBF", "G1", 0, "1", 1, 10, "Act", 1, "", "", "",
                            std::make_unique<TOrder>(TOrder{"file:///acts/r1.doc", "", "Приказ 1"_w}), "");
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.show();
  ASSERT_EQ(Text(form.OrderLabel->text()), "Приказ 1"_w);
  QTest::mouseClick(form.OrderLabel, Qt::LeftButton);
  EXPECT_NE(ferian::testing::RunLogText(s.rt).find(
                "Адрес не открыт (допускаются только http и https): file:///acts/r1.doc"_w),
            std::string::npos);
}

TEST(ProtocolForm, PrintShowsThePreviewOfACopyInTheWorkFolder) {
  CheckedSample s;
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.show();
  bool previewed = false;
  QTimer::singleShot(0, &form, [&] {
    auto* preview = dynamic_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(preview, nullptr);
    previewed = true;
    preview->resize(900, 700);
    Screenshot(*preview, "protocol_preview");
    preview->reject();
  });
  form.PrintToolButton->click();
  EXPECT_TRUE(previewed);
  ASSERT_EQ(form.TemporaryFiles.size(), 1u);
  EXPECT_EQ(ExtractFilePath(form.TemporaryFiles[0]), s.rt.TempDir);
  EXPECT_EQ(ExtractFileExt(form.TemporaryFiles[0]), ".htm");
}

// The batch run's end as RunCheck reaches it with "/R": the window shows the
// protocol, Escape closes it, and no protocol file is written. With ".~GT"
// the calling program hears of the result before the window shows.
TEST(ProtocolForm, BatchRunWithRShowsTheWindowInsteadOfAFile) {
  for (const bool gt : {false, true}) {
    TempDir user;
    TRuntime rt;
    std::unique_ptr<TCheckDoc> prepared;
    ferian::testing::OpenSampleDeclaration(rt, user, prepared);
    prepared.reset();
    const std::string docs = user.File("docs/");
    ForceDirectories(docs);
    const std::string kitDocs = ferian::testing::SampleKitDir() + "docs/gtd1/";
    for (const std::string& f : ListFiles(kitDocs)) CopyFileTo(kitDocs + f, docs + f, true);
    rt.DocBaseDir = docs;
    rt.DocKindName = "GTD";
    rt.CommandLineMode = true;
    rt.ParamString = "/R";
    rt.GtProtocolMode = gt;
    rt.ErrFileName = user.File(gt ? "prot.~GT" : "prot.txt");
    rt.TempDir = user.File("work/");
    ForceDirectories(rt.TempDir);
    RegisterGoodsDeclarationChecks(rt);
    rt.ShowProtocolWindow = [](TRuntime& r, TCheckDoc& doc) { ShowProtocolForm(r, &doc, nullptr); };
    const std::string event = CheckShowResultEventName(static_cast<unsigned long>(getpid()));
    sem_unlink(event.c_str());
    sem_t* sem = gt ? sem_open(event.c_str(), O_CREAT | O_EXCL, 0600, 0) : nullptr;
    std::string caption;
    int posted = -1;
    QTimer::singleShot(0, [&] {
      QWidget* window = QApplication::activeModalWidget();
      ASSERT_NE(dynamic_cast<TProtocolForm*>(window), nullptr);
      caption = Text(window->windowTitle());
      if (sem) posted = sem_trywait(sem) == 0 ? 1 : 0;
      QTest::keyClick(window, Qt::Key_Escape);
    });
    EXPECT_EQ(RunCheck(rt), TCheckRunResult::ProtocolWritten);
    EXPECT_EQ(rt.ExitCode, 0);
    EXPECT_EQ(caption, "Протокол проверки документа \""_w + rt.DocsList.FindDocKind("GTD")->FullName + "\"");
    EXPECT_FALSE(FileExists(rt.ErrFileName));
    if (sem) {
      EXPECT_EQ(posted, 1);
      sem_close(sem);
      sem_unlink(event.c_str());
    }
  }
}

#include "test_protocolform.moc"

namespace {

// A description and a form of the sample's kind in a folder of its own: the
// header table and the goods table, a field for each box with a finding.
void WriteSampleForm(CheckedSample& s, const TempDir& zrv) {
  const TDocInfo& kind = *s.doc->Kind;
  s.rt.ZrvPath = zrv.Path();
  zrv.Write("Data/" + kind.ArmShowId + ".dcf", "[" + kind.ArmShowId + ".Header]\nMAINBLOCK=GOODS\n[" +
                                                   kind.ArmShowId + ".Files]\nMAIN=" + kind.Files[0] +
                                                   "\nGOODS[G071,G072,G073]=" + kind.Files[1] + "\n");
  std::string main = "[MAIN]\n700X60\n";
  std::string goods = "[GOODS]\n700X60 `Goods %D\nDATA 10 5 60 16 G32\n";
  std::set<std::string> seen;
  int n[2] = {0, 0};
  for (const auto& e : s.doc->Errors.DocErrors()) {
    const int which = e->FileName == kind.Files[0] ? 0 : e->FileName == kind.Files[1] ? 1 : -1;
    if (which < 0 || e->FieldPath.empty() || e->FieldPath.find('.') != std::string::npos ||
        !seen.insert(e->FileName + e->FieldPath).second)
      continue;
    const int i = n[which]++;
    const std::string line = "DATA " + std::to_string(10 + (i % 6) * 110) + " " + std::to_string(25 + (i / 6) * 20) +
                             " 100 16 " + e->FieldPath + "\n";
    (which == 0 ? main : goods) += line;
  }
  zrv.Write("Data/" + kind.ArmShowF + ".sf2", main + "/\n" + goods + "/\n");
}

}  // namespace

TEST(ProtocolForm, TheElectronicViewShowsTheFindingsFieldsAndEditsThem) {
  CheckedSample s;
  TempDir zrv;
  WriteSampleForm(s, zrv);
  s.rt.settings.GroupId = 0;
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.resize(1200, 800);
  form.show();
  QApplication::processEvents();
  ASSERT_TRUE(form.View3->isEnabled());
  EXPECT_TRUE(form.View2->isChecked());
  EXPECT_TRUE(form.DocVieverPanel->isVisible());
  EXPECT_TRUE(form.ErrorTreeView->isVisible());
  TDocViewer& v = *form.DocViever;
  Screenshot(form, "protocol_electronic_view");

  // Down in the tree: the editor stands on the finding's field.
  TProtocolView& view = form.View();
  QTest::keyClick(form.ErrorTreeView, Qt::Key_Down);
  ASSERT_EQ(view.ShownErrorIndex, 1);
  const TDocError& e = *view.ShownErrors[1];
  const TFieldRef cur = v.Current();
  ASSERT_TRUE(cur.Valid()) << e.FileName << " " << e.FieldPath;
  {
    EXPECT_EQ(cur.Field->Text, e.FieldPath);
    EXPECT_TRUE(v.Editor()->isVisible());
    const int level = view.ErrorLevelAt(cur.Place->Block->File, cur.Field->Text, cur.Place->RecordNo);
    EXPECT_EQ(v.Editor()->palette().color(QPalette::Base),
              TDocViewer::WinColor(EditorColor(view.Palette(), level), v.palette()));
    EXPECT_FALSE(form.Label8->text().isEmpty());
  }

  // Pixel probes: a field's fill by level, a header row's gradient.
  const QImage shot = v.viewport()->grab().toImage();
  const TDocStruct& ds = *v.Shown();
  int probed = 0;
  for (const auto& place : ds.Places) {
    const int top = PlaceBodyTop(*place, 100) - v.verticalScrollBar()->value() * 8;
    if (place->Header && place->Top - v.verticalScrollBar()->value() * 8 >= 0 &&
        place->Top - v.verticalScrollBar()->value() * 8 < shot.height()) {
      EXPECT_EQ(QColor(shot.pixel(1, place->Top - v.verticalScrollBar()->value() * 8)), QColor(223, 223, 216));
    }
    for (const TBlockObject& o : place->Block->Objects) {
      if (o.Kind != kObjField || (cur.Place == place.get() && cur.Field == &o)) continue;
      const QPoint probe(o.X + o.Width - 3 - v.horizontalScrollBar()->value(), top + o.Y + o.Height - 3);
      if (!shot.rect().contains(probe)) continue;
      const int level = view.ErrorLevelAt(place->Block->File, o.Text, place->RecordNo);
      if (level == 0) continue;
      EXPECT_EQ(QColor(shot.pixel(probe)), TDocViewer::WinColor(FieldFillColor(view.Palette(), level), v.palette()))
          << o.Text;
      ++probed;
    }
  }
  EXPECT_GT(probed, 0);

  // Typing and Enter: the value changes in memory and the next field is current.
  {
    v.Editor()->setText("1");
    QTest::keyClick(v.Editor(), Qt::Key_Return);
    EXPECT_TRUE(view.CorrectionsPending());
    EXPECT_NE(v.Current().Field, cur.Field);
  }
  // View3: the document alone.
  form.View3->click();
  EXPECT_FALSE(form.ErrorTreeView->isVisible());
  EXPECT_TRUE(v.isVisible());
}

// "-" on the first goods item of the electronic view, answered Yes: every
// other item keeps its own marks and the removed one's show nowhere; a click
// on a field of the item now first chooses that item's finding, and choosing
// a finding in the tree stands on its own item, on none for the removed
// one. "+" then adds an item without marks; the others keep theirs.
TEST(ProtocolForm, RecordsAddedOrRemovedInTheViewKeepEachFindingOnItsRecord) {
  CheckedSample s;
  TempDir zrv;
  WriteSampleForm(s, zrv);
  s.rt.settings.GroupId = 0;
  auto answers = std::make_unique<ferian::testing::TAnsweringMessages>();
  const ferian::testing::TAnsweringMessages& asked = *answers;
  s.rt.messages = std::move(answers);
  TProtocolForm form(s.rt, s.doc.get(), nullptr);
  form.resize(1200, 800);
  form.show();
  QApplication::processEvents();
  TDocViewer& v = *form.DocViever;
  TProtocolView& view = form.View();
  ASSERT_NE(v.Shown(), nullptr);
  const auto goodsPlaces = [&] {
    std::vector<const TBlockPlace*> places;
    for (const auto& p : v.Shown()->Places)
      if (p->Block->Name == "GOODS") places.push_back(p.get());
    return places;
  };
  // The fields the view marks with a finding on an item.
  const auto marks = [&](const TBlockPlace& p) {
    std::set<std::string> marked;
    for (const TBlockObject& o : p.Block->Objects)
      if (o.Kind == kObjField && view.ErrorLevelAt(p.Block->File, o.Text, p.RecordNo) > 0) marked.insert(o.Text);
    return marked;
  };
  const auto field = [](const TBlockPlace& p, const std::string& name) -> const TBlockObject* {
    for (const TBlockObject& o : p.Block->Objects)
      if (o.Kind == kObjField && o.Text == name) return &o;
    return nullptr;
  };
  // A click at a point of the page, the view scrolled to show it.
  const auto click = [&](int x, int y) {
    v.verticalScrollBar()->setValue(std::max(0, y - 100) / 8);
    v.horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(x - v.horizontalScrollBar()->value(), y - v.verticalScrollBar()->value() * 8));
    QApplication::processEvents();
  };
  // A click on a point of the field that no field drawn before it covers;
  // false when there is none.
  const auto clickField = [&](const TBlockPlace& p, const TBlockObject& o) {
    const int top = PlaceBodyTop(p, 100) + o.Y;
    for (int dy = 1; dy < o.Height; dy += 2)
      for (int dx = 1; dx < o.Width; dx += 2) {
        const TFieldRef hit = FieldAtPoint(*v.Shown(), o.X + dx, top + dy, 100);
        if (hit.Place != &p || hit.Field != &o) continue;
        click(o.X + dx, top + dy);
        return true;
      }
    return false;
  };
  // The header's "+" (add) or "-" (delete) of an item, the item made current first.
  const auto clickHeaderBox = [&](const TBlockPlace& p, bool add) {
    ASSERT_TRUE(clickField(p, *field(p, "G32")));
    click(p.Block->Width - (add ? 35 : 12), p.Top + 10);
  };

  std::vector<std::set<std::string>> before;
  for (const TBlockPlace* p : goodsPlaces()) before.push_back(marks(*p));
  ASSERT_GE(before.size(), 2u);
  ASSERT_NE(before[0], before[1]);

  clickHeaderBox(*goodsPlaces()[0], false);
  EXPECT_NE(std::find(asked.shown.begin(), asked.shown.end(), "Удалить текущую запись"_w), asked.shown.end());
  std::vector<const TBlockPlace*> after = goodsPlaces();
  ASSERT_EQ(after.size(), before.size() - 1);
  for (std::size_t k = 0; k < after.size(); ++k) EXPECT_EQ(marks(*after[k]), before[k + 1]) << "item " << k + 2;

  // A click on a field of the item now first: its own finding, or none.
  int clicked = 0;
  for (const TBlockObject& o : after[0]->Block->Objects) {
    if (o.Kind != kObjField || (!before[0].contains(o.Text) && !before[1].contains(o.Text))) continue;
    SCOPED_TRACE(o.Text);
    if (!clickField(*after[0], o)) continue;
    ++clicked;
    ASSERT_EQ(v.Current().Field, &o);
    if (before[1].contains(o.Text)) {
      ASSERT_GE(view.ShownErrorIndex, 0);
      EXPECT_EQ(view.ShownErrors[static_cast<std::size_t>(view.ShownErrorIndex)]->RecordNo, 2);
    } else {
      EXPECT_EQ(view.ShownErrorIndex, -1);
    }
  }

  EXPECT_GT(clicked, 0);

  // Each finding of the goods chosen in the tree: the field of its own item,
  // nothing for the removed item's.
  int removedChosen = 0, keptChosen = 0;
  form.ErrorTreeView->setFocus();
  QTest::keyClick(form.ErrorTreeView, Qt::Key_Home);
  for (std::size_t step = 0; step < view.ShownErrors.size(); ++step) {
    if (view.ShownErrorIndex >= 0) {
      const TDocError& e = *view.ShownErrors[static_cast<std::size_t>(view.ShownErrorIndex)];
      SCOPED_TRACE(e.FieldPath + " " + std::to_string(e.RecordNo));
      if (e.FileName == s.doc->Kind->Files[1] && field(*after[0], e.FieldPath)) {
        if (e.RecordNo == 1) {
          ++removedChosen;
          EXPECT_FALSE(v.Current().Valid());
        } else {
          ++keptChosen;
          ASSERT_TRUE(v.Current().Valid());
          EXPECT_EQ(v.Current().Place->RecordNo, e.RecordNo - 1);
          EXPECT_EQ(v.Current().Field->Text, e.FieldPath);
        }
      }
    }
    QTest::keyClick(form.ErrorTreeView, Qt::Key_Down);
  }
  EXPECT_GT(removedChosen, 0);
  EXPECT_GT(keptChosen, 0);

  clickHeaderBox(*goodsPlaces().back(), true);
  EXPECT_NE(std::find(asked.shown.begin(), asked.shown.end(), "Добавить новую запись"_w), asked.shown.end());
  after = goodsPlaces();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k + 1 < after.size(); ++k) EXPECT_EQ(marks(*after[k]), before[k + 1]) << "item " << k + 2;
  EXPECT_TRUE(marks(*after.back()).empty());
}

namespace {

// View mode over a copy of the sample's documents folder with a form of the
// header table's first fields.
struct ViewedCopy {
  TempDir user;
  TempDir docs;
  TempDir zrv;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  std::vector<TNotedMessages::TNote> notes;
  const TDocInfo* gtd = nullptr;
  std::string mainFile;
  ViewedCopy() {
    ferian::testing::OpenSampleDeclaration(rt, user, doc);
    for (const std::string& f : ListFiles(rt.DocBaseDir))
      CopyFileTo(IncludeTrailingPathDelimiter(rt.DocBaseDir) + f, docs.File(f), true);
    rt.DocBaseDir = docs.Path();
    rt.ZrvPath = zrv.Path();
    gtd = rt.DocsList.FindDocKind("GTD");
    zrv.Write("Data/" + gtd->ArmShowId + ".dcf", "[" + gtd->ArmShowId + ".Files]\nMAIN=" + gtd->Files[0] + "\n");
    zrv.Write("Data/" + gtd->ArmShowF + ".sf2", "[MAIN]\n700X60\nDATA 10 5 100 16 G071\nDATA 120 5 100 16 G072\n/\n");
    mainFile = ResolvePathCase(docs.File(gtd->Files[0]));
    rt.messages = std::make_unique<TNotedMessages>(notes, &rt.msgOwners);
  }
  std::string MainValue() {
    TDBFFile t(rt);
    EXPECT_TRUE(t.OpenTable(mainFile, true));
    t.GoToRecord(1);
    return Trim(t.GetFieldText("G071"));
  }
};

// Clicks the first field and types a new value into its editor.
void EditFirstField(TProtocolForm& form, const std::string& value) {
  TDocViewer& v = *form.DocViever;
  ASSERT_NE(v.Shown(), nullptr);
  ASSERT_FALSE(v.Shown()->Places.empty()) << v.Shown()->Blocks.size();
  ASSERT_TRUE(v.isVisible()) << v.viewport()->width() << "x" << v.viewport()->height();
  QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 1 + 25 + 5 + 8));  // a single block has a header
  ASSERT_TRUE(v.Current().Valid());
  ASSERT_EQ(v.Current().Field->Text, "G071");
  ASSERT_TRUE(v.Editor()->isVisible());
  v.Editor()->setText(QtText(value));
}

}  // namespace

TEST(ProtocolForm, ClosingSavesTheCorrectionsIntoTheDocumentsFolder) {
  ViewedCopy c;
  std::string before;
  ASSERT_TRUE(ReadWholeFile(c.mainFile, before));
  {
    TProtocolForm form(c.rt, nullptr, c.gtd);
    form.show();
    ASSERT_TRUE(form.View3->isChecked());
    ASSERT_TRUE(form.SaveArmToolButton->isEnabled());
    EditFirstField(form, "12345678");
    c.notes.clear();
    form.reject();  // the question is answered Yes
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_EQ(c.notes[0].text, "Сохранить изменения эл. вида документов?"_w);
    // Asked over the protocol window, which is still shown.
    EXPECT_EQ(c.notes[0].owner, &form);
  }
  EXPECT_EQ(c.MainValue(), "12345678");
  std::string after;
  ASSERT_TRUE(ReadWholeFile(c.mainFile, after));
  EXPECT_EQ(after.size(), before.size());

  // The declaration program changed the record meanwhile (one byte of its
  // last field): a message, nothing written. A file written again with the
  // same records is no change.
  std::string changed = after;
  {
    const auto u16 = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(after[at])) |
             (static_cast<std::size_t>(static_cast<unsigned char>(after[at + 1])) << 8);
    };
    const std::size_t last = u16(8) + u16(10) - 1;
    changed[last] = changed[last] == 'Z' ? 'Y' : 'Z';
  }
  {
    TProtocolForm form(c.rt, nullptr, c.gtd);
    form.show();
    EditFirstField(form, "87654321");
    ASSERT_TRUE(WriteFileAtomic(c.mainFile, changed));
    c.notes.clear();
    form.reject();
    ASSERT_EQ(c.notes.size(), 2u);
    EXPECT_EQ(c.notes[1].kind, TMsgKind::Error);
    EXPECT_EQ(c.notes[1].text, "Файл "_w + c.mainFile + " изменен после загрузки. Изменения не сохранены"_w);
    EXPECT_EQ(c.notes[1].owner, &form);
  }
  EXPECT_EQ(c.MainValue(), "12345678");
  std::string now;
  ASSERT_TRUE(ReadWholeFile(c.mainFile, now));
  EXPECT_EQ(now, changed);

  // A ".~GT" run: disabled, the window says the view is read-only, a click
  // chooses the field without an editor, closing asks nothing.
  c.rt.GtProtocolMode = true;
  {
    TProtocolForm form(c.rt, nullptr, c.gtd);
    form.show();
    EXPECT_FALSE(form.SaveArmToolButton->isEnabled());
    EXPECT_TRUE(form.ReadOnlyLabel->isVisible());
    EXPECT_EQ(Text(form.ReadOnlyLabel->text()),
              "Только просмотр: при проверке по запросу программы Зорвел исправления здесь не сохраняются."_w);
    TDocViewer& v = *form.DocViever;
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 1 + 25 + 5 + 8));
    ASSERT_TRUE(v.Current().Valid());
    EXPECT_EQ(v.Current().Field->Text, "G071");
    EXPECT_FALSE(v.Editor()->isVisible());
    EXPECT_FALSE(form.Label8->text().isEmpty());  // the field is named as ever
    v.Editor()->setText("11111111");  // nothing can reach the editor; were it typed, it is not taken
    c.notes.clear();
    form.reject();
    EXPECT_TRUE(c.notes.empty());
  }
  // Where the corrections are kept, no such line.
  c.rt.GtProtocolMode = false;
  {
    TProtocolForm form(c.rt, nullptr, c.gtd);
    form.show();
    EXPECT_FALSE(form.ReadOnlyLabel->isVisible());
  }
  EXPECT_EQ(c.MainValue(), "12345678");
}

// A field holding "NOT_FOUND" opens in the editor with that text, and a click
// in and out of it changes nothing, so closing saves nothing over it; a field
// the table lacks keeps nothing typed into it and says why.
TEST(ProtocolForm, AFieldHoldingNotFoundIsKeptAndALackingOneSaysItTakesNothing) {
  ViewedCopy c;
  c.zrv.Write("Data/" + c.gtd->ArmShowF + ".sf2", "[MAIN]\n700X60\nDATA 10 5 100 16 G022\nDATA 120 5 100 16 NOPE\n/\n");
  const auto stored = [&c] {
    TDBFFile t(c.rt);
    EXPECT_TRUE(t.OpenTable(c.mainFile, true));
    t.GoToRecord(1);
    return t.GetFieldText("G022");
  };
  {
    TDBFFile t(c.rt);
    ASSERT_TRUE(t.OpenTable(c.mainFile, false));
    ASSERT_TRUE(t.GoToRecord(1));
    ASSERT_TRUE(t.SetFieldValue(*t.FindFieldRec("G022"), "NOT_FOUND"));
    ASSERT_TRUE(t.SaveTable());
  }
  ASSERT_EQ(stored(), "NOT_FOUND");
  {
    TProtocolForm form(c.rt, nullptr, c.gtd);
    form.show();
    TDocViewer& v = *form.DocViever;
    ASSERT_NE(v.Shown(), nullptr);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 1 + 25 + 5 + 8));
    ASSERT_TRUE(v.Current().Valid());
    ASSERT_EQ(v.Current().Field->Text, "G022");
    ASSERT_TRUE(v.Editor()->isVisible());
    EXPECT_EQ(Text(v.Editor()->text()), "NOT_FOUND");
    // Out of it into the field the table lacks: a value typed there is refused.
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 1 + 25 + 5 + 8));
    ASSERT_TRUE(v.Current().Valid());
    ASSERT_EQ(v.Current().Field->Text, "NOPE");
    EXPECT_EQ(Text(v.Editor()->text()), "");
    c.notes.clear();
    v.Editor()->setText("12345678");
    QTest::keyClick(v.Editor(), Qt::Key_Return);
    ASSERT_EQ(c.notes.size(), 1u);
    EXPECT_EQ(c.notes[0].kind, TMsgKind::Error);
    EXPECT_NE(c.notes[0].text.find("NOPE"), std::string::npos) << Win1251ToUtf8(c.notes[0].text);
    EXPECT_NE(c.notes[0].text.find("нет такого поля"_w), std::string::npos) << Win1251ToUtf8(c.notes[0].text);
    EXPECT_EQ(v.Current().Field->Text, "NOPE");
    v.Editor()->setText("");
    c.notes.clear();
    form.reject();  // nothing changed: nothing asked, nothing written
    EXPECT_TRUE(c.notes.empty());
  }
  EXPECT_EQ(stored(), "NOT_FOUND");
}

// The "+" and "-" buttons of a block's header row add and delete records:
// drawn where corrections are kept, not over a read-only view (a ".~GT" run).
TEST(ProtocolForm, TheReadOnlyViewDrawsNoRecordButtons) {
  ViewedCopy c;
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    c.rt.GtProtocolMode = readOnly;
    TProtocolForm form(c.rt, nullptr, c.gtd);
    form.resize(1200, 800);
    form.show();
    QApplication::processEvents();
    TDocViewer& v = *form.DocViever;
    ASSERT_EQ(v.ReadOnly(), readOnly);
    ASSERT_NE(v.Shown(), nullptr);
    ASSERT_FALSE(v.Shown()->Places.empty());
    const TBlockPlace& place = *v.Shown()->Places.front();
    ASSERT_TRUE(place.Header);
    ASSERT_EQ(v.horizontalScrollBar()->value(), 0);
    ASSERT_EQ(v.verticalScrollBar()->value(), 0);
    const QImage shot = v.viewport()->grab().toImage();
    ASSERT_GT(shot.width(), place.Block->Width);
    // The left edges of the two buttons' frames, half-way down the header row.
    for (const int from : {42, 19}) {
      const QColor pixel(shot.pixel(place.Block->Width - from, place.Top + 10));
      EXPECT_EQ(pixel == QColor(0x80, 0x80, 0x80), !readOnly) << from << " " << pixel.name().toStdString();
    }
  }
}

// The protocol window of a run with windows opens maximised every time, also
// when the user gave it a size of its own the time before.
TEST(ProtocolForm, OpensMaximisedAtEveryOpeningOfARun) {
  CheckedSample s;
  const TWindowInterfaces interfaces(s.rt);
  // Message boxes noted, as before the run's windows were installed.
  s.rt.messages = std::make_unique<TNotedMessages>(s.notes);
  std::vector<bool> maximised;
  for (int opening = 0; opening < 2; ++opening) {
    // Looked at once the window is the modal one: the electronic view's
    // preparation before it repaints the windows, and may take this look
    // while the window is being built.
    std::function<void()> look;
    look = [&maximised, &look] {
      QWidget* window = QApplication::activeModalWidget();
      if (!dynamic_cast<TProtocolForm*>(window)) {
        QTimer::singleShot(0, look);
        return;
      }
      maximised.push_back(window->isMaximized());
      window->showNormal();
      window->setGeometry(40, 30, 700, 500);
      QTest::keyClick(window, Qt::Key_Escape);
    };
    QTimer::singleShot(0, look);
    s.rt.ShowProtocolWindow(s.rt, *s.doc);
  }
  EXPECT_EQ(maximised, (std::vector<bool>{true, true}));
}

