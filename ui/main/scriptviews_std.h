// The views of the standard controls of script forms: a group box, label,
// edit, memo, combo box, button, check box, radio button, list box or scroll
// bar of Qt at its control's place (pixels 1:1), following the control's
// model; a person's typing, picking, clicking and scrolling go back to the
// model, which fires the control's events, and focus and keys come back as
// OnEnter, OnExit and OnKeyPress (a handler's changed key is the one typed).
#pragma once

#include <string>

class QString;
class QWidget;

namespace ferian {

namespace script {
class TControl;
class TScriptForm;
}  // namespace script

// The view of a standard control inside the view of its parent; none for a
// control of another class.
QWidget* MakeStandardView(script::TControl& control, QWidget* parent);
// The control a view made here shows; none for any other widget.
script::TControl* StandardViewControl(const QWidget* view);
// Enter (Qt::Key_Return, Qt::Key_Enter) or Escape in the form's window:
// the form's focused or default button, or its cancel button, is pressed;
// false when no button took the key.
bool PressDialogKey(script::TScriptForm& form, int key);

// A memo's text: lines end in CR LF in the model, in LF in Qt.
QString MemoText(const std::string& text);
std::string MemoLines(const QString& text);

}  // namespace ferian
