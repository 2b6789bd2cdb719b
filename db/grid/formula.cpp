/*
 * Compiles formula text into a postfix list and supplies the value helpers and built-in functions
 * that go with it. CompileFormula cuts the text into tokens and passes each to HandleToken, which
 * classifies it, moves it through the operator stack into the output list and then checks that it
 * may follow the previous token. Operators wait on the stack until one that binds no tighter, a
 * comma, a closing bracket or the end of the text releases them. The first error stops the scan;
 * Fail records its code, place and message, and the half-built output is thrown away.
 */
#include "db/grid/formula.h"

#include <cctype>

#include "applib/numbers.h"
#include "applib/strings.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian::db {

namespace {

// The colon is not a name character, so a formula cannot call this function by name; only the
// compiler puts it into the output, in front of CALC.
constexpr const char* kAdditionalName = "CALCFORMULA:ADDITIONALASINTEGER";

// Letters are tested as Windows-1251 bytes, so the argument must be unsigned: a negative char
// would never reach 0xC0. The dot counts as a name character, which keeps 1.5 in one token.
bool IsNameChar(unsigned char c) {
  if (c == '.' || c == '_') return true;
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return c >= 0xC0 || c == 0xA8 || c == 0xB8;  // Cyrillic, Ё, ё
}

bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

struct TOperatorInfo {
  const char* text;
  int priority;
};
// A lower number binds tighter. In 1+2*3 the * (3) does not release the waiting + (4), which gives
// 1 2 3 * +. AND ranks with * and above the comparisons, so a=1 AND b=2 groups as a=(1 AND b)=2;
// comparisons joined by AND need brackets.
constexpr TOperatorInfo kOperators[] = {
    {"NOT", 2}, {"%", 2},  {"*", 3},  {"/", 3},  {"AND", 3}, {"+", 4},  {"-", 4},  {"OR", 4},
    {"PLUS", 4}, {"IN", 5}, {"=", 5},  {"<>", 5}, {"<", 5},   {"<=", 5}, {">", 5},  {">=", 5},
};

// Expects upper case. Zero means "not an operator", so no entry of the table may have priority 0.
int OperatorPriority(std::string_view text) {
  for (const TOperatorInfo& op : kOperators)
    if (text == op.text) return op.priority;
  return 0;
}

// Takes "12", "1.5", "5." and ".5", but not a lone dot or "1.2.3". No sign is accepted, because a
// minus arrives as a token of its own.
bool IsNumberToken(std::string_view t) {
  bool digit = false;
  int dots = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.') ++dots;
    else return false;
  }
  return digit && dots <= 1;
}

bool PopValue(TFormulaStack& stack, TFormulaValue& value) {
  if (stack.empty()) return false;
  value = std::move(stack.back());
  stack.pop_back();
  return true;
}

// Saves the current integer on the stack and zeroes it, so the argument of a CALC starts from 0;
// Calc puts the saved value back. This is what lets CALC calls nest.
void PushAdditionalAsInteger(TCalcFormula& formula, TFormulaStack& stack) {
  stack.push_back({std::to_string(formula.AdditionalAsInteger), kTokInteger});
  formula.AdditionalAsInteger = 0;
}

// The compiler writes the decimals, the saving call and the list start before the argument, so the
// pops run in reverse: the argument, one entry that is dropped, the saved integer, the decimals.
// Changing what ClassifyToken emits for CALC means changing this order too.
void Calc(TCalcFormula& formula, TFormulaStack& stack) {
  TFormulaValue x, unused, additional, decimals;
  if (!PopValue(stack, x) || !PopValue(stack, unused) || !PopValue(stack, additional) ||
      !PopValue(stack, decimals))
    return;
  std::int64_t restored = 0;
  applib::TryTextToInt(additional.text, restored);
  formula.AdditionalAsInteger = static_cast<std::uint8_t>(restored);
  std::int64_t d = 0;
  applib::TryTextToInt(decimals.text, d);
  double value = 0;
  applib::TryTextToFloat(x.text, value);
  stack.push_back({applib::RoundToStr(static_cast<int>(d), 1, false, value), kTokFloat});
}

}  // namespace

