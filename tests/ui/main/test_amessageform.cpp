// The message dialog's layout: the arithmetic on measured parts, and the
// window offscreen with a short, a long and a very long message.
#include "ui/main/amessageform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <cstdlib>

#include "core/run/docview.h"
#include "core/text/text.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/qtui.h"

using namespace ferian;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

// A text of letters 6 pixels wide on lines 13 pixels high, wrapped at whole
// letters; `lead` pixels go before it (a check box's indicator).
std::function<TMsgSize(int)> Letters(int chars, int lead = 0) {
  return [chars, lead](int width) {
    const int perLine = std::max(1, (width - lead) / 6);
    const int lines = std::max(1, (chars + perLine - 1) / perLine);
    return TMsgSize{lead + std::min(chars, perLine) * 6, lines * 13};
  };
}

// Letters 6 x 13: margins 10 and 8, buttons 75 x 23 (captions of 30
// pixels), spacing 6; a 32-pixel icon takes 42 with its margin.
TMsgDlgParts Parts(int textChars, int screenW = 1000, int screenH = 800) {
  TMsgDlgParts parts;
  parts.letterWidth = 6;
  parts.letterHeight = 13;
  parts.screen = {screenW, screenH};
  parts.icon = {32, 32};
  parts.measureText = Letters(textChars);
  parts.buttons = {{30, 5, false, 0}, {30, 5, false, 0}};
  return parts;
}

constexpr int kIconSpace = 42;
constexpr int kBlockW = 2 * 75 + 6;

TEST(MessageDialogLayout, ShortTextTakesTheButtonBlocksWidth) {
  const TMsgDlgLayout layout = LayOutMessageDialog(Parts(10));
  EXPECT_FALSE(layout.memo);
  EXPECT_EQ(layout.wrapWidth, kBlockW);
  EXPECT_EQ(layout.icon.x, 10);
  EXPECT_EQ(layout.icon.y, 8);
  // The text right of the icon, centred against it.
  EXPECT_EQ(layout.text.x, 10 + kIconSpace);
  EXPECT_EQ(layout.text.y, 8 + (32 - 13) / 2);
  EXPECT_EQ(layout.text.w, 60);
  EXPECT_EQ(layout.client.w, 10 + kBlockW + 10);
  EXPECT_EQ(layout.client.h, 8 + 32 + 8 + 23 + 8);
  ASSERT_EQ(layout.buttons.size(), 2u);
  EXPECT_EQ(layout.buttons[0].w, 75);
  EXPECT_EQ(layout.buttons[0].h, 23);
  EXPECT_EQ(layout.buttons[1].x + 75 + 10, layout.client.w);
  EXPECT_EQ(layout.buttons[1].y + 23 + 8, layout.client.h);
  EXPECT_EQ(layout.buttons[0].x + 75 + 6, layout.buttons[1].x);
}

TEST(MessageDialogLayout, WrapWidthMakesTheTextAboutKTimesAsHighAsWide) {
  struct Case {
    int chars;
    bool checkBox;
    double k;
  };
  for (const Case& c : {Case{200, false, 0.1}, Case{90, true, 0.05}}) {
    TMsgDlgParts parts = Parts(c.chars);
    if (c.checkBox) parts.measureCheck = Letters(3, 20);
    const TMsgSize atHalf = Letters(c.chars)(500);
    const double quota = static_cast<double>(atHalf.w) * atHalf.h / c.k;
    const TMsgDlgLayout layout = LayOutMessageDialog(parts);
    const int w = layout.wrapWidth;
    EXPECT_GT(w, kBlockW) << c.chars;
    EXPECT_LT(w, 500) << c.chars;
    // The smallest whole w with w * (w + icon and margin) >= the area / k.
    EXPECT_GE(static_cast<double>(w) * (w + kIconSpace), quota) << c.chars;
    EXPECT_LT(static_cast<double>(w - 1) * (w - 1 + kIconSpace), quota) << c.chars;
    EXPECT_EQ(layout.text.w, Letters(c.chars)(w).w) << c.chars;
    EXPECT_EQ(layout.text.h, Letters(c.chars)(w).h) << c.chars;
  }
  // Never wider than half the screen.
  EXPECT_EQ(LayOutMessageDialog(Parts(1000)).wrapWidth, 500);
  EXPECT_EQ(LayOutMessageDialog(Parts(1000)).text.w, 498);
}

