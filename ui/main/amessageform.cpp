/*
 * Lays out and runs a modal message dialog: icon, message, rows of buttons and an optional check
 * box. The constructor creates the icon, buttons and check box, collects their measurements in
 * parts_, has the pure function LayOutMessageDialog turn these into layout_, and then builds the
 * message control and places everything. FitInto repeats the last steps with a height limit, so
 * parts_ and its measuring callbacks stay usable after construction. Button clicks and Esc both
 * end in Click, which lets the request's onButton refuse the answer. The request is held by
 * reference and read until the window is gone, so it must outlive the form.
 */
#include "ui/main/amessageform.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "applib/msgdlgex.h"
#include "core/run/docview.h"
#include "core/startup/msgbox.h"
#include "core/text/text.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

// SP_CustomBase stands for "no icon": the constructor compares against it and then leaves the icon
// size at 0 x 0, which also removes the icon's column from the layout.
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
  // The order of the list is the priority, not the order on screen: of Yes, No and Cancel, the
  // list {Cancel, No, Ok} picks Cancel.
  for (TMsgDlgBtn b : order)
    if (buttons & MsgButton(b)) return b;
  return TMsgDlgBtn::Help;  // none
}

constexpr int kIconSize = 32;
// How a label draws a word-wrapped plain text.
constexpr int kTextFlags = static_cast<int>(Qt::AlignLeft) | static_cast<int>(Qt::AlignTop) |
                           static_cast<int>(Qt::TextWordWrap) | static_cast<int>(Qt::TextExpandTabs);

// The text broken into lines no wider than the width, at word boundaries.
QString WrappedLines(const QString& text, const QFont& font, int width) {
  // A check box does not wrap its own caption, so the breaks are found here and put in as
  // newlines. Each line needs its width before the next is created, and createLine answers an
  // invalid line once the text is used up. The width is held at 1 or more because the caller
  // subtracts the indicator from it.
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, width));
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines.join('\n');
}

}  // namespace

// ---- the dialog's geometry -------------------------------------------------------------

