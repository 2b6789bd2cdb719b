#include "script/engine/compiler.h"

#include <algorithm>
#include <limits>

#include "core/text/numdates.h"
#include "core/text/text.h"
#include "script/engine/engine.h"
#include "script/engine/opcodes.h"
#include "script/engine/progformat.h"

namespace ferian::script {

namespace {

// The text of a hexadecimal number as a 32-bit integer; 0 when it is not
// valid hexadecimal or does not fit 32 bits.
std::int32_t HexValue(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty()) return 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return 0;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

THalCompiler::THalCompiler(std::string_view source, const TScriptEngine& engine, std::function<void()> pump)
    : engine_(engine), lex_(source, engine.Keywords, engine.Constants, std::move(pump)) {}

// ---- helpers ------------------------------------------------------------------------------------

constexpr int kMaxNesting = 256;

THalCompiler::TNesting::TNesting(THalCompiler& compiler) : compiler_(compiler) {
  if (++compiler_.nesting_ > kMaxNesting) compiler_.Error("Nesting too deep");
}

void THalCompiler::Expect(std::int32_t kind, std::string_view message) {
  if (Next().Kind != kind) Error(message);
}

std::string THalCompiler::ExpectIdent(std::string_view message) {
  const TToken t = Next();
  if (t.Kind != kTokIdent) Error(message);
  return Text(t);
}

std::int32_t THalCompiler::AllocSlot() {
  if (tables_.NextSlot >= kSlotCount) Error("Too many variables");
  return tables_.NextSlot++;
}

std::int32_t THalCompiler::UsedLabel() {
  const std::int32_t label = tables_.NewLabel();
  tables_.MarkLabelUsed(label);
  return label;
}

std::int32_t THalCompiler::LoadConstant(Variant value) {
  const std::int32_t constant = tables_.AddConstant(std::move(value));
  const std::int32_t slot = AllocSlot();
  Emit(opLoadConst, slot, constant);
  return slot;
}

// ---- program ------------------------------------------------------------------------------------

std::string THalCompiler::Compile() {
  const std::int32_t mainLabel = UsedLabel();
  Emit(opJump, mainLabel);
  const TToken first = Peek();
  if (first.Kind == kwProgram || first.Kind == kwUnit) {
    Next();
    ExpectIdent("Program name expected");
    Expect(';', "Operator delimeter expected");
  }
  Declarations();
  tables_.PlaceLabel(mainLabel, Here());
  CompoundStatement();
  Next();  // the final point; whatever follows is not read
  Emit(opHalt);

  // A routine without a body would jump to instruction 0 and start the
  // main block again.
  const auto& labels = tables_.Labels();
  for (const auto* list : {&forwards_, &called_})
    for (const auto& [label, name] : *list)
      if (!labels[static_cast<std::size_t>(label)].Placed) Error("Unsatisfied forward declaration <" + name + ">");
  if (!tables_.LinkCheck()) Error("Link Error");

  std::vector<std::int32_t> targets;
  targets.reserve(labels.size());
  for (const TIDLabelItem& label : labels) targets.push_back(label.Target);
  try {
    return WriteProgram(tables_.Constants(), targets, tables_.Instructions());
  } catch (const EProgramWriteError& e) {
    Error(e.what());
  }
}

// ---- declarations -------------------------------------------------------------------------------

void THalCompiler::Declarations() {
  for (;;) {
    const TToken t = Peek();
    switch (t.Kind) {
      case kwBegin:
      case kwEnd: return;
      case kwLabel:
        Next();
        LabelDeclaration();
        break;
      case kwVar:
        Next();
        VariableGroups();
        break;
      case kwType:
        Next();
        while (Peek().Kind == kTokIdent) ClassDeclaration();
        break;
      case kwUses:
        Next();
        Next();
        while (Peek().Kind == ',') {
          Next();
          Next();
        }
        Next();  // the token that ends the clause
        break;
      case kwInterface:
      case kwImplementation: Next(); break;
      case kwProcedure:
      case kwFunction: {
        Next();
        const TRoutine routine = RoutineHeader();
        RoutineBody(routine);
        break;
      }
      default: Error("Error in declaration block");
    }
  }
}

void THalCompiler::LabelDeclaration() {
  for (;;) {
    const std::string name = ExpectIdent("Label name expected");
    if (tables_.LabelNames.Find(name)) Error("Label <" + name + "> already defined");
    auto item = std::make_unique<TIdentListItem>();
    item->Value = tables_.NewLabel();
    tables_.LabelNames.Add(name, std::move(item));
    const TToken t = Next();
    if (t.Kind == ';') return;
    if (t.Kind != ',') Error("Comma or delimeter expected");
  }
}

void THalCompiler::VariableGroups() {
  while (Peek().Kind < kTokKeywordFirst) {
    std::vector<TIdentListItem*> group;
    for (;;) {
      const std::string name = ExpectIdent("Variable name expected");
      if (tables_.FindScopedIdent(name)) Error("Variable <" + name + "> already defined");
      // A form script may declare its form's components: no slot of their own.
      if (!tables_.FindObject(name)) group.push_back(&tables_.DefineIdent(name, AllocSlot()));
      if (Peek().Kind != ',') break;
      Next();
    }
    Expect(':', "Error in variable declaration block");
    const std::string typeName = Text(Next());
    for (TIdentListItem* item : group) item->TypeName = typeName;
    Expect(';', "Operator delimeter expected");
  }
}

void THalCompiler::ClassDeclaration() {
  const std::string name = Text(Next());
  if (Next().Kind != '=') Error(name + " declaration  error");
  const TToken kind = Next();
  if (kind.Kind != kwClass && kind.Kind != kwRecord) Error("Only class declarations allowed");
  tables_.SetScopePrefix(name + ".");
  if (Peek().Kind == '(') {
    Next();
    ExpectIdent("Parent name expected");
    Expect(')', ") Expected");
  }
  for (bool done = false; !done;) {
    const TToken t = Peek();
    switch (t.Kind) {
      case ';':
        Next();
        done = true;
        break;
      case kwEnd:
        Next();
        Expect(';', "Operator delimeter expected");
        done = true;
        break;
      case kwPrivate:
      case kwPublic:
      case kwProtected:
      case kwPublished: Next(); break;
      case kTokIdent: VariableGroups(); break;
      case kwProcedure:
      case kwFunction:
        Next();
        RoutineHeader();
        break;
      case kwProperty: Error("Properties not implemented");
      default: Error("Error in class declaration");
    }
  }
  // Emptied, not restored.
  tables_.SetScopePrefix("");
}

THalCompiler::TRoutine THalCompiler::RoutineHeader() {
  std::string name = ExpectIdent("Identifier expected");
  while (Peek().Kind == '.') {
    Next();
    name += "." + ExpectIdent("Identifier expected");
  }
  TRoutine routine;
  std::string qualified;
  TIdentListItem* item = tables_.FindScopedIdent(name, qualified);
  if (item && !item->RoutineFlag) Error("Variable <" + name + "> already defined");
  const bool isNew = item == nullptr;
  if (isNew) {
    routine.Label = tables_.NewLabel();
    item = &tables_.DefineIdent(name, routine.Label);
    routine.Name = tables_.ScopePrefix() + name;
  } else {
    routine.Label = item->Value;
    routine.Name = qualified;
  }

  std::vector<std::string> paramNames;
  std::vector<std::uint8_t> paramFlags;
  if (Peek().Kind == '(') {
    Next();
    while (Peek().Kind != ')') {
      const TToken start = Peek();
      bool byRef = false;
      if (start.Kind == kwVar) {
        Next();
        byRef = true;
      } else if (start.Kind == kwConst) {
        Next();
      } else if (start.Kind != kTokIdent) {
        Error("Method parameters declaration error");
      }
      for (;;) {
        const std::string param = ExpectIdent("Identifier expected");
        if (isNew) {
          if (paramNames.size() >= static_cast<std::size_t>(kMaxRoutineParams)) Error("Too many parameters");
          tables_.DefineIdent(name + "." + param, AllocSlot());
          paramNames.push_back(param);
          paramFlags.push_back(byRef ? 1 : 0);
        }
        if (Peek().Kind != ',') break;
        Next();
      }
      Expect(':', "Method declaration error");
      Next();  // the type
      if (Peek().Kind != ')') Expect(';', "Operator delimeter expected");
    }
    Expect(')', ") expected");
  }
  std::string resultType;
  if (Peek().Kind == ':') {
    Next();
    resultType = Text(Next());
  }
  if (isNew) {
    // The entry may have moved while parameters were added to the table.
    item = tables_.FindScopedIdent(name);
    item->RoutineFlag = 1;
    item->ParamCount = static_cast<std::int32_t>(paramNames.size());
    std::copy(paramFlags.begin(), paramFlags.end(), item->ParamFlags.begin());
    item->ParamNames = paramNames;
    item->TypeName = resultType;
    tables_.DefineIdent(name + ".RESULT", AllocSlot());
  }
  Expect(';', "Operator delimeter expected");
  for (int directives = 0; directives < 2; ++directives) {
    const std::int32_t kind = Peek().Kind;
    if (kind != kwVirtual && kind != kwOverride && kind != kwDynamic && kind != kwAbstract && kind != kwStdcall) break;
    Next();
    Expect(';', "Operator delimeter expected");
  }
  return routine;
}

void THalCompiler::RoutineBody(const TRoutine& routine) {
  const TNesting nesting(*this);
  if (Peek().Kind == kwForward) {
    Next();
    Expect(';', "Operator delimeter expected");
    forwards_.emplace_back(routine.Label, routine.Name);
    return;
  }
  const std::string saved = tables_.ScopePrefix();
  tables_.SetScopePrefix(routine.Name + ".");
  Declarations();
  tables_.PlaceLabel(routine.Label, Here());
  tables_.MarkLabelUsed(routine.Label);
  CompoundStatement();
  Expect(';', "Operator delimeter expected");
  tables_.SetScopePrefix(saved);
  Emit(opReturn);
}

// ---- statements ---------------------------------------------------------------------------------

void THalCompiler::CompoundStatement() {
  const TToken t = Next();
  if (t.Kind == kwEnd) return;
  if (t.Kind != kwBegin) Error("BEGIN expected");
  for (;;) {
    const std::int32_t kind = Peek().Kind;
    if (kind == kwEnd || kind == kTokEnd) break;
    StatementWithSeparator();
  }
  Expect(kwEnd, "END expected");
}

void THalCompiler::StatementWithSeparator() {
  Statement();
  const TToken t = Peek();
  if (t.Kind == ';') {
    Next();
    return;
  }
  if (lex_.Current().Kind == ':' || t.Kind == kwEnd || t.Kind == kwUntil) return;
  Expect(';', "Operator delimeter expected");
}

void THalCompiler::Statement() {
  const TNesting nesting(*this);
  const TToken t = Peek();
  switch (t.Kind) {
    case kTokIdent: {
      Next();
      TObjPrefix prefix;
      const std::string name = DottedName(Text(t), prefix);
      if (Peek().Kind != ':') {
        CompileHostCall(name, prefix, true);
        return;
      }
      Next();
      if (Peek().Kind == '=') {
        Next();
        Assignment(name, prefix);
        return;
      }
      const TIdentListItem* label = tables_.LabelNames.Find(name);
      if (!label) Error("Label <" + name + "> not defined");
      tables_.PlaceLabel(label->Value, Here());
      return;
    }
    case kwGoto: {
      Next();
      const std::string name = ExpectIdent("Label name expected");
      const TIdentListItem* label = tables_.LabelNames.Find(name);
      if (!label) Error("Label <" + name + "> not defined");
      tables_.MarkLabelUsed(label->Value);
      Emit(opJump, label->Value);
      return;
    }
    case kwBegin: CompoundStatement(); return;
    case kwIf: IfStatement(); return;
    case kwWhile: WhileStatement(); return;
    case kwRepeat: RepeatStatement(); return;
    case kwFor: ForStatement(); return;
    default: Error("Unknown identifier: " + Text(t));
  }
}

void THalCompiler::Assignment(const std::string& name, const TObjPrefix& prefix) {
  if (const TIdentListItem* variable = tables_.FindScopedIdent(name); variable && !variable->RoutineFlag) {
    const std::int32_t slot = variable->Value;
    Emit(opCopy, slot, ParseReleasedExpression());
    return;
  }
  if (const auto hostVar = engine_.HostVars.FindHostVar(name, owner_)) {
    const std::int32_t value = ParseReleasedExpression();
    Emit(opWriteHostVar, hostVar->Id, hostVar->Provider);
    Emit(opPseudo, value);
    return;
  }
  if (name.find('.') != std::string::npos) {
    const int setter = FindHostRoutine(name + "_SET");
    if (setter >= 0) {
      const std::int32_t value = ParseReleasedExpression();
      EmitObjectSelection(prefix);
      Emit(opHostCall, tables_.NextSlot, setter);
      Emit(value);
      return;
    }
  }
  Error("Variable <" + name + "> not defined");
}

void THalCompiler::IfStatement() {
  Next();
  const std::int32_t condition = ParseReleasedExpression();
  const std::int32_t elseLabel = UsedLabel();
  Emit(opJumpFalse, condition, elseLabel);
  Expect(kwThen, "THEN expected");
  Statement();
  const std::int32_t after = Peek().Kind;
  if (after == ';' || after == kwEnd) {
    tables_.PlaceLabel(elseLabel, Here());
    return;
  }
  Expect(kwElse, "ELSE expected");
  const std::int32_t endLabel = UsedLabel();
  Emit(opJump, endLabel);
  tables_.PlaceLabel(elseLabel, Here());
  Statement();
  tables_.PlaceLabel(endLabel, Here());
}

void THalCompiler::WhileStatement() {
  Next();
  const std::int32_t top = UsedLabel();
  tables_.PlaceLabel(top, Here());
  const std::int32_t exit = UsedLabel();
  Emit(opJumpFalse, ParseReleasedExpression(), exit);
  Expect(kwDo, "DO expected");
  Statement();
  Emit(opJump, top);
  tables_.PlaceLabel(exit, Here());
}

void THalCompiler::RepeatStatement() {
  Next();
  const std::int32_t top = UsedLabel();
  tables_.PlaceLabel(top, Here());
  for (;;) {
    const std::int32_t kind = Peek().Kind;
    if (kind == kwUntil || kind == kTokEnd) break;
    StatementWithSeparator();
  }
  Expect(kwUntil, "UNTIL Expected");
  Emit(opJumpFalse, ParseReleasedExpression(), top);
}

void THalCompiler::ForStatement() {
  Next();
  const std::string name = ExpectIdent("Variable name expected");
  const TIdentListItem* variable = tables_.FindScopedIdent(name);
  if (!variable || variable->RoutineFlag) Error("Variable <" + name + "> not defined");
  const std::int32_t counter = variable->Value;
  Expect(':', "Colon expected");
  Expect('=', "= expected");
  Emit(opCopy, counter, ParseReleasedExpression());
  const TToken direction = Next();
  const std::int32_t top = UsedLabel();
  const std::int32_t exit = UsedLabel();
  tables_.PlaceLabel(top, Here());
  const std::int32_t saved = tables_.NextSlot;
  const std::int32_t final = ParseExpression();
  const std::int32_t test = AllocSlot();
  Emit(opCopy, test, counter);
  Expect(kwDo, "DO expected");
  bool up = true;
  if (direction.Kind == kwTo) up = true;
  else if (direction.Kind == kwDownTo) up = false;
  else Error("TO or DOWNTO expected");
  Emit(up ? opLessEq : opGreaterEq, test, final);
  Emit(opJumpFalse, test, exit);
  tables_.NextSlot = saved;
  Statement();
  Emit(up ? opInc : opDec, counter);
  Emit(opJump, top);
  tables_.PlaceLabel(exit, Here());
}

// ---- expressions --------------------------------------------------------------------------------

std::int32_t THalCompiler::ParseReleasedExpression() {
  const std::int32_t saved = tables_.NextSlot;
  const std::int32_t slot = ParseExpression();
  tables_.NextSlot = saved;
  return slot;
}

std::int32_t THalCompiler::ParseExpression() {
  const std::int32_t left = SimpleExpression();
  std::int32_t op = -1;
  switch (Peek().Kind) {
    case '=':
      Next();
      op = opEqual;
      break;
    case '<':
      Next();
      if (Peek().Kind == '=') Next(), op = opLessEq;
      else if (Peek().Kind == '>') Next(), op = opNotEqual;
      else op = opLess;
      break;
    case '>':
      Next();
      if (Peek().Kind == '=') Next(), op = opGreaterEq;
      else op = opGreater;
      break;
    default: return left;
  }
  const std::int32_t right = SimpleExpression();
  Emit(op, left, right);
  return left;
}

std::int32_t THalCompiler::SimpleExpression() {
  const std::int32_t left = Term();
  for (;;) {
    std::int32_t op = -1;
    switch (Peek().Kind) {
      case '+': op = opAdd; break;
      case '-': op = opSub; break;
      case kwOr: op = opOr; break;
      case kwXor: op = opXor; break;
      default: return left;
    }
    Next();
    const std::int32_t right = Term();
    Emit(op, left, right);
  }
}

std::int32_t THalCompiler::Term() {
  const std::int32_t left = Factor();
  for (;;) {
    std::int32_t op = -1;
    switch (Peek().Kind) {
      case '*': op = opMul; break;
      case '/': op = opDiv; break;
      case kwDiv: op = opIntDiv; break;
      case kwMod: op = opMod; break;
      case kwAnd: op = opAnd; break;
      case kwShl: op = opShl; break;
      case kwShr: op = opShr; break;
      default: return left;
    }
    Next();
    const std::int32_t right = Factor();
    Emit(op, left, right);
  }
}

std::int32_t THalCompiler::Factor() {
  const TNesting nesting(*this);
  const TToken t = Next();
  switch (t.Kind) {
    case '(': {
      const std::int32_t slot = ParseExpression();
      if (!IsClose(Next())) Error(") expected");
      return slot;
    }
    case '[': return ParseArrayConstructor(TBrackets::Opened);
    case '+': return Factor();
    case '-': {
      const std::int32_t slot = Factor();
      Emit(opNegate, slot);
      return slot;
    }
    case kwNot: {
      const std::int32_t slot = Factor();
      Emit(opNot, slot);
      return slot;
    }
    case kTokNumber: return NumberFactor(t);
    case '$': {
      const TToken number = Next();
      if (number.Kind != kTokNumber) Error("Hex constant declaration error");
      return LoadConstant(Variant::Int(HexValue(Text(number))));
    }
    case kTokHex: return LoadConstant(Variant::Int(HexValue(Text(t))));
    case '#': {
      const TToken number = Next();
      if (number.Kind != kTokNumber) Error("String constant declaration error");
      unsigned code = 0;
      for (const char ch : Text(number)) code = (code * 10 + static_cast<unsigned>(ch - '0')) & 0xFF;
      return LoadConstant(Variant::Str(std::string(1, static_cast<char>(code))));
    }
    case kTokString: return StringFactor(Text(t));
    case kwTrue: return LoadConstant(Variant::Bool(true));
    case kwFalse: return LoadConstant(Variant::Bool(false));
    case kwNil: return LoadConstant(Variant::Byte(0));
    case kTokConst: return LoadConstant(engine_.Constants.At(static_cast<int>(t.Value.AsInt64())).Value);
    case kTokIdent: return NameFactor(Text(t));
    default: Error("Expression expected");
  }
}

std::int32_t THalCompiler::NumberFactor(const TToken& number) {
  const std::string digits = Text(number);
  if (Peek().Kind == '.') {
    Next();
    const TToken fraction = Next();
    if (fraction.Kind != kTokNumber) Error("Real constant declaration error");
    double value = 0;
    if (!TryTextToFloat(digits + "." + Text(fraction), '.', value)) Error("Real constant declaration error");
    return LoadConstant(Variant::Double(value));
  }
  std::uint64_t value = 0;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') Error("Bad identifier <" + digits + ">");
    value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      Error("Integer constant too large <" + digits + ">");
  }
  return LoadConstant(Variant::Int(static_cast<std::int32_t>(value)));
}

std::int32_t THalCompiler::StringFactor(std::string text) {
  for (;;) {
    const TToken t = Peek();
    if (t.Kind == kTokString) {
      Next();
      text += Text(t);
    } else if (t.Kind == '#') {
      Next();
      const TToken number = Next();
      if (number.Kind != kTokNumber) Error("String constant declaration error");
      unsigned code = 0;
      for (const char ch : Text(number)) code = (code * 10 + static_cast<unsigned>(ch - '0')) & 0xFF;
      text += static_cast<char>(code);
    } else {
      break;
    }
  }
  return LoadConstant(Variant::Str(text));
}

std::string THalCompiler::ResolveObjectPrefix(const std::string& first, TObjPrefix& prefix) {
  prefix = TObjPrefix{};
  if (const TObjItem* object = tables_.FindObject(first)) {
    prefix.Kind = TObjPrefix::Object;
    prefix.Operand = static_cast<std::int32_t>(object->Handle);
    return AnsiUpperCase(object->ClassName);
  }
  const TIdentListItem* variable = tables_.FindScopedIdent(first);
  if (variable && !variable->RoutineFlag && !variable->TypeName.empty() && engine_.Classes.Find(variable->TypeName)) {
    prefix.Kind = TObjPrefix::ObjectVar;
    prefix.Operand = variable->Value;
    return AnsiUpperCase(variable->TypeName);
  }
  return first;
}

std::string THalCompiler::DottedName(std::string name, TObjPrefix& prefix) {
  if (Peek().Kind != '.') return name;
  name = ResolveObjectPrefix(name, prefix);
  while (Peek().Kind == '.') {
    Next();
    name += "." + ExpectIdent("Identifier expected");
  }
  return name;
}

std::int32_t THalCompiler::NameFactor(std::string name) {
  TObjPrefix prefix;
  name = DottedName(std::move(name), prefix);
  if (IsOpen(Peek())) {
    CompileHostCall(name, prefix, false);
    return AllocSlot();
  }
  if (const TObjItem* object = tables_.FindObject(name))
    return LoadConstant(Variant::Int(static_cast<std::int32_t>(object->Handle)));
  if (const auto hostVar = engine_.HostVars.FindHostVar(name, owner_)) {
    const std::int32_t slot = AllocSlot();
    Emit(opReadHostVar, hostVar->Id, hostVar->Provider);
    Emit(opPseudo, slot);
    return slot;
  }
  if (const TIdentListItem* ident = tables_.FindScopedIdent(name)) {
    if (ident->RoutineFlag) Error("Invalid procedure usage");
    const std::int32_t source = ident->Value;
    const std::int32_t slot = AllocSlot();
    Emit(opCopy, slot, source);
    return slot;
  }
  CompileHostCall(name, prefix, false);
  return AllocSlot();
}

void THalCompiler::EmitObjectSelection(const TObjPrefix& prefix) {
  if (prefix.Kind == TObjPrefix::ObjectVar) Emit(opSelectObjectVar, prefix.Operand);
  else if (prefix.Kind == TObjPrefix::Object) Emit(opSelectObject, prefix.Operand);
}

int THalCompiler::FindHostRoutine(std::string name) const {
  for (;;) {
    const int at = engine_.Functions.IndexOf(name);
    if (at >= 0) return at;
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return -1;
    const TClassInfo* cls = engine_.Classes.Find(name.substr(0, dot));
    if (!cls || !cls->Parent) return -1;
    name = AnsiUpperCase(cls->Parent->Name) + name.substr(dot);
  }
}

std::int32_t THalCompiler::VariableArgument() {
  const std::string name = ExpectIdent("Variable name expected");
  const TIdentListItem* variable = tables_.FindScopedIdent(name);
  if (!variable) Error("Variable <" + name + "> not defined");
  return variable->Value;
}

std::int32_t THalCompiler::CompileHostCall(const std::string& name, const TObjPrefix& prefix, bool statement) {
  if (const TIdentListItem* routine = tables_.FindScopedIdent(name); routine && routine->RoutineFlag) {
    const std::int32_t result = ScriptRoutineCall(name, *routine);
    Emit(opCopy, tables_.NextSlot, result);
    return tables_.NextSlot;
  }
  int entry = statement ? FindHostRoutine(name + "_VET") : -1;
  if (entry < 0) entry = FindHostRoutine(name);
  if (entry < 0) Error("Unknown identifier: " + name);
  const TFunListItem& item = engine_.Functions.At(entry);
  const int count = item.ParamCount;
  if (count > 0 && !IsOpen(Next())) Error("( expected");
  if (item.ProcFlag && !statement) Error("Invalid procedure usage");

  const std::int32_t saved = tables_.NextSlot;
  std::vector<std::int32_t> args(static_cast<std::size_t>(count), 0);
  bool setterValue = false;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t kind = item.ParamKinds[static_cast<std::size_t>(i)];
    if (i > 0 && kind != pkSetterValue) Expect(',', "Comma expected");
    switch (kind) {
      case pkValue: args[static_cast<std::size_t>(i)] = ParseExpression(); break;
      case pkVar: args[static_cast<std::size_t>(i)] = VariableArgument(); break;
      case pkOpenList:
        args[static_cast<std::size_t>(i)] =
            ParseArrayConstructor(count > 1 ? TBrackets::Required : TBrackets::Optional);
        break;
      case pkSetterValue:
        if (!IsClose(Next())) Error(") expected");
        Expect(':', "Colon expected");
        Expect('=', "= expected");
        args[static_cast<std::size_t>(i)] = ParseExpression();
        setterValue = true;
        break;
      default: Error("Unsupported parameter type");
    }
    if (setterValue) break;
  }
  tables_.NextSlot = saved;
  EmitObjectSelection(prefix);
  Emit(opHostCall, tables_.NextSlot, entry);
  for (std::size_t k = 0; k < args.size(); k += 3)
    Emit(args[k], k + 1 < args.size() ? args[k + 1] : 0, k + 2 < args.size() ? args[k + 2] : 0);
  if (count > 0 && item.ParamKinds[static_cast<std::size_t>(count - 1)] != pkSetterValue && !IsClose(Next()))
    Error(") expected");
  return tables_.NextSlot;
}

