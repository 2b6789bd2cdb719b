// The virtual machine: compiled scripts run to their values, every opcode,
// host calls with by-reference arguments, host variables, the current
// object, errors that leave a slot unchanged, the return stack and the stop
// request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/engine/binprog.h"
#include "script/engine/compiler.h"
#include "script/engine/engine.h"
#include "script/engine/progformat.h"

namespace ferian::script {
namespace {

// Every test gets its own engine whose tables are filled in the constructor, so the routines,
// objects and host variable that scripts name are in place before a test body compiles anything.
// Load and Run compile against those tables, and the routines write what they saw back into the
// fixture's fields.
class MachineTest : public ::testing::Test {
 protected:
  MachineTest() {
    // Sum4(a, b, c, d) and Twice(var x): four parameters, by reference.
    RegisterFunc(
        engine.Functions, "Sum4",
        [](TObjectRef, std::string&, TArgs& args, Variant& result) {
          // Each argument has its own decimal place, so Sum4(1, 2, 3, 4) is 1234, and a swapped or
          // lost argument shows up as a different number.
          result = Variant::Int(args[0].AsInteger() * 1000 + args[1].AsInteger() * 100 + args[2].AsInteger() * 10 +
                                args[3].AsInteger());
        },
        {pkValue, pkValue, pkValue, pkValue}, 3);
    RegisterProc(
        engine.Functions, "Twice", [](TObjectRef, std::string&, TArgs& args, Variant&) {
          // The result goes back through args[0], which reaches the caller's variable because the
          // parameter is pkVar.
          args[0] = Variant::Int(args[0].AsInteger() * 2);
        },
        {pkVar}, 0);
    RegisterFunc(
        engine.Functions, "Count", [](TObjectRef, std::string&, TArgs& args, Variant& result) {
          // Element 0 of a script array holds its element count and the values start at 1, so
          // Count([7, 8, 9]) is 3. Count(7, 8) gives 2 because loose arguments are gathered into
          // such an array as well.
          result = args[0].ArrayValue().Items[0];
        },
        {pkOpenList}, 0);
    RegisterFunc(
        engine.Functions, "Fail", [](TObjectRef, std::string&, TArgs&, Variant&) {
          throw EScriptRunError("refused");
        },
        {pkNone}, 0);
    // The class has to be registered before the handles below, which are tied to its class
    // information.
    const TClassInfo& listClass = engine.Classes.Register("TList", "TObject");
    RegisterProperty(
        engine.Functions, "TList.Size",
        [this](TObjectRef self, std::string& member, TArgs&, Variant& result) {
          lastMember = member;
          // The object is told by its address: 1 for listA, 2 for listB and 0 for anything else,
          // so the number shows which object was current during the call.
          result = Variant::Int(self.Object == &listA ? 1 : self.Object == &listB ? 2 : 0);
        },
        nullptr);
    auto a = std::make_unique<TObjItem>();
    a->ClassName = "TList";
    a->Handle = engine.Objects.HandleOf(&listA, &listClass);
    objects.Add("ListA", std::move(a));
    // ListB gets a handle but no entry in objects, so no script can name it; a test has to pass
    // the handle in as a value.
    handleB = engine.Objects.HandleOf(&listB, &listClass);
    // A host variable provider with one variable, Counter.
    engine.HostVars.AddHostVarProvider(
        "Host", false, nullptr, [](std::string_view name) { return name == "COUNTER" ? 3 : -1; },
        [this](int id) { return id == 3 ? counter : Variant(); },
        [this](int id, const Variant& v) {
          // Writes go to the fixture's counter, where a test can read them after the run. The id
          // is the 3 that the name lookup gives for COUNTER; the lookup compares capitals while
          // scripts write Counter, so the name arrives in upper case.
          if (id == 3) counter = v;
        });
  }

  std::unique_ptr<TBinProg> Load(const std::string& source) {
    // The compiler's bytes go straight into the machine, which checks them as it loads. The caller
    // holds the program and can still look at its slots after a run that ended in an error.
    return std::make_unique<TBinProg>(CompileScript(source, engine, &objects), engine);
  }
  // Runs the source; slot 0 afterwards.
  Variant Run(const std::string& source) {
    auto prog = Load(source);
    prog->RunProgram(0);
    // Slot 0 belongs to the first variable the source declares. The value is returned as a copy
    // because the program is destroyed on return.
    return prog->Slot(0);
  }