// ---- TStackAndListOperator ----

void TStackAndListOperator::Push(std::uint8_t kind, std::string text, std::uint8_t flag, int priority) {
  items_.push_front(TOperator{kind, std::move(text), priority, flag});
}

std::optional<TOperator> TStackAndListOperator::Pop() {
  if (items_.empty()) return std::nullopt;
  TOperator top = std::move(items_.front());
  items_.pop_front();
  return top;
}

void TStackAndListOperator::Append(std::uint8_t kind, std::string text) {
  items_.push_back(TOperator{kind, std::move(text), 0, 0});
}

const TOperator* TStackAndListOperator::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &items_[static_cast<std::size_t>(index)];
}

// ---- values ----

std::uint8_t ClassifyValue(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  bool digit = false;
  int marks = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') digit = true;
    else if (c == ',' || c == '.') ++marks;
    else return kTokString;
  }
  if (!digit || marks > 1) return kTokString;
  return marks == 0 ? kTokInteger : kTokFloat;
}

// Joins quoted pieces and character codes that stand side by side: 'it'#39's' gives it's, and #$41
// gives A. A false result may leave part of the text in value, so the result must be tested first.
bool ReadStringLiteral(std::string_view token, std::string& value) {
  value.clear();
  if (token.empty()) return false;
  bool any = false;
  std::size_t i = 0;
  while (i < token.size()) {
    const char c = token[i];
    if (IsQuote(c)) {
      // Up to the next quote of the same character; the token's last
      // character closes the last piece.
      const std::size_t close = token.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      value.append(token.substr(i + 1, close - i - 1));
      i = close + 1;
      any = true;
    } else if (c == '#') {
      ++i;
      std::string digits;
      bool hex = false;
      if (i < token.size() && token[i] == '$') {
        hex = true;
        ++i;
        while (i < token.size() && std::isxdigit(static_cast<unsigned char>(token[i]))) digits += token[i++];
      } else {
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') digits += token[i++];
      }
      long code = -1;
      // At most six digits are converted, which keeps stol from overflowing; a longer, empty or
      // above-255 code becomes a question mark.
      if (!digits.empty() && digits.size() <= 6) code = std::stol(digits, nullptr, hex ? 16 : 10);
      value += (code >= 0 && code <= 255) ? static_cast<char>(code) : '?';
      any = true;
    } else {
      return false;
    }
  }
  return any;
}

// The pattern was pushed last, so it is popped first. The answer is -1 when the search finds the
// pattern in the text, otherwise 0.
void FormulaLike(TCalcFormula&, TFormulaStack& stack) {
  TFormulaValue pattern, text;
  if (!PopValue(stack, pattern) || !PopValue(stack, text)) return;
  const bool found = applib::PosTextEx(pattern.text, text.text, 1) > 0;
  stack.push_back({found ? "-1" : "0", kTokInteger});
}

TCacheFormula& TCacheFormula::Instance() {
  static TCacheFormula cache;
  return cache;
}

void TCacheFormula::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  items_.clear();
}

// ---- TCalcFormula ----

TCalcFormula::TCalcFormula() {
  // CALC depends on both functions. Registering them here also reserves their names, since a later
  // registration under either one returns 7.
  RegisterFunction(kAdditionalName, PushAdditionalAsInteger);
  RegisterFunction("CALC", Calc);
}

// Returns 0 on success, 8 for an empty name, a missing routine or a character that could not be
// part of one token, and 7 for a name already taken or one of the logical words. Names are stored
// in upper case, so FindFunction and ClassifyToken must convert before they look.
int TCalcFormula::RegisterFunction(std::string_view name, TFormulaRoutine routine) {
  const std::string trimmed = Trim(name);
  if (trimmed.empty() || !routine) return 8;
  const std::string upper = AnsiUpperCase(trimmed);
  if (upper != kAdditionalName) {
    for (char c : trimmed)
      if (!IsNameChar(static_cast<unsigned char>(c))) return 8;
  }
  if (upper == "AND" || upper == "OR" || upper == "NOT" || functions_.count(upper) != 0) return 7;
  functions_.emplace(upper, std::move(routine));
  return 0;
}

