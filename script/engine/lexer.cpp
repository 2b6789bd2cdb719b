/*
 * Splits script source text into tokens, one per request. NextToken and PeekToken both go through
 * Read, which skips blanks and comments and then sorts what follows into a symbol, a string, a
 * word or the end. Words are upper-cased and tried as keyword, constant and plain identifier, in
 * that order. The reading position and the hex flag carry over from token to token, and the line
 * in an error message is counted from that position.
 */
#include "script/engine/lexer.h"

#include <algorithm>
#include <cstring>

#include "core/startup/userio.h"
#include "core/text/text.h"
#include "script/engine/registry.h"

namespace ferian::script {

namespace {

struct TKeywordEntry {
  std::int32_t Code;
  const char* Word;
};

// Read hands these codes out as the token's Kind, so each has to equal the TKeyword value of its
// word; the numbering has gaps, such as 1026.
constexpr TKeywordEntry kKeywords[] = {
    {1000, "Program"},   {1001, "Label"},          {1002, "Goto"},           {1003, "Var"},
    {1004, "Begin"},     {1005, "End"},            {1006, "And"},            {1007, "Or"},
    {1008, "Xor"},       {1009, "Not"},            {1010, "Shl"},            {1011, "Shr"},
    {1012, "Div"},       {1013, "Mod"},            {1014, "True"},           {1015, "False"},
    {1016, "If"},        {1017, "then"},           {1018, "else"},           {1019, "While"},
    {1020, "Repeat"},    {1021, "Until"},          {1022, "For"},            {1023, "To"},
    {1024, "DownTo"},    {1025, "Do"},             {1027, "Nil"},            {1031, "initialization"},
    {1032, "finalization"}, {1033, "class"},       {1034, "type"},           {1035, "constructor"},
    {1036, "destructor"}, {1037, "uses"},          {1038, "unit"},           {1039, "interface"},
    {1040, "implementation"}, {1041, "procedure"}, {1042, "private"},        {1043, "public"},
    {1044, "protected"}, {1045, "published"},      {1046, "function"},       {1047, "const"},
    {1048, "property"},  {1049, "virtual"},        {1050, "override"},       {1051, "dynamic"},
    {1052, "record"},    {1053, "forward"},        {1054, "index"},          {1055, "read"},
    {1056, "write"},     {1057, "stored"},         {1058, "default"},        {1059, "abstract"},
    {1069, "stdcall"},
};

bool IsDecimal(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDecimal(c) || (c >= 'A' && c <= 'F'); }

}  // namespace

void FillKeywordTable(TIdentList& keywords) {
  for (const TKeywordEntry& k : kKeywords) {
    auto item = std::make_unique<TIdentListItem>();
    item->Value = k.Code;
    keywords.Add(k.Word, std::move(item));
  }
}

bool IsScriptBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Without the test for 0, strchr would match the list's own terminator and the end of the source
// would pass for a symbol.
bool IsScriptSymbol(unsigned char c) { return c != 0 && std::strchr("#$%&()*+,-./:;<=>@[]^|~", c) != nullptr; }

// The full stop is a delimiter, so 1.5 is read as three tokens: number 1, symbol '.', number 5.
bool IsWordDelimiter(unsigned char c) {
  return c <= 32 || (c >= 34 && c <= 47) || (c >= 58 && c <= 62) || c == '@' || c == '[' || c == ']' ||
         c == '^' || (c >= 123 && c <= 126);
}

// Capitals only (192 to 223 are Cyrillic ones in 1251), so text has to be upper-cased before this
// test, as Read does.
bool IsIdentStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 192 && c <= 223); }

bool IsIdentChar(unsigned char c) { return IsDecimal(c) || IsIdentStart(c); }

void TThrottledPump::operator()() {
  if (!pump_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < interval_) return;
  // Set before pumping, so a call arriving from inside ProcessMessages within the interval returns
  // at once.
  last_ = now;
  pump_->ProcessMessages();
}

// The source is copied, but both lists are kept by reference and must outlive the lexer.
TLexer::TLexer(std::string_view source, const TIdentList& keywords, const TResConstList& constants,
               std::function<void()> pump)
    : source_(source), keywords_(keywords), constants_(constants), pump_(std::move(pump)) {}

