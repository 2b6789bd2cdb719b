// The script compiler: one pass of recursive descent over the tokens, every
// construct emitting its instructions the moment it is recognised. Every
// variable, parameter and function result has one slot for the whole
// program; temporaries take the slots above and are given back after each
// assignment value, condition, loop bound and host call. The result is the
// compiled program in the stream format of progformat.h.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/lexer.h"
#include "script/engine/tables.h"

namespace ferian::script {

class TScriptEngine;

class THalCompiler {
 public:
  // The source is a 1251 byte string; the engine supplies the registry,
  // keywords, named constants, host variables and classes; pump runs before
  // every token read.
  THalCompiler(std::string_view source, const TScriptEngine& engine, std::function<void()> pump = nullptr);

  // The host objects a script reaches by name (set by the runner).
  void SetObjects(const TObjCollect* objects) { tables_.SetObjects(objects); }
  // The script component being compiled (its bound host variables count).
  void SetOwner(const void* component) { owner_ = component; }

  // Compiles the whole source, checks the labels and writes the program;
  // the first error throws ECompilerError.
  std::string Compile();

  const TCompilerTables& Tables() const { return tables_; }

 private:
  // What a dotted name started with: none, a host object (by handle) or a
  // script variable of a registered class (by slot).
  struct TObjPrefix {
    enum TKind { None, Object, ObjectVar } Kind = None;
    std::int32_t Operand = 0;
  };
  enum class TBrackets { Required, Optional, Opened };

  // Tokens.
  TToken Next() { return lex_.NextToken(); }
  TToken Peek() { return lex_.PeekToken(); }
  static bool Is(const TToken& t, std::int32_t kind) { return t.Kind == kind; }
  static bool IsOpen(const TToken& t) { return t.Kind == '(' || t.Kind == '['; }
  static bool IsClose(const TToken& t) { return t.Kind == ')' || t.Kind == ']'; }
  static std::string Text(const TToken& t) { return t.Value.AsString(); }
  [[noreturn]] void Error(std::string_view message) const { lex_.RaiseCompileError(message); }
  void Expect(std::int32_t kind, std::string_view message);
  std::string ExpectIdent(std::string_view message);

  // Code.
  void Emit(std::int32_t opcode, std::int32_t a = 0, std::int32_t b = 0) { tables_.EmitInstruction(opcode, a, b); }
  std::int32_t Here() const { return static_cast<std::int32_t>(tables_.Instructions().size()); }
  std::int32_t AllocSlot();
  std::int32_t UsedLabel();
  std::int32_t LoadConstant(Variant value);

  // Structure, declarations, statements.
  void Declarations();
  void LabelDeclaration();
  void VariableGroups();
  void ClassDeclaration();
  // Reads a routine header; its entry label, qualified name and whether it
  // was already declared.
  struct TRoutine {
    std::string Name;
    std::int32_t Label = 0;
  };
  TRoutine RoutineHeader();
  void RoutineBody(const TRoutine& routine);
  void CompoundStatement();
  void StatementWithSeparator();
  void Statement();
  void Assignment(const std::string& name, const TObjPrefix& prefix);
  void IfStatement();
  void WhileStatement();
  void RepeatStatement();
  void ForStatement();

  // Expressions.
  std::int32_t ParseExpression();
  std::int32_t ParseReleasedExpression();
  std::int32_t SimpleExpression();
  std::int32_t Term();
  std::int32_t Factor();
  std::int32_t NumberFactor(const TToken& number);
  std::int32_t StringFactor(std::string text);
  std::int32_t NameFactor(std::string name);
  // Reads the further ".identifier" parts of a name; resolves the prefix
  // of its first part when a point follows.
  std::string DottedName(std::string name, TObjPrefix& prefix);
  std::string ResolveObjectPrefix(const std::string& first, TObjPrefix& prefix);
  void EmitObjectSelection(const TObjPrefix& prefix);
  // The registry position of the name, trying the parent classes of its
  // class part in turn; -1 when not found.
  int FindHostRoutine(std::string name) const;
  std::int32_t CompileHostCall(const std::string& name, const TObjPrefix& prefix, bool statement);
  std::int32_t ScriptRoutineCall(const std::string& name, const TIdentListItem& routine);
  std::int32_t VariableArgument();
  std::int32_t ParseArrayConstructor(TBrackets brackets);

  // Nesting of expressions, statements and routines: a hostile source of
  // thousands of brackets must not exhaust the stack.
  class TNesting {
   public:
    explicit TNesting(THalCompiler& compiler);
    ~TNesting() { --compiler_.nesting_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

   private:
    THalCompiler& compiler_;
  };
  int nesting_ = 0;

  const TScriptEngine& engine_;
  TLexer lex_;
  TCompilerTables tables_;
  const void* owner_ = nullptr;
  // Entry labels of routines declared "forward", and of routines called,
  // by name: a routine without a body must not be left to jump to 0.
  std::vector<std::pair<std::int32_t, std::string>> forwards_;
  std::vector<std::pair<std::int32_t, std::string>> called_;
};

// Compiles the source with the engine's tables; the program's bytes.
std::string CompileScript(std::string_view source, const TScriptEngine& engine, const TObjCollect* objects = nullptr,
                          const void* owner = nullptr);

}  // namespace ferian::script
