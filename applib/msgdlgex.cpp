/*
 * Asks the user a question with standard and caller-defined buttons and can remember the answer in
 * an ini file. MessageDlgEx parses the user buttons, builds a signature of the message and its
 * buttons, and returns a stored answer without asking if the buttons still match. Otherwise it
 * asks through the bridge when that is active, else through the program's message service.
 * ParseUserButtons and ButtonSignature both rely on ParseUserItem and UserResult and count items
 * alike, so a button has the same result number on screen and in the signature.
 */
#include "applib/msgdlgex.h"

#include <algorithm>

#include "applib/jsonbridge.h"
#include "applib/numbers.h"
#include "applib/strings.h"
#include "core/files/inifile.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian::applib {

namespace {

// Lies just above the results 0 to 10 that ModalResultByName knows, so automatic numbers do not
// collide with them.
constexpr int kFirstUserResult = 11;
constexpr std::string_view kSignatureSection = "MessageDlgEx";
// Relies on Help being the last value of the enumeration.
constexpr int kStandardButtons = static_cast<int>(TMsgDlgBtn::Help) + 1;

bool Contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// One item "caption[=result]" of a user-button text.
struct TUserItem {
  std::string caption;  // without markers
  bool hasResult = false;
  int result = 0;
  bool isDefault = false;
  bool isCancel = false;
};

TUserItem ParseUserItem(std::string_view item) {
  TUserItem parsed;
  std::string caption(item);
  // The last "=" counts, so "a=b=5" has the caption "a=b" and the result 5. If no number follows
  // it, the whole text stays the caption.
  const std::size_t eq = caption.rfind('=');
  std::int64_t number = 0;
  if (eq != std::string::npos && TryTextToInt(caption.substr(eq + 1), number)) {
    parsed.hasResult = true;
    parsed.result = static_cast<int>(number);
    caption.resize(eq);
  }
  // Takes off up to two leading markers in either order: "~!Stop" is both the default and the
  // cancel button. An "@" is removed without setting anything.
  for (int marker = 0; marker < 2 && !caption.empty() && std::string_view("~!@").find(caption.front()) != std::string_view::npos;
       ++marker) {
    if (caption.front() == '~') parsed.isDefault = true;
    if (caption.front() == '!') parsed.isCancel = true;
    caption.erase(0, 1);
  }
  if (caption == "Отмена"_w || caption == "Нет"_w) parsed.isCancel = true;
  parsed.caption = caption;
  return parsed;
}

// The result of the item with that index among the user buttons.
int UserResult(const TUserItem& item, int index) {
  // Cancel wins over a given number, so "!Stop=20" returns kMrCancel. Otherwise an item without a
  // number gets 11 plus its index, 13 for the third.
  if (item.isCancel) return kMrCancel;
  return item.hasResult ? item.result : kFirstUserResult + index;
}

// Drops the text before the first bar, so for a message without a bar a change of wording alone
// does not invalidate a stored answer.
std::string SignatureOf(std::string_view signature) {
  const std::size_t bar = signature.find('|');
  return bar == std::string_view::npos ? std::string() : std::string(signature.substr(bar + 1));
}

void SaveButtonSignature(TIniFile& settings, const std::string& name, const std::string& signature) {
  const std::string stored = settings.ReadString(kSignatureSection, name, "");
  // An entry that starts with "*" is not overwritten. Its buttons still take part in the
  // comparison, since SignatureOf drops what stands before the first bar.
  if (!stored.empty() && stored.front() == '*') return;
  settings.WriteString(kSignatureSection, name, signature);
}

// The standard buttons of a set in their order.
std::vector<TMsgDlgBtn> StandardButtons(TMsgDlgButtons buttons) {
  std::vector<TMsgDlgBtn> list;
  // Bit b of the set stands for the button with enumeration value b, so the list follows the order
  // of the enumeration.
  for (int b = 0; b < kStandardButtons; ++b)
    if (buttons & (1u << b)) list.push_back(static_cast<TMsgDlgBtn>(b));
  return list;
}

int AskTheBridge(const TMsgDlgEx& dialog, TMsgDlgButtons buttons, bool& checked) {
  TJsonBuilder request;
  request.BeginRequest("ShowDlg");
  request.AddString("Msg", dialog.message);
  request.AddInt("MsgType", static_cast<int>(dialog.type));
  request.Append("\"Buttons\":[");
  for (TMsgDlgBtn b : StandardButtons(buttons)) request.Append(std::to_string(static_cast<int>(b)) + ",");
  request.CloseWith("],", ",{[");
  request.AddString("UserButtons", dialog.userButtons);
  request.AddInt("ShowCheckBox", dialog.showCheckBox ? 1 : 0);
  request.AddString("CheckBoxCaption", dialog.checkCaption);
  // If the request cannot be sent the question counts as cancelled, and checked keeps the caller's
  // value.
  if (!request.Send("ShowDlg")) return kMrCancel;
  checked = request.GetInt("check", 0) == 1;
  const long long button = request.GetInt("result", static_cast<int>(TMsgDlgBtn::Cancel));
  // The bridge answers with a button's enumeration value, not a modal result, so it is converted
  // here; a value out of range counts as cancel.
  return button >= 0 && button < kStandardButtons ? MsgButtonResult(static_cast<TMsgDlgBtn>(button)) : kMrCancel;
}

}  // namespace