TEST(MessageDialogLayout, TallTextGoesIntoAMemoAtLeastSixteenByNine) {
  // 3133 pixels high at half the screen: a memo half as wide and a third as high.
  TMsgDlgLayout layout = LayOutMessageDialog(Parts(20000));
  EXPECT_TRUE(layout.memo);
  EXPECT_EQ(layout.text.w, 500);
  EXPECT_EQ(layout.text.h, 266);
  EXPECT_EQ(layout.client.h, 8 + 266 + 8 + 23 + 8);
  EXPECT_EQ(layout.client.w, 10 + kIconSpace + 500 + 10);
  // On a tall screen the memo widens until the dialog is 16 / 9 as wide as high.
  layout = LayOutMessageDialog(Parts(20000, 600, 900));
  EXPECT_TRUE(layout.memo);
  EXPECT_EQ(layout.client.h, 8 + 300 + 8 + 23 + 8);
  EXPECT_GE(layout.client.w * 9, layout.client.h * 16);
  EXPECT_LT((layout.client.w - 1) * 9, layout.client.h * 16);
  EXPECT_EQ(layout.text.w, layout.client.w - 20 - kIconSpace);
  EXPECT_EQ(layout.buttons[1].x + 75 + 10, layout.client.w);
  // Just under half the screen high stays a label.
  EXPECT_FALSE(LayOutMessageDialog(Parts(30 * 83)).memo);  // 30 lines of 13 = 390 <= 400
  EXPECT_TRUE(LayOutMessageDialog(Parts(31 * 83)).memo);
}

TEST(MessageDialogLayout, CheckBoxBesideTheButtonsOrUnderTheText) {
  struct Case {
    int textChars;
    int checkChars;
    bool beside;
    int wrapAt;  // 0: one line
  };
  for (const Case& c : {Case{200, 30, true, 0}, Case{10, 30, false, 0}, Case{10, 120, false, 500}}) {
    TMsgDlgParts parts = Parts(c.textChars);
    parts.measureCheck = Letters(c.checkChars, 20);
    const TMsgDlgLayout layout = LayOutMessageDialog(parts);
    EXPECT_EQ(layout.checkBesideButtons, c.beside) << c.textChars << " " << c.checkChars;
    EXPECT_EQ(layout.checkWrapWidth, c.wrapAt) << c.textChars << " " << c.checkChars;
    const TMsgRect& ok = layout.buttons[0];
    if (c.beside) {
      EXPECT_EQ(layout.check.x, 10);
      EXPECT_LE(layout.check.x + layout.check.w + 6, ok.x);
      // Level with the buttons.
      EXPECT_LE(std::abs(layout.check.y + layout.check.h / 2 - (ok.y + ok.h / 2)), 1);
      continue;
    }
    EXPECT_EQ(layout.check.x, layout.text.x);
    EXPECT_EQ(layout.check.y, 8 + 32 + 8);
    EXPECT_EQ(ok.y, layout.check.y + layout.check.h + 8);
    EXPECT_EQ(layout.check.h, c.wrapAt ? 26 : 13);
    EXPECT_GE(layout.client.w - 10, layout.check.x + layout.check.w);  // the dialog holds it
  }
}

TEST(MessageDialogLayout, ButtonRowsStandRightAligned) {
  TMsgDlgParts parts = Parts(10);
  parts.buttons = {{30, 5, false, 0}, {30, 5, false, 0}, {200, 20, false, 1}, {52, 4, true, 1}};
  const TMsgDlgLayout layout = LayOutMessageDialog(parts);
  // The widest caption widened by (n + 3) / n; blanks at the edge: 8 pixels more.
  const int w = MulDiv(200, 23, 20);
  for (const TMsgRect& r : layout.buttons) EXPECT_EQ(r.w, w);
  const int right = layout.client.w - 10;
  EXPECT_EQ(layout.buttons[1].x + w, right);
  EXPECT_EQ(layout.buttons[3].x + w, right);
  EXPECT_EQ(layout.buttons[0].y, layout.buttons[1].y);
  EXPECT_EQ(layout.buttons[2].y, layout.buttons[0].y + 23 + 6);
  EXPECT_EQ(layout.client.w, 10 + 2 * w + 6 + 10);
}

// A title wider than the text and the buttons widens the dialog to it; the
// buttons stay at the right, the text where it was.
TEST(MessageDialogLayout, TheTitleWidensTheDialog) {
  TMsgDlgParts parts = Parts(10);
  const TMsgDlgLayout plain = LayOutMessageDialog(parts);
  parts.titleWidth = plain.client.w + 120;
  const TMsgDlgLayout layout = LayOutMessageDialog(parts);
  EXPECT_EQ(layout.client.w, parts.titleWidth);
  EXPECT_EQ(layout.client.h, plain.client.h);
  EXPECT_EQ(layout.text.x, plain.text.x);
  ASSERT_EQ(layout.buttons.size(), 2u);
  EXPECT_EQ(layout.buttons[1].x + 75 + 10, layout.client.w);
  // A narrower title changes nothing.
  parts.titleWidth = plain.client.w - 40;
  EXPECT_EQ(LayOutMessageDialog(parts).client.w, plain.client.w);
}

