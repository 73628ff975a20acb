// Fuzz target: the script compiler over arbitrary source text. Whatever the
// source, the compiler answers (with messages when it refuses); what it
// compiles must read back as well-formed code, load into a machine and run
// up to three times, at most 20,000 instructions a run, within the stacks'
// limits. Imports are looked for beside a source in a folder that does not
// exist, and the scripts' files go to a folder that cannot be created.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <engine/script/qscriptcodereader.h>
#include <engine/script/qscriptcompiler.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptexfuncinterpreter.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>

#include "fuzz_support.h"

namespace {

constexpr int64_t kSteps = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  // Sources are text files of a few kilobytes; larger inputs only slow the
  // search down.
  if (size > 65536) return 0;
  static QScriptTypeRegistry types;
  static QScriptExFuncInterpreter functions;
  static QScriptExFuncCallbacks* callbacks = [] {
    auto* c = new QScriptExFuncCallbacks;
    c->SetFileFolder("/dev/null/vt-fuzz");
    return c;
  }();
  QScriptHeader header;
  header.text = QSCRIPT_HEADER_TEXT;
  header.version = QSCRIPT_VERSION;
  static QScriptCompiler compiler(header, &functions, callbacks, &types);

  std::vector<uint8_t> code;
  const bool ok =
      compiler.CompileSource("/dev/null/vt-fuzz/in.vsx", reinterpret_cast<const char*>(data), size, &code);
  if (!ok) {
    // A refusal always says why.
    if (compiler.GetMessages().IsEmpty()) std::abort();
    return 0;
  }
  QScriptCodeReader reader;
  if (!reader.Read(code.data(), code.size(), header)) std::abort();
  QScriptVirtualMachine vm(header, callbacks, &types, nullptr);
  vm.SetStepLimit(kSteps);
  if (vm.LoadMemory("fuzz.vcx", code.data(), code.size()) != QSCRIPT_LOADED) std::abort();
  for (int run = 0; run < 3; run++) {
    const int r = vm.Run();
    if (r < QSCRIPT_FINISHED || r > QSCRIPT_RUNTIME_ERROR) std::abort();
    if (vm.GetStack()->GetUsed() > QScriptStack::MAX_BYTES) std::abort();
    if (r == QSCRIPT_RUNTIME_ERROR) break;
  }
  return 0;
}
