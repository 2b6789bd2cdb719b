/*
 * Asks a person to pick one row of a reference table in a modal dialog and hands the choice back
 * as a line number counted from 1, with 0 for no choice. A question whose answers settle it at
 * once returns before any window is touched; otherwise the progress and main windows are brought
 * up without activation and the dialog runs over them. The dialog keeps a reference to the
 * question and pointers to its answers, so both must outlive it. Selecting a row refreshes the act
 * and comment labels, and from there a click leads to the act itself or to a second dialog with
 * the table's long texts. The runtime reaches all this through the installed chooser.
 */
#include "ui/main/selectform.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "checklib/tariff/refselect.h"
#include "core/run/progress.h"
#include "core/startup/legalacts.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "ui/main/checkform.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

// Program texts are Windows-1251 bytes while QString::fromStdString expects UTF-8, so Cyrillic
// passed without this step would come out garbled.
QString ToQt(std::string_view text) { return QString::fromStdString(Win1251ToUtf8(text)); }

// The zero timer fires only when an event loop runs, which here is the dialog's own exec(), so
// this must be called before exec(). Having the form as context drops the call if the form is gone
// first.
void RunWhenShown(QWidget* form, void (*onShown)(QWidget*)) {
  if (onShown) QTimer::singleShot(0, form, [form, onShown] { onShown(form); });
}

// The link of the page that was activated, as the page writes it: the
// toolkit's address writes a scheme in small letters ("Order:1001" comes as
// "order:1001"), while the acts' prefixes are told as they are written.
std::string LinkAsWritten(const QTextDocument& page, const QUrl& url) {
  // Both sides are compared as QUrl, so the scheme's letter case does not matter in the match, and
  // the first matching anchor's own spelling is returned.
  for (QTextBlock block = page.begin(); block.isValid(); block = block.next())
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextCharFormat format = fragment.fragment().charFormat();
      if (format.isAnchor() && !format.anchorHref().isEmpty() && QUrl(format.anchorHref()) == url)
        return format.anchorHref().toStdString();
    }
  // No anchor matched: the toolkit's form of the address is the best left.
  return url.toString().toStdString();
}

class TRefInfoForm : public QDialog {
 public:
  TRefInfoForm(TRuntime& rt, const std::string& caption, const std::string& page, QWidget* parent)
      : QDialog(parent), rt_(rt) {
    setObjectName("RefInfoForm");
    setWindowTitle(ToQt(caption));
    resize(738, 421);
    auto* layout = new QVBoxLayout(this);
    auto* viewer = new QTextBrowser(this);
    viewer->setObjectName("HTMLViewer1");
    // Links are routed here; the page loads nothing from files or the network.
    viewer->setOpenLinks(false);
    viewer->setOpenExternalLinks(false);
    viewer->setHtml(ToQt(page));
    // anchorClicked is still emitted with link opening switched off, which is what makes this
    // routing possible. The viewer is a child of the dialog, so the captured pointer lives as long
    // as the connection is needed.
    connect(viewer, &QTextBrowser::anchorClicked, this,
            [this, viewer](const QUrl& url) { OpenLink(LinkAsWritten(*viewer->document(), url)); });
    layout->addWidget(viewer);
    auto* close = new QPushButton(ToQt("Закрыть"_w), this);
    close->setObjectName("OKButton");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    viewer->setFocus();
  }

 private:
  // RouteDetailLink splits the link into a kind and a target. An act's code goes back to
  // Windows-1251, the encoding ShowOrder is given elsewhere too; a web address is passed on
  // unconverted.
  void OpenLink(const std::string& utf8Link) {
    std::string target;
    if (RouteDetailLink(utf8Link, target) == TDetailLink::Act)
      ShowOrder(rt_, Utf8ToWin1251(target));
    else
      OpenWebAddress(rt_, target);
  }
  TRuntime& rt_;
};