int ModalResultByName(std::string_view name) {
  static const char* const kNames[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore",
                                       "mrYes",  "mrNo", "mrAll",    "mrNoToAll", "mrYesToAll"};
  // The position in the table is the result, so the order of the names must not change. An unknown
  // name gives 0, the same as "mrNone".
  for (int i = 0; i <= kMrYesToAll; ++i)
    if (SameText(name, kNames[i])) return i;
  return 0;
}

std::string MsgButtonName(TMsgDlgBtn button) {
  // Indexed by the enumeration value; the order must match TMsgDlgBtn.
  static const char* const kNames[] = {"mbYes",    "mbNo",  "mbOK",      "mbCancel",   "mbAbort", "mbRetry",
                                       "mbIgnore", "mbAll", "mbNoToAll", "mbYesToAll", "mbHelp"};
  return kNames[static_cast<int>(button)];
}

// For "#Save|~Skip#Stop" the buttons start on a new row: Save (11) and Skip (12, default) stand in
// row 0, Stop (13) in row 1.
TUserButtons ParseUserButtons(std::string_view text) {
  TUserButtons parsed;
  parsed.onNewRow = !text.empty() && text.front() == '#';
  int index = 0, row = 0;
  for (const std::string& rowText : SplitText(text, "#")) {
    bool rowUsed = false;
    if (rowText.empty()) continue;
    for (const std::string& itemText : SplitText(rowText, "|")) {
      const TUserItem item = ParseUserItem(itemText);
      // Items without a caption use up no number, and a row made only of them is not counted.
      if (item.caption.empty()) continue;
      const int result = UserResult(item, index++);
      TMsgUserButton button;
      button.caption = item.caption;
      button.result = result;
      button.isDefault = item.isDefault;
      // A button whose given number equals kMrCancel is a cancel button too, even without the
      // marker.
      button.isCancel = item.isCancel || result == kMrCancel;
      button.row = row;
      parsed.buttons.push_back(std::move(button));
      rowUsed = true;
    }
    if (rowUsed) ++row;
  }
  return parsed;
}

// Accepts plain numbers, "mb" and "mr" names, and items written like user buttons, mixed freely
// and divided by bars: "12|mbNo|Later=14".
std::vector<int> ParseNotRemembered(std::string_view list) {
  std::vector<int> results;
  for (const std::string& raw : SplitText(list, "|")) {
    const std::string item = Trim(raw);
    if (item.empty()) continue;
    long long number = 0;
    if (TryStrToInt(item, number)) {
      results.push_back(static_cast<int>(number));
    } else if (StartsText("mb", item)) {
      for (int b = 0; b < kStandardButtons; ++b)
        if (SameText(item, MsgButtonName(static_cast<TMsgDlgBtn>(b))))
          results.push_back(MsgButtonResult(static_cast<TMsgDlgBtn>(b)));
    } else if (StartsText("mr", item)) {
      results.push_back(ModalResultByName(item));
    } else if (item.find('=') != std::string::npos) {
      const TUserItem parsed = ParseUserItem(item);
      // Index 0 never reaches the result: an item is taken only if it has its own number or means
      // cancel.
      if (parsed.hasResult || parsed.isCancel) results.push_back(UserResult(parsed, 0));
    }
  }
  return results;
}

std::string ButtonSignature(std::string_view message, TMsgDlgButtons buttons, std::string_view userButtons,
                            const std::vector<int>& notRemembered) {
  std::string signature;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' || message[i] == '\n') {
      // CR LF, a lone CR and a lone LF each become one mark, which keeps the signature on a single
      // line of the ini file.
      signature += "#13#10";
      if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      continue;
    }
    signature += message[i];
  }
  for (TMsgDlgBtn b : StandardButtons(buttons))
    if (!Contains(notRemembered, MsgButtonResult(b)))
      signature += "|" + MsgButtonName(b) + "=" + std::to_string(MsgButtonResult(b));
  const std::string items = ReplaceCharsWith(userButtons, "#", '|');
  int index = 0;
  for (const std::string& itemText : SplitText(items, "|")) {
    const TUserItem item = ParseUserItem(itemText);
    if (item.caption.empty()) continue;
    // The index advances for left-out items as well; otherwise later buttons would get other
    // numbers than in the dialog.
    const int result = UserResult(item, index++);
    if (!Contains(notRemembered, result)) signature += "|" + item.caption + "=" + std::to_string(result);
  }
  return signature;
}

