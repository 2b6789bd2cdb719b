// The script compiler: sources to exact listings (constants, labels,
// instructions) and to every compile message with its line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "script/engine/compiler.h"
#include "script/engine/engine.h"
#include "script/engine/progformat.h"

namespace ferian::script {
namespace {

// One empty body serves as routine, getter and setter alike, because these tests compile programs
// without running them. What matters about a registered routine here is its name, its parameter
// kinds and its position in the function table.
void Noop(TObjectRef, std::string&, TArgs&, Variant&) {}

// An engine with a few host routines of every parameter kind.
class CompilerTest : public ::testing::Test {
 protected:
  CompilerTest() {
    // The last argument is the index of the last parameter in the list: 2 for the three of Copy, 1
    // for the two of Format, 0 for the one of Print. A routine without parameters, like Now, is
    // written with the single kind pkNone and 0.
    RegisterFunc(engine.Functions, "Copy", Noop, {pkValue, pkValue, pkValue}, 2);
    RegisterFunc(engine.Functions, "Now", Noop, {pkNone}, 0);
    RegisterProc(engine.Functions, "Print", Noop, {pkOpenList}, 0);
    RegisterFunc(engine.Functions, "Format", Noop, {pkValue, pkOpenList}, 1);
    RegisterProc(engine.Functions, "Inc2", Noop, {pkVar, pkValue}, 1);
    // Four parameters are one more than a single pseudo-instruction can carry, so a call to this
    // routine needs a second one.
    RegisterProc(engine.Functions, "Four", Noop, {pkValue, pkValue, pkValue, pkValue}, 3);
    // pkNone after a real parameter is a kind the compiler cannot build an argument for. The
    // routine exists to provoke "Unsupported parameter type" in the message table.
    RegisterFunc(engine.Functions, "Bad", Noop, {pkValue, pkNone}, 1);
    // Routines and properties are registered on the parent classes TStrings and TControl, while
    // the test sources use TStringList and TButton. A member is therefore found only if the
    // compiler climbs from the declared class to its parent.
    engine.Classes.Register("TStrings", "TPersistent");
    engine.Classes.Register("TStringList", "TStrings");
    engine.Classes.Register("TControl", "TComponent");
    engine.Classes.Register("TButton", "TControl");
    RegisterProc(engine.Functions, "TStrings.Add", Noop, {pkValue}, 0);
    RegisterProperty(engine.Functions, "TControl.Caption", Noop, Noop);
    RegisterIndexedProperty(engine.Functions, "TStrings.Strings", 1, Noop, Noop);
    auto button = std::make_unique<TObjItem>();
    button->ClassName = "TButton";
    // The handle turns up in listings as the operand of 44(77,0), so changing it here means
    // changing the expected text in the object test too.
    button->Handle = 77;
    objects.Add("Button1", std::move(button));
  }

  // The listing as "op(A,B)" joined by blanks.
  std::string Listing(const std::string& source) {
    THalCompiler compiler(source, engine);
    // The collection is lent by pointer and has to be set before Compile, since names such as
    // Button1 are looked up while the source is being read.
    compiler.SetObjects(&objects);
    compiler.Compile();
    std::string text;
    // The instructions are taken from the compiler's own tables, not from the bytes Compile
    // returns. Pseudo-instructions that follow a host call are printed like ordinary ones, so
    // their "opcode" is really a slot number.
    for (const TProgItem& i : compiler.Tables().Instructions()) {
      if (!text.empty()) text += ' ';
      text += std::to_string(i.Opcode) + "(" + std::to_string(i.A) + "," + std::to_string(i.B) + ")";
    }
    return text;
  }
  // The compile message, or "" when the source compiles.
  std::string Message(const std::string& source) {
    // Only ECompilerError is turned into text. Another exception type leaves this function and
    // fails the test, so a crash-like error cannot pass for a compile message.
    try {
      THalCompiler compiler(source, engine);
      compiler.SetObjects(&objects);
      compiler.Compile();
    } catch (const ECompilerError& e) {
      return e.what();
    }
    return "";
  }
  // Names are given in upper case although they were registered in mixed case. Listings are built
  // from the looked-up position because it depends on what was registered before, and a fixed
  // number would break when a routine is added.
  int Pos(const char* name) { return engine.Functions.IndexOf(name); }

