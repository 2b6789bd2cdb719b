// The Qt side of the libraries' small interfaces: message boxes owned by the
// window that made itself the owner, and the texts between Windows-1251 and Qt.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "core/startup/msgbox.h"
#include "core/startup/userio.h"

class QLabel;
class QWidget;

namespace ferian {

class TRuntime;

QString QtText(std::string_view w1251);
std::string FromQtText(const QString& text);

// Texts that come from data (findings, values, field paths, file names,
// users' criteria and scripts, messages that carry them) are shown as typed:
// Qt would take a text holding a tag ("<Общее кол-во мест>", "<b>") for
// markup and drop or draw what it holds. Only texts the program marks up
// itself are rich, and none of its windows has one.

// A label that shows its text as typed, never as markup.
QLabel* PlainLabel(const QString& text, QWidget* parent);
QLabel* PlainLabel(QWidget* parent);
// A tooltip that shows the text as typed (a tooltip holding a tag would be
// drawn as markup); a text without one stays as it is.
QString PlainToolTip(const QString& text);
// Every label a widget holds (one of Qt's own dialogs) shows its text as typed.
void MakeLabelsPlain(QWidget& widget);
// The width a window needs for the window manager to show its whole title:
// the title in a bold face of the window's font, and room for the title
// bar's icon and buttons. A short message box is made that wide.
int TitleBarWidth(const QWidget& window, const QString& title);
// A box shown over its owner never stands in front of the owner's title
// bar: as it is shown, a box that would is moved down to the top of the
// owner's client area (the owner's title stays readable over a question).
// An owner shown a moment before (a box at the very start of a check) is
// waited for until the window system shows it, framed where a window
// manager frames it, within a bound: only then is its title bar known.
// A box that goes down and would then pass the bottom of the screen is
// first given the height its client area has there (fitInto, where the box
// can scroll its content; without one it goes down as it is).
void KeepOwnersTitleShown(QWidget& box, QWidget* owner, const std::function<void(int clientHeight)>& fitInto = {});
// A message box (warning, error) whose text shows as typed.
void ShowPlainMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// Message boxes as windows, with Russian buttons; the text shows as typed.
class TQtMessages : public IMessageUi {
 public:
  explicit TQtMessages(const TMsgOwners* owners) : owners_(owners) {}
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) override;
  int ShowRequest(TMsgRequest& request) override;
  void SetClipboardText(std::string_view text) override;

 private:
  const TMsgOwners* owners_;
};

// Message boxes of the run become windows.
void UseQtMessages(TRuntime& rt);

// Writes the lines every small window writes when it is created.
void LogFormCreated(TRuntime& rt, std::string_view className, std::string_view windowName);

}  // namespace ferian