const TFormulaRoutine* TCalcFormula::FindFunction(std::string_view name) const {
  const auto it = functions_.find(AnsiUpperCase(Trim(name)));
  return it == functions_.end() ? nullptr : &it->second;
}

// The typed handler wins when both are set: 0 means integer, 1 float, and anything else a string,
// which is also the preset. With the untyped handler the type is derived from the text itself.
// With neither, the value is an empty string.
TFormulaValue TCalcFormula::GetVariableValue(std::string_view name) const {
  auto& self = const_cast<TCalcFormula&>(*this);
  if (OnGetTypedVariable) {
    std::uint8_t type = 2;
    std::string text = OnGetTypedVariable(self, name, type);
    return {std::move(text), static_cast<std::uint8_t>(type == 0 ? kTokInteger : type == 1 ? kTokFloat : kTokString)};
  }
  if (OnGetVariable) {
    std::string text = OnGetVariable(self, name);
    const std::uint8_t type = ClassifyValue(text);
    return {std::move(text), type};
  }
  return {"", kTokString};
}

// Without a handler no field exists, so every bracketed name then fails to compile with code 34.
bool TCalcFormula::FieldExists(std::string_view name) const {
  return OnFieldExists ? OnFieldExists(const_cast<TCalcFormula&>(*this), name) : false;
}

std::string TCalcFormula::JoinTexts(std::string_view a, std::string_view b) const {
  if (!a.empty() && !b.empty()) return std::string(a) + Separator + std::string(b);
  return std::string(a) + std::string(b);
}

// Only records the error; the caller has to return false or clear ok to stop the scan. Positions
// count from 0, and detail is used by codes 34 and 37 alone.
void TCalcFormula::Fail(int code, int position, int length, std::string_view detail) {
  errorCode_ = code;
  errorPos_ = position;
  errorLength_ = length;
  std::string text = "[" + std::to_string(position) + "] ";
  switch (code) {
    case 32: text += "Неверная последовательность операторов!"_w; break;
    case 33: text += "Непарные скобки!"_w; break;
    case 34: text += "Поле с именем ["_w + std::string(detail) + "] не существует!"_w; break;
    case 35: text += "Ошибочный символ!"_w; break;
    case 36: text += "Не закрытая строка!"_w; break;
    case 37: text += "Неизвестный идентификатор ["_w + std::string(detail) + "]!"; break;
    default: break;
  }
  errorText_ = std::move(text);
}

// Searches the whole stack, not just its top, because the function or IN lies below its own
// opening bracket.
bool TCalcFormula::StackHoldsListOwner() const {
  for (int i = 0; i < stack_.Count(); ++i) {
    const TOperator* op = stack_.Item(i);
    if (op->kind == kTokFunction || (op->kind == kTokOperator && op->text == "IN")) return true;
  }
  return false;
}

// Sends the operators of the bracketed part to the output, then removes the bracket itself. A
// bracket of the other kind or an empty stack is error 33, so "(1}" is refused.
bool TCalcFormula::PopUntilBracket(int position, char open) {
  while (const TOperator* top = stack_.Top()) {
    if (top->kind == kTokBracket) break;
    TOperator moved = *stack_.Pop();
    output_.Append(moved.kind, moved.text);
  }
  const TOperator* top = stack_.Top();
  if (top == nullptr || top->text.size() != 1 || top->text[0] != open) {
    Fail(33, position, 1, {});
    return false;
  }
  stack_.Pop();
  return true;
}