  TScriptEngine engine;
  TObjCollect objects;
};

// Even an empty program starts with 19(0,0), the jump to label 0, the main block. Label values are
// instruction indexes counted from 0, so the value 1 is the instruction right after that jump,
// here the closing 26.
TEST_F(CompilerTest, MinimalProgram) {
  THalCompiler compiler("begin end.", engine);
  const std::string bytes = compiler.Compile();
  const TProgramImage image = ReadProgram(bytes);
  EXPECT_TRUE(image.Constants.empty());
  ASSERT_EQ(image.Labels.size(), 1u);
  EXPECT_EQ(image.Labels[0], 1);
  EXPECT_EQ(Listing("begin end."), "19(0,0) 26(0,0)");
}

// Variables take slots in order of declaration, A in 0 and X in 1, and temporaries start after
// them at 2. The trace is: copy A to 2, load constant 0 (the value 1) into 3, add 3 into 2, copy 2
// to X. Arithmetic leaves its result in its first operand, which is why A is copied first.
TEST_F(CompilerTest, WorkedExampleAssignment) {
  THalCompiler compiler("var A, X: Integer; begin X := A + 1 end.", engine);
  const TProgramImage image = ReadProgram(compiler.Compile());
  ASSERT_EQ(image.Constants.size(), 1u);
  EXPECT_EQ(image.Constants[0].Type(), varInteger);
  EXPECT_EQ(image.Constants[0].AsInt64(), 1);
  ASSERT_EQ(image.Labels.size(), 1u);
  EXPECT_EQ(image.Labels[0], 1);
  EXPECT_EQ(Listing("var A, X: Integer; begin X := A + 1 end."),
            "19(0,0) 48(2,0) 23(3,0) 0(2,3) 48(1,2) 26(0,0)");
}

// 42(R,N) calls host routine N with result slot R, and the item after it holds the argument slots
// in its three fields: opcode, A, B. Here 2(3,4) is not a multiplication but the list of slots 2,
// 3 and 4, holding S, 2 and 3. The result comes back in slot 2, over the first argument, and is
// then copied to Y.
TEST_F(CompilerTest, WorkedExampleHostCall) {
  const int copy = Pos("COPY");
  EXPECT_EQ(Listing("var S, Y: Integer; begin Y := Copy(S, 2, 3) end."),
            "19(0,0) 48(2,0) 23(3,0) 23(4,1) 42(2," + std::to_string(copy) + ") 2(3,4) 48(1,2) 26(0,0)");
}

struct TListingCase {
  const char* Source;
  const char* Expected;
};

// In these listings 20(T,L) jumps to label L when slot T is false and 19(L,0) jumps outright.
// Label 0 is the main block, so the next label made gets 1. With Else, 20(1,1) goes to the else
// branch, and 19(2,0) at the end of the then branch skips over it to label 2.
TEST_F(CompilerTest, StatementListings) {
  const TListingCase cases[] = {
      // Var only, empty main block.
      {"var A: Integer; end.", "19(0,0) 26(0,0)"},
      // If without else: 20 to L1 placed after the then branch.
      {"var A: Integer; begin if A then A := 1 end.", "19(0,0) 48(1,0) 20(1,1) 23(1,0) 48(0,1) 26(0,0)"},
      // If with else.
      {"var A: Integer; begin if A then A := 1 else A := 2 end.",
       "19(0,0) 48(1,0) 20(1,1) 23(1,0) 48(0,1) 19(2,0) 23(1,1) 48(0,1) 26(0,0)"},
      // While: top, condition, 20 exit, body, 19 top.
      {"var A: Integer; begin while A do A := 1 end.", "19(0,0) 48(1,0) 20(1,2) 23(1,0) 48(0,1) 19(1,0) 26(0,0)"},
      // Repeat: body then 20 back to the top.
      {"var A: Integer; begin repeat A := 1 until A end.", "19(0,0) 23(1,0) 48(0,1) 48(1,0) 20(1,1) 26(0,0)"},
      // For To: start, top, final into F, copy into T, 14, 20, body, 29, 19.
      {"var I, S: Integer; begin for I := 1 to 10 do S := I end.",
       "19(0,0) 23(2,0) 48(0,2) 23(2,1) 48(3,0) 14(3,2) 20(3,2) 48(2,0) 48(1,2) 29(0,0) 19(1,0) 26(0,0)"},
      // DownTo: 12 and 30.
      // Relations: <= is two tokens, <> 15, >= 12; unary minus 18, not 8.
      {"var A, B: Integer; begin A := A <= B end.", "19(0,0) 48(2,0) 48(3,1) 14(2,3) 48(0,2) 26(0,0)"},
      {"var A, B: Integer; begin A := A <> B end.", "19(0,0) 48(2,0) 48(3,1) 15(2,3) 48(0,2) 26(0,0)"},
      {"var A, B: Integer; begin A := A >= B end.", "19(0,0) 48(2,0) 48(3,1) 12(2,3) 48(0,2) 26(0,0)"},
      {"var A: Integer; begin A := -2 * 3 end.", "19(0,0) 23(1,0) 18(1,0) 23(2,1) 2(1,2) 48(0,1) 26(0,0)"},
      {"var A, B: Integer; begin A := not A and B end.", "19(0,0) 48(2,0) 8(2,0) 48(3,1) 11(2,3) 48(0,2) 26(0,0)"},
      // Goto and labels.
      {"label L; var A: Integer; begin L: A := 1; goto L end.", "19(0,0) 23(1,0) 48(0,1) 19(1,0) 26(0,0)"},
      // Procedures: body between the jump and the main block, return 50.
      {"var A: Integer; procedure P; begin A := 1 end; begin P end.",
       "19(0,0) 23(2,0) 48(0,2) 50(0,0) 49(1,0) 48(2,1) 26(0,0)"},
      // A procedure whose body is End alone.
      {"procedure P; end; begin end.", "19(0,0) 50(0,0) 26(0,0)"},
  };
  for (const TListingCase& c : cases) {
    if (*c.Expected == 0) {
      EXPECT_EQ(Message(c.Source), "") << c.Source;
      continue;
    }
    EXPECT_EQ(Listing(c.Source), c.Expected) << c.Source;
  }
}

TEST_F(CompilerTest, DownToUsesGreaterEqAndDecrement) {
  const std::string listing = Listing("var I, S: Integer; begin for I := 3 downto 1 do S := I end.");
  // The leading blank makes the search match a whole opcode; without it "12(" would also be found
  // inside a longer number such as 112.
  EXPECT_NE(listing.find(" 12("), std::string::npos) << listing;
  EXPECT_NE(listing.find(" 30(0,0)"), std::string::npos) << listing;
}

TEST_F(CompilerTest, ScriptFunctionWithParameters) {
  // F: label 1, X slot 1, Y slot 2 (var), F.RESULT slot 3; A slot 0, B slot 4 (declared after
  // F, so the body's temporaries start at 4). The call's argument temporary 5 is not released.
  const std::string source =
      "var A: Integer; function F(X: Integer; var Y: Integer): Integer; begin Result := X + Y end; var B: Integer; "
      "begin A := F(1, B) end.";
  // The var parameter works by copying in and out. Before the call 48(1,5) sets X and 48(2,4)
  // copies B into Y; after 49(1,0) returns, 48(4,2) copies Y back to B. The function result is
  // then fetched from slot 3 through temporary 6, because 5 is still taken.
  EXPECT_EQ(Listing(source),
            "19(0,0) 48(4,1) 48(5,2) 0(4,5) 48(3,4) 50(0,0) "
            "23(5,0) 48(1,5) 48(2,4) 49(1,0) 48(4,2) 48(6,3) 48(0,6) 26(0,0)");
}

TEST_F(CompilerTest, LiteralsAndConstants) {
  THalCompiler compiler(
      "var A: Integer; begin A := 'ab'#13#10'cd'; A := $1F; A := 0x1F; A := 0xZZ; A := 3.25; A := True; A := Nil; "
      "A := mbRight; A := #65 end.",
      engine);
  const TProgramImage image = ReadProgram(compiler.Compile());
  // Nine assignments give nine constants: equal values are not merged, as the two 31s from $1F and
  // 0x1F show. The quoted and # pieces of the first literal are joined into one constant, and
  // 0xZZ, which has no valid digits, compiles to 0.
  ASSERT_EQ(image.Constants.size(), 9u);
  EXPECT_EQ(image.Constants[0].AsString(), "ab\r\ncd");
  EXPECT_EQ(image.Constants[1].AsInt64(), 31);
  EXPECT_EQ(image.Constants[2].AsInt64(), 31);
  EXPECT_EQ(image.Constants[3].AsInt64(), 0);
  EXPECT_EQ(image.Constants[4].Type(), varDouble);
  EXPECT_EQ(image.Constants[4].AsDouble(), 3.25);
  EXPECT_EQ(image.Constants[5].Type(), varBoolean);
  // Nil and the named constant are unsigned bytes, read back as integers.
  EXPECT_EQ(image.Constants[6].Type(), varInteger);
  EXPECT_EQ(image.Constants[7].AsInt64(), 1);
  EXPECT_EQ(image.Constants[8].AsString(), "A");
}

// Constants here are '%d' (0), the count 1 (1) and the element 5 (2). 52(0,4) stores slot 4, the
// element, at index 0 and 52(1,3) stores slot 3, the count, at index 1; the 0(2,0) after each
// names the list slot 2. The call then passes slots 1 and 2 in its pseudo-instruction 1(2,0).
TEST_F(CompilerTest, OpenListsAndArrayConstructors) {
  const int format = Pos("FORMAT"), print = Pos("PRINT");
  // Format('%d', [5]): the list R=2, count constant into 3, element 5 in 4... as the constructor emits.
  EXPECT_EQ(Listing("var A: Integer; begin A := Format('%d', [5]) end."),
            "19(0,0) 23(1,0) 23(3,1) 51(2,1) 23(4,2) 52(0,4) 0(2,0) 52(1,3) 0(2,0) 42(1," +
                std::to_string(format) + ") 1(2,0) 48(0,1) 26(0,0)");
  // Print with one open-list parameter: with or without brackets.
  const std::string withBrackets = Listing("var A: Integer; begin Print([A, 1]) end.");
  const std::string without = Listing("var A: Integer; begin Print(A, 1) end.");
  EXPECT_EQ(withBrackets, without);
  EXPECT_NE(withBrackets.find("42(1," + std::to_string(print) + ")"), std::string::npos) << withBrackets;
}

// The first pseudo-instruction 0(1,2) carries argument slots 0, 1 and 2, and the second, 3(0,0),
// carries slot 3 in its opcode field with the rest left at 0.
TEST_F(CompilerTest, FourParametersTakeTwoPseudoInstructions) {
  const int four = Pos("FOUR");
  EXPECT_EQ(Listing("begin Four(1, 2, 3, 4) end."),
            "19(0,0) 23(0,0) 23(1,1) 23(2,2) 23(3,3) 42(0," + std::to_string(four) + ") 0(1,2) 3(0,0) 26(0,0)");
}

TEST_F(CompilerTest, ObjectsObjectVariablesAndClassFallback) {
  // Button1.Caption := 'x': the setter of TControl found through TButton.
  const int setter = Pos("TCONTROL.CAPTION_SET");
  // 44(77,0) selects the object by its handle directly before the call, after the value is already
  // in slot 0. The setter's argument list 0(0,0) then names that slot.
  EXPECT_EQ(Listing("begin Button1.Caption := 'x' end."),
            "19(0,0) 23(0,0) 44(77,0) 42(0," + std::to_string(setter) + ") 0(0,0) 26(0,0)");
  // L.Add(x) with L of a registered class: 47 on L's slot, entry of TStrings.
  const int add = Pos("TSTRINGS.ADD");
  EXPECT_EQ(Listing("var L: TStringList; X: Integer; begin L.Add(X) end."),
            "19(0,0) 48(2,1) 47(0,0) 42(2," + std::to_string(add) + ") 2(0,0) 26(0,0)");
  // An object's name as a value: its handle as an integer constant.
  EXPECT_EQ(Listing("var A: Integer; begin A := Button1 end."), "19(0,0) 23(1,0) 48(0,1) 26(0,0)");
  // Indexed setter: L.Strings[1] := 'a'.
  const int vet = Pos("TSTRINGS.STRINGS_VET");
  // For an indexed setter the index comes first and the new value last: slot 1 holds the index 1,
  // slot 2 holds 'a', and 1(2,0) passes them in that order.
  EXPECT_EQ(Listing("var L: TStringList; begin L.Strings[1] := 'a' end."),
            "19(0,0) 23(1,0) 23(2,1) 47(0,0) 42(1," + std::to_string(vet) + ") 1(2,0) 26(0,0)");
}

TEST_F(CompilerTest, HostVariablesAndResult) {
  // At the global level Result is the run's host variable (provider 0, number 0).
  EXPECT_EQ(Listing("begin Result := 5 end."), "19(0,0) 23(0,0) 46(0,0) 34(0,0) 26(0,0)");
  // 45 reads a host variable and 46 writes one. The 34 that follows belongs to it and names the
  // slot: the source for a write, the target, here temporary 1, for a read.
  EXPECT_EQ(Listing("var A: Integer; begin A := Result end."), "19(0,0) 45(0,0) 34(1,0) 48(0,1) 26(0,0)");
  // Inside a function Result := sets its own slot.
  EXPECT_EQ(Listing("function F: Integer; begin Result := 1 end; begin F end."),
            "19(0,0) 23(1,0) 48(0,1) 50(0,0) 49(1,0) 48(1,0) 26(0,0)");
}

struct TMessageCase {
  const char* Source;
  int Line;
  // The text without the line, compared in full. Odd spellings and the double space in "T
  // declaration  error" are part of what the compiler must produce.
  const char* Message;
};

// Compilation stops at the first error, so each source is built to reach its message before
// another can arise, and many simply break off in the middle. Tokens quoted in messages follow a
// pattern: an identifier appears in upper case (Zzz as ZZZ), a number as its digits, a symbol such
// as ) as 0.
TEST_F(CompilerTest, EveryCompileMessage) {
  const TMessageCase cases[] = {
      {"program ; begin end.", 1, "Program name expected"},
      {"program P begin end.", 1, "Operator delimeter expected"},
      {"var A: Integer; 5", 1, "Variable name expected"},
      {"label 5;", 1, "Label name expected"},
      {"label L, L;", 1, "Label <L> already defined"},
      {"label L L;", 1, "Comma or delimeter expected"},
      {"var 5: Integer;", 1, "Variable name expected"},
      {"var A: Integer; var A: Integer;", 1, "Variable <A> already defined"},
      {"var A: Integer; procedure P; var A: Integer; begin end; begin end.", 1, "Variable <A> already defined"},
      {"var A Integer;", 1, "Error in variable declaration block"},
      {"type T class end;", 1, "T declaration  error"},
      {"type T = integer;", 1, "Only class declarations allowed"},
      {"type T = class(5) end;", 1, "Parent name expected"},
      {"type T = class(TObject; end;", 1, ") Expected"},
      {"type T = class property X; end;", 1, "Properties not implemented"},
      {"type T = class const end;", 1, "Error in class declaration"},
      {"type T = class", 1, "Error in class declaration"},
      {"procedure 5;", 1, "Identifier expected"},
      {"procedure P(5);", 1, "Method parameters declaration error"},
      {"procedure P(X);", 1, "Method declaration error"},
      {"procedure P(X: Integer;", 1, "Method parameters declaration error"},
      {"var A: Integer; A := 1", 1, "Variable <A> already defined"},
      {"var A: Integer; 1", 1, "Variable name expected"},
      {"if", 1, "Error in declaration block"},
      {"x", 1, "Error in declaration block"},
      {"begin A := 1 end.", 1, "Variable <A> not defined"},
      {"begin\n  ;\nend.", 1, "Unknown identifier: 0"},
      {"begin X end.", 1, "Unknown identifier: X"},
      {"begin L: end.", 1, "Label <L> not defined"},
      {"begin goto L end.", 1, "Label <L> not defined"},
      {"begin goto 5 end.", 1, "Label name expected"},
      {"var A: Integer; begin A := 1 A := 2 end.", 1, "Operator delimeter expected"},
      {"var A: Integer; begin if A A := 1 end.", 1, "THEN expected"},
      {"var A: Integer; begin repeat if A then A := 1 until A end.", 1, "ELSE expected"},
      {"var A: Integer; begin while A A := 1 end.", 1, "DO expected"},
      {"var A: Integer; begin repeat A := 1;", 1, "UNTIL Expected"},
      {"var A: Integer; begin for A = 1 to 2 do end.", 1, "Colon expected"},
      {"var A: Integer; begin for A : 1 to 2 do end.", 1, "= expected"},
      {"var A: Integer; begin for A := 1 upto 2 do A := 1 end.", 1, "TO or DOWNTO expected"},
      {"var A: Integer; begin for A := 1 to 2 A := 1 end.", 1, "DO expected"},
      {"begin for 5 := 1 to 2 do end.", 1, "Variable name expected"},
      {"begin for B := 1 to 2 do end.", 1, "Variable <B> not defined"},
      {"label L; begin L: end.", 1, "Link Error"},
      {"procedure", 1, "Identifier expected"},
      {"begin", 1, "END expected"},
      {"5", 1, "Error in declaration block"},
      {"var A: Integer; A", 1, "Variable <A> already defined"},
      {"begin 5 end.", 1, "Unknown identifier: 5"},
      {"var A: Integer; begin A := (1 end.", 1, ") expected"},
      {"var A: Integer; begin A := Copy 1 end.", 1, "( expected"},
      {"var A: Integer; begin A := Copy(1 2, 3) end.", 1, "Comma expected"},
      {"var A: Integer; begin A := B.5 end.", 1, "Identifier expected"},
      {"var A: Integer; begin A := 1.X end.", 1, "Real constant declaration error"},
      {"var A: Integer; begin A := $FF end.", 1, "Hex constant declaration error"},
      {"var A: Integer; begin A := #'a' end.", 1, "String constant declaration error"},
      {"var A: Integer; begin A := 'a'#X end.", 1, "String constant declaration error"},
      {"var A: Integer; begin A := Print(1) end.", 1, "Invalid procedure usage"},
      {"var A: Integer; procedure P(X: Integer); begin end; begin A := P end.", 1, "Invalid procedure usage"},
      {"var A: Integer; begin A := Zzz end.", 1, "Unknown identifier: ZZZ"},
      {"begin Inc2(5, 1) end.", 1, "Variable name expected"},
      {"begin Inc2(Q, 1) end.", 1, "Variable <Q> not defined"},
      {"var L: TStringList; begin L.Strings[1] = 'a' end.", 1, "Colon expected"},
      {"var L: TStringList; begin L.Strings[1] :- 'a' end.", 1, "= expected"},
      {"var L: TStringList; begin L.Strings[1 := 'a' end.", 1, ") expected"},
      {"var A: Integer; begin A := Bad(1, 2) end.", 1, "Unsupported parameter type"},
      {"var A: Integer; begin A := Format('%d', 5) end.", 1, "[ expected but 5 found"},
      {"var A: Integer; begin A := Format('%d', [5) end.", 1, "] expected but 0 found"},
      {"var A: Integer; begin A := [1, 2) end.", 1, "] expected but 0 found"},
      // Decisions of our own.
      {"var A: Integer; begin A := ; end.", 1, "Expression expected"},
      {"var A: Integer; begin if then A := 1 end.", 1, "Expression expected"},
      {"var A: Integer; begin A := 2147483648 end.", 1, "Integer constant too large <2147483648>"},
      {"procedure P; forward; begin end.", 1, "Unsatisfied forward declaration <P>"},
      {"type T = class procedure M; end; begin T.M end.", 1, "Unsatisfied forward declaration <T.M>"},
      {"var A: Integer; procedure A; begin end; begin end.", 1, "Variable <A> already defined"},
      // Lines: line feeds before the reading position.
      {"var A: Integer;\nbegin\n  A := 1\n  A := 2\nend.", 4, "Operator delimeter expected"},
  };
  for (const TMessageCase& c : cases) {
    // CompileErrorText builds the expected text, so the table does not repeat how line and message
    // are joined.
    EXPECT_EQ(Message(c.Source), CompileErrorText(c.Line, c.Message)) << c.Source;
  }
}

// Several sources are counterparts of failing ones in the message table. A forward declaration
// compiles once its body follows, a label compiles when a statement comes after it instead of End,
// and a parameter may reuse a global name that a local variable may not.
TEST_F(CompilerTest, AcceptedForms) {
  const char* accepted[] = {
      "var A: Integer; procedure P(A: Integer); begin end; begin end.",  // a parameter named like a global is fine
      "type T = class; begin end.",
      "type T = class(TObject); begin end.",
      "var A, B: Integer; begin A := (A = 1) and (B = 2) end.",
      "label L; begin L: goto L end.",
      "var A: Integer; begin A := Copy(A, 1, 2); A := Copy[A, 1, 2] end.",
      "program X; uses A, B; interface implementation begin end. trailing text",
      "procedure P; forward; procedure P; begin end; begin P end.",
      "type T = class private X: Integer; public procedure M; end; procedure T.M; begin X := 1 end; begin end.",
      "procedure P; virtual; stdcall; begin end; begin end.",
  };
  for (const char* source : accepted) EXPECT_EQ(Message(source), "") << source;
  // Without brackets the relation level fails on the stray "= 2".
  EXPECT_NE(Message("var A, B: Integer; begin A := A = 1 and B = 2 end."), "");
}

// The counts lie beyond the limits: 5002 variables, 101 parameters and 202 list elements are
// refused. The test does not show the largest count that is still accepted.
TEST_F(CompilerTest, LimitsAreRefused) {
  std::string vars = "var ";
  for (int i = 0; i < 5002; ++i) vars += (i ? ", V" : "V") + std::to_string(i);
  vars += ": Integer; begin end.";
  EXPECT_EQ(Message(vars), CompileErrorText(1, "Too many variables"));

  std::string params = "procedure P(";
  for (int i = 0; i < 101; ++i) params += (i ? "; X" : "X") + std::to_string(i) + ": Integer";
  params += "); begin end; begin end.";
  EXPECT_EQ(Message(params), CompileErrorText(1, "Too many parameters"));

  std::string list = "begin Print([";
  for (int i = 0; i < 202; ++i) list += i ? ", 1" : "1";
  list += "]) end.";
  EXPECT_EQ(Message(list), CompileErrorText(1, "Too many array elements"));
}

// Brackets, blocks and routines nest through different parts of the grammar, so each needs its own
// depth check. Input of this depth must end in a message instead of exhausting the stack.
TEST_F(CompilerTest, DeepNestingIsRefused) {
  const std::string brackets = "var A: Integer; begin A := " + std::string(5000, '(') + "1" + std::string(5000, ')') + " end.";
  EXPECT_EQ(Message(brackets), CompileErrorText(1, "Nesting too deep"));
  std::string blocks = "begin ";
  // No matching End is written. The depth check has to stop the compiler first, otherwise the
  // message would be "END expected".
  for (int i = 0; i < 5000; ++i) blocks += "begin ";
  EXPECT_EQ(Message(blocks), CompileErrorText(1, "Nesting too deep"));
  std::string routines;
  // A heading without a body makes the next heading a local routine of it, so P1 is nested in P0,
  // P2 in P1, and so on.
  for (int i = 0; i < 5000; ++i) routines += "procedure P" + std::to_string(i) + "; ";
  EXPECT_EQ(Message(routines), CompileErrorText(1, "Nesting too deep"));
  // 100 levels are fine.
  EXPECT_EQ(Message("var A: Integer; begin A := " + std::string(100, '(') + "1" + std::string(100, ')') + " end."), "");
}

TEST_F(CompilerTest, UnwritableConstantFailsTheCompilation) {
  // The constant is found by name like mbRight, so the expression itself is accepted. The failure
  // comes when the program is written, because a date is not a type that can be stored there, and
  // it must still arrive as a compile message.
  engine.Constants.RegisterConst("SomeDate", Variant::Date(45000));
  EXPECT_EQ(Message("var A: Integer; begin A := SomeDate end."),
            CompileErrorText(1, "Unknown variable type during writing program"));
}

}  // namespace
}  // namespace ferian::script
