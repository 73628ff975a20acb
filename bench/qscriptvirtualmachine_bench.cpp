// The script machine on five small programs, written as the compiler lays
// them out (a while loop is a jump back over a conditional jump out; a call
// pushes its return address and arguments, the function locks the caller's
// locals away):
//   IntLoop     10^6 iterations of $s = $s + $i
//   FloatArith  10^6 terms of the Leibniz series in single precision
//   StringBuild 1,000 appends of 'ab' and the counter's text
//   ExtCalls    10^5 calls of the sqrt built-in
//   Calls       recursive fib(20): 21,891 script function calls
// Side by side (sidebyside.h) with Lua 5.4 running the same programs (a
// while loop, local variables, math.sqrt, a recursive local function);
// before timing both sides must agree on the result (ints modulo 2^32,
// as Lua's integers are 64-bit; floats within 0.1 %, as Lua computes in
// double precision).
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include "sidebyside.h"
#include "support/scriptasm.h"

#ifdef VT_PEER_LUA
#include <lua.hpp>
#endif

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- The programs ---------------------------------------------------------

// int $i = 0; int $s = 0
// while $i < 1000000 do $i++ { $s = $s + $i }
// (the result, $s, is left on the stack)
const char* kIntLoop =
    "addvar int 0 global\npushconst int 0\n= int 0\npop\n"
    "addvar int 1 global\npushconst int 0\n= int 1\npop\n"
    "loop:\n"
    "pushconst int @done\npushconst int 1000000\npushvar int 0\n<\ngoto\n"
    "pushvar int 0\npushvar int 1\n+\n= int 1\npop\n"
    "pushconst int 1\npushvar int 0\n+\n= int 0\npop\n"
    "jump @loop\n"
    "done:\n"
    "pushvar int 1\nkillvar int 1\nkillvar int 0\nend\n";

// float $sum = 0.0; float $sign = 1.0; int $k = 0
// while $k < 1000000 do $k++ { $sum = $sum + $sign / (2 * $k + 1); $sign = 0.0 - $sign }
const char* kFloatArith =
    "addvar float 0 global\npushconst float 0.0\n= float 0\npop\n"
    "addvar float 1 global\npushconst float 1.0\n= float 1\npop\n"
    "addvar int 2 global\npushconst int 0\n= int 2\npop\n"
    "loop:\n"
    "pushconst int @done\npushconst int 1000000\npushvar int 2\n<\ngoto\n"
    "pushconst int 1\npushvar int 2\npushconst int 2\n*\n+\n"
    "pushvar float 1\n/\npushvar float 0\n+\n= float 0\npop\n"
    "pushvar float 1\npushconst float 0.0\n-\n= float 1\npop\n"
    "pushconst int 1\npushvar int 2\n+\n= int 2\npop\n"
    "jump @loop\n"
    "done:\n"
    "pushvar float 0\nkillvar int 2\nkillvar float 1\nkillvar float 0\nend\n";

// string $s = ''; int $i = 0
// while $i < 1000 do $i++ { $s = $s + ('ab' + $i) }
const char* kStringBuild =
    "addvar string 0 global\npushconst string ''\n= string 0\npop\n"
    "addvar int 1 global\npushconst int 0\n= int 1\npop\n"
    "loop:\n"
    "pushconst int @done\npushconst int 1000\npushvar int 1\n<\ngoto\n"
    "pushvar int 1\npushconst string 'ab'\n+\npushvar string 0\n+\n= string 0\npop\n"
    "pushconst int 1\npushvar int 1\n+\n= int 1\npop\n"
    "jump @loop\n"
    "done:\n"
    "pushvar string 0\nkillvar int 1\nkillvar string 0\nend\n";

// float $x = 0.0; int $i = 0
// while $i < 100000 do $i++ { $x = $x + sqrt $i }
const char* kExtCalls =
    "addvar float 0 global\npushconst float 0.0\n= float 0\npop\n"
    "addvar int 1 global\npushconst int 0\n= int 1\npop\n"
    "loop:\n"
    "pushconst int @done\npushconst int 100000\npushvar int 1\n<\ngoto\n"
    "pushvar int 1\nconvert float\nextfunc sqrt\npushvar float 0\n+\n= float 0\npop\n"
    "pushconst int 1\npushvar int 1\n+\n= int 1\npop\n"
    "jump @loop\n"
    "done:\n"
    "pushvar float 0\nkillvar int 1\nkillvar float 0\nend\n";

