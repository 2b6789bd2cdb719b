#include "ui/main/amessageform.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "applib/msgdlgex.h"
#include "core/startup/msgbox.h"
#include "core/text/text.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

QStyle::StandardPixmap IconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::Warning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::Error: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::Information: return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::Confirmation: return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::Custom: break;
  }
  return QStyle::SP_CustomBase;
}

// The standard button that a run takes by default, and the one Esc answers.
TMsgDlgBtn FirstOf(TMsgDlgButtons buttons, std::initializer_list<TMsgDlgBtn> order) {
  for (TMsgDlgBtn b : order)
    if (buttons & MsgButton(b)) return b;
  return TMsgDlgBtn::Help;  // none
}

}  // namespace

TAMessageForm::TAMessageForm(TMsgRequest& request, QWidget* owner) : QDialog(owner), request_(request) {
  setWindowTitle(QtText(request.caption.empty() ? MsgDlgCaption(request.type) : request.caption));
  const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 1024, 768);
  const QFontMetrics metrics(font());
  const int unitW = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
  const int unitH = metrics.height();
  const int margin = 8 * unitW / 5;

  auto* top = new QHBoxLayout;
  if (IconOf(request.type) != QStyle::SP_CustomBase) {
    auto* icon = PlainLabel(this);
    icon->setPixmap(style()->standardIcon(IconOf(request.type)).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
  }
  const QString text = QtText(request.text);
  const QRect measured = metrics.boundingRect(QRect(0, 0, screen.width() / 2, 100000), Qt::TextWordWrap, text);
  if (measured.height() > screen.height() / 2) {
    auto* memo = new QPlainTextEdit(text, this);
    memo->setReadOnly(true);
    memo->setMinimumSize(screen.width() / 2, screen.height() / 3);
    top->addWidget(memo);
    setSizeGripEnabled(true);
  } else {
    auto* label = PlainLabel(text, this);
    label->setWordWrap(true);
    label->setObjectName("message");
    top->addWidget(label, 1);
  }

  auto* rows = new QVBoxLayout;
  auto* row = new QHBoxLayout;
  row->addStretch();
  rows->addLayout(row);
  const TMsgDlgBtn defaultStandard = FirstOf(request.buttons, {TMsgDlgBtn::Ok, TMsgDlgBtn::Yes, TMsgDlgBtn::Retry});
  const TMsgDlgBtn cancelStandard = FirstOf(request.buttons, {TMsgDlgBtn::Cancel, TMsgDlgBtn::No, TMsgDlgBtn::Ok});
  QPushButton* defaultButton = nullptr;
  for (int b = 0; b <= static_cast<int>(TMsgDlgBtn::Help); ++b) {
    const auto button = static_cast<TMsgDlgBtn>(b);
    if (!(request.buttons & MsgButton(button))) continue;
    QPushButton* pushed = AddButton(MsgButtonCaption(button), MsgButtonResult(button));
    row->addWidget(pushed);
    if (button == defaultStandard) defaultButton = pushed;
    if (button == cancelStandard) {
      cancelButton_ = pushed;
      cancelResult_ = MsgButtonResult(button);
    }
  }
  int userRow = request.userButtonsOnNewRow || request.buttons == 0 ? -1 : 0;
  for (const TMsgUserButton& user : request.userButtons) {
    if (user.row != userRow) {
      row = new QHBoxLayout;
      row->addStretch();
      rows->addLayout(row);
      userRow = user.row;
    }
    QPushButton* pushed = AddButton(user.caption, user.result);
    row->addWidget(pushed);
    if (user.isDefault) defaultButton = pushed;
    if (user.isCancel && !(request.buttons & MsgButton(TMsgDlgBtn::Cancel))) {
      cancelButton_ = pushed;
      cancelResult_ = user.result;
    }
  }
  // Equal buttons: the widest caption, widened by (n + 3) / n, at least the minimum.
  int width = 50 * unitW / 4;
  for (auto& [button, result] : buttons_) {
    const QString caption = button->text();
    const int n = std::max<int>(1, static_cast<int>(caption.size()));
    const int measuredWidth = metrics.horizontalAdvance(caption);
    const bool blankEdge = caption.startsWith(' ') || caption.endsWith(' ');
    width = std::max(width, blankEdge ? measuredWidth + 8 : measuredWidth * (n + 3) / n);
  }
  for (auto& [button, result] : buttons_) button->setFixedSize(width, 14 * unitH / 8);
  if (!defaultButton && !buttons_.empty()) defaultButton = buttons_.front().first;
  if (defaultButton) {
    defaultButton->setDefault(true);
    defaultButton->setFocus();
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin, 8 * unitH / 13, margin, 8 * unitH / 13);
  layout->addLayout(top);
  auto* bottom = new QHBoxLayout;
  if (request.showCheckBox) {
    check_ = new QCheckBox(QtText(request.checkCaption), this);
    check_->setChecked(request.checked);
    bottom->addWidget(check_, 0, Qt::AlignBottom);
  }
  bottom->addLayout(rows, 1);
  layout->addLayout(bottom);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
}

QPushButton* TAMessageForm::AddButton(const std::string& caption, int result) {
  auto* button = new QPushButton(QtText(caption), this);
  button->setAutoDefault(false);
  buttons_.emplace_back(button, result);
  connect(button, &QPushButton::clicked, this, [this, result] { Click(result); });
  return button;
}

void TAMessageForm::Click(int result) {
  if (result == kMrNone) return;  // Help: no help system here
  if (request_.onButton && !request_.onButton(result)) return;
  result_ = result;
  done(result);
}

bool TAMessageForm::Checked() const { return check_ && check_->isChecked(); }

std::string TAMessageForm::CopyText() const {
  std::vector<std::string> captions;
  for (const auto& [button, result] : buttons_) captions.push_back(FromQtText(button->text()));
  return applib::DialogCopyText(FromQtText(windowTitle()), request_.text, captions, check_ != nullptr, Checked(),
                                check_ ? FromQtText(check_->text()) : std::string());
}

void TAMessageForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (cancelButton_) Click(cancelResult_);
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(QtText(CopyText()));
    QApplication::beep();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ferian