bool TCalcFormula::CheckSequence(const TToken& current, int position) {
  enum Cat { None, Sep, Open, Close, Op, Percent, Func, Operand };
  auto catOf = [](const TToken& t) {
    switch (t.kind) {
      case kTokNone: return None;
      case kTokSeparator: return Sep;
      case kTokBracket: return (t.text == "(" || t.text == "{") ? Open : Close;
      case kTokOperator: return t.text == "%" ? Percent : Op;
      case kTokFunction: return Func;
      default: return Operand;
    }
  };
  const Cat prev = catOf(previous_);
  const Cat cur = catOf(current);
  const bool prefixOperator = current.kind == kTokOperator && (current.text == "NOT" || current.text == "-x");
  bool allowed = false;
  switch (prev) {
    case None:
    case Sep: allowed = cur == Operand || cur == Func || prefixOperator || cur == Open; break;
    case Open:
      // An empty {} passes but an empty () does not, so a function call needs at least one
      // argument.
      allowed = cur == Operand || cur == Func || prefixOperator || cur == Open || (cur == Close && current.text == "}");
      break;
    case Close: allowed = cur == Sep || cur == Op || cur == Percent || cur == Close; break;
    case Op: allowed = cur == Operand || cur == Open || cur == Close || cur == Func || prefixOperator; break;
    case Percent:
      allowed = cur == Operand || cur == Open || cur == Close || cur == Func || cur == Op || cur == Percent;
      break;
    case Func: allowed = cur == Open && current.text == "("; break;
    case Operand: allowed = cur == Sep || cur == Open || cur == Close || cur == Op || cur == Percent || cur == Func; break;
  }
  // A comma is accepted only while a function or IN is waiting: F(1,2) passes, while (1,2) on its
  // own gives error 32.
  if (allowed && cur == Sep) allowed = StackHoldsListOwner();
  if (!allowed) {
    Fail(32, position, static_cast<int>(current.text.size()), {});
    return false;
  }
  return true;
}

bool TCalcFormula::ClassifyToken(const std::string& token, int position, TToken& current) {
  const std::string upper = AnsiUpperCase(token);
  // CALC with its decimals: the digit (2 by default) and the call that keeps
  // the additional integer go in front of its list start.
  if (upper == "CALC" || (upper.size() == 5 && upper.compare(0, 4, "CALC") == 0 && upper[4] >= '0' &&
                          upper[4] <= '9')) {
    // Written straight to the output, ahead of the list start that HandleToken adds for the
    // function. CALC3 writes "3", plain CALC writes "2", and both go on as the one registered name
    // CALC.
    output_.Append(kTokInteger, upper.size() == 5 ? std::string(1, upper[4]) : std::string("2"));
    output_.Append(kTokFunction, kAdditionalName);
    current = {kTokFunction, "CALC"};
    return true;
  }
  if (functions_.count(upper) != 0) {
    current = {kTokFunction, upper};
    return true;
  }
  if (const int priority = OperatorPriority(upper); priority != 0) {
    std::string text = upper;
    if (upper == "-") {
      // A minus is a sign at the start, after a comma, after an opening round bracket or after an
      // operator other than %. In 2*-3 it becomes "-x" and the output is 2 3 -x *; in 5%-3 it
      // stays a subtraction.
      const bool unary = previous_.kind == kTokNone || previous_.kind == kTokSeparator ||
                         (previous_.kind == kTokOperator && previous_.text != "%") ||
                         (previous_.kind == kTokBracket && previous_.text == "(");
      if (unary) text = "-x";
    }
    current = {kTokOperator, text};
    return true;
  }
  if (token.size() == 1 && !IsNameChar(static_cast<unsigned char>(token[0])) && !IsQuote(token[0])) {
    Fail(35, position, 1, {});
    return false;
  }
  // The name between the brackets keeps its case and blanks. "[]" is too short to hold a name and
  // ends as an unknown identifier, code 37.
  if (token.size() > 2 && token.front() == '[' && token.back() == ']') {
    const std::string name = token.substr(1, token.size() - 2);
    if (!FieldExists(name)) {
      Fail(34, position, static_cast<int>(token.size()), name);
      return false;
    }
    current = {kTokField, name};
    return true;
  }
  std::string value;
  if (ReadStringLiteral(token, value)) {
    current = {kTokString, value};
    return true;
  }
  // A bare word that is neither a function nor an operator ends here, since fields are recognised
  // only in square brackets.
  if (!IsNumberToken(token)) {
    Fail(37, position, static_cast<int>(token.size()), token);
    return false;
  }
  current = {static_cast<std::uint8_t>(token.find('.') != std::string::npos ? kTokFloat : kTokInteger), token};
  return true;
}

