// The script engine against Lua 5.4 on the same small programs: the program
// is compiled (loaded) once and run many times. Lua runs the idiomatic form
// with locals; the host routine is a C function on the Lua side.
#include <benchmark/benchmark.h>

#include <string>

#include "core/startup/runtime.h"
#include "script/engine/binprog.h"
#include "script/engine/compiler.h"
#include "script/engine/engine.h"

#ifdef FERIAN_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using namespace ferian::script;

// The same small program for both engines: RunScript compiles the Script half and RunLua loads the
// Lua half, both outside the timed loop. The Lua half ends by returning an integer, since RunLua
// reads its result with lua_tointeger.
struct TProgramPair {
  const char* Script;
  const char* Lua;
};

// The loop count is fixed in the text, so this pair is registered without an argument. The full
// sum is 500000500000, more than 32 bits hold.
const TProgramPair kIntegerLoop = {
    "var I, S: Integer; begin S := 0; for I := 1 to 1000000 do S := S + I end.",
    "local s = 0 for i = 1, 1000000 do s = s + i end return s",
};
// Integer arithmetic with Div, Mod, * and + in one expression (Lua's // and %
// give the same results on these positive operands).
const TProgramPair kArithmetic = {
    "var I, S: Integer; begin S := 0; for I := 1 to {N} do S := (S + I mod 7 * 3 + I div 5) mod 1000003 end.",
    "local s = 0 for i = 1, {N} do s = (s + i % 7 * 3 + i // 5) % 1000003 end return s",
};
// The text grows by one character per step up to 100000, so the cost of appending to a long string
// dominates. Lua returns the length, not the text.
const TProgramPair kConcatenation = {
    "var I: Integer; S: String; begin S := ''; for I := 1 to 100000 do S := S + 'x' end.",
    "local s = '' for i = 1, 100000 do s = s .. 'x' end return #s",
};
const TProgramPair kScriptCalls = {
    "var I, S: Integer; function Add(A, B: Integer): Integer; begin Result := A + B end; "
    "begin S := 0; for I := 1 to {N} do S := Add(S, I) end.",
    "local function add(a, b) return a + b end local s = 0 for i = 1, {N} do s = add(s, i) end return s",
};
// HostAdd and hostadd must be registered under these names in the engine that runs the program;
// RunScript and RunLua do that.
const TProgramPair kHostCalls = {
    "var I, S: Integer; begin S := 0; for I := 1 to {N} do S := HostAdd(S, I) end.",
    "local hostadd = hostadd local s = 0 for i = 1, {N} do s = hostadd(s, i) end return s",
};

// Building texts with the language's built-ins: numbers to text, a search
// and two copies per step.
const TProgramPair kStringBuilding = {
    "var I, N, P: Integer; S, T: String; begin N := 0; for I := 1 to 100000 do begin "
    "T := IntToStr(I) + '-' + IntToStr(I * 7); P := Pos('-', T); "
    "S := Copy(T, 1, P - 1) + Copy(T, P + 1, 10); N := N + Length(S) end end.",
    "local n = 0 for i = 1, 100000 do local t = tostring(i) .. '-' .. tostring(i * 7) "
    "local p = string.find(t, '-', 1, true) local s = string.sub(t, 1, p - 1) .. string.sub(t, p + 1, p + 10) "
    "n = n + #s end return n",
};

// The program's text with its loop count ({N}) from the benchmark's argument;
// a text without one stays as it is.
std::string WithCount(const char* text, const benchmark::State& state) {
  // Only the first {N} is replaced; 3 is its length. With an argument of 100000, "1 to {N} do"
  // becomes "1 to 100000 do". The argument is read only when a marker is found, so a program
  // holding {N} has to be registered with Arg.
  std::string program = text;
  const std::size_t at = program.find("{N}");
  if (at != std::string::npos) program.replace(at, 3, std::to_string(state.range(0)));
  return program;
}

