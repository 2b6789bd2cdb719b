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

class IMessageUi {
 public:
  virtual ~IMessageUi() = default;
  // Shows the text with the caption of its kind; for the question kinds the
  // answer, otherwise Ok. defaultAnswer is what a run without a person answers.
  virtual TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) = 0;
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

}  // namespace ferian