// func int fib(int $n) { if $n < 2 { return $n } return fib($n - 1) + fib($n - 2) }
// fib(20)
const char* kCalls =
    "  jump @main\n"
    "fib:\n"
    "  lock\n  addvar int 0 local\n  = int 0\n  pop\n"
    "  pushconst int @endif\n  pushconst int 2\n  pushvar int 0\n  <\n  goto\n"
    "  pushvar int 0\n  killvar int 0\n  jump @fib_end\n"
    "endif:\n"
    "  pushconst int @r2\n  pushconst int 2\n  pushvar int 0\n  -\n  jump @fib\n"
    "r2:\n"
    "  pushconst int @r1\n  pushconst int 1\n  pushvar int 0\n  -\n  jump @fib\n"
    "r1:\n"
    "  +\n  killvar int 0\n  jump @fib_end\n"
    "  pushconst int 0\n  killvar int 0\n"
    "fib_end:\n"
    "  unlock\n  pushconst int 1\n  copyat\n  pushconst int 2\n  popat\n  pushconst int 0\n  goto\n"
    "main:\n"
    "  pushconst int @done\n  pushconst int 20\n  jump @fib\n"
    "done:\n"
    "  end\n";

// --- Our side ---------------------------------------------------------------

struct Result {
  int type = 0;
  int64_t i = 0;
  double f = 0.0;
  std::string s;
};

// One machine with its program loaded; Run() runs it once and takes its
// result off the stack.
class Machine {
 public:
  explicit Machine(const char* program) : bytes(scriptasm::Asm(program)) {
    qlog_setmask(0);
    loaded = vm.LoadMemory("bench.vcx", bytes.data(), bytes.size()) == QSCRIPT_LOADED;
  }
  bool Ok() const { return loaded; }
  Result Run() {
    Result r;
    if (vm.Run() != QSCRIPT_FINISHED) return r;
    QScriptStack* s = vm.GetStack();
    const QScriptStack::Entry* top = s->Top();
    if (!top) return r;
    r.type = top->type;
    if (top->type == QSCRIPT_TYPE_INT) r.i = static_cast<int32_t>(top->word);
    if (top->type == QSCRIPT_TYPE_FLOAT) r.f = std::bit_cast<float>(top->word);
    if (top->type == QSCRIPT_TYPE_STRING) r.s = s->StringOf(*top);
    vm.ClearStack();
    return r;
  }
  void RunOnly() {
    vm.Run();
    vm.ClearStack();
  }

 private:
  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  QScriptVirtualMachine vm{scriptasm::DefaultHeader(), &callbacks, &types, nullptr};
  std::vector<uint8_t> bytes;
  bool loaded = false;
};

void Ours(benchmark::State& state, const char* program, int64_t steps) {
  Machine m(program);
  if (!m.Ok() || m.Run().type == 0) {
    state.SkipWithError("the program does not run");
    return;
  }
  for (auto _ : state) m.RunOnly();
  state.SetItemsProcessed(state.iterations() * steps);
}

void BM_QScriptVirtualMachine_IntLoop(benchmark::State& state) {
  Ours(state, kIntLoop, 1000000);
}
BENCHMARK(BM_QScriptVirtualMachine_IntLoop)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_FloatArith(benchmark::State& state) {
  Ours(state, kFloatArith, 1000000);
}
BENCHMARK(BM_QScriptVirtualMachine_FloatArith)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_StringBuild(benchmark::State& state) {
  Ours(state, kStringBuild, 1000);
}
BENCHMARK(BM_QScriptVirtualMachine_StringBuild)->Unit(benchmark::kMicrosecond);

