// The script machine on five small programs (support/scriptprograms.h):
//   IntLoop     10^6 iterations of $s = $s + $i
//   FloatArith  10^6 terms of the Leibniz series in single precision
//   StringBuild 1,000 appends of 'ab' and the counter's text
//   ExtCalls    10^5 calls of the sqrt built-in
//   Calls       recursive fib(20): 21,891 script function calls
//   Arrays      a 100-element int array filled and summed 2,000 times:
//               400,000 indexed accesses (compiled from the language's
//               source, as a script's loop over an array is)
// Side by side (sidebyside.h) with Lua 5.4 running the same programs (a
// while loop, local variables, math.sqrt, a recursive local function);
// before timing both sides must agree on the result (ints modulo 2^32,
// as Lua's integers are 64-bit; floats within 0.1 %, as Lua computes in
// double precision).
#include <engine/script/qscriptcompiler.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include "sidebyside.h"
#include "support/scriptasm.h"
#include "support/scriptprograms.h"

#ifdef VT_PEER_LUA
#include <lua.hpp>
#endif

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- Our side ---------------------------------------------------------------

struct Result {
  // Zero doubles as "no result": Run() hands back an untouched Result when the program fails, and
  // Ours() tests type for 0 to detect that.
  int type = 0;
  // 64 bits wide because Lua's integers are. Its sum for the int loop is 499999500000, which 32
  // bits cannot hold.
  int64_t i = 0;
  double f = 0.0;
  std::string s;
};

// One machine with its program loaded; Run() runs it once and takes its
// result off the stack.
class Machine {
 public:
  explicit Machine(const std::string& program) : bytes(scriptasm::Asm(program)) {
    qlog_setmask(0);
    loaded = vm.LoadMemory("bench.vcx", bytes.data(), bytes.size()) == QSCRIPT_LOADED;
  }
  bool Ok() const { return loaded; }
  // A run that does not finish, or that leaves the stack empty, returns type 0. Otherwise the type
  // of the top entry decides how its 32-bit word is read: reinterpreted as signed, reinterpreted
  // as a float, or resolved to text by the stack.
  Result Run() {
    Result r;
    if (vm.Run() != QSCRIPT_FINISHED) return r;
    QScriptStack* s = vm.GetStack();
    const QScriptStack::Entry* top = s->Top();
    if (!top) return r;
    r.type = top->type;
    if (top->type == QSCRIPT_TYPE_INT) r.i = static_cast<int32_t>(top->word);
    if (top->type == QSCRIPT_TYPE_FLOAT) r.f = std::bit_cast<float>(top->word);
    // Has to come before ClearStack(): r.s keeps its own copy of the text, so the Result stays
    // usable once the entry is gone.
    if (top->type == QSCRIPT_TYPE_STRING) r.s = s->StringOf(*top);
    vm.ClearStack();
    return r;
  }
  // The timed variant: the result is dropped unread, so decoding it does not count. Clearing the
  // stack does count, and starts the next run without the previous result.
  void RunOnly() {
    vm.Run();
    vm.ClearStack();
  }

 private:
  // Declared ahead of vm, which is given the addresses of types and callbacks. Members are
  // destroyed in reverse order, so vm goes first.
  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  QScriptVirtualMachine vm{scriptasm::DefaultHeader(), &callbacks, &types, nullptr};
  std::vector<uint8_t> bytes;
  bool loaded = false;
};

// The array program in the language; "result" takes its sum.
const char* kArraysSource =
    "int $a[100]\n"
    "int $s = 0\n"
    "int $r = 0\n"
    "int $i = 0\n"
    "while $r < 2000 do $r++ {\n"
    "  $i = 0\n"
    "  while $i < 100 do $i++ { $a[$i] = $i + $r }\n"
    "  $i = 0\n"
    "  while $i < 100 do $i++ { $s = $s + $a[$i] }\n"
    "}\n"
    "result $s\n";
// Joins the declaration of "result" in the function table to its handler in the callback table;
// both must be registered under the same id.
constexpr int kResultId = 9100;
// Carries the value from TakeResult() to CompiledMachine::Run(). It is shared by all machines, so
// it has to be read before another program runs.
int64_t g_result = 0;
bool TakeResult(QScriptStack* stack, void*) {
  int32_t v;
  if (!stack->PopInt(&v)) return false;
  g_result = v;
  return true;
}

