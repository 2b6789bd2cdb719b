// The small interfaces through which the libraries reach a person: message
// boxes and questions, and the message pump (the progress window is TCheckForm).
// The Qt layer implements them for windows; the headless implementation
// serves batch runs without a display and tests: it writes every message to
// the run log and answers every question with the answer a batch run gives,
// so that nothing ever waits for a person.
#pragma once

#include <cstdint>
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