void BM_QScriptVirtualMachine_ExtCalls(benchmark::State& state) {
  Ours(state, kExtCalls, 100000);
}
BENCHMARK(BM_QScriptVirtualMachine_ExtCalls)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_Calls(benchmark::State& state) {
  Ours(state, kCalls, 21891);
}
BENCHMARK(BM_QScriptVirtualMachine_Calls)->Unit(benchmark::kMillisecond);

}  // namespace

#ifdef VT_PEER_LUA
namespace {

// The same programs in Lua.
const char* kIntLoopLua =
    "local i, s = 0, 0\n"
    "while i < 1000000 do s = s + i; i = i + 1 end\n"
    "return s\n";
const char* kFloatArithLua =
    "local sum, sign, k = 0.0, 1.0, 0\n"
    "while k < 1000000 do sum = sum + sign / (2 * k + 1); sign = 0.0 - sign; k = k + 1 end\n"
    "return sum\n";
const char* kStringBuildLua =
    "local s, i = '', 0\n"
    "while i < 1000 do s = s .. ('ab' .. i); i = i + 1 end\n"
    "return s\n";
const char* kExtCallsLua =
    "local sqrt = math.sqrt\n"
    "local x, i = 0.0, 0\n"
    "while i < 100000 do x = x + sqrt(i); i = i + 1 end\n"
    "return x\n";
const char* kCallsLua =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "return fib(20)\n";

// A Lua state with the chunk compiled once; Run() calls it.
class LuaChunk {
 public:
  explicit LuaChunk(const char* source) : L(luaL_newstate()) {
    luaL_openlibs(L);
    ok = luaL_loadstring(L, source) == LUA_OK;
  }
  ~LuaChunk() { lua_close(L); }
  bool Ok() const { return ok; }
  Result Run() {
    Result r;
    lua_pushvalue(L, -1);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      lua_pop(L, 1);
      return r;
    }
    if (lua_isinteger(L, -1)) {
      r.type = QSCRIPT_TYPE_INT;
      r.i = lua_tointeger(L, -1);
    } else if (lua_type(L, -1) == LUA_TNUMBER) {
      r.type = QSCRIPT_TYPE_FLOAT;
      r.f = lua_tonumber(L, -1);
    } else if (lua_type(L, -1) == LUA_TSTRING) {
      r.type = QSCRIPT_TYPE_STRING;
      size_t n;
      const char* p = lua_tolstring(L, -1, &n);
      r.s.assign(p, n);
    }
    lua_pop(L, 1);
    return r;
  }
  void RunOnly() {
    lua_pushvalue(L, -1);
    lua_call(L, 0, 1);
    lua_pop(L, 1);
  }

 private:
  lua_State* L;
  bool ok;
};

bool Same(const Result& a, const Result& b) {
  if (a.type != b.type) return false;
  if (a.type == QSCRIPT_TYPE_INT) return static_cast<uint32_t>(a.i) == static_cast<uint32_t>(b.i);
  if (a.type == QSCRIPT_TYPE_FLOAT) return std::fabs(a.f - b.f) <= 1e-3 * std::fabs(b.f);
  return a.s == b.s;
}

void VsLua(benchmark::State& state, const char* program, const char* lua) {
  Machine m(program);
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

void BM_QScriptVirtualMachine_IntLoopVsLua(benchmark::State& state) {
  VsLua(state, kIntLoop, kIntLoopLua);
}
BENCHMARK(BM_QScriptVirtualMachine_IntLoopVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_FloatArithVsLua(benchmark::State& state) {
  VsLua(state, kFloatArith, kFloatArithLua);
}
BENCHMARK(BM_QScriptVirtualMachine_FloatArithVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_StringBuildVsLua(benchmark::State& state) {
  VsLua(state, kStringBuild, kStringBuildLua);
}
BENCHMARK(BM_QScriptVirtualMachine_StringBuildVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_ExtCallsVsLua(benchmark::State& state) {
  VsLua(state, kExtCalls, kExtCallsLua);
}
BENCHMARK(BM_QScriptVirtualMachine_ExtCallsVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QScriptVirtualMachine_CallsVsLua(benchmark::State& state) {
  VsLua(state, kCalls, kCallsLua);
}
BENCHMARK(BM_QScriptVirtualMachine_CallsVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