bool TCalcFormula::HandleToken(std::string_view raw, int position) {
  // Blanks are tokens too; trimming drops them.
  std::size_t lead = 0;
  while (lead < raw.size() && static_cast<unsigned char>(raw[lead]) <= ' ') ++lead;
  const std::string token = Trim(raw);
  if (token.empty()) return true;
  position += static_cast<int>(lead);
  TToken current;
  if (token == "{" || token == "(") {
    stack_.Push(kTokBracket, token, 0, 0);
    // The bracket goes to the output as well as to the stack. F(1,2) comes out as list start F, (,
    // 1, 2, ), F.
    output_.Append(kTokOperator, token);
    current = {kTokBracket, token};
  } else if (token == "}" || token == ")") {
    if (!PopUntilBracket(position, token == "}" ? '{' : '(')) return false;
    output_.Append(kTokOperator, token);
    current = {kTokBracket, token};
    // A closing round bracket completes the call or IN waiting directly beneath it, so that
    // operator follows its list at once.
    if (token == ")") {
      if (const TOperator* top = stack_.Top();
          top != nullptr && (top->kind == kTokFunction || (top->kind == kTokOperator && top->text == "IN"))) {
        TOperator moved = *stack_.Pop();
        output_.Append(moved.kind, moved.text);
      }
    }
  } else if (token == ",") {
    current = {kTokSeparator, token};
    // Finishes the current argument but leaves the round bracket in place for the next one. The
    // comma itself never enters the output.
    while (const TOperator* top = stack_.Top()) {
      if (top->kind == kTokBracket && top->text == "(") break;
      TOperator moved = *stack_.Pop();
      output_.Append(moved.kind, moved.text);
    }
  } else {
    if (!ClassifyToken(token, position, current)) return false;
    switch (current.kind) {
      case kTokFunction:
        output_.Append(kTokListStart, current.text);
        // Priority 6 lies above every operator, so none of them can release the function before
        // its closing bracket does.
        stack_.Push(kTokFunction, current.text, 0, 6);
        break;
      case kTokOperator: {
        const int priority = current.text == "-x" ? 2 : OperatorPriority(current.text);
        const bool unary = current.text == "-x" || current.text == "NOT";
        // A prefix operator releases nothing, because its operand is still to come.
        if (!unary) {
          while (const TOperator* top = stack_.Top()) {
            // Equal priority releases too, which makes operators group from the left: 8-3-2
            // becomes 8 3 - 2 -.
            if (top->kind == kTokBracket || top->priority > priority) break;
            TOperator moved = *stack_.Pop();
            output_.Append(moved.kind, moved.text);
          }
        }
        stack_.Push(kTokOperator, current.text, 0, priority);
        // Comes after the release loop, so the operand on the left of IN is complete before its
        // list begins.
        if (current.text == "IN") output_.Append(kTokListStart, "IN");
        break;
      }
      default: output_.Append(current.kind, current.text); break;
    }
  }
  // ClassifyToken and this check both need the token before the current one, so previous_ may
  // advance only after they have run.
  if (!CheckSequence(current, position)) return false;
  previous_ = current;
  return true;
}