TMsgDlgLayout LayOutMessageDialog(const TMsgDlgParts& parts) {
  const int letterW = parts.letterWidth;
  const int letterH = parts.letterHeight;
  const int hMargin = MulDiv(8, letterW, 5);
  const int vMargin = MulDiv(8, letterH, 13);
  const int buttonH = MulDiv(14, letterH, 8);
  // One letter width, used both between buttons in a row and between the rows.
  const int spacing = MulDiv(4, letterW, 4);

  // Equal buttons: the widest caption widened by (n + 3) / n, at least the minimum.
  int buttonW = MulDiv(50, letterW, 4);
  for (const TMsgDlgParts::TButton& button : parts.buttons) {
    // At least 1, so that an empty caption does not divide by zero. A caption 60 wide with 6
    // characters asks for 60 * 9 / 6 = 90; the same one with a blank at its edge brings its own
    // padding and asks for 68.
    const int chars = std::max(1, button.chars);
    buttonW = std::max(buttonW, button.blankEdge ? button.captionWidth + 8
                                                 : MulDiv(button.captionWidth, chars + 3, chars));
  }
  std::vector<int> rowCounts;
  std::vector<int> rowOf;
  // Only a change from the previous button's row starts a new row, so gaps in the numbers vanish:
  // rows 0, 0, 2 give rowCounts {2, 1} and rowOf {0, 0, 1}.
  for (std::size_t i = 0; i < parts.buttons.size(); ++i) {
    if (i == 0 || parts.buttons[i].row != parts.buttons[i - 1].row) rowCounts.push_back(0);
    ++rowCounts.back();
    rowOf.push_back(static_cast<int>(rowCounts.size()) - 1);
  }
  const auto rowWidth = [&](int count) { return count * buttonW + (count - 1) * spacing; };
  int blockW = 0;
  for (int count : rowCounts) blockW = std::max(blockW, rowWidth(count));
  const int rows = static_cast<int>(rowCounts.size());
  // Without buttons the formula would give a negative height, hence the separate 0.
  const int blockH = rows == 0 ? 0 : rows * buttonH + (rows - 1) * spacing;

  // An icon without width is dropped whole, so that its height cannot raise the top part.
  const TMsgSize icon = parts.icon.w > 0 ? parts.icon : TMsgSize{};
  const int iconSpace = icon.w > 0 ? icon.w + hMargin : 0;
  const int halfScreenW = parts.screen.w / 2;

  // The parts with the message at the size given: a memo takes the width
  // and widens the dialog to 16 / 9; a label stays as measured.
  const auto layOut = [&](bool memo, int wrapWidth, TMsgSize text) {
    TMsgDlgLayout layout;
    layout.memo = memo;
    layout.wrapWidth = wrapWidth;
    // contentW is the width between the side margins; the title spans the whole window, so the
    // margins come off its width.
    int contentW = std::max({iconSpace + text.w, blockW, parts.titleWidth - 2 * hMargin});

    // The check box: beside the buttons when it fits there, else under the
    // text, wrapped where one line would be wider than the text may become.
    TMsgSize check;
    if (parts.measureCheck) {
      check = parts.measureCheck(kMsgNoWrap);
      // With a content width of 400, a button block of 260 and a spacing of 10, the check box may
      // be 130 wide to stand beside the buttons.
      const int room = blockW == 0 ? contentW : contentW - blockW - spacing;
      layout.checkBesideButtons = check.w <= room;
      if (!layout.checkBesideButtons) {
        // The check box may widen a narrow dialog up to half the screen before its caption is
        // wrapped; the second measuring gives the wrapped height that underH needs.
        const int limit = std::max(contentW - iconSpace, halfScreenW);
        if (check.w > limit) {
          layout.checkWrapWidth = limit;
          check = parts.measureCheck(limit);
        }
        contentW = std::max(contentW, iconSpace + check.w);
      }
    }

    const int topH = std::max(icon.h, text.h);
    const int underH = parts.measureCheck && !layout.checkBesideButtons ? vMargin + check.h : 0;
    const int bottomH = layout.checkBesideButtons ? std::max(blockH, check.h) : blockH;
    // The check box under the text and the bottom part each bring their own margin above, and none
    // when absent.
    const int clientH = vMargin + topH + underH + (bottomH > 0 ? vMargin + bottomH : 0) + vMargin;
    // A resizable memo dialog is at least 16 / 9 as wide as high; the memo takes the width.
    if (layout.memo) {
      // The division rounds up: a height of 400 needs a width of 6408 / 9 = 712, less the margins.
      // The text grows by the same amount as the content, so the memo fills the gain; heights are
      // settled by now and do not change.
      const int least = (clientH * 16 + 8) / 9 - 2 * hMargin;
      if (contentW < least) {
        text.w += least - contentW;
        contentW = least;
      }
    }
    layout.client = {2 * hMargin + contentW, clientH};

    if (icon.w > 0) layout.icon = {hMargin, vMargin, icon.w, icon.h};
    // A text lower than the icon is centred against it: 16 beside 32 starts 8 lower. A higher text
    // starts at the margin.
    layout.text = {hMargin + iconSpace, vMargin + std::max(0, icon.h - text.h) / 2, text.w, text.h};
    int y = vMargin + topH;
    if (underH > 0) {
      layout.check = {hMargin + iconSpace, y + vMargin, check.w, check.h};
      y += underH;
    }
    if (bottomH > 0) y += vMargin;
    // The button block sits at the bottom of its part, which is higher than the block when the
    // check box beside it is.
    const int blockTop = y + bottomH - blockH;
    const int right = hMargin + contentW;
    std::vector<int> placedInRow(rowCounts.size(), 0);
    for (std::size_t i = 0; i < parts.buttons.size(); ++i) {
      const int row = rowOf[i];
      // Rows are aligned on the right, so a shorter row starts further right. With a right edge of
      // 416, two buttons of 125 and a spacing of 10, the buttons start at 156 and 291.
      const int rowLeft = right - rowWidth(rowCounts[static_cast<std::size_t>(row)]);
      const int column = placedInRow[static_cast<std::size_t>(row)]++;
      layout.buttons.push_back({rowLeft + column * (buttonW + spacing), blockTop + row * (buttonH + spacing), buttonW, buttonH});
    }
    if (layout.checkBesideButtons) {
      // Level with the last row of buttons.
      const int lastRowMiddle = blockTop + blockH - buttonH / 2;
      // Never above y, so a high check box does not rise into the message.
      layout.check = {hMargin, std::max(y, lastRowMiddle - check.h / 2), check.w, check.h};
    }
    return layout;
  };

  // The message: a memo when it is too tall at half the screen, else a label
  // wrapped to about k times as high as wide.
  const TMsgSize atHalf = parts.measureText(halfScreenW);
  const TMsgSize memoText{halfScreenW, parts.screen.h / 3};
  TMsgDlgLayout layout;
  if (atHalf.h > parts.screen.h / 2) {
    layout = layOut(true, halfScreenW, memoText);
  } else {
    const double k = parts.measureCheck ? 0.05 : 0.1;
    const double area = static_cast<double>(atHalf.w) * atHalf.h;
    // The positive root of w * (w + iconSpace) = area / k. A text of 900 x 40 without an icon
    // gives 600 at k = 0.1, and 849 with a check box, at k = 0.05.
    const double side = (-iconSpace + std::sqrt(static_cast<double>(iconSpace) * iconSpace + 4.0 * area / k)) / 2.0;
    int wrap = std::min(static_cast<int>(std::ceil(side)), halfScreenW);
    // Applied after the half-screen limit, so a wide button block wins over it. The text is then
    // measured again, since its height depends on the final width.
    wrap = std::max(wrap, blockW);
    layout = layOut(false, wrap, parts.measureText(wrap));
  }
  // A dialog bound to a height it would pass: the message scrolls in a memo
  // as high as leaves the dialog that high (a few lines at the least).
  if (parts.maxClientHeight > 0 && layout.client.h > parts.maxClientHeight) {
    // A trial layout shows how much height goes to everything except the top part. The final one
    // uses the same widths, so the check box lands in the same place and the remainder holds: a
    // limit of 600 with 100 besides leaves 500 for the memo. Where the minimum text height is
    // larger, the dialog still passes the limit.
    const TMsgDlgLayout memo = layOut(true, halfScreenW, memoText);
    const int besides = memo.client.h - std::max(icon.h, memoText.h);
    const int textH = std::max({parts.maxClientHeight - besides, icon.h, 3 * letterH});
    layout = layOut(true, halfScreenW, {halfScreenW, textH});
  }
  return layout;
}