std::string DialogCopyText(std::string_view caption, std::string_view message,
                           const std::vector<std::string>& buttonCaptions, bool hasCheckBox, bool checked,
                           std::string_view checkCaption) {
  const std::string dashes = std::string(27, '-') + "\r\n";
  std::string text = dashes + std::string(caption) + "\r\n" + dashes + std::string(message) + "\r\n" + dashes;
  // Removes the accelerator marks, so "&Yes" is copied as "Yes".
  for (const std::string& button : buttonCaptions) text += RemoveChar(button, '&') + "   ";
  text += "\r\n" + dashes;
  if (hasCheckBox) text += std::string(checked ? "[V]" : "[ ]") + " " + std::string(checkCaption) + "\r\n" + dashes;
  return text;
}

int MessageDlgEx(TRuntime& rt, const TMsgDlgEx& dialog) {
  const std::string section = dialog.answersSection.empty() ? std::string("ANSWERS") : dialog.answersSection;
  std::string key = dialog.answerKey;
  // Without a key the message itself serves as the name, less its CR characters; a changed wording
  // is then a new question.
  if (key.empty() && dialog.showCheckBox && dialog.settings) key = RemoveChar(dialog.message, '\r');
  std::string checkCaption = dialog.checkCaption.empty() ? std::string("Не задавать больше этот вопрос"_w)
                                                         : dialog.checkCaption;
  bool checked = false;
  // A leading "^" ticks the check box in advance and is not part of the caption.
  if (!checkCaption.empty() && checkCaption.front() == '^') {
    checked = true;
    checkCaption.erase(0, 1);
  }
  const TUserButtons user = ParseUserButtons(dialog.userButtons);
  TMsgDlgButtons buttons = dialog.buttons;
  if (buttons == 0 && user.buttons.empty()) buttons = MsgButton(TMsgDlgBtn::Ok);
  const std::vector<int> notRemembered = ParseNotRemembered(dialog.notRemembered);
  const std::string signature = ButtonSignature(dialog.message, buttons, dialog.userButtons, notRemembered);
  const std::string signatureName = section + "|" + key;
  const bool remembering = dialog.showCheckBox && dialog.settings;

  if (remembering && dialog.settings->ValueExists(section, key)) {
    TIniFile& settings = *dialog.settings;
    // An answer stored without a signature is accepted for the present buttons: their signature is
    // written first, and the comparison below then succeeds.
    if (!settings.ValueExists(kSignatureSection, signatureName)) SaveButtonSignature(settings, signatureName, signature);
    if (SignatureOf(settings.ReadString(kSignatureSection, signatureName, "")) == SignatureOf(signature)) {
      const int stored = static_cast<int>(settings.ReadInteger(section, key, 0));
      SaveButtonSignature(settings, signatureName, signature);
      // A stored 0 or cancel is not used as an answer; the question is asked again.
      if (stored != 0 && stored != kMrCancel) return stored;
    }
  }

  int result = kMrCancel;
  if (IsBridgeActive()) {
    result = AskTheBridge(dialog, buttons, checked);
  } else {
    TMsgRequest request;
    request.type = dialog.type;
    request.text = dialog.message;
    request.buttons = buttons;
    request.userButtons = user.buttons;
    request.userButtonsOnNewRow = user.onNewRow;
    request.showCheckBox = dialog.showCheckBox;
    request.checkCaption = checkCaption;
    request.checked = checked;
    request.onButton = dialog.onButton;
    // With several default buttons the last one wins.
    for (const TMsgUserButton& b : user.buttons)
      if (b.isDefault) request.defaultResult = b.result;
    // When there are only user buttons and none is marked, the first becomes the default.
    if (request.defaultResult == kMrNone && buttons == 0 && !user.buttons.empty())
      request.defaultResult = user.buttons.front().result;
    result = rt.messages ? rt.messages->ShowRequest(request) : HeadlessMsgResult(request);
    checked = request.checked;
  }

  if (dialog.showCheckBox && checked && result > 0) {
    // Without settings nothing can be stored, so the sign tells the caller that the box was
    // ticked: 6 comes back as -6.
    if (!dialog.settings) return -result;
    // Cancel and the excluded answers are returned as usual but not stored, so the question
    // appears again next time.
    if (result != kMrCancel && !Contains(notRemembered, result)) {
      dialog.settings->WriteInteger(section, key, result);
      SaveButtonSignature(*dialog.settings, signatureName, signature);
    }
  }
  return result;
}

void SetClipboardText(TRuntime& rt, std::string_view text) {
  // Without a message service the text is dropped silently.
  if (rt.messages) rt.messages->SetClipboardText(text);
}

}  // namespace ferian::applib