// A dialog bound to a height (the room below a title it must leave shown)
// keeps within it: a message that would make it higher scrolls in a memo
// half the screen wide, as high as the bound leaves, a few lines at the least.
TEST(MessageDialogLayout, ADialogBoundToAHeightScrollsItsTextInAMemo) {
  struct Case {
    const char* name;
    int chars;
    int bound;  // maxClientHeight
    bool memo;
    int textH;
    int clientH;
  };
  // Besides the text: margins 8 above, between and below, and the buttons' 23.
  constexpr int kBesides = 8 + 8 + 23 + 8;
  const Case cases[] = {
      {"no bound", 30 * 83, 0, false, 390, 390 + kBesides},
      {"a label within the bound", 10 * 83, 300, false, 130, 130 + kBesides},
      {"a label just within the bound", 30 * 83, 390 + kBesides, false, 390, 390 + kBesides},
      {"a label past the bound", 30 * 83, 300, true, 300 - kBesides, 300},
      {"a memo past the bound", 20000, 200, true, 200 - kBesides, 200},
      {"a bound below three lines", 30 * 83, 60, true, 3 * 13, 3 * 13 + kBesides},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMsgDlgParts parts = Parts(c.chars);
    parts.maxClientHeight = c.bound;
    const TMsgDlgLayout layout = LayOutMessageDialog(parts);
    EXPECT_EQ(layout.memo, c.memo);
    EXPECT_EQ(layout.text.h, c.textH);
    EXPECT_EQ(layout.client.h, c.clientH);
    if (c.memo) {
      EXPECT_EQ(layout.text.w, 500);
      EXPECT_EQ(layout.client.w, 10 + kIconSpace + 500 + 10);
    }
    ASSERT_EQ(layout.buttons.size(), 2u);
    EXPECT_EQ(layout.buttons[1].y + 23 + 8, layout.client.h);
  }
}

// ---- the window ---------------------------------------------------------------------------

QPushButton* Button(TAMessageForm& form, const std::string& caption) {
  for (QPushButton* b : form.findChildren<QPushButton*>())
    if (b->text() == QtText(caption)) return b;
  return nullptr;
}

QSize HalfScreen() {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  return {screen.width() / 2, screen.height() / 2};
}

std::string Words(int count, const std::string& word) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + word;
  return text;
}

TEST(MessageForm, ShortLongAndVeryLongMessages) {
  struct Case {
    std::string text;
    bool memo;
  };
  const std::string lines = [] {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "Строка протокола номер "_w + std::to_string(i) + "\r\n";
    return text;
  }();
  for (const Case& c : {Case{"Готово."_w, false}, Case{Words(40, "проверка"_w), false}, Case{lines, true}}) {
    TMsgRequest request;
    request.type = TMsgDlgType::Information;
    request.text = c.text;
    request.buttons = MsgButton(TMsgDlgBtn::Ok) | MsgButton(TMsgDlgBtn::Cancel);
    TAMessageForm form(request, nullptr);
    form.show();
    const TMsgDlgLayout& layout = form.Layout();
    const int hMargin = layout.icon.x;
    const int vMargin = layout.icon.y;
    QPushButton* ok = Button(form, "OK");
    QPushButton* cancel = Button(form, "Отмена"_w);
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->width(), cancel->width());
    // The button block at the bottom right inside the margins.
    EXPECT_EQ(cancel->geometry().right() + 1 + hMargin, form.width());
    EXPECT_EQ(cancel->geometry().bottom() + 1 + vMargin, form.height());
    EXPECT_EQ(layout.memo, c.memo) << c.text.size();
    EXPECT_EQ(form.size(), QSize(layout.client.w, layout.client.h));
    EXPECT_EQ(form.minimumSize(), form.size());
    const int blockW = cancel->geometry().right() + 1 - ok->x();
    if (!c.memo) {
      QLabel* label = form.MessageLabel();
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(form.MessageMemo(), nullptr);
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      EXPECT_EQ(FromQtText(label->text()), c.text);
      EXPECT_EQ(form.maximumSize(), form.size());  // not resizable
      EXPECT_GE(layout.wrapWidth, blockW);
      EXPECT_LE(layout.wrapWidth, HalfScreen().width());
      EXPECT_LE(label->width(), layout.wrapWidth);
      EXPECT_LE(label->heightForWidth(label->width()), label->height());  // the whole text shows
      EXPECT_GE(label->x(), layout.icon.x + layout.icon.w + hMargin);
      continue;
    }
    QPlainTextEdit* memo = form.MessageMemo();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(form.MessageLabel(), nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->palette().color(QPalette::Base), form.palette().color(QPalette::Button));
    EXPECT_EQ(memo->document()->blockCount(), 401);
    EXPECT_TRUE(memo->toPlainText().contains(QtText("Строка протокола номер 399"_w)));
    EXPECT_GE(memo->width(), HalfScreen().width());
    EXPECT_EQ(memo->height(), QApplication::primaryScreen()->availableGeometry().height() / 3);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.isSizeGripEnabled());
    EXPECT_GE(form.width() * 9, form.height() * 16);
    // Made larger, the memo takes the room and the buttons follow the corner.
    const QRect memoBefore = memo->geometry();
    form.resize(form.width() + 100, form.height() + 50);
    EXPECT_EQ(memo->size(), memoBefore.size() + QSize(100, 50));
    EXPECT_EQ(cancel->geometry().right() + 1 + hMargin, form.width());
    EXPECT_EQ(cancel->geometry().bottom() + 1 + vMargin, form.height());
  }
}