  TScriptEngine engine;
  TObjCollect objects;
  // Only the addresses of these two matter, as the identities of the host objects.
  int listA = 0, listB = 0;
  std::uint32_t handleB = 0;
  std::string lastMember;
  Variant counter = Variant::Int(10);
};

TEST_F(MachineTest, MinimalProgramHaltsAfterTwoSteps) {
  auto prog = Load("begin end.");
  // The first step completes with the counter at 1, and the second reaches the halt and returns
  // false.
  EXPECT_TRUE(prog->Step());
  EXPECT_EQ(prog->ProgramCounter(), 1);
  EXPECT_FALSE(prog->Step());
  // Slots start as the integer 0.
  EXPECT_EQ(prog->Slot(5000).Type(), varInteger);
}

// Both the text and the type code are compared, since the text alone hides the type: '1' + 2
// prints as 3 but is a double.
struct TValueCase {
  const char* Expression;
  const char* Text;
  std::uint16_t Type;
};

TEST_F(MachineTest, OperatorsAndComparisons) {
  // Integer results that pass 32 bits widen to varInt64, as in 2147483647 + 1. Equality also
  // compares types, so 1 = 1.0 is False, while ordering converts, so 1 < 1.5 is True. The operator
  // not works on bits for an integer (not 0 is -1) and on truth for a boolean.
  const TValueCase cases[] = {
      {"1 + 2", "3", varInteger},
      {"'a' + 'b'", "ab", varString},
      {"'a' + 'b' + 'c' + 'd'", "abcd", varString},
      {"7 - 10", "-3", varInteger},
      {"6 * 7", "42", varInteger},
      {"2147483647 + 1", "2147483648", varInt64},
      {"65536 * 65536", "4294967296", varInt64},
      {"7 div 2", "3", varInteger},
      {"7 mod 2", "1", varInteger},
      {"7 / 2", "3.5", varDouble},
      {"1 shl 4", "16", varInteger},
      {"256 shr 4", "16", varInteger},
      {"not True", "False", varBoolean},
      {"not 0", "-1", varInteger},
      {"5 or 2", "7", varInteger},
      {"5 xor 1", "4", varInteger},
      {"6 and 3", "2", varInteger},
      {"True and False", "False", varBoolean},
      {"2 >= 2", "True", varBoolean},
      {"1 = 1", "True", varBoolean},
      {"1 = 1.0", "False", varBoolean},
      {"1 <> 1.0", "True", varBoolean},
      {"'a' = 'a'", "True", varBoolean},
      {"3 <= 2", "False", varBoolean},
      {"3 > 2", "True", varBoolean},
      {"1 < 1.5", "True", varBoolean},
      {"'a' < 'b'", "True", varBoolean},
      {"-(2 * 3)", "-6", varInteger},
      {"-2 * 3", "-6", varInteger},
      {"'1' + 2", "3", varDouble},
      {"Sum4(1, 2, 3, 4)", "1234", varInteger},
      {"Count([7, 8, 9])", "3", varInteger},
      {"Count(7, 8)", "2", varInteger},
      {"ListA.Size", "1", varInteger},
      {"Counter + 1", "11", varInteger},
      {"Nil", "0", varInteger},
      {"0x10 + $10", "32", varInteger},
  };
  for (const TValueCase& c : cases) {
    // X is declared Integer, yet it takes the type of whatever is assigned, so the slot shows the
    // expression's own type.
    const Variant v = Run(std::string("var X: Integer; begin X := ") + c.Expression + " end.");
    EXPECT_EQ(v.AsString(), c.Text) << c.Expression;
    EXPECT_EQ(v.Type(), c.Type) << c.Expression;
  }
}

TEST_F(MachineTest, StatementsRunToTheirValues) {
  // The downto row computes X * 2 + 1 ten times from 0, which is 1023. In the row with N, the
  // first pass lowers N from 5 to 3, so the loop runs for 1, 2 and 3 only. The while row stops at
  // 105, the first multiple of 7 that is not below 100.
  const TValueCase cases[] = {
      {"var X, I: Integer; begin X := 0; for I := 1 to 10 do X := X + I end.", "55", varInteger},
      {"var X, I: Integer; begin X := 0; for I := 10 downto 1 do X := X * 2 + 1 end.", "1023", varInteger},
      // After the loop the variable holds the first value that failed.
      {"var I, X: Integer; begin for I := 1 to 3 do X := I; I := I end.", "4", varInteger},
      // The final value is evaluated before every iteration.
      {"var X, I, N: Integer; begin N := 5; X := 0; for I := 1 to N do begin N := 3; X := X + 1 end end.", "3",
       varInteger},
      {"var X: Integer; begin X := 0; while X < 100 do X := X + 7 end.", "105", varInteger},
      {"var X: Integer; begin X := 0; repeat X := X + 1 until X = 5 end.", "5", varInteger},
      {"var X: Integer; begin if 1 = 1.0 then X := 1 else X := 2 end.", "2", varInteger},
      {"var X: Integer; begin X := 3; if X > 2 then X := 1 end.", "1", varInteger},
      {"label L; var X: Integer; begin X := 0; L: X := X + 1; if X < 3 then goto L end.", "3", varInteger},
      {"var X: Integer; begin X := 5; Twice(X) end.", "10", varInteger},
      {"var X: Integer; function Sq(N: Integer): Integer; begin Result := N * N end; begin X := Sq(9) end.", "81",
       varInteger},
      {"var X: Integer; procedure Bump(var V: Integer); begin V := V + 1 end; begin X := 1; Bump(X); Bump(X) end.",
       "3", varInteger},
      // Recursion shares the slots: each argument is stored before the next is compiled.
      {"var X: Integer; function F(N: Integer): Integer; begin if N = 0 then Result := 0 else Result := F(N - 1) + 1 "
       "end; begin X := F(5) end.",
       "5", varInteger},
      {"var X: Integer; begin X := 2; Counter := X * 21 end.", "2", varInteger},
      {"var X: Integer; begin X := [1, 'a']; end.", "", varArray | varVariant},
  };
  for (const TValueCase& c : cases) {
    const Variant v = Run(c.Expression);
    // The array row is checked element by element and its Text is not used. High is 2 for two
    // values because element 0 holds the count.
    if (v.IsArray()) {
      EXPECT_EQ(v.ArrayValue().High, 2);
      EXPECT_EQ(v.ArrayValue().Items[0].AsInteger(), 2);
      EXPECT_EQ(v.ArrayValue().Items[2].AsString(), "a");
    } else {
      EXPECT_EQ(v.AsString(), c.Text) << c.Expression;
    }
    EXPECT_EQ(v.Type(), c.Type) << c.Expression;
  }
  // The engine is shared by all rows, so the value written by Counter := X * 21 with X at 2 is
  // still there after the loop.
  EXPECT_EQ(counter.AsInteger(), 42);
}

TEST_F(MachineTest, CurrentObjectAndMemberName) {
  auto prog = Load("var X: Integer; begin X := ListA.Size end.");
  prog->RunProgram(0);
  EXPECT_EQ(prog->Slot(0).AsInteger(), 1);
  EXPECT_EQ(lastMember, "Size");
  // The current object stays after the call.
  EXPECT_NE(prog->CurrentObject(), 0u);
}

TEST_F(MachineTest, ObjectVariableSelectsItsObject) {
  // A run does not clear the engine's Result at its start, which lets the script read the handle
  // from it.
  engine.Result = Variant::Object(handleB);
  // The run's Result carries the handle of ListB; L.Size acts on it.
  auto prog = Load("var X: Integer; L: TList; begin L := Result; X := L.Size end.");
  prog->RunProgram(0);
  EXPECT_EQ(prog->Slot(0).AsInteger(), 2);
  EXPECT_EQ(prog->CurrentObject(), handleB);
  // A new run starts without a current object.
  auto other = Load("var X: Integer; begin X := 1 end.");
  other->RunProgram(0);
  EXPECT_EQ(other->CurrentObject(), 0u);
}

TEST_F(MachineTest, FailedOperationLeavesTheSlotUnchanged) {
  struct TCase {
    const char* Expression;
    const char* Error;
  };
  // X is slot 0, Y is slot 1 and the first temporary is slot 2. Each expression copies X into the
  // temporary and fails while working on it.
  const TCase cases[] = {
      {"X + 'abc'", "Could not convert variant of type (String) into type (Double)"},
      {"X div 0", "Division by zero"},
      {"X / 0", "Floating point division by zero"},
      {"X < 'abc'", "Could not convert variant of type (String) into type (Double)"},
  };
  for (const TCase& c : cases) {
    // The operation works on the temporary that holds the copy of X.
    auto prog = Load(std::string("var X, Y: Integer; begin X := 6; Y := ") + c.Expression + " end.");
    try {
      prog->RunProgram(0);
      // ADD_FAILURE records the failure and goes on, so the remaining rows are still run.
      ADD_FAILURE() << c.Expression;
    } catch (const EVariantError& e) {
      EXPECT_EQ(std::string(e.what()), c.Error);
    }
    // The temporary must still hold the 6 copied from X, and Y its initial 0, because the
    // assignment comes after the operation that failed.
    EXPECT_EQ(prog->Slot(2).AsInteger(), 6) << c.Expression;
    EXPECT_EQ(prog->Slot(1).AsInteger(), 0) << c.Expression;
  }
  // A host routine's exception leaves the run as it is.
  auto prog = Load("var X: Integer; begin X := Fail end.");
  EXPECT_THROW(prog->RunProgram(0), EScriptRunError);
}

TEST_F(MachineTest, ReturnOnEmptyStackHaltsAndRoutineStartsFromItsLabel) {
  auto prog = Load("var X: Integer; procedure P; begin X := X + 1 end; begin P; P end.");
  prog->RunProgram(0);
  EXPECT_EQ(prog->Slot(0).AsInteger(), 2);
  // A host event calls P directly: the return with an empty stack halts.
  prog->RunProgram(prog->LabelTarget(1));
  // The second start keeps the slots of the first, so X goes from 2 to 3 instead of starting again
  // at 0.
  EXPECT_EQ(prog->Slot(0).AsInteger(), 3);
  EXPECT_EQ(prog->ReturnDepth(), 0);
}

TEST_F(MachineTest, EndlessRecursionIsAStackOverflow) {
  auto prog = Load("procedure P; begin P end; begin P end.");
  try {
    prog->RunProgram(0);
    FAIL();
  } catch (const EScriptRunError& e) {
    EXPECT_EQ(std::string(e.what()), "Stack overflow");
  }
  // The error does not unwind the return stack: the depth stays at the full size that the
  // recursion reached.
  EXPECT_EQ(prog->ReturnDepth(), kReturnStackSize);
  // The next run starts with an empty return stack: P's return halts.
  auto counterProg = Load("var X: Integer; procedure P; begin X := X + 1 end; begin P end.");
  counterProg->RunProgram(0);
  EXPECT_EQ(counterProg->ReturnDepth(), 0);
}

TEST_F(MachineTest, StopRequestEndsALoopingScript) {
  auto prog = Load("var X: Integer; begin X := 0; while True do X := X + 1 end.");
  int polls = 0;
  // The poll asks for a stop on its third call, so two refusals must let the script go on.
  prog->SetAbortPoll([&polls] { return ++polls == 3; });
  try {
    prog->RunProgram(0);
    FAIL();
  } catch (const EScriptRunError& e) {
    EXPECT_EQ(std::string(e.what()), "Script run stopped by the user");
  }
  EXPECT_EQ(polls, 3);
  // Three polls: about 30,000 instructions of seven per iteration.
  EXPECT_NEAR(prog->Slot(0).AsInteger(), 30000 / 7, 3);
}

TEST_F(MachineTest, InvalidOpcodesAndOperandsAreRefusedAtLoad) {
  struct TCase {
    // The instructions are written by hand to make programs the loader has to refuse.
    std::vector<TProgItem> Code;
    std::vector<std::int32_t> Labels;
    // Only the number of constants matters to the range check, so each is filled with the integer
    // 1.
    int Constants;
    const char* Message;
  };
  // Sum4 has four parameters and one item carries three argument slots, so a complete call is
  // followed by two items, {0, 1, 2} and {3, 0, 0}.
  const int four = engine.Functions.IndexOf("SUM4");
  // Slots end at 5000, so 5001 is refused, and with one constant only index 0 is valid. A host
  // variable read and an array store each need a second item after them, just as a host call needs
  // its argument items.
  const TCase cases[] = {
      {{{21, 0, 0}}, {}, 0, "instruction 0: Invalid opcode 21"},
      {{{34, 0, 0}}, {}, 0, "instruction 0: Invalid opcode 34"},
      {{{-1, 0, 0}}, {}, 0, "instruction 0: Invalid opcode -1"},
      {{{opCopy, 5001, 0}}, {}, 0, "operand out of range (opcode 48)"},
      {{{opAdd, 0, -1}}, {}, 0, "operand out of range (opcode 0)"},
      {{{opLoadConst, 0, 1}}, {}, 1, "operand out of range (opcode 23)"},
      {{{opJump, 1, 0}}, {0}, 0, "operand out of range (opcode 19)"},
      {{{opJumpFalse, 0, 0}}, {}, 0, "operand out of range (opcode 20)"},
      {{{opHostCall, 0, 100000}}, {}, 0, "operand out of range (opcode 42)"},
      {{{opHostCall, 0, four}, {0, 1, 2}}, {}, 0, "arguments missing"},
      {{{opHostCall, 0, four}, {0, 1, 2}, {9999, 0, 0}}, {}, 0, "argument out of range"},
      {{{opReadHostVar, 0, 0}, {opAdd, 0, 0}}, {}, 0, "host variable without its slot"},
      {{{opReadHostVar, 0, 99}, {opPseudo, 0, 0}}, {}, 0, "operand out of range (opcode 45)"},
      {{{opNewArray, 0, 1000000}}, {}, 0, "operand out of range (opcode 51)"},
      {{{opStoreElement, 0, 0}}, {}, 0, "array store without its array"},
      {{{opHalt, 0, 0}}, {2}, 0, "label 0 out of range"},
      // A jump into the arguments of a host call.
      {{{opHostCall, 0, four}, {0, 1, 2}, {3, 0, 0}, {opJump, 0, 0}}, {2}, 0, "label 0 out of range"},
  };
  for (const TCase& c : cases) {
    std::vector<Variant> constants(static_cast<std::size_t>(c.Constants), Variant::Int(1));
    const std::string bytes = WriteProgram(constants, c.Labels, c.Code);
    try {
      // The refusal comes from the constructor, before any instruction has run.
      TBinProg prog(bytes, engine);
      ADD_FAILURE() << c.Message;
    } catch (const ECompilerError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
  // A program without instructions halts at once; a label may name the end.
  TBinProg empty(WriteProgram({}, {0}, {}), engine);
  EXPECT_FALSE(empty.Step());
  // A start inside a host call's arguments is refused.
  TBinProg call(WriteProgram({}, {}, {{opHostCall, 0, four}, {0, 1, 2}, {3, 0, 0}}), engine);
  // Instruction 1 is the first argument item of the call at 0, so it is data and no place to
  // start.
  EXPECT_THROW(call.RunProgram(1), ECompilerError);
}

TEST_F(MachineTest, ArraysNestTo32Levels) {
  // A starts as a plain 1 and each pass wraps it once, so 32 passes give exactly the greatest
  // depth allowed.
  auto prog = Load("var A, I: Integer; begin A := 1; for I := 1 to 32 do A := [A] end.");
  prog->RunProgram(0);
  EXPECT_EQ(prog->Slot(0).ArrayValue().Depth, 32);
  // The pass that would make level 33 raises the error, so the loop comes nowhere near its 100000
  // passes.
  auto deeper = Load("var A, I: Integer; begin A := 1; for I := 1 to 100000 do A := [A] end.");
  try {
    deeper->RunProgram(0);
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(std::string(e.what()), "Arrays nested too deeply");
  }
}

TEST_F(MachineTest, ArrayStoreOutsideTheBoundsIsARunError) {
  // The index is a value in a slot, known only while running, so this program loads and fails in
  // the run.
  TBinProg prog(WriteProgram({}, {}, {{opNewArray, 0, 1}, {opStoreElement, 5, 1}, {0, 0, 0}}), engine);
  EXPECT_THROW(prog.RunProgram(0), EVariantError);
  // Slot 0 still holds its initial integer 0, so there is no array to store into.
  TBinProg notArray(WriteProgram({}, {}, {{opStoreElement, 0, 1}, {0, 0, 0}}), engine);
  EXPECT_THROW(notArray.RunProgram(0), EVariantError);
}

}  // namespace
}  // namespace ferian::script
