#include "ui/main/qtui.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>

#include "core/startup/runtime.h"
#include "ui/main/amessageform.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "ui/main/loginform.h"

namespace ferian {

QString QtText(std::string_view w1251) { return QString::fromStdString(Win1251ToUtf8(w1251)); }

std::string FromQtText(const QString& text) { return Utf8ToWin1251(text.toStdString()); }

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QLabel* PlainLabel(QWidget* parent) { return PlainLabel(QString(), parent); }

QString PlainToolTip(const QString& text) {
  // Blanks and line breaks as in the text, long lines not wrapped: as a
  // plain tooltip draws them.
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

void MakeLabelsPlain(QWidget& widget) {
  for (QLabel* label : widget.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

int TitleBarWidth(const QWidget& window, const QString& title) {
  QFont bold = window.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // The icon and three buttons of a title bar, each about a line high and
  // square, with the bar's edges and gaps.
  return metrics.horizontalAdvance(title) + 8 * metrics.height();
}

namespace {

// The box's text and every other label of it (its icon's) show as typed;
// the box is at least as wide as its title needs.
void MakePlain(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  MakeLabelsPlain(box);
  // The box takes the smallest width of its layout: its button row, which
  // spans it, is given the width of the title.
  if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
    int margins = 0;
    if (const QLayout* layout = box.layout())
      margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    buttons->setMinimumWidth(std::max(0, TitleBarWidth(box, box.windowTitle()) - margins));
  }
}

}  // namespace

void ShowPlainMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, QString(), QMessageBox::Ok, parent);
  box.setText(text);
  MakePlain(box);
  box.exec();
}

TMsgResult TQtMessages::Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) {
  QWidget* owner = owners_ ? static_cast<QWidget*>(const_cast<void*>(owners_->current)) : nullptr;
  QMessageBox box(owner);
  box.setText(QtText(text));
  box.setWindowTitle(QtText(MessageCaption(kind)));
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (kind) {
    case TMsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    case TMsgKind::YesNo:
      box.setIcon(QMessageBox::Question);
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
    case TMsgKind::YesNoCancel:
      box.setIcon(QMessageBox::Question);
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
  }
  box.setStandardButtons(buttons);
  MakePlain(box);
  if (auto* b = box.button(QMessageBox::Yes)) b->setText(QtText("Да"_w));
  if (auto* b = box.button(QMessageBox::No)) b->setText(QtText("Нет"_w));
  if (auto* b = box.button(QMessageBox::Cancel)) b->setText(QtText("Отмена"_w));
  if (auto* b = box.button(QMessageBox::Ok)) b->setText("OK");
  (void)defaultAnswer;  // a person answers
  switch (box.exec()) {
    case QMessageBox::Yes: return TMsgResult::Yes;
    case QMessageBox::No: return TMsgResult::No;
    case QMessageBox::Cancel: return TMsgResult::Cancel;
    default: break;
  }
  // A question closed by the window's close button counts as its last button.
  if (kind == TMsgKind::YesNo) return TMsgResult::No;
  if (kind == TMsgKind::YesNoCancel) return TMsgResult::Cancel;
  return TMsgResult::Ok;
}

int TQtMessages::ShowRequest(TMsgRequest& request) {
  QWidget* owner = owners_ ? static_cast<QWidget*>(const_cast<void*>(owners_->current)) : nullptr;
  TAMessageForm form(request, owner);
  form.exec();
  request.checked = form.Checked();
  return form.Result();
}

void TQtMessages::SetClipboardText(std::string_view text) { QApplication::clipboard()->setText(QtText(text)); }

void UseQtMessages(TRuntime& rt) {
  rt.messages = std::make_unique<TQtMessages>(&rt.msgOwners);
  rt.loginUi = std::make_unique<TQtLoginUi>();
}

void LogFormCreated(TRuntime& rt, std::string_view className, std::string_view windowName) {
  rt.WriteLog(std::string(className) + " " + std::string(windowName));
  LogStartLine(rt);
  rt.WriteLog("Ok");
  LogStopLine(rt);
  rt.WriteLog("");
}

}  // namespace ferian