void TCalcFormula::CompileFormula(std::string_view text) {
  stack_.Clear();
  output_.Clear();
  errorCode_ = 0;
  errorText_.clear();
  errorPos_ = 0;
  errorLength_ = 0;
  previous_ = {};
  current_ = {};
  formula_ = std::string(text);

  // The added blank pushes out a name or number that ends the text; error lengths below subtract
  // it again.
  const std::string source = std::string(text) + " ";
  std::string pending;
  int pendingPos = 0;
  char quote = 0;         // the quote that opened the current string
  int stringPos = 0;
  bool inName = false;    // inside "[...]"
  int namePos = 0;
  bool ok = true;

  auto complete = [&]() {
    if (pending.empty()) return true;
    const bool handled = HandleToken(pending, pendingPos);
    pending.clear();
    return handled;
  };
  auto append = [&](char c, int at) {
    // Only the first character sets the position, which is why the digits of a code can pass 0.
    if (pending.empty()) pendingPos = at;
    pending += c;
  };
  auto endsWithQuote = [&] { return !pending.empty() && IsQuote(pending.back()); };

  for (std::size_t i = 0; ok && i < source.size(); ++i) {
    const char c = source[i];
    const int at = static_cast<int>(i);
    if (quote != 0) {
      append(c, at);
      if (c == quote) quote = 0;
      continue;
    }
    if (IsQuote(c) && !inName) {
      // A string or code directly after a closing quote extends the same token; otherwise the
      // pending token is finished first.
      if (!endsWithQuote()) ok = complete();
      if (!ok) break;
      append(c, at);
      quote = c;
      stringPos = at;
      continue;
    }
    if (c == '#' && !inName) {
      if (!endsWithQuote()) ok = complete();
      if (!ok) break;
      // Consecutive codes such as #13#10 are gathered into one token, each needing at least one
      // digit.
      while (i < source.size() && source[i] == '#') {
        const int hashAt = static_cast<int>(i);
        append('#', hashAt);
        ++i;
        std::size_t digits = 0;
        if (i < source.size() && source[i] == '$') {
          append('$', static_cast<int>(i));
          ++i;
          while (i < source.size() && std::isxdigit(static_cast<unsigned char>(source[i]))) {
            append(source[i++], 0);
            ++digits;
          }
        } else {
          while (i < source.size() && source[i] >= '0' && source[i] <= '9') {
            append(source[i++], 0);
            ++digits;
          }
        }
        if (digits == 0) {
          Fail(35, hashAt, 1, {});
          ok = false;
          break;
        }
      }
      if (!ok) break;
      // A quote right after the codes opens a string in the same token.
      if (i < source.size() && IsQuote(source[i])) {
        append(source[i], static_cast<int>(i));
        quote = source[i];
        stringPos = static_cast<int>(i);
      } else {
        --i;  // the character after the codes is read by the loop
      }
      continue;
    }
    if (c == '[') {
      if (inName) {
        Fail(35, at, 1, {});
        ok = false;
        break;
      }
      ok = complete();
      if (!ok) break;
      append(c, at);
      inName = true;
      namePos = at;
      continue;
    }
    if (c == ']') {
      if (!inName) {
        Fail(35, at, 1, {});
        ok = false;
        break;
      }
      append(c, at);
      inName = false;
      continue;
    }
    // Inside square brackets everything up to the closing one belongs to the name, including
    // blanks, quotes and operators.
    if (inName || IsNameChar(static_cast<unsigned char>(c))) {
      append(c, at);
      continue;
    }
    ok = complete();
    if (!ok) break;
    std::string single(1, c);
    // Looks one character ahead so that <>, <= and >= become single tokens.
    if ((c == '<' || c == '>') && i + 1 < source.size()) {
      const char next = source[i + 1];
      if ((c == '<' && (next == '>' || next == '=')) || (c == '>' && next == '=')) {
        single += next;
        ++i;
      }
    }
    ok = HandleToken(single, at);
  }
  if (ok && quote != 0) {
    // The length runs from the opening quote to the end of the text: for x = 'ab it is position 4,
    // length 3.
    Fail(36, stringPos, static_cast<int>(source.size()) - 1 - stringPos, {});
    ok = false;
  }
  // A field name whose "]" never comes is an unpaired bracket, not a name
  // the formula can do without.
  if (ok && inName) {
    Fail(33, namePos, static_cast<int>(source.size()) - 1 - namePos, {});
    ok = false;
  }
  if (ok) {
    // Releases the operators still waiting; a bracket among them was never closed.
    while (auto top = stack_.Pop()) {
      if (top->kind == kTokBracket) {
        Fail(33, static_cast<int>(text.size()), 0, {});
        ok = false;
        break;
      }
      output_.Append(top->kind, top->text);
    }
  }
  // On failure the output and the formula text are emptied while the error fields stay, so a
  // caller can tell what went wrong.
  if (!ok) {
    output_.Clear();
    stack_.Clear();
    formula_.clear();
    return;
  }
  errorPos_ = 0;
  errorLength_ = 0;
}

}  // namespace ferian::db
