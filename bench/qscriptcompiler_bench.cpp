// The script compiler on a representative script: twenty float variables,
// a helper function, and a loop of ten passes over 300 assignments of
// arithmetic expressions (every fifth with a call of the helper, every
// tenth with a condition), about 1,500 operators in all. Timed from source
// text in memory to the compiled file's bytes.
//
// Side by side (sidebyside.h) with Lua 5.4 compiling the same program
// (luaL_loadstring, source text to a function in memory). Before timing
// both programs run and must agree on their result (within 0.1 %: we
// compute in single precision, Lua in double).
#include <engine/script/qscriptcompiler.h>
#include <engine/script/qscriptdefs.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscriptstack.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>
#include <tessel/qdebug.h>

#include <benchmark/benchmark.h>

#include "sidebyside.h"

#ifdef VT_PEER_LUA
#include <lua.hpp>
#endif

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kVariables = 20;
constexpr int kStatements = 300;
constexpr int kResultId = 9100;

// The program in both languages; the same pseudo-random picks for both.
struct Program {
  std::string ours;
  std::string lua;
};

Program MakeProgram() {
  Program p;
  uint32_t seed = 12345;
  auto pick = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  p.lua = "local x = {}\n";
  for (int v = 0; v < kVariables; v++) {
    p.ours += "float $x" + std::to_string(v) + " = " + std::to_string(v + 1) + ".0\n";
    p.lua += "x[" + std::to_string(v) + "] = " + std::to_string(v + 1) + ".0\n";
  }
  p.ours += "func float mix(float $a, float $b) { return $a * 0.25 + $b * 0.25 }\n";
  p.lua += "local function mix(a, b) return a * 0.25 + b * 0.25 end\n";
  p.ours += "int $i = 0\nwhile $i < 10 do $i++ {\n";
  p.lua += "local i = 0\nwhile i < 10 do\n";
  for (int s = 0; s < kStatements; s++) {
    const std::string k = std::to_string(pick(kVariables)), a = std::to_string(pick(kVariables)),
                      b = std::to_string(pick(kVariables)), c = std::to_string(pick(kVariables));
    const std::string constant = std::to_string(pick(9) + 1) + ".5";
    // Contractions: the values stay bounded whatever the order. Brackets
    // where the languages group differently (ours: "+" before "-").
    if (s % 5 == 4) {
      p.ours += "  $x" + k + " = (mix($x" + a + ", $x" + b + ") - $x" + c + " / 8) + " + constant + "\n";
      p.lua += "  x[" + k + "] = (mix(x[" + a + "], x[" + b + "]) - x[" + c + "] / 8) + " + constant + "\n";
    } else {
      p.ours +=
          "  $x" + k + " = ($x" + a + " * 0.5 - ($x" + b + " * 0.25 - $x" + c + " / 8)) + " + constant + "\n";
      p.lua += "  x[" + k + "] = (x[" + a + "] * 0.5 - (x[" + b + "] * 0.25 - x[" + c + "] / 8)) + " +
               constant + "\n";
    }
    if (s % 10 == 9) {
      p.ours += "  if $x" + k + " > $x" + a + " { $x" + k + " = $x" + k + " - 1.0 }\n";
      p.lua += "  if x[" + k + "] > x[" + a + "] then x[" + k + "] = x[" + k + "] - 1.0 end\n";
    }
  }
  p.ours += "}\nresult $x0 + $x7 + $x13\n";
  p.lua += "  i = i + 1\nend\nreturn x[0] + x[7] + x[13]\n";
  return p;
}

const Program& TheProgram() {
  static const Program p = MakeProgram();
  return p;
}

double g_result = 0.0;
bool Result(QScriptStack* stack, void*) {
  float v;
  if (!stack->PopFloat(&v)) return false;
  g_result = v;
  return true;
}

// The compiler with the built-ins and the result function.
class Ours {
 public:
  Ours() {
    qlog_setmask(0);
    header.text = QSCRIPT_HEADER_TEXT;
    header.version = QSCRIPT_VERSION;
    functions.AddExtFunc(kResultId, nullptr, "result.$");
    functions.AddParam(kResultId, QSCRIPT_TYPE_FLOAT, 1);
    callbacks.Add(kResultId, Result);
    compiler = std::make_unique<QScriptCompiler>(header, &functions, &callbacks, &types);
  }
  bool Compile() {
    code.clear();
    const std::string& s = TheProgram().ours;
    return compiler->CompileSource("bench.vsx", s.data(), s.size(), &code);
  }
  // Runs what was compiled; NaN when it does not run.
  double Run() {
    QScriptVirtualMachine vm(header, &callbacks, &types, nullptr);
    g_result = std::nan("");
    if (vm.LoadMemory("bench.vcx", code.data(), code.size()) != QSCRIPT_LOADED) return g_result;
    if (vm.Run() != QSCRIPT_FINISHED) return std::nan("");
    return g_result;
  }
  size_t CodeSize() const { return code.size(); }

 private:
  QScriptHeader header;
  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  QScriptExFuncInterpreter functions;
  std::unique_ptr<QScriptCompiler> compiler;
  std::vector<uint8_t> code;
};

void BM_QScriptCompiler_Compile(benchmark::State& state) {
  Ours ours;
  if (!ours.Compile() || std::isnan(ours.Run())) {
    state.SkipWithError("the program does not compile or run");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ours.Compile());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheProgram().ours.size()));
  state.counters["code_bytes"] = static_cast<double>(ours.CodeSize());
}
BENCHMARK(BM_QScriptCompiler_Compile)->Unit(benchmark::kMicrosecond);

}  // namespace

#ifdef VT_PEER_LUA
namespace {

class LuaCompiler {
 public:
  LuaCompiler() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~LuaCompiler() { lua_close(L); }
  bool Compile() {
    const bool ok = luaL_loadstring(L, TheProgram().lua.c_str()) == LUA_OK;
    lua_settop(L, 0);
    return ok;
  }
  double Run() {
    if (luaL_loadstring(L, TheProgram().lua.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      lua_settop(L, 0);
      return std::nan("");
    }
    const double r = lua_tonumber(L, -1);
    lua_settop(L, 0);
    return r;
  }

 private:
  lua_State* L;
};

void BM_QScriptCompiler_CompileVsLua(benchmark::State& state) {
  Ours ours;
  LuaCompiler peer;
  if (!ours.Compile() || !peer.Compile()) {
    state.SkipWithError("a program does not compile");
    return;
  }
  const double a = ours.Run(), b = peer.Run();
  if (!(std::fabs(a - b) <= 1e-3 * std::fabs(b))) {
    state.SkipWithError("the results differ");
    return;
  }
  sidebyside::Compare(
      state, [&] { ours.Compile(); }, [&] { peer.Compile(); });
}
BENCHMARK(BM_QScriptCompiler_CompileVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
