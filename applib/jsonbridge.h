// Text builders and the dialog bridge. The library can hand a dialog to a host
// program instead of showing it: the request is a small JSON text passed to
// the host's send routine, and the caller waits until the host stores an
// answer and sets the request's event. The bridge works only while its switch
// is on and the calling thread has a bridge handle; in this program the switch
// stays off, so every dialog is shown here.
//
// Texts are Windows-1251; the host side converts at its edge.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ferian::applib {

// A list of text pieces; the text is the pieces joined.
class TStringBuilder {
 public:
  explicit TStringBuilder(std::string firstPiece = {});
  TStringBuilder& Append(std::string_view piece);
  // The pieces joined, with every CR and LF removed.
  std::string ToString() const;
  // While the last piece ends with one of the strippable characters (an
  // opening bracket excepted), that character goes; then closer is appended.
  void CloseWith(std::string_view closer, std::string_view strippable);

 protected:
  std::vector<std::string> pieces_;
};

// Standard JSON string escaping of a Windows-1251 text (bytes above 127 are
// kept); with dropLineFeeds a line feed is dropped instead of escaped.
std::string JsonEscape(std::string_view text, bool dropLineFeeds = false);
// The reverse; "\uXXXX" becomes the Windows-1251 character ("?" when it has none).
std::string JsonUnescape(std::string_view text);

// An event that a host sets with an answer; resets itself when waited for.
class TWebEvent {
 public:
  TWebEvent(int bridgeHandle, std::string requestName, std::string guid, std::string requestText);
  // Stores the answer and wakes the waiting thread.
  void SetAnswer(std::string answer);
  // True when the answer came within the time.
  bool WaitFor(int timeoutMs);
  const std::string& Answer() const { return answer_; }
  const std::string& Guid() const { return guid_; }
  // The bridge handle of the thread that made the request.
  int BridgeHandle() const { return bridgeHandle_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
  int bridgeHandle_;
  std::string requestName_;
  std::string guid_;
  std::string requestText_;
  std::string answer_;
};

// A dialog request and its answer.
class TJsonBuilder : public TStringBuilder {
 public:
  TJsonBuilder() : TStringBuilder("{") {}
  bool DropLineFeeds = false;
  bool SkipEmptyValues = false;

  // "<name>":"<value>", (nothing for an empty value while SkipEmptyValues is on).
  void AddString(std::string_view name, std::string_view value);
  // "<name>":<n>,
  void AddInt(std::string_view name, long long value);
  // Type "Dialog", DlgType, a new GUID and the thread's document text.
  void BeginRequest(std::string_view dialogKind);
  // The text with its final "," turned into "}".
  std::string ToJson() const;
  // Hands the request to the host and waits for its answer (at most ten
  // minutes); false after the time-out. A host that refuses the request
  // aborts the operation (EAbortOperation).
  bool Send(std::string_view requestName);
  // A value of the answer; def when the name is missing.
  std::string GetString(std::string_view name, std::string_view def = {}) const;
  long long GetInt(std::string_view name, long long def) const;

  const std::string& RequestGuid() const { return guid_; }
  void SetAnswer(std::string answer) { answer_ = std::move(answer); }

 private:
  std::string guid_;
  std::string answer_;
};

// The bridge: its switch, the host's send routine, the waiting requests and
// the calling thread's handle and document text.
struct TDialogBridge {
  bool Enabled = false;
  int WaitTimeoutMs = 600000;
  std::function<bool(int bridgeHandle, const std::string& request)> SendRoutine;
  std::mutex Lock;
  std::vector<std::pair<std::string, TWebEvent*>> Waiting;  // by GUID
};
TDialogBridge& DialogBridge();
// The calling thread's bridge handle (-1: none) and document text.
int& ThreadBridgeHandle();
std::string& ThreadDocSession();
// The switch is on and the calling thread has a bridge handle.
bool IsBridgeActive();
// The host's answer to a waiting request; false when no request has the GUID.
bool AnswerBridgeRequest(std::string_view guid, std::string answer);

}  // namespace ferian::applib