std::int32_t THalCompiler::ScriptRoutineCall(const std::string& name, const TIdentListItem& routine) {
  // Copies: the table may grow while the arguments are compiled.
  const int count = routine.ParamCount;
  const std::vector<std::string> paramNames = routine.ParamNames;
  const auto paramFlags = routine.ParamFlags;
  if (count > 0 && !IsOpen(Next())) Error("( expected");
  std::vector<std::pair<std::int32_t, std::int32_t>> byRef;  // argument variable, parameter
  for (int i = 0; i < count; ++i) {
    if (i > 0) Expect(',', "Comma expected");
    const bool isVar = paramFlags[static_cast<std::size_t>(i)] != 0;
    const std::int32_t arg = isVar ? VariableArgument() : ParseExpression();
    const std::string paramName = name + "." + paramNames[static_cast<std::size_t>(i)];
    const TIdentListItem* param = tables_.FindScopedIdent(paramName);
    if (!param) Error("Procedure " + paramName + " not found");
    Emit(opCopy, param->Value, arg);
    if (isVar) byRef.emplace_back(arg, param->Value);
  }
  if (count > 0 && !IsClose(Next())) Error(") expected");
  const TIdentListItem* result = tables_.FindScopedIdent(name + ".RESULT");
  if (!result) Error("Variable Result not found for " + name);
  const std::int32_t resultSlot = result->Value;
  std::string qualified;
  const TIdentListItem* entry = tables_.FindScopedIdent(name, qualified);
  if (!entry) Error("Procedure " + name + " not found");
  called_.emplace_back(entry->Value, qualified);
  Emit(opCall, entry->Value);
  for (const auto& [variable, param] : byRef) Emit(opCopy, variable, param);
  return resultSlot;
}