// Counts from the start of the source on each call, so the cost grows with the position.
int TLexer::CurrentLine() const {
  const std::size_t end = std::min(pos_, source_.size());
  return 1 + static_cast<int>(std::count(source_.begin(), source_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

void TLexer::RaiseCompileError(std::string_view message) const {
  throw ECompilerError(CompileErrorText(CurrentLine(), message));
}

TToken TLexer::NextToken() {
  current_ = Read();
  return current_;
}

// The hex flag is restored along with the position because reading a symbol changes it; the
// current token is left alone.
TToken TLexer::PeekToken() {
  const std::size_t savedPos = pos_;
  const bool savedHex = hexFlag_;
  TToken token = Read();
  pos_ = savedPos;
  hexFlag_ = savedHex;
  return token;
}

TToken TLexer::Read() {
  if (pump_) pump_();
  for (;;) {
    while (IsScriptBlank(At(pos_))) ++pos_;
    const unsigned char c = At(pos_), next = At(pos_ + 1);
    // Tested before symbols, since '/', '-' and '(' are symbols too. As a result a--b is A
    // followed by a comment.
    if ((c == '/' && next == '/') || (c == '-' && next == '-')) {
      // To the first control character (line end) or the end of the source.
      pos_ += 2;
      while (pos_ < source_.size() && At(pos_) >= 32) ++pos_;
      continue;
    }
    const char* close = nullptr;
    std::size_t open = 0;
    if (c == '(' && next == '*') close = "*)", open = 2;
    else if (c == '/' && next == '*') close = "*/", open = 2;
    else if (c == '{') close = "}", open = 1;
    if (close) {
      // The search starts behind the opening mark, so "(*)" does not close itself.
      const std::size_t end = source_.find(close, pos_ + open);
      if (end == std::string::npos) {
        // Moves to the end first, so the error names the last line of the source.
        pos_ = source_.size();
        RaiseCompileError("Unexpected EOF in comment block");
      }
      pos_ = end + std::strlen(close);
      continue;
    }
    break;
  }

  TToken token;
  const unsigned char c = At(pos_);
  if (IsScriptSymbol(c)) {
    ++pos_;
    // Stays set until the next symbol: $1F gives the symbol '$', then a number token with the text
    // "1F".
    hexFlag_ = c == '$';
    token.Kind = c;
    token.Value = Variant::Byte(0);
    return token;
  }
  // The position does not move, so further reads give kTokEnd again.
  if (c == 0) {
    token.Kind = kTokEnd;
    token.Value = Variant::Byte(0);
    return token;
  }
  if (c == '"' || c == '\'') {
    // There are no escapes: the same quote ends the text, the other kind may stand inside, and
    // line feeds are kept.
    const std::size_t end = source_.find(static_cast<char>(c), pos_ + 1);
    if (end == std::string::npos) {
      pos_ = source_.size();
      RaiseCompileError("Unexpected EOF in string constant declaration");
    }
    token.Kind = kTokString;
    token.Value = Variant::Str(std::string_view(source_).substr(pos_ + 1, end - pos_ - 1));
    pos_ = end + 1;
    return token;
  }

  std::size_t end = pos_;
  while (end < source_.size() && !IsWordDelimiter(At(end))) ++end;
  // A delimiter that is neither blank, symbol nor quote ('}') is a word of
  // its own, so that reading always moves on.
  if (end == pos_) ++end;
  const std::string word = AnsiUpperCase(std::string_view(source_).substr(pos_, end - pos_));
  pos_ = end;
  const auto first = static_cast<unsigned char>(word[0]);
  if (IsIdentStart(first)) {
    if (!std::all_of(word.begin(), word.end(), [](char ch) { return IsIdentChar(static_cast<unsigned char>(ch)); }))
      RaiseCompileError("Bad identifier name <" + word + ">");
    if (const TIdentListItem* keyword = keywords_.Find(word)) {
      token.Kind = keyword->Value;
      token.Value = Variant::Str(word);
      return token;
    }
    const int constant = constants_.IndexOf(word);
    if (constant >= 0) {
      token.Kind = kTokConst;
      // The value is the index in the constant list, not the constant itself.
      token.Value = Variant::Int(constant);
      return token;
    }
    token.Kind = kTokIdent;
    token.Value = Variant::Str(word);
    return token;
  }
  // 0x1F gives the text "1F". Names with X in second place, such as AX, have already returned as
  // identifiers.
  if (word.size() > 1 && word[1] == 'X') {
    token.Kind = kTokHex;
    token.Value = Variant::Str(word.substr(2));
    return token;
  }
  // Letters A to F pass only while the hex flag is set, so 1F without a '$' is an error.
  for (const char ch : word) {
    const auto u = static_cast<unsigned char>(ch);
    if (!(IsDecimal(u) || (hexFlag_ && IsHex(u)))) RaiseCompileError("Bad identifier <" + word + ">");
  }
  token.Kind = kTokNumber;
  token.Value = Variant::Str(word);
  return token;
}

}  // namespace ferian::script
