/*
 * Builds JSON requests for a host, waits for the answer and reads single values from it. Send
 * lists an event on its own stack in bridge.Waiting, calls the host's routine and blocks;
 * AnswerBridgeRequest finds the event by GUID and wakes the sender. BeginRequest has to precede
 * Send, because it creates that GUID. The bridge is shared by the whole process, with Lock
 * guarding its waiting list, while the handle and document text belong to each thread.
 */
#include "applib/jsonbridge.h"

#include <chrono>

#include "applib/system.h"
#include "core/text/text.h"

namespace ferian::applib {

// ---- TStringBuilder -------------------------------------------------------------------

TStringBuilder::TStringBuilder(std::string firstPiece) {
  if (!firstPiece.empty()) pieces_.push_back(std::move(firstPiece));
}

TStringBuilder& TStringBuilder::Append(std::string_view piece) {
  pieces_.emplace_back(piece);
  return *this;
}

// Only raw CR and LF characters go; line breaks that JsonEscape has turned into a backslash and a
// letter survive.
std::string TStringBuilder::ToString() const {
  std::string text;
  for (const std::string& piece : pieces_)
    for (char c : piece)
      if (c != '\r' && c != '\n') text += c;
  return text;
}

void TStringBuilder::CloseWith(std::string_view closer, std::string_view strippable) {
  // Gives the closer a piece to be added to when the builder is empty. Only the last piece is
  // stripped, never an earlier one.
  if (pieces_.empty()) pieces_.emplace_back();
  std::string& last = pieces_.back();
  // A trailing separator goes; an opening bracket stays, so that an empty
  // array or object still closes into valid JSON.
  while (!last.empty() && last.back() != '{' && last.back() != '[' &&
         strippable.find(last.back()) != std::string_view::npos)
    last.pop_back();
  last += closer;
}

// ---- JSON strings -------------------------------------------------------------------------

std::string JsonEscape(std::string_view text, bool dropLineFeeds) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n':
        // Dropping concerns the line feed alone; a CR is still escaped.
        if (!dropLineFeeds) out += "\\n";
        break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0x0F];
          out += kHex[c & 0x0F];
        } else {
          out += c;
        }
    }
  }
  return out;
}

namespace {

int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of "\uXXXX" at text[at] (the backslash); -1 when malformed.
int UnicodeEscape(std::string_view text, std::size_t at) {
  if (at + 6 > text.size()) return -1;
  int value = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int nibble = HexNibble(text[k]);
    if (nibble < 0) return -1;
    value = value * 16 + nibble;
  }
  return value;
}

}  // namespace

std::string JsonUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char e = text[++i];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // i already stands on the "u", hence i - 1 for the backslash. After a malformed escape the
        // characters behind the "u" are copied as ordinary text.
        const int unit = UnicodeEscape(text, i - 1);
        if (unit < 0) {
          out += "\\u";
          break;
        }
        // Each unit is converted by itself, even the halves of a surrogate pair.
        out += CodePointToWin1251(static_cast<char32_t>(unit));
        // Moves to the last digit; the loop's own step then leaves the escape.
        i += 4;
        break;
      }
      default: out += e;  // \" \\ \/ and anything else: the character itself
    }
  }
  return out;
}

// ---- TWebEvent -----------------------------------------------------------------------------

TWebEvent::TWebEvent(int bridgeHandle, std::string requestName, std::string guid, std::string requestText)
    : bridgeHandle_(bridgeHandle),
      requestName_(std::move(requestName)),
      guid_(std::move(guid)),
      requestText_(std::move(requestText)) {}

void TWebEvent::SetAnswer(std::string answer) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    answer_ = std::move(answer);
    set_ = true;
  }
  cv_.notify_all();
}

bool TWebEvent::WaitFor(int timeoutMs) {
  std::unique_lock<std::mutex> hold(mutex_);
  // The test of set_ ignores spurious wake-ups and returns at once when the answer came before the
  // wait began.
  const bool got = cv_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
  set_ = false;
  return got;
}

// ---- the bridge -------------------------------------------------------------------------------

TDialogBridge& DialogBridge() {
  static TDialogBridge bridge;
  return bridge;
}

int& ThreadBridgeHandle() {
  // Every thread starts with -1, so a new thread does not use the bridge until its handle is set.
  thread_local int handle = -1;
  return handle;
}

std::string& ThreadDocSession() {
  thread_local std::string text;
  return text;
}

// Send does not test this itself.
bool IsBridgeActive() { return DialogBridge().Enabled && ThreadBridgeHandle() != -1; }