// ---- the window ---------------------------------------------------------------------------

TAMessageForm::TAMessageForm(TMsgRequest& request, QWidget* owner) : QDialog(owner), request_(request) {
  // Set before TitleBarWidth is asked below, which measures this title.
  setWindowTitle(QtText(request.caption.empty() ? MsgDlgCaption(request.type) : request.caption));
  const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                     : QRect(0, 0, 1024, 768);
  const QFontMetrics metrics(font());
  TMsgDlgParts& parts = parts_;
  parts.letterWidth = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
  parts.letterHeight = metrics.height();
  parts.screen = {screen.width(), screen.height()};
  parts.titleWidth = TitleBarWidth(*this, windowTitle());

  if (IconOf(request.type) != QStyle::SP_CustomBase) {
    icon_ = PlainLabel(this);
    icon_->setPixmap(style()->standardIcon(IconOf(request.type)).pixmap(kIconSize, kIconSize));
    parts.icon = {kIconSize, kIconSize};
  }
  const QString text = QtText(request.text);
  // Text and metrics are captured by value because FitInto calls this again after the constructor
  // has returned.
  parts.measureText = [metrics, text](int width) {
    const QRect measured = metrics.boundingRect(QRect(0, 0, width, kMsgNoWrap), kTextFlags, text);
    return TMsgSize{measured.width(), measured.height()};
  };

  // With Yes and No, Enter answers Yes and Esc No; with Ok alone, both lists give Ok.
  const TMsgDlgBtn defaultStandard = FirstOf(request.buttons, {TMsgDlgBtn::Ok, TMsgDlgBtn::Yes, TMsgDlgBtn::Retry});
  const TMsgDlgBtn cancelStandard = FirstOf(request.buttons, {TMsgDlgBtn::Cancel, TMsgDlgBtn::No, TMsgDlgBtn::Ok});
  QPushButton* defaultButton = nullptr;
  std::vector<int> rows;
  // Standard buttons appear in the order of the enumeration, which the loop takes to end with
  // Help. rows gets one entry per AddButton call, to stay in step with buttons_.
  for (int b = 0; b <= static_cast<int>(TMsgDlgBtn::Help); ++b) {
    const auto button = static_cast<TMsgDlgBtn>(b);
    if (!(request.buttons & MsgButton(button))) continue;
    QPushButton* pushed = AddButton(MsgButtonCaption(button), MsgButtonResult(button));
    rows.push_back(0);
    if (button == defaultStandard) defaultButton = pushed;
    if (button == cancelStandard) {
      cancelButton_ = pushed;
      cancelResult_ = MsgButtonResult(button);
    }
  }
  // Starting from -1 makes the first user button open a new row, if standard buttons stand before
  // it. After Ok and Cancel, user rows 0, 0, 1 become 1, 1, 2 with userButtonsOnNewRow and 0, 0, 1
  // without.
  int userRow = request.userButtonsOnNewRow || request.buttons == 0 ? -1 : 0;
  int row = 0;
  for (const TMsgUserButton& user : request.userButtons) {
    if (user.row != userRow) {
      if (!rows.empty()) ++row;
      userRow = user.row;
    }
    QPushButton* pushed = AddButton(user.caption, user.result);
    rows.push_back(row);
    if (user.isDefault) defaultButton = pushed;
    // A user button takes Esc over from a standard No or Ok, but not from a standard Cancel. The
    // default mark above has no such exception.
    if (user.isCancel && !(request.buttons & MsgButton(TMsgDlgBtn::Cancel))) {
      cancelButton_ = pushed;
      cancelResult_ = user.result;
    }
  }
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // The '&' of a shortcut is not drawn as a character, so it counts neither in the width nor in
    // the length.
    const QString caption = QString(buttons_[i].first->text()).remove('&');
    parts.buttons.push_back({metrics.horizontalAdvance(caption), static_cast<int>(caption.size()),
                             caption.startsWith(' ') || caption.endsWith(' '), rows[i]});
  }
  if (!defaultButton && !buttons_.empty()) defaultButton = buttons_.front().first;
  if (defaultButton) {
    defaultButton->setDefault(true);
    defaultButton->setFocus();
  }

  if (request.showCheckBox) {
    check_ = new QCheckBox(this);
    check_->setChecked(request.checked);
    const QString caption = QtText(request.checkCaption);
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check_) +
                    style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check_);
    // Measures the real check box, so each call leaves it with the caption as last wrapped. The
    // width covers the whole box; the indicator and its gap come off before the caption is broken.
    parts.measureCheck = [this, caption, box](int width) {
      check_->setText(width >= kMsgNoWrap ? caption : WrappedLines(caption, check_->font(), width - box));
      const QSize size = check_->sizeHint();
      return TMsgSize{size.width(), size.height()};
    };
  }

  layout_ = LayOutMessageDialog(parts);
  MakeMessageControl(text);
  // Centred on the screen, unless the caller names the place of a corner.
  QPoint corner = screen.center() - QPoint(width() / 2, height() / 2);
  if (request.position.Left >= 0) corner.setX(request.position.Left);
  if (request.position.Top >= 0) corner.setY(request.position.Top);
  move(corner);
}