TEST(MessageForm, MessageOfTwoLinesIsWrappedToAboutATenthAsHighAsWide) {
  const int half = HalfScreen().width();
  const QFontMetrics metrics((QFont()));
  std::string text = "проверка"_w;
  while (metrics.horizontalAdvance(QtText(text)) < half * 3 / 2) text += " проверка"_w;
  TMsgRequest request;
  request.type = TMsgDlgType::Warning;
  request.text = text;
  TAMessageForm form(request, nullptr);
  const QFontMetrics formMetrics(form.font());
  const int flags = static_cast<int>(Qt::TextWordWrap) | static_cast<int>(Qt::TextExpandTabs);
  const QRect atHalf = formMetrics.boundingRect(QRect(0, 0, half, 100000), flags, QtText(text));
  const double quota = static_cast<double>(atHalf.width()) * atHalf.height() / 0.1;
  const TMsgDlgLayout& layout = form.Layout();
  const int iconSpace = layout.text.x - layout.icon.x;
  const int w = layout.wrapWidth;
  ASSERT_LT(w, half);
  EXPECT_GE(static_cast<double>(w) * (w + iconSpace), quota);
  EXPECT_LT(static_cast<double>(w - 1) * (w - 1 + iconSpace), quota);
  const QRect atW = formMetrics.boundingRect(QRect(0, 0, w, 100000), flags, QtText(text));
  EXPECT_EQ(form.MessageLabel()->size(), atW.size());
  // About a tenth as high as wide (icon included), give or take a line.
  EXPECT_NEAR(form.MessageLabel()->height(), 0.1 * (w + iconSpace), formMetrics.height());
}

TEST(MessageForm, DataTextStaysPlainAndCheckBoxMovesUnderTheText) {
  TMsgRequest request;
  request.type = TMsgDlgType::Confirmation;
  request.text = "<b>Код</b> & <i>товар</i>"_w;
  request.buttons = MsgButton(TMsgDlgBtn::Ok);
  request.showCheckBox = true;
  request.checkCaption = "Не задавать больше этот вопрос"_w;
  {
    TAMessageForm form(request, nullptr);
    form.show();
    EXPECT_EQ(form.MessageLabel()->text(), QtText(request.text));
    EXPECT_EQ(form.MessageLabel()->textFormat(), Qt::PlainText);
    // A short text leaves no room beside one button: the box goes under the text.
    auto* check = form.findChild<QCheckBox*>();
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(form.Layout().checkBesideButtons);
    EXPECT_EQ(check->x(), form.MessageLabel()->x());
    EXPECT_GT(check->y(), form.MessageLabel()->geometry().bottom());
    EXPECT_LT(check->geometry().bottom(), Button(form, "OK")->y());
    EXPECT_LE(check->geometry().right(), form.width());
    EXPECT_EQ(check->text(), QtText(request.checkCaption));
  }
  // A long text is wrapped wide enough for the box beside the buttons.
  request.text = Words(60, "проверка"_w);
  TAMessageForm form(request, nullptr);
  form.show();
  auto* check = form.findChild<QCheckBox*>();
  EXPECT_TRUE(form.Layout().checkBesideButtons);
  QPushButton* ok = Button(form, "OK");
  EXPECT_EQ(check->x(), form.Layout().icon.x);
  EXPECT_LT(check->geometry().right(), ok->x());
  EXPECT_GT(check->y(), form.MessageLabel()->geometry().bottom());
  EXPECT_LE(std::abs(check->geometry().center().y() - ok->geometry().center().y()), 1);
}

}  // namespace
