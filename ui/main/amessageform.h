// The window of the library's message dialog: icon, text (a label, or a
// scrolling memo for a long text), standard and user buttons in rows, an
// optional check box; Esc answers with the cancel button, Ctrl+C copies the
// whole dialog as text.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "core/startup/userio.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ferian {

// ---- the dialog's geometry, without the toolkit ----------------------------------------

struct TMsgSize {
  int w = 0;
  int h = 0;
};
struct TMsgRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// What the layout needs to know of the dialog's parts, measured in the dialog's font.
struct TMsgDlgParts {
  int letterWidth = 0;   // the width of "A".."Z", "a".."z" divided by 52
  int letterHeight = 0;  // their height
  TMsgSize screen;       // the screen's working area
  TMsgSize icon;         // 0 x 0: no icon
  // The message's size wrapped at a width.
  std::function<TMsgSize(int width)> measureText;
  // The check box's size with its caption wrapped at a width (kMsgNoWrap: on
  // one line); empty: no check box.
  std::function<TMsgSize(int width)> measureCheck;
  struct TButton {
    int captionWidth = 0;    // on one line
    int chars = 0;           // the caption's length
    bool blankEdge = false;  // the caption starts or ends with a blank
    int row = 0;             // rows counted from 0, never going back
  };
  std::vector<TButton> buttons;
  // The width the window's title needs (TitleBarWidth): the dialog is at
  // least that wide, its buttons kept at the right.
  int titleWidth = 0;
  // The most the client area may take (0: the screen's): a message that
  // would make the dialog higher scrolls in a memo that leaves it so high.
  int maxClientHeight = 0;
};
inline constexpr int kMsgNoWrap = 1 << 20;

struct TMsgDlgLayout {
  bool memo = false;  // the message in a scrolling memo, the dialog resizable
  int wrapWidth = 0;  // the width the message was wrapped at
  TMsgRect icon;
  TMsgRect text;
  TMsgRect check;
  bool checkBesideButtons = false;
  int checkWrapWidth = 0;  // 0: the caption on one line
  std::vector<TMsgRect> buttons;
  TMsgSize client;  // also the smallest the dialog can be made
};

// Lays the dialog out. Margins, button sizes and spacing follow from the
// letter metrics; the buttons are equal, in rows, at the bottom right. A
// message taller than half the screen when wrapped at half its width goes into
// a memo half the screen wide and a third high (and the dialog is at least
// 16 / 9 as wide as high). Otherwise it is wrapped at the width w with
// w * (w + icon and margin) = its area / k, k = 0.1 (0.05 with a check box):
// about k times as high as wide; w is at most half the screen and at least the
// button block. The check box stands beside the buttons when it fits there,
// else under the text, wrapped when it needs more than one line. A dialog
// that would pass maxClientHeight gets a memo half the screen wide that
// keeps it within that height (at least three lines and the icon high).
TMsgDlgLayout LayOutMessageDialog(const TMsgDlgParts& parts);

// ---- the window ---------------------------------------------------------------------------

class TAMessageForm : public QDialog {
 public:
  TAMessageForm(TMsgRequest& request, QWidget* owner);
  // The modal result of the button that closed the dialog.
  int Result() const { return result_; }
  bool Checked() const;
  // The dialog as text (what Ctrl+C copies).
  std::string CopyText() const;
  const TMsgDlgLayout& Layout() const { return layout_; }
  // The message control: a label, or a memo for a long text (the other is null).
  QLabel* MessageLabel() const { return label_; }
  QPlainTextEdit* MessageMemo() const { return memo_; }
  // Before it is shown: a dialog higher than the client height given is laid
  // out again within it, its message scrolling in a memo.
  void FitInto(int clientHeight);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPushButton* AddButton(const std::string& caption, int result);
  // The message control the layout asks for (a label, or a memo) at the
  // dialog's size from the layout.
  void MakeMessageControl(const QString& text);
  void Click(int result);
  // Puts the parts where the layout says, the memo taking what the dialog
  // has grown by and the buttons and check box following the bottom right.
  void Place();

  TMsgRequest& request_;
  TMsgDlgParts parts_;
  TMsgDlgLayout layout_;
  QLabel* icon_ = nullptr;
  QLabel* label_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QCheckBox* check_ = nullptr;
  std::vector<std::pair<QPushButton*, int>> buttons_;
  QPushButton* cancelButton_ = nullptr;
  int cancelResult_ = kMrNone;
  int result_ = kMrCancel;
};

}  // namespace ferian