void TAMessageForm::MakeMessageControl(const QString& text) {
  // Measuring may have left the caption wrapped for a trial layout; this call sets it as the
  // chosen layout wants it.
  if (check_) parts_.measureCheck(layout_.checkWrapWidth > 0 ? layout_.checkWrapWidth : kMsgNoWrap);
  if (layout_.memo) {
    // FitInto can turn a label dialog into a memo one, so the old label goes; a memo already made
    // is kept.
    delete label_;
    label_ = nullptr;
    if (!memo_) {
      // Line breaks of the message's own (CR LF, lone CR) become the memo's.
      memo_ = new QPlainTextEdit(QString(text).replace("\r\n", "\n").replace('\r', '\n'), this);
      memo_->setObjectName("message");
      memo_->setReadOnly(true);
      memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      QPalette face = memo_->palette();
      face.setColor(QPalette::Base, face.color(QPalette::Button));
      memo_->setPalette(face);
      setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
      setSizeGripEnabled(true);
    }
    // A former label layout fixed the size, so the limits must be lifted before the resize can
    // take effect.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(layout_.client.w, layout_.client.h);
    resize(layout_.client.w, layout_.client.h);
  } else {
    // Text from data: shown as it is, never as markup.
    label_ = PlainLabel(this);
    label_->setObjectName("message");
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setText(text);
    setFixedSize(layout_.client.w, layout_.client.h);
  }
  // Needed here as well as in resizeEvent, since Qt holds back the resize event of a hidden window
  // until it is shown.
  Place();
}