void RunScript(benchmark::State& state, const TProgramPair& program) {
  TScriptEngine engine;
  RegisterFunc(
      engine.Functions, "HostAdd",
      [](TObjectRef, std::string&, TArgs& args, Variant& result) {
        result = Variant::Int(args[0].AsInteger() + args[1].AsInteger());
      },
      {pkValue, pkValue}, 1);
  // HostAdd is registered before this compile, which gets the engine to work with. prog is
  // declared after engine and so is destroyed before it.
  TBinProg prog(CompileScript(WithCount(program.Script, state), engine), engine);
  for (auto _ : state) {
    // The programs set their result variable to zero or empty first, so a repeated run does the
    // same work as the first.
    prog.RunProgram(0);
    // The result is read by slot number. The scripts declare their result variable second (S, or N
    // in kStringBuilding), an order to keep when editing them.
    benchmark::DoNotOptimize(prog.Slot(1));
  }
}

void BM_Script_IntegerLoop(benchmark::State& state) { RunScript(state, kIntegerLoop); }
void BM_Script_Arithmetic(benchmark::State& state) { RunScript(state, kArithmetic); }
void BM_Script_Concatenation(benchmark::State& state) { RunScript(state, kConcatenation); }
void BM_Script_ScriptCalls(benchmark::State& state) { RunScript(state, kScriptCalls); }
void BM_Script_HostCalls(benchmark::State& state) { RunScript(state, kHostCalls); }
// The built-ins come with the engine of a run.
void BM_Script_StringBuilding(benchmark::State& state) {
  ferian::TRuntime rt;
  TScriptEngine& engine = ScriptEngine(rt);
  // The text goes in without WithCount because it has no {N}. For I = 3 the script builds "3-21",
  // finds the dash at 2, joins "3" and "21" and adds 3 to N.
  TBinProg prog(CompileScript(kStringBuilding.Script, engine), engine);
  for (auto _ : state) {
    prog.RunProgram(0);
    benchmark::DoNotOptimize(prog.Slot(1));
  }
}

BENCHMARK(BM_Script_IntegerLoop)->Unit(benchmark::kMillisecond);
// The Lua benchmark of the same program takes the same two counts, so the rows can be compared
// directly.
BENCHMARK(BM_Script_Arithmetic)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Concatenation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_ScriptCalls)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_HostCalls)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_StringBuilding)->Unit(benchmark::kMillisecond);

#ifdef FERIAN_HAVE_LUA
// luaL_checkinteger raises a Lua error on an argument that is not an integer, which ends in the
// lua_pcall of RunLua. The returned 1 tells Lua how many results lie on the stack.
int LuaHostAdd(lua_State* L) {
  lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
  return 1;
}

void RunLua(benchmark::State& state, const TProgramPair& program) {
  lua_State* L = luaL_newstate();
  // kStringBuilding needs the standard libraries for tostring and the string functions.
  luaL_openlibs(L);
  lua_register(L, "hostadd", LuaHostAdd);
  if (luaL_loadstring(L, WithCount(program.Lua, state).c_str()) != LUA_OK) {
    // The message belongs to the Lua state, so it is handed over before lua_close frees it.
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  for (auto _ : state) {
    // lua_pcall consumes the function it calls, so a copy of the loaded chunk is pushed and the
    // original stays for the next iteration.
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    // Popping the result leaves the chunk on top again; without it the next lua_pushvalue would
    // copy a number, and the call would fail.
    lua_pop(L, 1);
  }
  lua_close(L);
}

void BM_Lua_IntegerLoop(benchmark::State& state) { RunLua(state, kIntegerLoop); }
void BM_Lua_Arithmetic(benchmark::State& state) { RunLua(state, kArithmetic); }
void BM_Lua_Concatenation(benchmark::State& state) { RunLua(state, kConcatenation); }
void BM_Lua_ScriptCalls(benchmark::State& state) { RunLua(state, kScriptCalls); }
void BM_Lua_HostCalls(benchmark::State& state) { RunLua(state, kHostCalls); }
void BM_Lua_StringBuilding(benchmark::State& state) { RunLua(state, kStringBuilding); }
BENCHMARK(BM_Lua_IntegerLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Arithmetic)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_Concatenation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_ScriptCalls)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_HostCalls)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_StringBuilding)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