// A machine running a program compiled from source; its result is what it
// gave "result".
class CompiledMachine {
 public:
  explicit CompiledMachine(const char* source) {
    qlog_setmask(0);
    // The signature goes to functions, which only the compiler receives; the handler goes to
    // callbacks, which compiler and vm share. Both are needed before CompileSource(), since the
    // source calls "result".
    functions.AddExtFunc(kResultId, nullptr, "result.$");
    functions.AddParam(kResultId, QSCRIPT_TYPE_INT, 1);
    callbacks.Add(kResultId, TakeResult);
    QScriptCompiler compiler(scriptasm::DefaultHeader(), &functions, &callbacks, &types);
    std::vector<uint8_t> bytes;
    // The && order matters: bytes are loaded only if compiling succeeded, and a failure of either
    // step leaves loaded false.
    loaded = compiler.CompileSource("bench.vsx", source, std::strlen(source), &bytes) &&
             vm.LoadMemory("bench.vcx", bytes.data(), bytes.size()) == QSCRIPT_LOADED;
  }
  bool Ok() const { return loaded; }
  Result Run() {
    Result r;
    // Reset so that a program that never reaches "result" reports 0 and not the value of an
    // earlier run.
    g_result = 0;
    if (vm.Run() != QSCRIPT_FINISHED) return r;
    r.type = QSCRIPT_TYPE_INT;
    r.i = g_result;
    return r;
  }
  // Unlike Machine, no ClearStack() here: TakeResult() has already popped the value.
  void RunOnly() { vm.Run(); }

 private:
  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  QScriptExFuncInterpreter functions;
  QScriptVirtualMachine vm{scriptasm::DefaultHeader(), &callbacks, &types, nullptr};
  bool loaded = false;
};

// Assembling, loading and one trial run happen before the timed loop. steps is the work in one run
// and only scales the reported items per second; it must match the size built into the program.
void Ours(benchmark::State& state, const std::string& program, int64_t steps) {
  Machine m(program);
  if (!m.Ok() || m.Run().type == 0) {
    state.SkipWithError("the program does not run");
    return;
  }
  for (auto _ : state) m.RunOnly();
  state.SetItemsProcessed(state.iterations() * steps);
}

void BM_QScriptVirtualMachine_IntLoop(benchmark::State& state) {
  Ours(state, scriptprograms::IntLoop(1000000), 1000000);
}
BENCHMARK(BM_QScriptVirtualMachine_IntLoop)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_FloatArith(benchmark::State& state) {
  Ours(state, scriptprograms::FloatSeries(1000000), 1000000);
}
BENCHMARK(BM_QScriptVirtualMachine_FloatArith)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_StringBuild(benchmark::State& state) {
  Ours(state, scriptprograms::StringBuild(1000), 1000);
}
BENCHMARK(BM_QScriptVirtualMachine_StringBuild)->Unit(benchmark::kMicrosecond);

void BM_QScriptVirtualMachine_ExtCalls(benchmark::State& state) {
  Ours(state, scriptprograms::SqrtSum(100000), 100000);
}
BENCHMARK(BM_QScriptVirtualMachine_ExtCalls)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_Calls(benchmark::State& state) {
  // fib(n) makes 2 * F(n + 1) - 1 calls, counting the outermost: for 20 that is 2 * 10946 - 1 =
  // 21891.
  Ours(state, scriptprograms::Fibonacci(20), 21891);
}
BENCHMARK(BM_QScriptVirtualMachine_Calls)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_Arrays(benchmark::State& state) {
  CompiledMachine m(kArraysSource);
  // Each pass adds 0 + ... + 99 = 4950 plus 100 * $r. Over $r = 0 to 1999 that is 9900000 +
  // 199900000 = 209800000, which fits a signed 32-bit int. A failed run gives 0, so this one test
  // covers it too.
  if (!m.Ok() || m.Run().i != 209800000) {
    state.SkipWithError("the program does not run");
    return;
  }
  for (auto _ : state) m.RunOnly();
  // 2,000 passes of 100 writes and 100 reads.
  state.SetItemsProcessed(state.iterations() * 400000);
}
BENCHMARK(BM_QScriptVirtualMachine_Arrays)->Unit(benchmark::kMillisecond);

}  // namespace