void TAMessageForm::FitInto(int clientHeight) {
  // A visible dialog is left alone, as is one that already fits. MakeMessageControl may change the
  // window flags, which makes Qt hide the window.
  if (clientHeight <= 0 || layout_.client.h <= clientHeight || isVisible()) return;
  parts_.maxClientHeight = clientHeight;
  layout_ = LayOutMessageDialog(parts_);
  const int widthBefore = width();
  MakeMessageControl(QtText(request_.text));
  // Still centred across, unless the caller named the place of its left side.
  if (request_.position.Left < 0) move(pos().x() - (width() - widthBefore) / 2, pos().y());
}

void TAMessageForm::Place() {
  // What the user has enlarged the dialog by; zero at the layout's size. The memo grows by both,
  // the buttons move by both, and the check box only moves down.
  const int dx = std::max(0, width() - layout_.client.w);
  const int dy = std::max(0, height() - layout_.client.h);
  const auto at = [](const TMsgRect& r, int x, int y, int w, int h) { return QRect(r.x + x, r.y + y, r.w + w, r.h + h); };
  if (icon_) icon_->setGeometry(at(layout_.icon, 0, 0, 0, 0));
  if (label_) label_->setGeometry(at(layout_.text, 0, 0, 0, 0));
  if (memo_) memo_->setGeometry(at(layout_.text, 0, 0, dx, dy));
  if (check_) check_->setGeometry(at(layout_.check, 0, dy, 0, 0));
  for (std::size_t i = 0; i < buttons_.size() && i < layout_.buttons.size(); ++i)
    buttons_[i].first->setGeometry(at(layout_.buttons[i], dx, dy, 0, 0));
}

void TAMessageForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Place();
}

QPushButton* TAMessageForm::AddButton(const std::string& caption, int result) {
  auto* button = new QPushButton(QtText(caption), this);
  // Otherwise a button in a dialog becomes the default by taking the focus; this way Enter stays
  // with the one marked by setDefault.
  button->setAutoDefault(false);
  buttons_.emplace_back(button, result);
  connect(button, &QPushButton::clicked, this, [this, result] { Click(result); });
  return button;
}

void TAMessageForm::Click(int result) {
  if (result == kMrNone) return;  // Help: no help system here
  // When onButton answers false the dialog stays open and result_ is unchanged. A window closed
  // from its title bar does not come through here, so Result() is then still kMrCancel.
  if (request_.onButton && !request_.onButton(result)) return;
  result_ = result;
  done(result);
}

bool TAMessageForm::Checked() const { return check_ && check_->isChecked(); }

std::string TAMessageForm::CopyText() const {
  std::vector<std::string> captions;
  for (const auto& [button, result] : buttons_) captions.push_back(FromQtText(button->text()));
  // Message and check box caption come from the request, not from the controls, whose text may
  // hold changed or added line breaks.
  return applib::DialogCopyText(FromQtText(windowTitle()), request_.text, captions, check_ != nullptr, Checked(),
                                request_.checkCaption);
}

void TAMessageForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Goes through Click, so onButton can refuse Esc too. Without a cancel button the key is
    // swallowed, since QDialog's own handler would close the window.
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