// Grid row i shows shown_[i], and Line() is that row plus 1. The rows are never sorted or moved
// here, and Selected() depends on that match.
class TSelectForm : public QDialog {
 public:
  TSelectForm(TRuntime& rt, const TRefRowQuestion& question, QWidget* parent)
      : QDialog(parent), rt_(rt), question_(question) {
    setObjectName("SelectForm");
    setWindowTitle(ToQt(question.Caption));
    resize(637, 279);
    static const std::vector<TAnswer> kNone;
    // Both arms of the choice are lvalues, so no copy of the vector is made. A temporary copy
    // would leave shown_ pointing at destroyed answers.
    shown_ = ShownAnswers(question.Answers ? *question.Answers : kNone);
    detailPage_ = BuildDetailPage(rt, question);

    auto* layout = new QVBoxLayout(this);
    auto* goods = PlainLabel(ToQt(question.GoodsLine), this);
    goods->setObjectName("Label1");
    QFont bold = goods->font();
    bold.setBold(true);
    goods->setFont(bold);
    layout->addWidget(goods);
    auto* memo = new QPlainTextEdit(ToQt(question.GoodsDescription), this);
    memo->setObjectName("Memo1");
    memo->setReadOnly(true);
    memo->setMaximumHeight(60);
    layout->addWidget(memo);

    grid_ = new QTableWidget(static_cast<int>(shown_.size()), 2, this);
    grid_->setObjectName("DrawGrid1");
    grid_->setHorizontalHeaderLabels({QString(), ToQt(question.Title)});
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Tnved14 set, the first column holds each answer's ExtraValue instead of a running
    // number, hence the wider column and the grid lines.
    grid_->setShowGrid(question.Tnved14);
    grid_->setColumnWidth(0, question.Tnved14 ? 40 : 20);
    grid_->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics metrics(grid_->font());
    const TTextWidth measure = [&metrics](std::string_view text) {
      return metrics.horizontalAdvance(ToQt(text));
    };
    // Width left for the text after the first column and a 24 pixel allowance: 637 - 20 - 24 =
    // 593, or 573 with the 40 pixel column. The column widths repeat those set above and must
    // change together with them.
    const int textWidth = std::max(100, width() - (question.Tnved14 ? 40 : 20) - 24);
    for (std::size_t i = 0; i < shown_.size(); ++i) {
      const TAnswer& answer = *shown_[i];
      const int row = static_cast<int>(i);
      auto* number = new QTableWidgetItem(question.Tnved14 ? ToQt(answer.ExtraValue)
                                                           : QString::number(row + 1));
      if (!question.Tnved14) number->setFont(bold);
      grid_->setItem(row, 0, number);
      // The line breaks and the row height below use the same width and the same measure, so that
      // the row is as high as the lines put into it; a different font or width in one of them
      // would cut the text off.
      const std::vector<std::string> lines = BreakAnswerLines(answer.Text, textWidth, measure);
      std::string text;
      for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
      grid_->setItem(row, 1, new QTableWidgetItem(ToQt(text)));
      grid_->setRowHeight(row, AnswerRowHeight(answer.Text, textWidth, measure) + 4);
    }
    layout->addWidget(grid_, 1);
    connect(grid_, &QTableWidget::itemSelectionChanged, this, [this] { ShowLabels(); });
    // The first press of the double click has already selected the row, so accepting is enough for
    // Line() to report it.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });

    auto* bottom = new QHBoxLayout;
    details_ = new QToolButton(this);
    details_->setObjectName("SpeedButton1");
    details_->setToolTip(ToQt("Подробнее"_w));
    details_->setText("?");
    // An empty page hides the button, and OpenAct later reads this visibility to decide whether
    // there are details to show.
    details_->setVisible(!detailPage_.empty());
    connect(details_, &QToolButton::clicked, this, [this] { ShowDetails(); });
    bottom->addWidget(details_);
    auto* labels = new QVBoxLayout;
    ordLabel_ = PlainLabel(this);
    ordLabel_->setObjectName("OrdLabel");
    ordLabel_->setStyleSheet("color: navy; text-decoration: underline;");
    ordLabel_->setCursor(Qt::PointingHandCursor);
    // A plain label has no click signal, so its mouse events are caught in this dialog's
    // eventFilter.
    ordLabel_->installEventFilter(this);
    commentLabel_ = PlainLabel(this);
    commentLabel_->setObjectName("CommentLabel");
    commentLabel_->setStyleSheet("color: red;");
    labels->addWidget(ordLabel_);
    labels->addWidget(commentLabel_);
    bottom->addLayout(labels, 1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(ok);
    layout->addLayout(bottom);

    if (!shown_.empty()) grid_->selectRow(InitialAnswerLine(shown_) - 1);
    grid_->setFocus();
    ShowLabels();
  }

  // The chosen grid line (from 1); 0 when none is selected.
  int Line() const {
    const auto rows = grid_->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.front().row() + 1;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == ordLabel_ && event->type() == QEvent::MouseButtonRelease) {
      OpenAct();
      return true;
    }
    return QDialog::eventFilter(watched, event);
  }
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    // Another program in front: the task bar draws attention to the question.
    if (!isActiveWindow()) QApplication::alert(this);
  }

 private:
  const TAnswer* Selected() const {
    const int line = Line();
    return line >= 1 && line <= static_cast<int>(shown_.size()) ? shown_[static_cast<std::size_t>(line - 1)]
                                                                 : nullptr;
  }
  void ShowLabels() {
    // Cleared first, so that losing the selection does not leave the previous answer's act and
    // comment on view.
    ordLabel_->clear();
    commentLabel_->clear();
    const TAnswer* answer = Selected();
    if (!answer) return;
    const TAnswerLabels labels = SelectedAnswerLabels(question_.Orders, *answer);
    ordLabel_->setText(ToQt(labels.OrderTitle));
    commentLabel_->setText(ToQt(labels.Comment));
  }
  // The answer's act comes first; without one the click falls back to the long texts, and does
  // nothing when there are none.
  void OpenAct() {
    const TAnswer* answer = Selected();
    const TOrder* act = answer ? ActToOpen(question_.Orders, *answer) : nullptr;
    if (act)
      ShowOrder(rt_, act->Code);
    else if (details_->isVisible())
      ShowDetails();
  }
  void ShowDetails() { ExecRefInfoForm(rt_, question_.Title, detailPage_, this); }

  TRuntime& rt_;
  const TRefRowQuestion& question_;
  // Points into the question's answers and owns nothing.
  std::vector<const TAnswer*> shown_;
  std::string detailPage_;
  QTableWidget* grid_ = nullptr;
  QToolButton* details_ = nullptr;
  QLabel* ordLabel_ = nullptr;
  QLabel* commentLabel_ = nullptr;
};

}  // namespace

