// The library's extended message dialog: standard buttons and buttons of the
// caller's own in rows, a check box against asking again whose answer is
// remembered in a settings file (and returned without a dialog next time, as
// long as the dialog's buttons are still the same), a callback that can keep
// the dialog open, and a text copy of the whole dialog.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/startup/userio.h"

namespace ferian {
class TIniFile;
class TRuntime;
}  // namespace ferian

namespace ferian::applib {

// "mrNone" 0 .. "mrYesToAll" 10; any other name 0.
int ModalResultByName(std::string_view name);
// "mbYes" .. "mbHelp" of a standard button.
std::string MsgButtonName(TMsgDlgBtn button);

// The user buttons of a text: rows separated by "#", items by "|"; an item is
// a caption with an optional "=" and result; markers "~" (default), "!"
// (cancel, result 2) and "@" lead the caption; "Отмена" and "Нет" cancel too;
// a button without result gets 11 + its index. A leading "#" sets onNewRow.
struct TUserButtons {
  std::vector<TMsgUserButton> buttons;
  bool onNewRow = false;
};
TUserButtons ParseUserButtons(std::string_view text);

// The results that are never remembered: numbers, user items with "=",
// standard button names ("mb…") and result names ("mr…"), separated by "|".
std::vector<int> ParseNotRemembered(std::string_view list);

// The message (line breaks written "#13#10"), then "|name=result" for each
// standard and user button whose result may be remembered.
std::string ButtonSignature(std::string_view message, TMsgDlgButtons buttons, std::string_view userButtons,
                            const std::vector<int>& notRemembered);

// The whole dialog as text, for the clipboard.
std::string DialogCopyText(std::string_view caption, std::string_view message,
                           const std::vector<std::string>& buttonCaptions, bool hasCheckBox, bool checked,
                           std::string_view checkCaption);

struct TMsgDlgEx {
  std::string message;
  TMsgDlgType type = TMsgDlgType::Information;
  TMsgDlgButtons buttons = 0;
  std::string notRemembered;
  // Called on every button click; false keeps the dialog open.
  std::function<bool(int result)> onButton;
  std::string answerKey;       // empty: the message without CR
  std::string answersSection;  // empty: "ANSWERS"
  TIniFile* settings = nullptr;
  std::string checkCaption;  // empty: "Не задавать больше этот вопрос"; "^" first: starts ticked
  bool showCheckBox = false;
  std::string userButtons;
};
// Shows the dialog (or answers from the settings) and returns the modal
// result; without a settings file a ticked box returns the result negated.
int MessageDlgEx(TRuntime& rt, const TMsgDlgEx& dialog);

// Puts the text on the clipboard (nothing without windows).
void SetClipboardText(TRuntime& rt, std::string_view text);

}  // namespace ferian::applib
