// The lexical level of the script language: character classes, comments,
// literals, the keyword table and the reading of one token.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "script/engine/tables.h"
#include "script/engine/variant.h"

namespace ferian {
class IMessagePump;
}

namespace ferian::script {

class TResConstList;

// Token kinds besides the single symbol characters (their character codes).
enum : std::int32_t {
  kTokEnd = 0,
  kTokIdent = 256,
  kTokString = 257,
  kTokNumber = 258,
  kTokConst = 261,
  kTokHex = 262,
  kTokKeywordFirst = 1000,
  kTokKeywordLast = 1069,
};

// Keyword codes.
enum TKeyword : std::int32_t {
  kwProgram = 1000, kwLabel, kwGoto, kwVar, kwBegin, kwEnd, kwAnd, kwOr, kwXor, kwNot, kwShl, kwShr, kwDiv, kwMod,
  kwTrue, kwFalse, kwIf, kwThen, kwElse, kwWhile, kwRepeat, kwUntil, kwFor, kwTo, kwDownTo, kwDo,
  kwNil = 1027,
  kwInitialization = 1031, kwFinalization, kwClass, kwType, kwConstructor, kwDestructor, kwUses, kwUnit,
  kwInterface, kwImplementation, kwProcedure, kwPrivate, kwPublic, kwProtected, kwPublished, kwFunction, kwConst,
  kwProperty, kwVirtual, kwOverride, kwDynamic, kwRecord, kwForward, kwIndex, kwRead, kwWrite, kwStored, kwDefault,
  kwAbstract,
  kwStdcall = 1069,
};

struct TToken {
  std::int32_t Kind = kTokEnd;
  Variant Value;
};

// The keyword table: upper-cased keywords, the code in each item's value.
void FillKeywordTable(TIdentList& keywords);

// Character classes of the 1251 source text.
bool IsScriptBlank(unsigned char c);
bool IsScriptSymbol(unsigned char c);
bool IsWordDelimiter(unsigned char c);
bool IsIdentStart(unsigned char c);
bool IsIdentChar(unsigned char c);

// Pumps the host's messages at most every interval: the lexer asks before
// every token, which would otherwise cost a pump per token.
class TThrottledPump {
 public:
  explicit TThrottledPump(IMessagePump* pump, std::chrono::milliseconds interval = std::chrono::milliseconds(30))
      : pump_(pump), interval_(interval) {}
  void operator()();

 private:
  IMessagePump* pump_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_{};
};

class TLexer {
 public:
  // The source is a 1251 byte string; keywords and constants are the
  // engine's program-wide lists; pump runs before every token read.
  TLexer(std::string_view source, const TIdentList& keywords, const TResConstList& constants,
         std::function<void()> pump = nullptr);

  // Reads the next token, advances, and keeps it as the current token.
  TToken NextToken();
  // Reads the next token and restores the position.
  TToken PeekToken();
  const TToken& Current() const { return current_; }
  // 1 + the line feeds among the characters consumed.
  int CurrentLine() const;
  // Throws ECompilerError with the line of the reading position.
  [[noreturn]] void RaiseCompileError(std::string_view message) const;

 private:
  TToken Read();
  unsigned char At(std::size_t i) const { return i < source_.size() ? static_cast<unsigned char>(source_[i]) : 0; }

  std::string source_;
  std::size_t pos_ = 0;
  bool hexFlag_ = false;
  TToken current_;
  const TIdentList& keywords_;
  const TResConstList& constants_;
  std::function<void()> pump_;
};

}  // namespace ferian::script
