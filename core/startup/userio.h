// The small interfaces through which the libraries reach a person: message
// boxes and questions, and the message pump (the progress window is TCheckForm).
// The Qt layer implements them for windows; the headless implementation
// serves batch runs without a display and tests: it writes every message to
// the run log and answers every question with the answer a batch run gives,
// so that nothing ever waits for a person.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRunLog;
class TTarifOrdList;

// The five kinds of the message box.
// Plain: a box of any other kind number, titled with the program's name, no icon, OK.
enum class TMsgKind { Warning, Error, Information, YesNo, YesNoCancel, Plain };
enum class TMsgResult { Ok, Yes, No, Cancel };

// A message dialog with a standard button set (the application library's
// message box): its type gives the icon and the caption.
enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };
// The buttons, numbered 0 to 10 as the dialog requests number them.
enum class TMsgDlgBtn { Yes, No, Ok, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help };
using TMsgDlgButtons = unsigned;  // one bit per button
constexpr TMsgDlgButtons MsgButton(TMsgDlgBtn b) { return 1u << static_cast<unsigned>(b); }
// The answers of a dialog (modal results).
enum : int {
  kMrNone = 0, kMrOk = 1, kMrCancel = 2, kMrAbort = 3, kMrRetry = 4, kMrIgnore = 5,
  kMrYes = 6, kMrNo = 7, kMrAll = 8, kMrNoToAll = 9, kMrYesToAll = 10
};
// The answer a button gives, and its caption ("Да", "Нет", "OK", "Отмена", ...).
int MsgButtonResult(TMsgDlgBtn b);
std::string MsgButtonCaption(TMsgDlgBtn b);

// A button of the caller's own, shown after the standard buttons.
struct TMsgUserButton {
  std::string caption;
  int result = 0;
  bool isDefault = false;  // the default button and the focused control
  bool isCancel = false;   // answers Esc
  int row = 0;             // the row among the user buttons
};

struct TMsgRequest {
  TMsgDlgType type = TMsgDlgType::Information;
  std::string caption;  // empty: the caption of the type
  std::string text;
  TMsgDlgButtons buttons = MsgButton(TMsgDlgBtn::Ok);
  // What a run without a person answers; kMrNone: the dialog's default
  // button (OK, else Yes, else Retry, else the first button).
  int defaultResult = kMrNone;
  int helpContext = 0;
  // Where the dialog's top left corner goes on the screen; a negative
  // coordinate leaves the dialog centred that way.
  struct TPosition {
    int Left = -1;
    int Top = -1;
  };
  TPosition position;
  // Buttons of the caller's own, beginning on a row of their own when asked.
  std::vector<TMsgUserButton> userButtons;
  bool userButtonsOnNewRow = false;
  // A check box under the text; checked is its state before and after.
  bool showCheckBox = false;
  std::string checkCaption;
  bool checked = false;
  // Called on each button click; false keeps the dialog open.
  std::function<bool(int result)> onButton;
};
// The answer of a run without a person.
int HeadlessMsgResult(const TMsgRequest& request);

class IMessageUi {
 public:
  virtual ~IMessageUi() = default;
  // Shows the text with the caption of its kind; for the question kinds the
  // answer, otherwise Ok. defaultAnswer is what a run without a person answers.
  virtual TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) = 0;
  // Shows a dialog with a standard button set and returns the answer. An
  // implementation without a person answers HeadlessMsgResult.
  virtual int ShowRequest(TMsgRequest& request) { return HeadlessMsgResult(request); }
  // Puts the text on the clipboard (nothing without windows).
  virtual void SetClipboardText(std::string_view text) {}
};

// Processes pending window events (nothing without windows).
class IMessagePump {
 public:
  virtual ~IMessagePump() = default;
  virtual void ProcessMessages() = 0;
  // Keeps the windows drawn while the program waits and takes no input:
  // what needs repainting is repainted, clicks and keys that came meanwhile
  // are dropped (not kept for later), and nothing else runs. Nothing without
  // windows.
  virtual void ProcessPaintMessages() {}
};

// One answer to the question of a tariff table's code row (its answer rows).
struct TAnswer {
  std::string Text;
  std::string MaxCode;       // "-": the measure does not apply; "*" starts a new answer
  std::string Order;         // the answer's legal-act mark
  std::string CommentKey;    // key of its comment in the table's legal-act list
  std::uint8_t Enabled = 0;  // its dates and condition hold
  std::string ExtraValue;    // the value of the lookup's extra field
  std::int32_t Offset = 0;   // its first row counted from the code row
  std::string Numbers;       // its answer numbers as a comma list (",1,2"), "-1" when disabled
};

// The question of a code row with several answers, as the selection window
// shows it: the goods item, the question, the answers.
struct TRefRowQuestion {
  bool Tnved14 = false;    // TNVED14.DBF: the grid shows each answer's extra value
  bool MemoForm = false;   // a yes/no question of a memo-form table
  std::string RefName;     // the lookup's reference name (its .mem texts)
  std::string Title;       // the question
  std::string OrderMark;   // the code row's mark
  std::string Ref;         // the code row's keys of long texts
  const std::vector<TAnswer>* Answers = nullptr;  // every answer, disabled ones included
  const TTarifOrdList* Orders = nullptr;          // the table's legal acts and comments
  std::string Caption;     // the reference title
  std::string GoodsLine;   // "Товар №" + number + " Код товара: " + code
  std::string GoodsDescription;
};

// The choice of an answer row. The grid lists the enabled answers in order;
// the answer is the chosen grid line (from 1), 0 when none was chosen.
class IRefRowChooser {
 public:
  virtual ~IRefRowChooser() = default;
  virtual int ChooseAnswerRow(const TRefRowQuestion& question) = 0;
};

// The headless implementations.
class THeadlessMessages : public IMessageUi {
 public:
  explicit THeadlessMessages(const TRunLog* log) : log_(log) {}
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) override;
  int ShowRequest(TMsgRequest& request) override;
  // Every message shown, for tests.
  const std::vector<std::string>& Shown() const { return shown_; }

 private:
  const TRunLog* log_;
  std::vector<std::string> shown_;
};

class THeadlessPump : public IMessagePump {
 public:
  void ProcessMessages() override {}
  void ProcessPaintMessages() override {}
};

// The login window of a database whose description asks for the password.
struct TLoginRequest {
  std::string UserName;
  std::string Password;
  bool KeepOkEnabled = false;  // OK stays enabled with an empty user name
  std::string Caption;
};

class ILoginUi {
 public:
  virtual ~ILoginUi() = default;
  // True on OK; then the request holds what was typed. Cancel leaves it.
  virtual bool ShowLoginDialog(TLoginRequest& request) = 0;
};

// Without a display nobody can type a password: the answer is Cancel, logged.
class THeadlessLogin : public ILoginUi {
 public:
  explicit THeadlessLogin(const TRunLog* log) : log_(log) {}
  bool ShowLoginDialog(TLoginRequest& request) override;

 private:
  const TRunLog* log_;
};

// Nobody answers: the question goes to the log and no line is chosen.
class THeadlessRefChooser : public IRefRowChooser {
 public:
  explicit THeadlessRefChooser(const TRunLog* log) : log_(log) {}
  int ChooseAnswerRow(const TRefRowQuestion& question) override;
  int Asked() const { return asked_; }

 private:
  const TRunLog* log_;
  int asked_ = 0;
};

}  // namespace ferian