#ifdef VT_PEER_LUA
namespace {

// --- Lua's versions of the programs ---------------------------------------
const char* kIntLoopLua =
    "local i, s = 0, 0\n"
    "while i < 1000000 do s = s + i; i = i + 1 end\n"
    "return s\n";
// sum starts as 0.0, so the result is a Lua float and its type matches in Same().
const char* kFloatArithLua =
    "local sum, sign, k = 0.0, 1.0, 0\n"
    "while k < 1000000 do sum = sum + sign / (2 * k + 1); sign = 0.0 - sign; k = k + 1 end\n"
    "return sum\n";
// i must stay an integer: Lua 5.4 would write a float counter as "0.0", not "0", and the texts
// would differ.
const char* kStringBuildLua =
    "local s, i = '', 0\n"
    "while i < 1000 do s = s .. ('ab' .. i); i = i + 1 end\n"
    "return s\n";
// Holding math.sqrt in a local spares two table lookups per iteration, so the loop measures mostly
// the call.
const char* kExtCallsLua =
    "local sqrt = math.sqrt\n"
    "local x, i = 0.0, 0\n"
    "while i < 100000 do x = x + sqrt(i); i = i + 1 end\n"
    "return x\n";
// Indices are shifted by one because Lua's array part starts at 1; element 0 would land in the
// hash part.
const char* kArraysLua =
    "local a, s, r = {}, 0, 0\n"
    "while r < 2000 do\n"
    "  local i = 0\n"
    "  while i < 100 do a[i + 1] = i + r; i = i + 1 end\n"
    "  i = 0\n"
    "  while i < 100 do s = s + a[i + 1]; i = i + 1 end\n"
    "  r = r + 1\n"
    "end\n"
    "return s\n";
const char* kCallsLua =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "return fib(20)\n";

// A Lua state with the chunk compiled once; Run() calls it.
class LuaChunk {
 public:
  // On success the compiled function stays at the top of the stack, where Run() and RunOnly()
  // expect it. On failure an error message lies there instead, so check Ok() first.
  explicit LuaChunk(const char* source) : L(luaL_newstate()) {
    luaL_openlibs(L);
    ok = luaL_loadstring(L, source) == LUA_OK;
  }
  ~LuaChunk() { lua_close(L); }
  bool Ok() const { return ok; }
  Result Run() {
    Result r;
    // The call consumes the function, so a copy is pushed. Every path then pops one value, the
    // result or the error message, and the chunk is on top again.
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      lua_pop(L, 1);
      return r;
    }
    // Asked first because LUA_TNUMBER covers integers and floats alike.
    if (lua_isinteger(L, -1)) {
      r.type = QSCRIPT_TYPE_INT;
      r.i = lua_tointeger(L, -1);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
      r.type = QSCRIPT_TYPE_FLOAT;
      r.f = lua_tonumber(L, -1);
    } else if (lua_type(L, -1) == LUA_TSTRING) {
      r.type = QSCRIPT_TYPE_STRING;
      size_t n;
      // The pointer is only good while the string is on the stack, hence the copy before
      // lua_pop().
      const char* p = lua_tolstring(L, -1, &n);
      r.s.assign(p, n);
    }
    lua_pop(L, 1);
    return r;
  }
  // lua_call() is unprotected: an error in the chunk would not return here but end in Lua's panic
  // handler. Use it only for chunks that Run() has shown to work.
  void RunOnly() {
    lua_pushvalue(L, -1);
    lua_call(L, 0, 1);
    lua_pop(L, 1);
  }

 private:
  lua_State* L;
  bool ok;
};

// Ints are compared by their low 32 bits: Lua's 499999500000 reduces to 1783293664, the value a
// wrapping 32-bit sum reaches. The float tolerance is relative to b, so pass Lua's more precise
// result second; a NaN on either side compares as different.
bool Same(const Result& a, const Result& b) {
  if (a.type != b.type) return false;
  if (a.type == QSCRIPT_TYPE_INT) return static_cast<uint32_t>(a.i) == static_cast<uint32_t>(b.i);
  if (a.type == QSCRIPT_TYPE_FLOAT) return std::fabs(a.f - b.f) <= 1e-3 * std::fabs(b.f);
  return a.s == b.s;
}

// M is Machine or CompiledMachine, which share no base class but both offer Ok(), Run() and
// RunOnly(). Both sides run once for the comparison before anything is timed.
template <class M>
void VsLuaOn(benchmark::State& state, M& m, const char* lua) {
  LuaChunk peer(lua);
  if (!m.Ok() || !peer.Ok()) {
    state.SkipWithError("a program does not load");
    return;
  }
  if (!Same(m.Run(), peer.Run())) {
    state.SkipWithError("the results differ");
    return;
  }
  sidebyside::Compare(
      state, [&] { m.RunOnly(); }, [&] { peer.RunOnly(); });
}

void VsLua(benchmark::State& state, const std::string& program, const char* lua) {
  Machine m(program);
  VsLuaOn(state, m, lua);
}

void BM_QScriptVirtualMachine_IntLoopVsLua(benchmark::State& state) {
  VsLua(state, scriptprograms::IntLoop(1000000), kIntLoopLua);
}
// The fixed count keeps the library from calling the function repeatedly to find one, which would
// repeat the setup and the comparison each time.
BENCHMARK(BM_QScriptVirtualMachine_IntLoopVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_FloatArithVsLua(benchmark::State& state) {
  VsLua(state, scriptprograms::FloatSeries(1000000), kFloatArithLua);
}
BENCHMARK(BM_QScriptVirtualMachine_FloatArithVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_StringBuildVsLua(benchmark::State& state) {
  VsLua(state, scriptprograms::StringBuild(1000), kStringBuildLua);
}
BENCHMARK(BM_QScriptVirtualMachine_StringBuildVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_ExtCallsVsLua(benchmark::State& state) {
  VsLua(state, scriptprograms::SqrtSum(100000), kExtCallsLua);
}
BENCHMARK(BM_QScriptVirtualMachine_ExtCallsVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_CallsVsLua(benchmark::State& state) {
  VsLua(state, scriptprograms::Fibonacci(20), kCallsLua);
}
BENCHMARK(BM_QScriptVirtualMachine_CallsVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_ArraysVsLua(benchmark::State& state) {
  CompiledMachine m(kArraysSource);
  VsLuaOn(state, m, kArraysLua);
}
BENCHMARK(BM_QScriptVirtualMachine_ArraysVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
