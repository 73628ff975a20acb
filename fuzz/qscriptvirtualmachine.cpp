// Fuzz target: running loaded code. The input is the code of a compiled
// script (the header is put in front of it), run up to three times with at
// most 20,000 instructions a run, on a machine whose scripts share variables
// with a second machine. Whatever the code does, the stacks stay within
// their limits, a runtime error leaves them empty, and every run ends.
// Scripts' files go to a folder that cannot be created, so nothing is
// written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <engine/script/qscriptcodewriter.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptsharedvariablestack.h>
#include <engine/script/qscripttyperegistry.h>
#include <engine/script/qscriptvirtualmachine.h>

#include "fuzz_support.h"

namespace {

constexpr int64_t kSteps = 20000;

void Check(QScriptVirtualMachine& vm, int result) {
  QScriptStack* s = vm.GetStack();
  QScriptVariableStack* v = vm.GetVariableStack();
  if (s->GetUsed() < 0 || s->GetUsed() > QScriptStack::MAX_BYTES || s->Count() > QScriptStack::MAX_ENTRIES)
    std::abort();
  if (v->GetUsed() < 0 || v->GetUsed() > QScriptStackBase::MAX_BYTES) std::abort();
  if (result < QSCRIPT_FINISHED || result > QSCRIPT_RUNTIME_ERROR) std::abort();
  if (result == QSCRIPT_RUNTIME_ERROR &&
      (s->Count() != 0 || v->Count() != 0 || vm.GetFiles()->OpenCount() != 0))
    std::abort();
  for (int d = 0; d < s->Count(); d++)
    if (s->At(d)->type == QSCRIPT_TYPE_STRING && s->StringOf(*s->At(d)).size() > QSCRIPT_MAX_STRING)
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size > fuzz::kMaxInput) return 0;
  static QScriptTypeRegistry types;
  static QScriptExFuncCallbacks* callbacks = [] {
    auto* c = new QScriptExFuncCallbacks;
    c->SetFileFolder("/dev/null/vt-fuzz");
    return c;
  }();
  QScriptHeader header;
  header.text = QSCRIPT_HEADER_TEXT;
  header.version = QSCRIPT_VERSION;
  QScriptCodeWriter w(header);
  std::vector<uint8_t> file = w.Bytes();
  file.insert(file.end(), data, data + size);

  QScriptSharedVariableStack shared;
  {
    QScriptVirtualMachine other(header, callbacks, &types, nullptr);
    QScriptVirtualMachine vm(header, callbacks, &types, nullptr);
    vm.SetStepLimit(kSteps);
    other.SetStepLimit(kSteps);
    if (vm.LoadMemory("fuzz.vcx", file.data(), file.size()) != QSCRIPT_LOADED) std::abort();
    other.LoadMemory("other.vcx", file.data(), file.size());
    vm.GetVariableStack()->SetSharedStack(&shared);
    other.GetVariableStack()->SetSharedStack(&shared);
    for (int run = 0; run < 3; run++) {
      const int r = vm.Run();
      Check(vm, r);
      Check(other, other.Run());
      if (r == QSCRIPT_RUNTIME_ERROR && vm.Run() != QSCRIPT_RUNTIME_ERROR) std::abort();
    }
  }
  // Both machines gone: every shared reference was released.
  if (shared.Count() != 0) std::abort();
  return 0;
}