bool AnswerBridgeRequest(std::string_view guid, std::string answer) {
  TDialogBridge& bridge = DialogBridge();
  // Held until SetAnswer has returned. Send needs the same lock to remove its entry, so the event
  // on its stack cannot vanish while it is being set, even when the wait times out just then.
  std::lock_guard<std::mutex> hold(bridge.Lock);
  for (auto& [key, event] : bridge.Waiting)
    if (key == guid) {
      event->SetAnswer(std::move(answer));
      return true;
    }
  return false;
}

// ---- TJsonBuilder ------------------------------------------------------------------------------

void TJsonBuilder::AddString(std::string_view name, std::string_view value) {
  if (value.empty() && SkipEmptyValues) return;
  // The trailing comma is needed: ToJson turns the last one into the closing brace. DropLineFeeds
  // affects the value, not the name.
  Append("\"" + JsonEscape(name) + "\":\"" + JsonEscape(value, DropLineFeeds) + "\",");
}

void TJsonBuilder::AddInt(std::string_view name, long long value) {
  Append("\"" + JsonEscape(name) + "\":" + std::to_string(value) + ",");
}

void TJsonBuilder::BeginRequest(std::string_view dialogKind) {
  guid_ = NewGuidText();
  AddString("Type", "Dialog");
  AddString("DlgType", dialogKind);
  AddString("GUID", guid_);
  AddString("DocSession", ThreadDocSession());
}

std::string TJsonBuilder::ToJson() const {
  // Works on a copy, so more fields can be added afterwards. A text that does not end in a comma,
  // such as one closed by CloseWith, is returned as it is.
  std::string text = ToString();
  if (!text.empty() && text.back() == ',') text.back() = '}';
  return text;
}

bool TJsonBuilder::Send(std::string_view requestName) {
  TDialogBridge& bridge = DialogBridge();
  const int handle = ThreadBridgeHandle();
  const std::string request = ToJson();
  TWebEvent event(handle, std::string(requestName), guid_, request);
  {
    std::lock_guard<std::mutex> hold(bridge.Lock);
    // Listed before the host is called, so that an answer given before the routine returns finds
    // its request.
    bridge.Waiting.emplace_back(guid_, &event);
  }
  // Run after a refusal as well as after the wait; an entry left behind would point to a destroyed
  // event.
  auto forget = [&bridge, this] {
    std::lock_guard<std::mutex> hold(bridge.Lock);
    for (auto it = bridge.Waiting.begin(); it != bridge.Waiting.end(); ++it)
      if (it->first == guid_) {
        bridge.Waiting.erase(it);
        return;
      }
  };
  // Lock is free during this call, so the host may answer from inside the routine. With no routine
  // set, the request just waits for an answer or the time-out.
  if (bridge.SendRoutine && !bridge.SendRoutine(handle, std::string(requestName) + "?" + request)) {
    forget();
    throw EAbortOperation{};
  }
  const bool answered = event.WaitFor(bridge.WaitTimeoutMs);
  // After a time-out the previous answer_ stays, so the result of Send should be checked before
  // values are read.
  if (answered) answer_ = event.Answer();
  forget();
  return answered;
}

std::string TJsonBuilder::GetString(std::string_view name, std::string_view def) const {
  // A text search, not a parse: the first match at any depth counts, and the colon must follow the
  // closing quote directly. Blanks after the colon are allowed.
  const std::string key = "\"" + std::string(name) + "\":";
  const std::size_t at = answer_.find(key);
  if (at == std::string::npos) return std::string(def);
  std::size_t i = at + key.size();
  while (i < answer_.size() && static_cast<unsigned char>(answer_[i]) <= 32) ++i;
  if (i < answer_.size() && answer_[i] == '"') {
    const std::size_t start = ++i;
    while (i < answer_.size() && answer_[i] != '"') i += answer_[i] == '\\' ? 2 : 1;
    // An escape is skipped as two characters, so an escaped quote does not end the value. That
    // step can pass the end of a cut-off answer, which the minimum corrects.
    return JsonUnescape(std::string_view(answer_).substr(start, std::min(i, answer_.size()) - start));
  }
  const std::size_t start = i;
  while (i < answer_.size()) {
    const char c = answer_[i];
    // A bare value ends at a blank or a delimiter: "Count":12, gives "12", and true or null come
    // back as those words.
    if (static_cast<unsigned char>(c) <= 32 || c == '"' || c == ',' || c == ']' || c == '}') break;
    ++i;
  }
  return answer_.substr(start, i - start);
}

long long TJsonBuilder::GetInt(std::string_view name, long long def) const {
  // Accepts a number with or without quotes; a missing name gives an empty text and so def.
  return StrToIntDef(GetString(name, ""), def);
}

}  // namespace ferian::applib
