// The small interfaces through which the libraries reach a person: message
// boxes and questions, and the message pump (the progress window is TCheckForm).
// The Qt layer implements them for windows; the headless implementation
// serves batch runs without a display and tests: it writes every message to
// the run log and answers every question with the answer a batch run gives,
// so that nothing ever waits for a person.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRunLog;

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
// The answer a button gives.
int MsgButtonResult(TMsgDlgBtn b);

struct TMsgRequest {
  TMsgDlgType type = TMsgDlgType::Information;
  std::string caption;  // empty: the caption of the type
  std::string text;
  TMsgDlgButtons buttons = MsgButton(TMsgDlgBtn::Ok);
  // What a run without a person answers; kMrNone: the dialog's default
  // button (OK, else Yes, else Retry, else the first button).
  int defaultResult = kMrNone;
  int helpContext = 0;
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
  virtual int ShowRequest(const TMsgRequest& request) { return HeadlessMsgResult(request); }
};

// Processes pending window events (nothing without windows).
class IMessagePump {
 public:
  virtual ~IMessagePump() = default;
  virtual void ProcessMessages() = 0;
};

// The headless implementations.
class THeadlessMessages : public IMessageUi {
 public:
  explicit THeadlessMessages(const TRunLog* log) : log_(log) {}
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) override;
  int ShowRequest(const TMsgRequest& request) override;
  // Every message shown, for tests.
  const std::vector<std::string>& Shown() const { return shown_; }

 private:
  const TRunLog* log_;
  std::vector<std::string> shown_;
};

class THeadlessPump : public IMessagePump {
 public:
  void ProcessMessages() override {}
};

}  // namespace ferian