int ExecSelectForm(TRuntime& rt, const TRefRowQuestion& question, QWidget* parent,
                   void (*onShown)(QWidget* form)) {
  static const std::vector<TAnswer> kNone;
  // Leaves with 0 before the window handling below, so a question that needs no person causes no
  // flicker of windows.
  if (SelectionClosesAtOnce(ShownAnswers(question.Answers ? *question.Answers : kNone))) return 0;
  // The progress window hidden in the tray comes back first, without
  // activation: the question then shows over it and keeps the focus.
  if (TCheckForm* progress = CurrentCheckForm(rt)) {
    const QWidget* window = CheckFormWidget(progress->View());
    if (progress->Hidden() || (window && !window->isVisible())) RestoreCheckForm(rt, kShowNoActivate);
  }
  // The program's main window out of sight (a batch run) comes up behind
  // the question, without activation, and a batch run hides it again after.
  QPointer<QWidget> mainWindow;
  // The main window is known here only by its object name. It is held in a QPointer because the
  // dialog's event loop may outlast it, and the pointer then turns null instead of dangling.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == "CheckMainForm") mainWindow = top;
  if (mainWindow && !mainWindow->isVisible()) {
    // The attribute is set only around this one show() and then put back, so later showings of the
    // main window activate it as before.
    const bool wasWithoutActivation = mainWindow->testAttribute(Qt::WA_ShowWithoutActivating);
    mainWindow->setAttribute(Qt::WA_ShowWithoutActivating, true);
    mainWindow->show();
    mainWindow->setAttribute(Qt::WA_ShowWithoutActivating, wasWithoutActivation);
  }
  TSelectForm form(rt, question, parent);
  // Over the progress window it comes from, the question leaves that
  // window's title shown, as a message box of the check does.
  KeepOwnersTitleShown(form, parent ? parent->window() : nullptr);
  RunWhenShown(&form, onShown);
  const bool accepted = form.exec() == QDialog::Accepted;
  if (rt.CommandLineMode && mainWindow) mainWindow->hide();
  // The dialog object outlives exec(), so its grid still holds the selection. Accepting with
  // nothing selected also gives 0, the same as closing without OK.
  return accepted ? form.Line() : 0;
}

// Blocks until the window is closed; called from the selection window, it runs as a nested modal
// dialog over it.
void ExecRefInfoForm(TRuntime& rt, const std::string& caption, const std::string& page, QWidget* parent,
                     void (*onShown)(QWidget* form)) {
  TRefInfoForm form(rt, caption, page, parent);
  RunWhenShown(&form, onShown);
  form.exec();
}

int TQtRefChooser::ChooseAnswerRow(const TRefRowQuestion& question) {
  // The question stays above the progress window: that is its parent.
  QWidget* progress = rt_.CheckProgressForm ? CheckFormWidget(rt_.CheckProgressForm->View()) : nullptr;
  // Without a progress window the active window becomes the parent. That may be null too, and the
  // question is then a window without an owner.
  return ExecSelectForm(rt_, question, progress ? progress : QApplication::activeWindow());
}

// The runtime owns the chooser, and any earlier one is destroyed here. The chooser's reference
// back to the runtime is therefore good for as long as its owner lives.
void UseQtRefChooser(TRuntime& rt) { rt.refChooser = std::make_unique<TQtRefChooser>(rt); }

}  // namespace ferian
