// A type registry, the built-in callbacks and one virtual machine, ready to
// load programs written for the test assembler.
#pragma once

#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "scriptasm.h"

struct ScriptRig {
  QScriptTypeRegistry types;
  QScriptExFuncCallbacks callbacks;
  QScriptVirtualMachine vm{scriptasm::DefaultHeader(), &callbacks, &types, nullptr};
  std::vector<uint8_t> bytes;

  // Assembles and loads; the load result (-1 when the text does not
  // assemble).
  int Load(const std::string& text) {
    bytes = scriptasm::Asm(text);
    if (bytes.empty()) return -1;
    return vm.LoadMemory("test.vcx", bytes.data(), bytes.size());
  }
  // Loads and runs once; the run result (-1 when it does not load).
  int LoadAndRun(const std::string& text) {
    int r = Load(text);
    return r == QSCRIPT_LOADED ? vm.Run() : -1;
  }

  QScriptStack& Stack() { return *vm.GetStack(); }
  QScriptVariableStack& Vars() { return *vm.GetVariableStack(); }
  // The top value read as each kind (the entry must be of that type).
  int32_t TopInt() { return static_cast<int32_t>(Stack().Top()->word); }
  float TopFloat() { return std::bit_cast<float>(Stack().Top()->word); }
  std::string TopString() { return Stack().StringOf(*Stack().Top()); }
};