std::int32_t THalCompiler::ParseArrayConstructor(TBrackets brackets) {
  if (brackets == TBrackets::Required) {
    const TToken t = Next();
    if (t.Kind != '[') Error("[ expected but " + Text(t) + " found");
  } else if (brackets == TBrackets::Optional && Peek().Kind == '[') {
    Next();
  }
  const std::int32_t array = AllocSlot();
  std::vector<std::int32_t> elements;
  for (;;) {
    const std::int32_t kind = Peek().Kind;
    if (kind == ']' || kind == ')') break;
    if (!elements.empty()) Expect(',', "Comma expected");
    if (static_cast<int>(elements.size()) >= kMaxArrayElements) Error("Too many array elements");
    elements.push_back(ParseExpression());
  }
  const auto count = static_cast<std::int32_t>(elements.size());
  Emit(opNewArray, array, count);
  const std::int32_t countConstant = tables_.AddConstant(Variant::Int(count));
  const std::int32_t countSlot = AllocSlot();
  Emit(opLoadConst, countSlot, countConstant);
  Emit(opStoreElement, 0, countSlot);
  Emit(0, array, 0);
  for (std::int32_t k = 1; k <= count; ++k) {
    Emit(opStoreElement, k, elements[static_cast<std::size_t>(k - 1)]);
    Emit(0, array, 0);
  }
  if (brackets == TBrackets::Optional) {
    if (Peek().Kind == ']') Next();
  } else {
    const TToken t = Next();
    if (t.Kind != ']') Error("] expected but " + Text(t) + " found");
  }
  return array;
}

std::string CompileScript(std::string_view source, const TScriptEngine& engine, const TObjCollect* objects,
                          const void* owner) {
  THalCompiler compiler(source, engine);
  compiler.SetObjects(objects);
  compiler.SetOwner(owner);
  return compiler.Compile();
}

}  // namespace ferian::script
